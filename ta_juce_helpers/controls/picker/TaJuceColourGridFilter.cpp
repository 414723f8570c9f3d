/*
 * Lays out and draws a palette grid of up to 36 hue columns by 17 shade rows, mapping each cell to
 * a palette index through two lookup tables built once. layout must run before hit tests or
 * drawing: cell sizes start at 0, and until then nothing is hit or drawn. computeDrawing turns
 * layout, pointer and current value into rectangles and colours. renderGrid draws them through
 * OpenGL and paintGrid through juce::Graphics, so both paths show the same grid.
 */
#include "ta_juce_helpers/controls/picker/TaJuceColourGridFilter.h"

#include "ta_juce_helpers/controls/TaJuceControlHelpers.h"
#include "ta_juce_helpers/controls/picker/TaJucePickerColours.h"

using namespace juce::gl;

TaJuceColourGridFilter::TaJuceColourGridFilter (int columns, int rows)
    : m_columns (juce::jlimit (0, 36, columns)),
      m_rows (juce::jlimit (0, 17, rows))
{
    // Columns step through the hues by 36 / columns, with the last one on hue 35: 12 columns give
    // 0, 3, 6, ... 30, 35.
    for (int i = 0; i < m_columns; ++i)
        m_hueTable.push_back (i < m_columns - 1 ? i * (36 / m_columns) : 35);
    // Rows step by 17 / rows: 5 rows give shade rows 0, 3, 6, 9, 12; 17 rows give every shade row.
    for (int i = 0; i < m_rows; ++i)
        m_rowTable.push_back (i * (17 / m_rows));
}

void TaJuceColourGridFilter::layout (int reserved, int width, int height)
{
    m_reservedHeight = reserved;
    // Width left over after whole 36ths centres the grid: width 230 leaves 226 % 36 = 10, an
    // offset of 4, and 12 columns then get (230 - 12) / 12 = 18 pixels each.
    const int r = (width - 2 * m_sideMargin) % 36;
    if (r > m_sideMargin)
        m_sideOffset = (r - m_sideMargin) / 2;

    // A grid without columns or rows has no cells.
    m_cellWidth = m_columns > 0 ? (width - 2 * (m_sideMargin + m_sideOffset)) / m_columns : 0;
    m_cellHeight = m_rows > 0 ? (height - 2 * m_topMargin - reserved) / m_rows : 0;
}

juce::Point<int> TaJuceColourGridFilter::cellAt (juce::Point<int> p) const
{
    if (m_cellWidth <= 0 || m_cellHeight <= 0)
        return { -1, -1 };
    return { (p.x - m_sideOffset - m_sideMargin) / m_cellWidth, (p.y - m_topMargin) / m_cellHeight };
}

int TaJuceColourGridFilter::indexOfCell (int column, int row) const
{
    if (! juce::isPositiveAndBelow (column, m_columns) || ! juce::isPositiveAndBelow (row, m_rows))
        return -1;
    return m_hueTable[(size_t) column] + 36 * m_rowTable[(size_t) row];
}

int TaJuceColourGridFilter::indexAt (juce::Point<int> p) const
{
    const auto cell = cellAt (p);
    return indexOfCell (cell.x, cell.y);
}

std::vector<juce::Rectangle<int>> TaJuceColourGridFilter::outlinesOf (int column, int row) const
{
    const int x = m_sideMargin + m_sideOffset + column * m_cellWidth, y = m_topMargin + row * m_cellHeight;
    // A double frame: one rectangle moved a pixel in at cell size and one a pixel larger all
    // round.
    return { { x + 1, y + 1, m_cellWidth, m_cellHeight }, { x, y, m_cellWidth + 2, m_cellHeight + 2 } };
}

TaJuceColourGridFilter::Drawing TaJuceColourGridFilter::computeDrawing (int mouseX, int mouseY, float value) const
{
    Drawing d;
    if (m_cellWidth <= 0 || m_cellHeight <= 0)
        return d;

    // Row by row, each cell is moved 2 pixels in and made 2 smaller, leaving a gap between
    // neighbours.
    for (int i = 0; i < m_rows; ++i)
        for (int j = 0; j < m_columns; ++j)
            d.cells.emplace_back (juce::Rectangle<int> (m_sideMargin + m_sideOffset + j * m_cellWidth + 2, m_topMargin + i * m_cellHeight + 2,
                                                        m_cellWidth - 2, m_cellHeight - 2),
                                  ta::colourPickerValueColour (ta::valueOfIndex (indexOfCell (j, i))));

    const auto hovered = cellAt ({ mouseX, mouseY });
    if (juce::isPositiveAndBelow (hovered.x, m_columns) && juce::isPositiveAndBelow (hovered.y, m_rows))
        d.hoverOutlines = outlinesOf (hovered.x, hovered.y);

    // Values outside 0 to 1 select no cell.
    if (value >= 0.0f && value <= 1.0f)
    {
        // The selected cell is the first column whose hue and the first row whose shade reach the
        // value's index: with 12 columns, hue 7 picks column 3 (hue 9).
        const int k = ta::valueIndex (value);
        int column = -1, row = -1;
        for (int j = 0; j < m_columns && column < 0; ++j)
            if (m_hueTable[(size_t) j] >= k % 36)
                column = j;
        for (int i = 0; i < m_rows && row < 0; ++i)
            if (m_rowTable[(size_t) i] >= k / 36)
                row = i;
        if (column >= 0 && row >= 0)
            d.selectedOutlines = outlinesOf (column, row);
    }
    return d;
}

void TaJuceColourGridFilter::renderGrid (int mouseX, int mouseY, float value)
{
    const auto d = computeDrawing (mouseX, mouseY, value);
    // Texturing is turned off so the fills use flat colour.
    setCapability (GL_TEXTURE_2D, false);
    for (const auto& cell : d.cells)
        fillRectColour (cell.first, cell.second);

    setColour (juce::Colour ((juce::uint8) 128, (juce::uint8) 128, (juce::uint8) 128));
    for (const auto& r : d.hoverOutlines)
        drawRectOutline (r);
    setColour (juce::Colours::white);
    for (const auto& r : d.selectedOutlines)
        drawRectOutline (r);
}

void TaJuceColourGridFilter::paintGrid (juce::Graphics& g, int mouseX, int mouseY, float value)
{
    const auto d = computeDrawing (mouseX, mouseY, value);
    for (const auto& cell : d.cells)
    {
        g.setColour (cell.second);
        g.fillRect (cell.first);
    }
    g.setColour (juce::Colour ((juce::uint8) 128, (juce::uint8) 128, (juce::uint8) 128));
    for (const auto& r : d.hoverOutlines)
        g.drawRect (r);
    g.setColour (juce::Colours::white);
    for (const auto& r : d.selectedOutlines)
        g.drawRect (r);
}
