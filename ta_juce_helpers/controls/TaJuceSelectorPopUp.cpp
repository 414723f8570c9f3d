/*
 * Draws and drives the open list of a selector: row i shows the owner's item i at y = i × row
 * height, with the selected row and the hovered enabled row filled in lighter shades of the menu
 * panel colour. Pointer movement tracks the hovered row and asks for a frame only when that row
 * changes. A press on a row the owner does not report as disabled sets the list's value to 1 with
 * notification. Both paint paths read the owner's items under the owner's paint lock, and draw
 * only the background while no owner is set.
 */
#include "ta_juce_helpers/controls/TaJuceSelectorPopUp.h"

#include "ta_juce_helpers/controls/TaJuceControlHelpers.h"
#include "ta_juce_helpers/controls/TaJuceMenuColours.h"
#include "ta_juce_helpers/controls/TaJuceSelectorControl.h"

using namespace juce::gl;

TaJuceSelectorPopUp::TaJuceSelectorPopUp (const juce::String& componentName)
    : juce::Component (componentName),
      TaJuceControlWithHelpers (componentName)
{
    const auto panel = TaJuceMenuColours::menuPanelColour;
    // The selected shade adds 20 and the hover shade 50 to each colour channel of the panel
    // colour. Both are then made fully opaque, so their fills hide the panel whatever its alpha.
    m_selectedRowColour = ta::addColoursSaturated (panel, juce::Colour ((juce::uint8) 20, (juce::uint8) 20, (juce::uint8) 20, (juce::uint8) 0))
                              .withAlpha ((juce::uint8) 255);
    m_hoverRowColour = ta::addColoursSaturated (panel, juce::Colour ((juce::uint8) 50, (juce::uint8) 50, (juce::uint8) 50, (juce::uint8) 0))
                           .withAlpha ((juce::uint8) 255);
    m_backgroundColour = panel;
}

TaJuceSelectorPopUp::~TaJuceSelectorPopUp() = default;

int TaJuceSelectorPopUp::rowAt (int y) const noexcept
{
    const int rowHeight = m_itemHeight.load();
    // Integer division: with a row height of 20, y = 45 gives row 2. A height below 1 gives -1,
    // which matches no row and avoids dividing by zero.
    return rowHeight >= 1 ? y / rowHeight : -1;
}

void TaJuceSelectorPopUp::mouseMove (const juce::MouseEvent& e)
{
    if (m_itemHeight.load() >= 1)
    {
        const int row = rowAt (e.y);
        // exchange stores the new row and returns the old one, so a pointer moving inside one row
        // asks for no frames.
        if (m_hoveredIndex.exchange (row) != row)
            requestFrame();   // the highlighted row follows the pointer
    }
}

void TaJuceSelectorPopUp::mouseExit (const juce::MouseEvent&)
{
    // -1 matches no row, so the hover fill is gone on the next frame.
    m_hoveredIndex = -1;
    requestFrame();
}

void TaJuceSelectorPopUp::mouseDown (const juce::MouseEvent& e)
{
    // The row is taken from the press position, so the row checked and chosen is the one pressed
    // even without an earlier move; with no row height the previous hover index stays.
    recordSweepStart (e);
    if (m_itemHeight.load() > 0)
        m_hoveredIndex = rowAt (e.y);

    // Without an owner the press is always accepted.
    if (auto* owner = m_owner.load())
        if (owner->isItemDisabled (m_hoveredIndex.load()))
            return;   // a disabled row cannot be chosen

    setValue (1.0f, true);
}

void TaJuceSelectorPopUp::paintOgl (juce::uint32)
{
    const juce::ScopedLock lock (m_paintLock);
    const int w = getWidth();
    setCapability (GL_TEXTURE_2D, false);
    fillRectColour (getLocalBoundsAtOrigin(), m_backgroundColour);

    auto* owner = m_owner.load();
    if (owner == nullptr)
        return;

    // The owner's setters take this lock, so the loop sees one consistent set of items, flags and
    // colours. juce::Array's operator[] yields false or a transparent colour for an index beyond a
    // per-item array's size.
    const juce::ScopedLock ownerLock (owner->m_paintLock);
    const int rowHeight = m_itemHeight.load();
    const int selected = owner->getSelectedIndex();
    const int hovered = m_hoveredIndex.load();

    for (int i = 0; i < owner->m_items.size(); ++i)
    {
        // With a row height of 0 every row collapses to an empty rectangle at the top.
        const juce::Rectangle<int> row (0, i * rowHeight, w, rowHeight);
        const bool disabled = owner->m_itemDisabled[i];

        // Texturing is turned off again before each row's fills, since the previous row's text was
        // drawn in between.
        setCapability (GL_TEXTURE_2D, false);
        if (i == selected)
            fillRectColour (row, m_selectedRowColour);
        // The hover fill goes over the selection fill, so a hovered selected row shows the hover
        // shade; disabled rows never take it.
        if (i == hovered && ! disabled)
            fillRectColour (row, m_hoverRowColour);

        auto colour = owner->m_itemColours[i];
        // Only disabled items that are also dimmable are darkened; other disabled items keep their
        // colour.
        if (disabled && owner->m_itemDimmable[i])
            colour = colour.darker (0.4f);
        const auto text = owner->m_listWithoutPrefix ? owner->m_items[i] : owner->m_prefix + owner->m_items[i];
        drawText (text, row, &colour);
    }
}

void TaJuceSelectorPopUp::paint (juce::Graphics& g)
{
    g.fillAll (m_backgroundColour.load());
    auto* owner = m_owner.load();
    if (owner == nullptr)
        return;

    const juce::ScopedLock ownerLock (owner->m_paintLock);
    const int rowHeight = m_itemHeight.load();
    const int selected = owner->getSelectedIndex();
    // This path uses a fixed 11-point face with centred text, whatever font the OpenGL path uses.
    g.setFont (juce::Font ("DejaVu Sans", 11.0f, juce::Font::plain));

    for (int i = 0; i < owner->m_items.size(); ++i)
    {
        const juce::Rectangle<int> row (0, i * rowHeight, getWidth(), rowHeight);
        const bool disabled = owner->m_itemDisabled[i];
        if (i == selected)
        {
            g.setColour (m_selectedRowColour);
            g.fillRect (row);
        }
        if (i == m_hoveredIndex.load() && ! disabled)
        {
            g.setColour (m_hoverRowColour);
            g.fillRect (row);
        }
        auto colour = owner->m_itemColours[i];
        // Here every disabled item is darkened, dimmable or not.
        g.setColour (disabled ? colour.darker (0.4f) : colour);
        g.drawText (owner->m_listWithoutPrefix ? owner->m_items[i] : owner->m_prefix + owner->m_items[i], row,
                    juce::Justification::centred, false);
    }
}
