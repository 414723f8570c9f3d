#pragma once

#include "ta_juce_helpers/controls/TaJuceButton.h"
#include "ta_juce_helpers/controls/TaJuceSelectorPopUp.h"

/** A drop-down list: shows the text of the chosen item and, when clicked, opens its list
    (TaJuceSelectorPopUp) over the editor, with a translucent button behind it that closes the
    list when clicked anywhere else. The chosen item is the value on the 1/1000 grid: item i
    stands for index m_itemValues[i] (when that list is set) or i + m_firstValue. Each opening
    begins a gesture that the closing ends. In drag mode, dragging steps through the items and a
    click without movement opens the list.

    The list and its background are children of the editor's surface from their first opening;
    they are added, shown and hidden under the render lock. Frames read the items and flags
    under m_paintLock; the setters below take it.
*/
class TaJuceSelectorControl : public TaJuceControlWithHelpers,
                              public TaJuceControl::Listener
{
public:
    TaJuceSelectorControl();
    ~TaJuceSelectorControl() override;

    //==============================================================================
    /** m_prefix + the selected item's text. */
    virtual juce::String getDisplayText();
    /** m_firstValue = firstValue; new items (compared case-sensitively) are copied and reset
        the per-item flags and colours (text colour). Waits until the control is not drawn. */
    virtual void setItems (const juce::StringArray& items, int firstValue);
    /** The custom text, the selected item's text, or empty. */
    virtual juce::String getSelectedItemText();

    /** -1 with the custom text; else the item of the value (which may lie outside the items
        when m_itemValues is empty). */
    int getSelectedIndex() const;
    /** The value of item i: min (v (i), 1000) / 1000. */
    float getItemValue (int item) const;
    juce::Colour getItemColour (int index) const;
    void setItemColour (int index, juce::Colour colour);
    void setItemDisabled (int index, bool disabled);
    void setItemDimmable (int index, bool dimmable);
    bool isItemDisabled (int index) const;
    bool isItemDimmable (int index) const;
    int getNumItems() const;
    juce::String getItemText (int index) const;

    void setPrefix (const juce::String& prefix);
    void setCustomText (bool useCustomText, const juce::String& text);
    void setItemValues (const juce::Array<int>& values);

    void openPopup();
    void closePopup();
    bool isPopupOpen() const noexcept           { return m_popupOpen.load(); }

    /** Where the list goes, in the surface's frame: under the selector, or ending at its bottom
        edge when it would come closer than 10 pixels to the surface's bottom (pure). */
    static juce::Rectangle<int> placeList (juce::Rectangle<int> selectorInSurface, int numItems, int rowHeight,
                                           int surfaceHeight) noexcept;
    /** The row height of the list: m_itemHeight, or the font height + 2. */
    int getRowHeight() const;

    //==============================================================================
    void paintOgl (juce::uint32 elapsedMs) override;
    juce::String getTypeName() override         { return "TaJuceSelectorControl"; }
    void controlValueChanged (TaJuceControl* control) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    //==============================================================================
    // Under m_paintLock (frames read them).
    juce::StringArray m_items;
    juce::Array<int> m_itemValues;
    int m_firstValue = 0;
    juce::String m_prefix;
    juce::Array<juce::Colour> m_itemColours;
    juce::Array<bool> m_itemDimmable;
    juce::Array<bool> m_itemDisabled;
    bool m_useCustomText = false;
    juce::String m_customText;

    TaJuceButton m_btnPopupBackground { ".m_btnPopupBackground" };
    TaJuceSelectorPopUp m_Popup { ".m_Popup" };
    int m_itemHeight = 0;
    bool m_listWithoutPrefix = false;
    TaRelaxed<bool> m_popupOpen { false };
    bool m_dragMode = false;
    int m_dragStartIndex = 0;
    float m_triangleWidth = 7.0f, m_triangleRightMargin = 5.0f, m_triangleVerticalMargin = 9.0f;

private:
    int getSelectedIndexLocked() const;

    JUCE_DECLARE_NON_COPYABLE (TaJuceSelectorControl)
};
