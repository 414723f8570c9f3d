#pragma once

#include "ta_juce_helpers/controls/TaJuceScalableButton.h"
#include "ta_juce_helpers/controls/TaJuceTextEdit.h"
#include "ta_juce_helpers/controls/presets/TaJucePresetBrowser.h"
#include "ta_juce_helpers/processor/TaJucePreset.h"

#include <array>
#include <vector>

/** The preset browser over preset files: the categories in a column on the left, the presets of
    the selected one in the grid on the right, text buttons to save the current program as a
    preset, to make the current settings the default, to add a category, and a small dialog
    ("...") to delete, rename, move, copy and open presets and categories in the file manager.

    Every change of files goes through TaJucePresetTree: typed names must be one plain name,
    nothing outside the user's preset folder is read, written or deleted and no link is
    followed; a preset is read and checked before it is loaded, so a corrupt or unreadable file
    (or a link) changes nothing and shows a message. The folder of "Browse" goes to the file
    manager as one argument, without a shell.

    Command codes (besides the base's grid and page codes): -1987 + i category i, -1988 / -1989
    category page back / on, -1990 "Set current as default", -1991 "+", -1998 .. -1992 dialog
    buttons 1 .. 7, -1999 "Close", -2000 "Save".
    Message thread, except paintOgl, which draws under m_paintLock what the message thread laid
    out (boxes, texts, the current preset) and never reads files or the processor's locks. */
class TaJucePresetFileBrowser : public TaJucePresetBrowser,
                                public TaJuceControl::Listener,
                                private juce::Timer
{
public:
    enum FileCodes
    {
        codeMessage = -2,
        codeCategoryBase = -1987,
        codeCategoryPrevious = -1988,
        codeCategoryNext = -1989,
        codeFileSetDefault = -1990,
        codeAddCategory = -1991,
        codeFirstDialogButton = -1998,
        codeFileClose = -1999,
        codeSave = -2000
    };

    enum DialogMode
    {
        dialogNone = 0,
        dialogConfirmDelete = 1,
        dialogNewCategory = 2,
        dialogConfirmOverwrite = 3,
        dialogChoose = 4,
        dialogRename = 5,
        dialogMove = 6
    };

    enum Feedback
    {
        feedbackNone = 0,
        feedbackDefaultChanged = 1,
        feedbackEmptyName = 2,
        feedbackNotLoaded = 3,
        feedbackNameRefused = 4
    };

    TaJucePresetFileBrowser (TaJucePresetBrowserTriggerButton* trigger, TaJuceEditorBase* editor, const juce::String& name);
    ~TaJucePresetFileBrowser() override;

    //==============================================================================
    /** False when the selected category is an installed one. */
    virtual bool isUserCategorySelected();
    /** Categories and presets read again (links left out), then the layout. */
    virtual void refreshLists();
    virtual void saveCurrentProgramAsPreset();
    /** Loads preset v of the selected category as an undoable step, after checking that its
        file reads as a preset. */
    virtual void loadPresetAt (int presetIndex);
    virtual void setDialogMode (int mode, bool withEntry);

    juce::String getSelectedCategoryName() const;
    const juce::StringArray& getCategories() const noexcept   { return m_categories; }
    const juce::StringArray& getPresets() const noexcept      { return m_presets; }
    int getDialogMode() const noexcept                        { return m_dialogMode; }
    int getDialogItem() const noexcept                        { return m_dialogItem; }
    int getFeedbackState() const noexcept                     { return m_feedbackState; }
    bool isMoreButtonPressed() const noexcept                 { return m_moreButtonPressed; }
    /** The message and the button captions of the open dialog. */
    juce::String getDialogMessage() const;
    juce::StringArray getDialogButtons() const;
    juce::Rectangle<int> getDialogButtonBox (int k) const;
    juce::Rectangle<int> getCategoryRowBox (int row) const;
    juce::Rectangle<int> getMoreBox() const;
    juce::Rectangle<int> getAddCategoryBox() const            { return m_addCategoryRect; }
    juce::Rectangle<int> getSaveBox() const                   { return m_saveRect; }
    juce::Rectangle<int> getCategoryColumn() const            { return m_categoryColumn; }
    juce::Rectangle<int> getCategoryNextBox() const           { return m_categoryNextRect; }
    juce::Rectangle<int> getCategoryPreviousBox() const       { return m_categoryPreviousRect; }
    int getCategoryRows() const noexcept                      { return m_categoryRows; }
    int getCategoryPages() const noexcept                     { return m_categoryPages; }
    int getCategoryPage() const noexcept                      { return m_categoryPage; }
    /** Shows a feedback line (message thread). */
    void setFeedback (int state);

    //==============================================================================
    void paintOgl (juce::uint32 elapsedMs) override;
    juce::String getTypeName() override          { return "TaJucePresetFileBrowser"; }
    void updateHover (juce::Point<int> p) override;
    juce::String getItemText (int visibleIndex) override;
    bool performHoveredCommand() override;
    void show() override;
    void hide() override;
    void updateLayout() override;
    void layoutButtons() override;
    void renderItem (const juce::Rectangle<int>& box, int visibleIndex) override;
    int getItemIndex (int visibleIndex) override  { return visibleIndex; }
    int countVisibleItems() override;
    void resized() override                      { updateLayout(); }
    void controlValueChanged (TaJuceControl* control) override;

    //==============================================================================
    int m_selectedCategory = 0;
    TaJuceTextEdit m_nameField;
    TaJuceTextEdit m_entryField;
    TaJuceScalableButton m_closeButton { ".m_closeButton" }, m_saveButton { ".m_saveButton" }, m_cancelButton { ".m_cancelButton" };
    TaJuceButton m_btnFeedback { "m_btnFeedback" };
    TaJucePreset m_workingPreset;

private:
    void timerCallback() override;
    bool answerDialog (int button);
    bool isPresetItem (int item) const noexcept        { return item >= 0; }
    juce::String itemName (int item) const;
    juce::File itemFolder (int item) const;
    /** -1 not installed, 0 installed and disabled, 1 installed and enabled. */
    static int installedState (const juce::String& categoryName);
    void hideDialogEntry();
    void layoutCategoryBoxes();
    void updateMoreBox (juce::Point<int> p);
    void refreshCurrentPreset();
    void refreshNameField();

    juce::StringArray m_categories, m_presets;
    std::vector<int> m_categoryKinds;              // installedState of each category
    bool m_moreButtonPressed = false;
    int m_dialogMode = dialogNone;
    int m_dialogItem = -1;
    bool m_dialogHasEntry = false;
    bool m_feedbackShown = false;
    int m_feedbackState = feedbackNone;
    juce::Rectangle<int> m_categoryColumn;
    int m_categoryGap = 5;
    int m_categoryRows = 1, m_categoryPages = 1, m_categoryPage = 0;
    juce::Rectangle<int> m_addCategoryRect, m_moreRect, m_saveRect, m_fileSetDefaultRect;
    std::array<juce::Rectangle<int>, 8> m_dialogRects;
    juce::Rectangle<int> m_categoryNextRect, m_categoryPreviousRect;
    int m_drawnCategoryRows = 0;
    TaRelaxed<int> m_currentPresetIndex { -1 };    // preset of the list the processor is on

    JUCE_DECLARE_NON_COPYABLE (TaJucePresetFileBrowser)
};
