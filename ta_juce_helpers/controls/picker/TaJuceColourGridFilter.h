#pragma once

#include "ta_juce_helpers/opengl/fonts/TaJuceOglFontUser.h"

#include <utility>
#include <vector>

/** The grid of a colour picker: up to 36 hue columns and 17 shade rows of palette cells, the
    cell under the pointer outlined in grey and the cell of the current value in white.
    Columns or rows of 0 give no cell (nothing is drawn, nothing is hit). */
class TaJuceColourGridFilter : public TaJuceOglFontUser
{
public:
    TaJuceColourGridFilter (int columns, int rows);

    /** Cell sizes for the picker's size, keeping 'reserved' pixels free under the cells. */
    void layout (int reserved, int width, int height);
    /** The palette index of the cell at a point, or -1. */
    int indexAt (juce::Point<int> p) const;
    /** hue table[column] + 36 x row table[row]. */
    int indexOfCell (int column, int row) const;
    /** The column and row under a point (either may be out of range). */
    juce::Point<int> cellAt (juce::Point<int> p) const;

    /** What renderGrid and paintGrid draw (pure with the grid's state). */
    struct Drawing
    {
        std::vector<std::pair<juce::Rectangle<int>, juce::Colour>> cells;
        std::vector<juce::Rectangle<int>> hoverOutlines, selectedOutlines;
    };
    Drawing computeDrawing (int mouseX, int mouseY, float value) const;

    void renderGrid (int mouseX, int mouseY, float value);
    void paintGrid (juce::Graphics& g, int mouseX, int mouseY, float value);

    int getColumns() const noexcept               { return m_columns; }
    int getRows() const noexcept                  { return m_rows; }
    const std::vector<int>& getHueTable() const   { return m_hueTable; }
    const std::vector<int>& getRowTable() const   { return m_rowTable; }

    int m_cellWidth = 0, m_cellHeight = 0;
    int m_sideMargin = 2, m_topMargin = 2;
    int m_sideOffset = 0;
    int m_reservedHeight = 0;

private:
    std::vector<juce::Rectangle<int>> outlinesOf (int column, int row) const;

    int m_columns, m_rows;
    std::vector<int> m_hueTable, m_rowTable;
};
