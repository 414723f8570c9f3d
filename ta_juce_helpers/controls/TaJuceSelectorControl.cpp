/*
 * Shows a selector that displays the chosen item's text and opens a list of items as a popup on
 * the editor's OpenGL surface. Items map to control values either by consecutive numbers from
 * m_firstValue or through m_itemValues, and getSelectedIndexLocked and getItemValue convert in
 * each direction. Clicking opens the list together with a full-surface background button; the
 * selector listens to both, takes the hovered row when the list's value becomes 1, and closes on
 * either. In drag mode a vertical drag steps through items instead, and a click without a drag
 * opens the list on release. Fields shared with the render thread are read and written under
 * m_paintLock.
 */
#include "ta_juce_helpers/controls/TaJuceSelectorControl.h"

#include "ta_juce_helpers/controls/TaJuceControlHelpers.h"
#include "ta_juce_helpers/controls/TaJuceEditorBase.h"
#include "ta_juce_helpers/controls/TaJuceMenuColours.h"
#include "ta_juce_helpers/opengl/TaOglComponent.h"
#include "ta_juce_helpers/opengl/fonts/TaJuceOglFont.h"
#include "ta_juce_helpers/opengl/gl/TaOglGL.h"

using namespace juce::gl;

TaJuceSelectorControl::TaJuceSelectorControl()
    : juce::Component (juce::String()),
      TaJuceControlWithHelpers (juce::String())
{
}

TaJuceSelectorControl::~TaJuceSelectorControl()
{
    // The list and its background live in the surface's tree: they leave it between frames.
    removeFromDrawnTree (m_Popup);
    removeFromDrawnTree (m_btnPopupBackground);
    // Clearing the owner and both listener links stops the list and background from calling back
    // into a destroyed selector.
    m_Popup.m_owner = nullptr;
    m_Popup.removeListener (this);
    m_btnPopupBackground.removeListener (this);
}

//==============================================================================
int TaJuceSelectorControl::getSelectedIndexLocked() const
{
    // Custom text means no item is selected, so -1.
    if (m_useCustomText)
        return -1;
    // Example without item values: m_firstValue 1 and value index 3 give item 2. With item values,
    // the result is the value's position in the list, or -1 if the value is absent.
    const int k = ta::valueIndex (getValue());
    if (m_itemValues.isEmpty())
        return k - m_firstValue;
    return m_itemValues.indexOf (k);
}

int TaJuceSelectorControl::getSelectedIndex() const
{
    // getSelectedIndexLocked is kept separate for callers that already hold m_paintLock.
    const juce::ScopedLock lock (m_paintLock);
    return getSelectedIndexLocked();
}

float TaJuceSelectorControl::getItemValue (int item) const
{
    const juce::ScopedLock lock (m_paintLock);
    int v;
    // An out-of-range item with explicit values maps to value 0; without them, any item just adds
    // m_firstValue.
    if (m_itemValues.isEmpty())
        v = item + m_firstValue;
    else
        v = juce::isPositiveAndBelow (item, m_itemValues.size()) ? m_itemValues.getUnchecked (item) : 0;
    return ta::valueOfIndex (v);
}

juce::String TaJuceSelectorControl::getSelectedItemText()
{
    const juce::ScopedLock lock (m_paintLock);
    if (m_useCustomText)
        return m_customText;
    const int index = getSelectedIndexLocked();
    return juce::isPositiveAndBelow (index, m_items.size()) ? m_items[index] : juce::String();
}

juce::String TaJuceSelectorControl::getDisplayText()
{
    const juce::ScopedLock lock (m_paintLock);
    return m_prefix + getSelectedItemText();
}

