#pragma once

#include "ta_juce_helpers/controls/TaJuceControlWithHelpers.h"
#include "ta_juce_helpers/processor/TaJuceParams.h"

#include <vector>

class TaJucePresetBrowserTriggerButton;
struct TaJuceNamedValueList;

/** The editor's browser of the processor's programs: a panel that lists the programs (those of
    the second bank first, as factory items, then the user programs) in pages of columns,
    fills the item or text button under the pointer and loads the program that is clicked.

    Command codes (m_hoverCode): an item's visible index (0 ..), -1000 "Close", -999 "Set current
    as default", -998 "Previous" page, -997 "Next" page, -1 nothing.

    Everything is computed on the message thread (layout, item texts, hover code, boxes) under
    m_paintLock; paintOgl only draws what it finds there, under the same lock. */
class TaJucePresetBrowser : public TaJuceControlWithHelpers
{
public:
    enum Codes
    {
        codeNone = -1,
        codeNextPage = -997,
        codePreviousPage = -998,
        codeSetDefault = -999,
        codeClose = -1000
    };

    TaJucePresetBrowser (TaJucePresetBrowserTriggerButton* trigger, TaJuceEditorBase* editor, const juce::String& name);
    ~TaJucePresetBrowser() override;

    //==============================================================================
    /** Sets m_hoverCode for a point (local). */
    virtual void updateHover (juce::Point<int> p);
    /** The name of a visible item, or "ERROR" when there is none. */
    virtual juce::String getItemText (int visibleIndex);
    /** Acts on m_hoverCode; true asks the owner to close the panel. */
    virtual bool performHoveredCommand();
    virtual int countVisibleItems();
    virtual int getNumVisibleItems();
    virtual void show();
    virtual void hide();
    /** Whether the item's program equals the processor's values (its value list and the
        defaults of the dumped parameters). */
    virtual bool isItemCurrent (int visibleIndex);
    virtual void updateLayout();
    virtual void layoutButtons();
    virtual void renderItem (const juce::Rectangle<int>& box, int visibleIndex);
    virtual void renderTextButton (const juce::String& text, const juce::Rectangle<int>& box, int code, int justification,
                                   const juce::Colour* colour, bool fillHighlight);
    virtual void paintItem (juce::Graphics& g, const juce::Rectangle<int>& box, int visibleIndex);
    virtual void paintTextButton (juce::Graphics& g, const juce::String& text, const juce::Rectangle<int>& box, int code);
    /** The item index of the visible index-th visible item, -1 when there is none. */
    virtual int getItemIndex (int visibleIndex);

    //==============================================================================
    bool isFactoryItem (int visibleIndex);
    /** The block of an item (null outside the items). */
    const TaJuceParamBlock* getItemBlock (int itemIndex);
    /** The box an item of the current page is drawn in, empty when it is not on it. */
    juce::Rectangle<int> getItemBox (int visibleIndex) const;
    /** Text width in the browser's font (0 without one). */
    int textWidth (const juce::String& text) const;
    int getHoverCode() const noexcept            { return m_hoverCode.load(); }

    //==============================================================================
    void paintOgl (juce::uint32 elapsedMs) override;
    juce::String getTypeName() override          { return "TaJucePresetBrowser"; }
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override                      { updateLayout(); }

    //==============================================================================
    TaJucePresetBrowserTriggerButton* m_triggerButton;
    bool m_showCloseButton = true;
    TaRelaxed<int> m_hoverCode { codeNone };
    int m_marginTop = 25, m_marginBottom = 20, m_marginLeft = 20, m_marginRight = 20;
    int m_listTop = 0, m_listBottom = 0, m_listLeft = 0, m_listRight = 0;
    int m_numberWidth = 1, m_numberGap = 5, m_extraColumnWidth = 0, m_itemWidth = 0;
    int m_rowHeight = 15, m_columnGap = 15, m_textHeight = 13, m_textInset = 2;
    int m_rowsPerColumn = 0, m_columns = 1;
    int m_numPages = 1, m_currentPage = 0;
    int m_gridX = 0, m_gridY = 0, m_columnWidth = 0, m_gridWidth = 0, m_gridHeight = 0;
    int m_entryWidth = 150;
    int m_maxItemTextWidth = 1;
    int m_numFactoryItems = 0, m_numUserItems = 0, m_numItems = 0;
    int m_visibleCount = -1;
    juce::Colour m_highlightColour { (juce::uint8) 196, (juce::uint8) 188, (juce::uint8) 28, (juce::uint8) 200 };
    juce::Array<TaJuceNamedValueList>* m_programValueLists = nullptr;
    bool m_closeOnSelect = false;
    bool m_showSetDefault = false;
    int m_firstParameter = 0, m_endParameter = 3000;
    int m_flagsMask = -1;
    bool m_showNumbers = true;
    bool m_fillNameFromProgram = true;
    int m_nextWidth = 0, m_previousWidth = 0, m_closeWidth = 0, m_setDefaultWidth = 0;
    juce::Rectangle<int> m_hoverRect, m_nextRect, m_previousRect, m_closeRect, m_setDefaultRect;
    bool m_shown = false;

protected:
    /** Sets m_hoverCode; a new code asks for a frame (the highlight moves). */
    void setHoverCode (int code);

    /** The texts the items of the current lists show, taken on the message thread (frames
        draw these, never the processor's blocks). */
    juce::StringArray m_itemTexts;
    std::vector<bool> m_itemIsFactory;
    bool isFactoryDrawn (int visibleIndex) const  { return juce::isPositiveAndBelow (visibleIndex, (int) m_itemIsFactory.size()) && m_itemIsFactory[(size_t) visibleIndex]; }
    /** The item texts (and which items are factory items), the text and row heights, the list
        area and the item width, from the browser's font (message thread). */
    void measureItems();
    /** The numbers of the user items as drawn ("%02i"). */
    static juce::String itemNumber (int visibleIndex, int numFactoryItems);
    /** Draws the item grid of the current page with renderItem. */
    void renderItemGrid();
    /** "Next" unless on the last page, "Previous" unless on the first, when there are pages. */
    void renderPageButtons (int pages, int page, const juce::Rectangle<int>& next, int nextCode,
                            const juce::Rectangle<int>& previous, int previousCode);

private:
    JUCE_DECLARE_NON_COPYABLE (TaJucePresetBrowser)
};
