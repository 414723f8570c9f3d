#pragma once

#include "ta_juce_helpers/controls/TaJuceButton.h"
#include "ta_juce_helpers/controls/TaJuceModalBackground.h"
#include "ta_juce_helpers/controls/TaJuceTextEdit.h"
#include "ta_juce_helpers/controls/menu/TaJuceFetchWorker.h"
#include "ta_juce_helpers/controls/menu/TaJuceMenuScreen.h"
#include "ta_juce_helpers/controls/menu/TaJuceOpenerWatch.h"
#include "ta_juce_helpers/controls/menu/TaJuceVersionCheck.h"

#include <juce_events/juce_events.h>

#include <memory>

class TaJuceEditorBase;
class TaJuceMenuScreen;
class TaJuceSelectorControl;
class TaJuceOglFont;

/** The in-plug-in menu: a modal overlay on the editor's OpenGL surface (a shade over the whole
    editor, a panel in the middle) with a column of centred lines (texts, links, on/off options,
    selectors, text fields). It shows one page (TaJuceMenuScreen) at a time; the editor's full
    refresh shows and hides it whenever the processor's ShowBaseMenu parameter changed.

    The lines are 100 button slots owned by the menu and reused by every page, so showing a page
    allocates only the page and any selectors it adds. Coordinates are the surface's own (the
    surface covers the editor from its top left): lines are centred on the editor's width.

    The update check fetches the version list on TaJuceFetchWorker's thread; meanwhile the page
    shows its heading, and the result page follows on the message thread (never after the menu
    has gone: its destructor cancels the request).

    Threads: message thread only. Building a page holds the surface's render lock, so a frame
    never shows half a page; the render thread only draws the slots. Every change of the page
    (shown, rebuilt, cleared, hidden) asks the surface for a frame when it lets the lock go; the
    lines' own setters ask for theirs (TaJuceControl::appearanceChanged).
*/
class TaJuceMenu : public TaJuceControl::Listener,
                   private juce::Timer
{
public:
    static constexpr int numItems = 100;
    static constexpr int defaultColumnWidth = 300;
    static constexpr int groupSpace = 19;
    static constexpr int panelWidth = 420;
    static constexpr int panelMaxHeight = 550;

    /** Width of the column of lines (process-wide): every page's show sets it to 300, a page may
        change it, every placement first limits it to the editor's width. Message thread. */
    static inline int menuColumnWidth = defaultColumnWidth;

    TaJuceMenu();
    ~TaJuceMenu() override;

    void setEditor (TaJuceEditorBase* editor)           { m_editor = editor; }
    /** The editor is going: request cancelled, page and lines cleared, every slot, text field
        and the background taken off the surface, no editor from now on. */
    void detachFromEditor();
    TaJuceEditorBase* getEditor() const noexcept        { return m_editor; }
    bool isMenuVisible() const noexcept                 { return m_visible; }

    //==============================================================================
    /** Shows (background, then a new main page) or hides (background off, lines cleared); only
        when the request differs from the current state. */
    void setMenuVisible (bool show);
    /** After a resize, while shown: background laid out again and the main page rebuilt. */
    void refresh();

    /** Shows the page (owned from now on) and every page it names next, in one call; nothing for
        null. */
    void showScreen (TaJuceMenuScreen* screen);
    /** Shows the page 500 ms from now (the menu's timer). */
    void showScreenDelayed (TaJuceMenuScreen* screen);
    /** The page to show as soon as the current one has been built. */
    void setNextScreen (TaJuceMenuScreen* screen)       { m_nextScreen.reset (screen); }
    /** Deletes the current page, hides and unbinds every shown slot, forgets every link and
        extra control, hides the text fields. */
    void clearItems();
    /** A page taller than the panel: every line's y times (panel bottom - 5) / currentY. */
    void fitToHeight();

    //==============================================================================
    // Placement (x centred on the editor, y from currentY downwards)
    TaJuceButton* takeItem (int height);
    TaJuceButton* addItem (const juce::String& text, int height);
    /** A section title (14 px). */
    TaJuceButton* addTextLine (const juce::String& text);
    /** "TARVO Audio " + the product's menu name (18 px), centred in a 48-pixel band. */
    void addHeading();
    /** Text wrapped at blanks to the panel's width less 40 (lines split at "\n" first). */
    void addWrappedText (const juce::String& text);
    /** Lines with colours: pieces "<textline color=R,G,B>text</textline>". */
    void addMarkupText (const juce::String& text);
    TaJuceButton* addLinkItem (const juce::String& text);
    /** A link that shows 'screen' (owned from now on) when clicked. */
    TaJuceButton* addScreenLink (const juce::String& text, TaJuceMenuScreen* screen);
    /** A label and an "Off"/"On" button bound to the parameter; layout 0 (shifted left), 1 (on
        the previous option's line), 2 (label left of the centre, button from the centre). */
    TaJuceButton* addOnOffOption (const juce::String& label, int parameterIndex, int layout);
    TaJuceSelectorControl* addSelector (const juce::String& label, int parameterIndex, const juce::StringArray& choices);
    TaJuceTextEdit* addTextEditor();
    void addSpace (int pixels)                          { m_currentY += pixels; }

    /** The slot index a control carries ("menu_item"), -1 for null or none. */
    static int getItemIndex (const TaJuceControl* control);

    TaJuceOglFont* getFont11() const;
    TaJuceOglFont* getFont14() const;
    TaJuceOglFont* getFont18() const;

    //==============================================================================
    // Update check and web links
    /** Starts fetching the version list for 'screen' (the page that waits for it); its result
        page follows on the message thread while that page is still shown. */
    void startVersionCheck (TaJuceMenuScreen* screen);
    /** The result page for an outcome (a new object). */
    TaJuceMenuScreen* createResultScreen (TaJuceVersionCheck::Outcome outcome);
    /** Time limit, redirects and reply cap of the version fetch (tests shorten the limit). */
    void setFetchOptions (const TaJuceFetchWorker::Options& options) { m_fetchOptions = options; }
    const TaJuceFetchWorker::Options& getFetchOptions() const noexcept { return m_fetchOptions; }
    bool isVersionCheckRunning() const noexcept         { return m_versionRequest != nullptr; }

    /** Watches the opener that a page has just started (TaJuceOpenerWatch): when it ends with
        a failure within its watch, the menu, if still shown, shows the open-link error page
        (that of 'document', the manual; that of a web link for none). A later opener's watch
        replaces it; the editor's going ends it. */
    void watchOpener (std::unique_ptr<ta::DetachedProcessEnd> end, const juce::File& document);
    bool isOpenerWatched() const noexcept               { return m_openerWatch != nullptr && m_openerWatch->isWatching(); }

    //==============================================================================
    // What the page shows (tests and diagnostics)
    int getItemCount() const noexcept                   { return m_itemCount; }
    TaJuceButton& getItem (int index)                   { return m_items[index]; }
    int getCurrentY() const noexcept                    { return m_currentY; }
    TaJuceMenuScreen* getCurrentScreen() const noexcept { return m_currentScreen.get(); }
    int getNumExtraControls() const noexcept            { return m_extraControls.size(); }
    TaJuceControl* getExtraControl (int i) const        { return m_extraControls[i]; }
    int getNumTextEdits() const noexcept                { return m_textEditCount; }
    TaJuceTextEdit& getTextEdit (int i)                 { return m_textEdits[i]; }
    bool hasScreenAt (int slot) const                   { return juce::isPositiveAndBelow (slot, numItems) && m_itemScreens[slot] != nullptr; }
    /** The panel's bounds for the editor's current size. */
    juce::Rectangle<int> getPanelBounds() const;

    //==============================================================================
    void controlValueChanged (TaJuceControl* control) override;

    TaJuceModalBackground m_modalBackground;

private:
    void timerCallback() override;
    void layoutBackground();
    void showBackground (bool show);
    int getEditorWidth() const;
    int getCentreX() const                              { return getEditorWidth() / 2; }
    /** menuColumnWidth limited to the editor's width (stored back). */
    int limitColumnWidth();
    void cancelVersionCheck();
    void versionListArrived (TaJuceMenuScreen* waitingScreen, const TaJuceFetchWorker::Result& result);
    void runLocked (const std::function<void()>& f);

    TaJuceEditorBase* m_editor = nullptr;
    bool m_visible = false;
    bool m_backgroundShown = false;
    TaJuceButton m_items[numItems];
    TaJuceButton m_overflowItem;                        // lines past the 100th land here, unseen
    juce::OwnedArray<TaJuceControl> m_extraControls;
    std::unique_ptr<TaJuceMenuScreen> m_itemScreens[numItems];
    int m_itemParameterIndexes[numItems];
    std::unique_ptr<TaJuceMenuScreen> m_currentScreen;
    std::unique_ptr<TaJuceMenuScreen> m_nextScreen;
    std::unique_ptr<TaJuceMenuScreen> m_delayedScreen;
    int m_itemCount = 0;
    int m_currentY = 0;
    TaJuceTextEdit m_textEdits[2];
    int m_textEditCount = 0;

    TaJuceFetchWorker::Options m_fetchOptions;
    std::shared_ptr<TaJuceFetchWorker::Request> m_versionRequest;
    std::unique_ptr<TaJuceOpenerWatch> m_openerWatch;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TaJuceMenu)
    JUCE_DECLARE_NON_COPYABLE (TaJuceMenu)
};