void TaJuceSelectorControl::setItems (const juce::StringArray& items, int firstValue)
{
    {
        const juce::ScopedLock lock (m_paintLock);
        // m_firstValue is updated even when the item texts are unchanged.
        m_firstValue = firstValue;
    }

    if (items != m_items)   // count or any text, case-sensitive
    {
        waitWhileBusy();
        // The font colour is read before the lock is taken and becomes each new item's colour.
        const auto colour = getTextColourOfFont();
        const juce::ScopedLock lock (m_paintLock);
        m_items = items;
        // A changed list resets every item to enabled, dimmable and the font colour; an identical
        // list keeps its per-item settings.
        m_itemDisabled.clearQuick();
        m_itemDimmable.clearQuick();
        m_itemColours.clearQuick();
        for (int i = 0; i < items.size(); ++i)
        {
            m_itemDisabled.add (false);
            m_itemDimmable.add (true);
            m_itemColours.add (colour);
        }
    }
    appearanceChanged();
}

juce::Colour TaJuceSelectorControl::getItemColour (int index) const
{
    const juce::ScopedLock lock (m_paintLock);
    // juce::Array returns a default value for an out-of-range index, here a default Colour, and
    // false for the two flag getters below.
    return m_itemColours[index];
}

void TaJuceSelectorControl::setItemColour (int index, juce::Colour colour)
{
    {
        const juce::ScopedLock lock (m_paintLock);
        if (juce::isPositiveAndBelow (index, m_itemColours.size()))
            m_itemColours.set (index, colour);
    }
    requestFrame();
}

void TaJuceSelectorControl::setItemDisabled (int index, bool disabled)
{
    {
        const juce::ScopedLock lock (m_paintLock);
        if (juce::isPositiveAndBelow (index, m_itemDisabled.size()))
            m_itemDisabled.set (index, disabled);
    }
    requestFrame();
}

void TaJuceSelectorControl::setItemDimmable (int index, bool dimmable)
{
    {
        const juce::ScopedLock lock (m_paintLock);
        if (juce::isPositiveAndBelow (index, m_itemDimmable.size()))
            m_itemDimmable.set (index, dimmable);
    }
    requestFrame();
}

bool TaJuceSelectorControl::isItemDisabled (int index) const
{
    const juce::ScopedLock lock (m_paintLock);
    return m_itemDisabled[index];
}

bool TaJuceSelectorControl::isItemDimmable (int index) const
{
    const juce::ScopedLock lock (m_paintLock);
    return m_itemDimmable[index];
}

int TaJuceSelectorControl::getNumItems() const
{
    const juce::ScopedLock lock (m_paintLock);
    return m_items.size();
}

juce::String TaJuceSelectorControl::getItemText (int index) const
{
    const juce::ScopedLock lock (m_paintLock);
    // An out-of-range index gives an empty string.
    return m_items[index];
}

void TaJuceSelectorControl::setPrefix (const juce::String& prefix)
{
    {
        const juce::ScopedLock lock (m_paintLock);
        m_prefix = prefix;
    }
    requestFrame();
}

void TaJuceSelectorControl::setCustomText (bool useCustomText, const juce::String& text)
{
    {
        const juce::ScopedLock lock (m_paintLock);
        m_useCustomText = useCustomText;
        m_customText = text;
    }
    requestFrame();
}

void TaJuceSelectorControl::setItemValues (const juce::Array<int>& values)
{
    {
        const juce::ScopedLock lock (m_paintLock);
        m_itemValues = values;
    }
    requestFrame();
}

//==============================================================================
int TaJuceSelectorControl::getRowHeight() const
{
    // Example: a 14-pixel font with no fixed item height gives 16-pixel rows; no font gives 2.
    if (m_itemHeight != 0)
        return m_itemHeight;
    auto* font = m_font;
    return (font != nullptr ? font->getHeight() : 0) + 2;
}

juce::Rectangle<int> TaJuceSelectorControl::placeList (juce::Rectangle<int> selector, int numItems, int rowHeight,
                                                       int surfaceHeight) noexcept
{
    // The list opens below the selector unless that would bring it within 10 pixels of the surface
    // bottom. Example: bottom 320, five 16-pixel rows and surface height 380 give 400 > 370, so y
    // = 240 and the list ends at the selector's bottom.
    const int height = numItems * rowHeight;
    int y = selector.getBottom();
    if (y + height > surfaceHeight - 10)
        y = selector.getBottom() - height;
    return { selector.getX(), y, selector.getWidth(), height };
}

void TaJuceSelectorControl::openPopup()
{
    auto* editor = getEditorBase();
    // beginGesture can lead to this selector being deleted, so it is checked before any member is
    // used.
    juce::Component::SafePointer<juce::Component> self (this);
    beginGesture();
    if (self == nullptr)
        return;
    // The flag is set even when there is no editor, so closePopup still ends the gesture.
    m_popupOpen = true;

    if (editor == nullptr)
        return;   // without an editor there is nowhere to show the list

    auto& surface = *editor->getOglComponent();
    // Holding the render lock keeps a frame from seeing the list and background only partly set
    // up.
    const juce::ScopedLock renderLock (surface.m_renderLock);

    // Background: the whole editor, black at alpha 0x64.
    m_btnPopupBackground.setBounds (surface.getLocalBounds());
    m_btnPopupBackground.addListener (this);
    m_btnPopupBackground.setStateColour (juce::Colour ((juce::uint8) 0, (juce::uint8) 0, (juce::uint8) 0, (juce::uint8) 0x64), 4);
    editor->addAndShowOglChild (&m_btnPopupBackground);

    const int rowHeight = getRowHeight();
    m_Popup.m_itemHeight = rowHeight;

    // The surface's own frame: the editor sits at (0, 0) of its window.
    const auto topLeft = surface.getLocalPoint (this, juce::Point<int> (0, 0));
    m_Popup.setBounds (placeList ({ topLeft.x, topLeft.y, getWidth(), getHeight() }, getNumItems(), rowHeight,
                                  surface.getHeight()));

    m_Popup.setTextColourOfFont (getTextColourOfFont());
    m_Popup.setFont (m_font);
    m_Popup.setBackgroundColour (TaJuceMenuColours::menuPanelColour);
    m_Popup.m_owner = this;
    m_Popup.m_hoveredIndex = -1;
    // The list starts at 0; it reports a chosen row by changing its value to 1.
    m_Popup.setValue (0.0f, true);
    m_Popup.addListener (this);
    editor->addAndShowOglChild (&m_Popup);
}

void TaJuceSelectorControl::closePopup()
{
    // Closing twice does nothing, so the gesture ends only once.
    if (! m_popupOpen.load())
        return;

    // Both popups are only hidden here; the destructor removes them from the drawn tree.
    m_Popup.setVisible (false);
    m_btnPopupBackground.setVisible (false);
    m_popupOpen = false;
    endGestureIfActive();
}

void TaJuceSelectorControl::controlValueChanged (TaJuceControl* control)
{
    if (control == &m_Popup && m_Popup.getValue() == 1.0f)
    {
        // The hovered row is the chosen item; a click outside any row (-1) only closes the list.
        const int row = m_Popup.m_hoveredIndex.load();
        juce::Component::SafePointer<juce::Component> self (this);
        if (juce::isPositiveAndBelow (row, getNumItems()))
        {
            {
                const juce::ScopedLock lock (m_paintLock);
                // Custom text is cleared so the newly chosen item's text is shown.
                m_useCustomText = false;
            }
            setValue (getItemValue (row), true);
        }
        // setValue notifies listeners that may delete this selector, so the list is closed only if
        // it still exists.
        if (self != nullptr)
            closePopup();
    }
    else if (control == &m_btnPopupBackground)
    {
        closePopup();
    }
}

//==============================================================================
void TaJuceSelectorControl::mouseEnter (const juce::MouseEvent& e)
{
    m_borderFade.fadeTo (m_borderHoverColour, 100);
    TaJuceControlWithHelpers::mouseEnter (e);
}

void TaJuceSelectorControl::mouseExit (const juce::MouseEvent& e)
{
    m_borderFade.fadeTo (m_borderColour, 100);
    TaJuceControlWithHelpers::mouseExit (e);
}

void TaJuceSelectorControl::mouseDown (const juce::MouseEvent& e)
{
    // The sweep start is recorded even on a locked control.
    recordSweepStart (e);
    if (isLocked())
        return;

    if (! m_dragMode)
    {
        openPopup();
        return;
    }

    beginGesture();
    // Drag steps are counted from the item that was selected at press.
    m_dragStartIndex = getSelectedIndex();
}

void TaJuceSelectorControl::mouseDrag (const juce::MouseEvent& e)
{
    juce::Component::SafePointer<juce::Component> self (this);
    TaJuceControl::mouseDrag (e);
    if (self == nullptr || isLocked() || ! m_dragMode)
        return;

    // Every 10 pixels upward raises the index by one. Example: from item 2, dragging up 25 pixels
    // gives dy = -25, so the index becomes 4, clamped to the last item; dragging down 25 pixels
    // gives 0.
    const int dy = juce::roundToInt (e.position.y - e.mouseDownPosition.y);
    int index = m_dragStartIndex - dy / 10;
    if (index < 0)
        index = 0;
    else
        index = juce::jmin (index, getNumItems() - 1);
    setValue (getItemValue (index), true);
}

void TaJuceSelectorControl::mouseUp (const juce::MouseEvent& e)
{
    TaJuceControl::mouseUp (e);
    if (! m_dragMode)
        return;

    juce::Component::SafePointer<juce::Component> self (this);
    endGestureIfActive();
    // In drag mode, a press released without dragging opens the list.
    if (self != nullptr && ! isLocked() && ! e.mouseWasDraggedSinceMouseDown())
        openPopup();
}

//==============================================================================
void TaJuceSelectorControl::paintOgl (juce::uint32)
{
    const int w = getWidth(), h = getHeight();
    if (w < 1 || h < 1)
        return;

    const juce::ScopedLock lock (m_paintLock);

    juce::Colour background = m_backgroundColour;
    if (! isEffectivelyEnabled())
        background = background.withMultipliedAlpha (0.5f);

    // The drop-down triangle appears only while the pointer hovers over the selector and the list
    // is closed; the text offset then moves by the triangle width.
    const bool triangle = ! m_popupOpen.load() && m_hovering.load();
    if (triangle)
    {
        m_textOffset.x = 2 - (int) m_triangleWidth;
        m_textOffset.y = 1;
        // Texturing is turned off so the triangle is drawn in a flat colour.
        setCapability (GL_TEXTURE_2D, false);
        setColour (getTextColourOfFont());
        const float right = (float) w - m_triangleRightMargin;
        applyGLState();
        TaOglGL::glBegin (GL_TRIANGLES);
        addVertex (right - m_triangleWidth, m_triangleVerticalMargin);
        addVertex (right, m_triangleVerticalMargin);
        addVertex (right - m_triangleWidth * 0.5f, (float) h - m_triangleVerticalMargin);
        TaOglGL::glEnd();
    }
    else
    {
        m_textOffset.x = 1;
        m_textOffset.y = 1;
    }

    setCapability (GL_TEXTURE_2D, false);
    fillRectColour (getLocalBoundsAtOrigin(), background);

    if (auto* font = m_font)
    {
        // Text width budget: width minus offset minus 3, and 12 less when the triangle shows.
        // Example: w 100 and offset 1 give 96.
        const int width = w - m_textOffset.x.load() - 3 - (triangle ? 12 : 0);
        renderText (font->truncateToWidth (getDisplayText(), width), nullptr);
    }

    renderBorder();
}

void TaJuceSelectorControl::paint (juce::Graphics& g)
{
    // The juce::Graphics path draws no triangle and does not dim a disabled selector.
    g.setColour (m_backgroundColour.load());
    g.fillRect (getLocalBounds());
    paintText (g, getDisplayText(), getTextColourOfFont());
    paintBorder (g);
}
