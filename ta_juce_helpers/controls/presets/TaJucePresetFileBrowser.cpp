/*
 * A preset browser over preset files on disk. It shows a column of installed and user categories
 * on the left, a paged grid of the selected category's presets, Save, Close, "+" and "Set current
 * as default" boxes, and a dialog layer for delete, rename, move, copy, browse, new folder and
 * overwrite. refreshLists reads categories and presets from disk on the message thread and swaps
 * them in under m_paintLock. updateLayout and layoutButtons compute every box. updateHover turns
 * the pointer into a code, and performHoveredCommand and answerDialog act on that code. paintOgl
 * only draws what it finds under the lock. While the browser is shown, a 100 ms timer keeps the
 * name field and the current-preset mark in step with the processor.
 */
#include "ta_juce_helpers/controls/presets/TaJucePresetFileBrowser.h"
#include "ta_juce_helpers/core/TaJuceText.h"

#include "ta_juce_helpers/controls/TaJuceControlHelpers.h"
#include "ta_juce_helpers/controls/TaJuceEditorBase.h"
#include "ta_juce_helpers/controls/TaJuceFolderOpener.h"
#include "ta_juce_helpers/controls/presets/TaJucePresetBrowserTriggerButton.h"
#include "ta_juce_helpers/opengl/TaOglScopedRenderLock.h"
#include "ta_juce_helpers/opengl/fonts/TaJuceOglFont.h"
#include "ta_juce_helpers/platform/TaJucePosixFile.h"
#include "ta_juce_helpers/processor/TaJucePresetNames.h"
#include "ta_juce_helpers/processor/TaJucePresetTree.h"
#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"
#include "ta_juce_helpers/processor/TaJuceUndoActions.h"

using namespace juce::gl;

namespace
{
// The category whose presets cannot be saved over: Save is hidden for it, and no category may be
// renamed to it.
constexpr const char* installedName = "Installed";
// Orange marks the default-changed notice; red marks the error messages (see setFeedback).
const juce::Colour orange ((juce::uint8) 255, (juce::uint8) 165, (juce::uint8) 0);
const juce::Colour red ((juce::uint8) 255, (juce::uint8) 0, (juce::uint8) 0);
}

TaJucePresetFileBrowser::TaJucePresetFileBrowser (TaJucePresetBrowserTriggerButton* trigger, TaJuceEditorBase* editor,
                                                  const juce::String& name)
    : juce::Component (name),
      TaJucePresetBrowser (trigger, editor, name)
{
    m_nameField.setName (".m_nameField");
    m_nameField.m_fieldColour = juce::Colours::transparentBlack;
    m_nameField.setBackgroundColour (juce::Colours::transparentBlack);
    // Given its width here so that layoutButtons can centre it using getWidth().
    m_nameField.setSize (m_entryWidth, 20);
    m_entryField.setName (".m_entryField");

    m_closeButton.setText ("Close", 4);
    m_saveButton.setText ("Save", 4);
    m_cancelButton.setText ("Cancel", 4);

    m_btnFeedback.setStateColour (juce::Colours::transparentBlack, 4);
    m_btnFeedback.setTextColour (orange, 4);
    // ORs the text-mode flag into the existing flags, keeping the others.
    m_btnFeedback.m_buttonFlags = (juce::uint8) (m_btnFeedback.m_buttonFlags.load() | TaJuceButton::textModeFlag);
    // Added hidden; setDialogMode(dialogNone) shows it and a dialog hides it again.
    addChildComponent (m_btnFeedback);
    // Its clicks reach controlValueChanged, which clears the message.
    m_btnFeedback.addListener (this);
    if (editor != nullptr)
    {
        m_btnFeedback.setOwner (editor);
        m_btnFeedback.setFont (editor->m_oglComponent.getFont (1));
    }

    // Makes the name field and the text buttons children and listeners, and shows them.
    setDialogMode (dialogNone, false);
    m_moreButtonPressed = false;
    m_dialogItem = -1;
}

TaJucePresetFileBrowser::~TaJucePresetFileBrowser()
{
    // The timer goes first, so no refresh runs while the parts are being unregistered and removed
    // from the drawn tree.
    stopTimer();
    for (auto* part : { (TaJuceControl*) &m_btnFeedback, (TaJuceControl*) &m_cancelButton, (TaJuceControl*) &m_saveButton,
                        (TaJuceControl*) &m_closeButton, (TaJuceControl*) &m_entryField, (TaJuceControl*) &m_nameField })
    {
        part->removeListener (this);
        removeFromDrawnTree (*part);
    }
}

//==============================================================================
int TaJucePresetFileBrowser::installedState (const juce::String& categoryName)
{
    // Walks the global category table from 0 until an entry with an empty name that is also
    // disabled. A name found in the table gives 1 when enabled and 0 when disabled; a name not in
    // it is a user category and gives -1. With a table [Installed (enabled), Old (disabled)],
    // "Old" gives 0 and "Mine" gives -1.
    for (int i = 0;; ++i)
    {
        const auto entry = ta::getPresetCategory (i);
        if (entry.name.isEmpty() && ! entry.enabled)
            return -1;
        if (entry.name == categoryName)
            return entry.enabled ? 1 : 0;
    }
}

juce::String TaJucePresetFileBrowser::getSelectedCategoryName() const
{
    // An out-of-range selection gives an empty name, which every name-based check then sees.
    return juce::isPositiveAndBelow (m_selectedCategory, m_categories.size()) ? m_categories[m_selectedCategory] : juce::String();
}

bool TaJucePresetFileBrowser::isUserCategorySelected()
{
    // A user category is one that is not in the installed table.
    return installedState (getSelectedCategoryName()) < 0;
}

juce::String TaJucePresetFileBrowser::getItemText (int visibleIndex)
{
    return juce::isPositiveAndBelow (visibleIndex, m_presets.size()) ? m_presets[visibleIndex] : juce::String();
}

int TaJucePresetFileBrowser::countVisibleItems()
{
    // Every preset is an item here; there is no factory/user split.
    m_numItems = m_presets.size();
    m_visibleCount = m_presets.size();
    return m_visibleCount;
}

// Item codes from 0 up are preset indices; the others are category codes, offset by
// codeCategoryBase.
juce::String TaJucePresetFileBrowser::itemName (int item) const
{
    if (isPresetItem (item))
        return m_presets[item];
    return m_categories[item - codeCategoryBase];
}

juce::File TaJucePresetFileBrowser::itemFolder (int item) const
{
    const TaJucePresetTree tree (getProcessor());
    // A preset resolves to the folder of the selected category, a category to its own folder, both
    // looked up in the tree built from the processor.
    return tree.findCategoryFolder (isPresetItem (item) ? getSelectedCategoryName() : itemName (item));
}

//==============================================================================
void TaJucePresetFileBrowser::show()
{
    m_shown = true;
    // Paired with endGesture in hide.
    beginGesture();
    // The layout comes before setDialogMode, which places dialog boxes from m_listTop and
    // m_rowHeight.
    updateLayout();
    setDialogMode (dialogNone, false);
    refreshLists();
    startTimer (100);
}

void TaJucePresetFileBrowser::hide()
{
    // The timer stops first so that no refresh runs after the browser is closed; the entry field
    // is hidden along with the others.
    stopTimer();
    for (auto* part : { (juce::Component*) &m_nameField, (juce::Component*) &m_closeButton, (juce::Component*) &m_saveButton,
                        (juce::Component*) &m_cancelButton, (juce::Component*) &m_entryField })
        part->setVisible (false);
    m_shown = false;
    endGesture();
}

// Everything is read from disk into locals first, then swapped in under m_paintLock together, so a
// frame sees either the old lists whole or the new lists whole.
void TaJucePresetFileBrowser::refreshLists()
{
    auto* processor = getProcessor();
    const TaJucePresetTree tree (processor);

    // Listed only when they are what they claim to be: a user category that is a link, or a
    // preset file that is one, stays out of the lists (nothing is read through it).
    juce::StringArray categories;
    for (auto& name : ta::getPresetCategories (processor))
        if (installedState (name) >= 0 || tree.findCategoryFolder (name) != juce::File())
            categories.add (name);

    // Runs parallel to categories: 1 for an enabled installed category, 0 for a disabled one, -1
    // for a user category; paintOgl picks each row's colour from it.
    std::vector<int> kinds;
    for (auto& name : categories)
        kinds.push_back (installedState (name));

    // Clamps the old selection to the new list: with 3 categories a selection of 5 becomes 2; with
    // none it becomes 0, and categories[0] is then an empty name.
    const int selected = juce::jlimit (0, juce::jmax (0, categories.size() - 1), m_selectedCategory);
    const auto category = categories[selected];
    // Presets of an installed category are looked up in the installed preset folder, and those of
    // a user category in the user tree.
    const TaJucePresetTree presetTree (installedState (category) >= 0 ? TaJucePresetTree (ta::getInstalledPresetFolder (processor)) : tree);

    juce::StringArray presets;
    // Only names whose file is found are listed.
    for (auto& name : ta::getPresetsInCategory (processor, category))
        if (presetTree.findPresetFile (category, name) != juce::File())
            presets.add (name);

    {
        const juce::ScopedLock lock (m_paintLock);
        m_categories = categories;
        m_categoryKinds = kinds;
        m_selectedCategory = selected;
        m_presets = presets;
    }
    // After the swap the counts, the Save box's visibility, the layout (the number of pages) and
    // the current-preset mark follow the new lists.
    countVisibleItems();
    m_saveButton.setVisible (m_dialogMode == dialogNone && getSelectedCategoryName() != installedName);
    updateLayout();
    refreshCurrentPreset();
}

// The mark is the index in m_presets of the processor's current preset when that preset belongs to
// the selected category, else -1.
void TaJucePresetFileBrowser::refreshCurrentPreset()
{
    int index = -1;
    if (auto* processor = getProcessor())
    {
        const auto current = processor->getCurrentPreset();
        // The current preset's category is compared with the escaped form of the selected name.
        if (current.getCategory() == ta::escapePresetName (getSelectedCategoryName()))
            index = m_presets.indexOf (current.getDisplayName());
    }
    // exchange returns the old index, so a frame is asked for only when the mark actually moves.
    if (m_currentPresetIndex.exchange (index) != index)
        requestFrame();   // the current preset's mark moves
}

void TaJucePresetFileBrowser::refreshNameField()
{
    auto* processor = getProcessor();
    // Skipped while the user is typing in the field, so the timer does not overwrite the text;
    // also skipped when filling from the program is off.
    if (processor == nullptr || ! m_fillNameFromProgram || m_nameField.m_modalTextEditor.isEditing())
        return;
    const auto name = processor->getProgramName (processor->getCurrentProgram());
    // Set only when the text differs, so an unchanged name causes no change notification.
    if (name != m_nameField.getText())
        m_nameField.setText (name);
}

void TaJucePresetFileBrowser::timerCallback()
{
    // What frames show of the processor is taken here, on the message thread.
    refreshNameField();
    refreshCurrentPreset();
}

//==============================================================================
void TaJucePresetFileBrowser::setDialogMode (int mode, bool withEntry)
{
    auto* editor = getEditorBase();

    // A dialog hides the name field, the buttons and the feedback. The entry field is not touched
    // here; withEntry shows it and hideDialogEntry hides it.
    if (mode != dialogNone)
    {
        for (auto* part : { (juce::Component*) &m_nameField, (juce::Component*) &m_closeButton, (juce::Component*) &m_saveButton,
                            (juce::Component*) &m_cancelButton, (juce::Component*) &m_btnFeedback })
            part->setVisible (false);
    }
    else
    {
        // Back to normal mode: each part is re-parented only if needed, then gets its owner and
        // this listener again before being shown.
        const TaOglScopedRenderLock lock (*this);
        for (auto* part : { (TaJuceControl*) &m_nameField, (TaJuceControl*) &m_closeButton, (TaJuceControl*) &m_saveButton,
                            (TaJuceControl*) &m_cancelButton })
        {
            if (part->getParentComponent() != this)
                addChildComponent (part);
            part->setOwner (m_editor.get());
            part->addListener (this);
            // Save stays hidden while the installed category is selected.
            part->setVisible (part != &m_saveButton || getSelectedCategoryName() != installedName);
        }
        m_btnFeedback.setVisible (true);
    }

    m_dialogHasEntry = withEntry;
    // The entry field is a child of the editor, not of the browser, so its bounds add the
    // browser's position. For a browser at x 0 with width 400 and an entry width of 150, it sits
    // at x 125, two rows below the list top. Its text is cleared each time.
    if (withEntry && editor != nullptr)
    {
        if (! m_entryField.isVisible())
        {
            m_entryField.addListener (this);
            editor->addAndShowOglChild (&m_entryField);
        }
        const juce::ScopedLock lock (editor->m_oglComponent.m_renderLock);
        m_entryField.setBounds (getX() + getWidth() / 2 - m_entryWidth / 2, getY() + m_listTop + 2 * m_rowHeight, m_entryWidth, m_textHeight + 4);
        m_entryField.setText ({});
    }

    {
        // Mode and button boxes change together under the paint lock, so a frame never draws new
        // buttons in old boxes.
        const juce::ScopedLock lock (m_paintLock);
        m_dialogMode = mode;
        m_dialogRects.fill ({});
        if (mode != dialogNone)
        {
            // The buttons start below the message, and below the entry field when there is one.
            // With a list top of 25, a row height of 15 and a text height of 13, the first button
            // sits at y 87 with an entry and at y 55 without; each following button is one row
            // lower, 80 px wide and centred.
            const int top = withEntry ? m_listTop + 2 * m_rowHeight + m_textHeight + 4 + m_rowHeight : m_listTop + 2 * m_rowHeight;
            const auto buttons = getDialogButtons();
            // Buttons beyond the size of m_dialogRects get no box.
            for (int k = 0; k < juce::jmin (buttons.size(), (int) m_dialogRects.size()); ++k)
                m_dialogRects[(size_t) k] = { getWidth() / 2 - 40, top + k * m_rowHeight, 80, m_textHeight };
        }
    }
}

juce::String TaJucePresetFileBrowser::getDialogMessage() const
{
    switch (m_dialogMode)
    {
        case dialogConfirmDelete:    return "Are you sure you want to delete this?";
        case dialogNewCategory:      return "Please enter the new folder name";
        case dialogConfirmOverwrite: return "Overwrite existing preset?";
        case dialogChoose:           return "What would you like to do?";
        case dialogRename:           return "Please enter the new name";
        case dialogMove:             return "Please enter the name of the new folder";
        default:                     return {};
    }
}

juce::StringArray TaJucePresetFileBrowser::getDialogButtons() const
{
    switch (m_dialogMode)
    {
        case dialogConfirmDelete:
        case dialogConfirmOverwrite: return { "Yes", "No - cancel" };
        case dialogNewCategory:
        case dialogRename:
        case dialogMove:             return { "Ok", "Cancel" };
        case dialogChoose:
            // Move and Copy are offered only for presets; a category gets four choices.
            return isPresetItem (m_dialogItem) ? juce::StringArray { "Delete", "Rename", "Move", "Copy", "Browse", "Cancel" }
                                               : juce::StringArray { "Delete", "Rename", "Browse", "Cancel" };
        default: return {};
    }
}

juce::Rectangle<int> TaJucePresetFileBrowser::getDialogButtonBox (int k) const
{
    // Indices outside the boxes give an empty rectangle.
    return juce::isPositiveAndBelow (k, (int) m_dialogRects.size()) ? m_dialogRects[(size_t) k] : juce::Rectangle<int>();
}

void TaJucePresetFileBrowser::hideDialogEntry()
{
    m_entryField.setVisible (false);
    m_dialogHasEntry = false;
}

void TaJucePresetFileBrowser::setFeedback (int state)
{
    m_feedbackShown = state != feedbackNone;
    m_feedbackState = state;

    juce::String text;
    // Red unless a case sets another colour; an unknown state leaves the text empty.
    auto colour = red;
    switch (state)
    {
        case feedbackNone:           break;
        // The text is set only when the host check holds; otherwise the notice is an empty orange
        // text.
        case feedbackDefaultChanged: if (ta::isHostProTools()) text = "Default preset changed (host restart required)"; colour = orange; break;
        case feedbackEmptyName:      text = "Error: empty preset name"; break;
        case feedbackNotLoaded:      text = "Error: the preset could not be read"; break;
        case feedbackNameRefused:    text = "Error: not a plain preset name"; break;
        default:                     juce::Logger::outputDebugString ("unknown feedback"); break;
    }
    m_btnFeedback.setTextColour (colour, 4);
    m_btnFeedback.setText (text, 4);
}

//==============================================================================
void TaJucePresetFileBrowser::updateLayout()
{
    // When no font has been set, font 3 of the surface is fetched on first layout.
    if (m_font == nullptr)
        if (auto* surface = m_oglComponent.get())
            setFont (surface->getFont (3));

    // The render lock before the paint lock, as frames take them.
    const TaOglScopedRenderLock renderLock (*this);
    const juce::ScopedLock lock (m_paintLock);
    // measureItems fills m_itemTexts and the list edges that the rest of the layout uses.
    measureItems();

    int w0 = 0;
    // The widest category name, but never narrower than "Set current as default", which is drawn
    // in the same column.
    for (auto& name : m_categories)
        if (const int b = textWidth (name); w0 < b)
            w0 = b + m_textInset;
    w0 = juce::jmax (w0, textWidth ("Set current as default") + 2 * m_textInset);

    const int listWidth = m_listRight - m_listLeft;
    // The category column is capped at half the list width: with a list width of 400, a gap of 15
    // and names 120 wide, it is min(200, 135) = 135.
    const int columnWidth = juce::jmin (listWidth / 2, m_columnGap + m_extraColumnWidth + w0);
    // Two list rows are kept for the "+" row and the "Set current as default" row, and one of them
    // comes back when the latter is hidden. A list 300 high with 15 px rows gives 18 category
    // rows, or 19.
    m_categoryRows = (m_rowHeight > 0 ? (m_listBottom - m_listTop) / m_rowHeight : 0) - 2 + (m_showSetDefault ? 0 : 1);
    m_categoryColumn = { m_listLeft, m_listTop, columnWidth, m_categoryRows * m_rowHeight };

    m_gridX = m_categoryColumn.getRight() + m_categoryGap;
    m_gridY = m_listTop;
    // The grid gets what is left of the list width. When more than one column fits, the pitch is
    // widened to spread them evenly. For a remaining width of 265 and a pitch of 115, (265 - 5) /
    // 115 = 2 columns, each 130 wide.
    const int f = listWidth - columnWidth;
    int pitch = juce::jmin (f, m_columnGap + m_itemWidth + m_extraColumnWidth);
    m_columns = pitch > 0 ? (f - 5) / pitch : 1;
    if (m_columns < 2)
        m_columns = 1;
    // The grid uses the full list height, unlike the category column; this is 0 when the row
    // height is 0.
    m_rowsPerColumn = m_rowHeight > 0 ? (m_listBottom - m_listTop) / m_rowHeight : 0;
    if (m_columns > 1)
        pitch = (f - 5) / m_columns;
    m_columnWidth = pitch;

    // Pages of at least one preset and one category, whatever the sizes.
    const int count = m_presets.size();
    const int perPage = juce::jmax (1, m_rowsPerColumn * m_columns);
    // Integer division truncates toward zero, so 0 presets still give 1 page. For 85 presets at 40
    // per page there are 3 pages, and the current page is clamped to 0..2.
    m_numPages = (count - 1) / perPage + 1;
    m_currentPage = juce::jlimit (0, juce::jmax (0, (count - 1) / perPage), m_currentPage);

    const int categoriesPerPage = juce::jmax (1, m_categoryRows);
    // 25 categories at 18 rows give 24 / 18 + 1 = 2 pages; the category page is clamped in the
    // same way.
    m_categoryPages = m_categories.size() > categoriesPerPage ? (m_categories.size() - 1) / categoriesPerPage + 1 : 1;
    m_categoryPage = juce::jlimit (0, m_categoryPages - 1, m_categoryPage);

    layoutButtons();
}

void TaJucePresetFileBrowser::layoutButtons()
{
    const TaOglScopedRenderLock renderLock (*this);
    // m_paintLock is a juce CriticalSection, which can be re-entered, so this also works when
    // called from updateLayout, which already holds it.
    const juce::ScopedLock lock (m_paintLock);
    TaJucePresetBrowser::layoutButtons();
    m_setDefaultRect = {};   // drawn in the category column instead

    const int next = textWidth ("Next") + 2 * m_textInset, previous = textWidth ("Previous") + 2 * m_textInset;
    // The category page buttons sit one row above the list: Next ends at the column's right edge
    // plus the gap, and Previous starts at the column's left edge.
    m_categoryNextRect = { m_categoryColumn.getRight() + m_categoryGap - next, m_listTop - m_rowHeight, next, m_textHeight };
    m_categoryPreviousRect = { m_categoryColumn.getX(), m_listTop - m_rowHeight, previous, m_textHeight };
    // The grid's Previous box starts at the grid's left edge, not at the left of the panel.
    m_previousRect.setX (m_gridX);

    const int save = textWidth ("Save") + 2 * m_textInset;
    // Save sits 5 px left of Close, on the same row.
    m_saveRect = { m_closeRect.getX() - (save + 5), m_closeRect.getY(), save, m_textHeight };

    {
        // The name field is centred 8 px from the top, and the feedback line spans the full width
        // in the bottom margin.
        m_nameField.setBounds (getWidth() / 2 - m_nameField.getWidth() / 2, 8, m_nameField.getWidth(), m_rowHeight + 4);
        m_btnFeedback.setBounds (0, m_listBottom, getWidth(), m_marginBottom);
    }
    layoutCategoryBoxes();
}

juce::Rectangle<int> TaJucePresetFileBrowser::getCategoryRowBox (int row) const
{
    return { m_categoryColumn.getX(), m_categoryColumn.getY() + row * m_rowHeight, m_categoryColumn.getWidth(), m_textHeight };
}

void TaJucePresetFileBrowser::layoutCategoryBoxes()
{
    // The first category of the current category page. Rows are counted while categories remain,
    // the page has room and the row still ends above the list bottom.
    const int first = m_categoryPage * juce::jmax (1, m_categoryRows);
    int rows = 0;
    while (rows < m_categoryRows && first + rows < m_categories.size()
           && getCategoryRowBox (rows).getY() + m_rowHeight <= m_listBottom)
        ++rows;
    m_drawnCategoryRows = rows;

    const int plus = textWidth ("+") + 2 * m_textInset;
    // "+" goes on the row after the last drawn category and "Set current as default" on the row
    // after that: with 5 categories on page 0 they are rows 5 and 6.
    m_addCategoryRect = getCategoryRowBox (rows).withWidth (plus);
    m_fileSetDefaultRect = m_showSetDefault ? getCategoryRowBox (rows + 1).withWidth (textWidth ("Set current as default") + 2 * m_textInset)
                                            : juce::Rectangle<int>();
}

//==============================================================================
juce::Rectangle<int> TaJucePresetFileBrowser::getMoreBox() const
{
    const juce::ScopedLock lock (m_paintLock);
    return m_moreRect;
}

void TaJucePresetFileBrowser::updateMoreBox (juce::Point<int> p)
{
    // The "..." box sits at the right end of the hovered preset of a user category, or of a
    // user category on the first category page.
    const int code = m_hoverCode.load();
    juce::Rectangle<int> box;
    // Only a hovered preset of a user category gets the box; getItemBox is empty for items that
    // are not on the current page.
    if (code >= 0 && installedState (getSelectedCategoryName()) < 0)
    {
        box = getItemBox (code);
    }
    else if (code >= codeCategoryBase && code < codeCategoryBase + m_categories.size() && m_categoryPage == 0)
    {
        const int index = code - codeCategoryBase;
        if (installedState (m_categories[index]) < 0)
            box = getCategoryRowBox (index);
    }

    // 15 px wide at the right end of the box and as tall as it: for a box at x 200 and 100 wide,
    // the "..." box starts at x 285.
    m_moreRect = box.isEmpty() ? juce::Rectangle<int>() : juce::Rectangle<int> (box.getRight() - 15, box.getY(), 15, box.getHeight());
    // The flag only records that the pointer is over the "..." box; performHoveredCommand reads it
    // on the next click.
    if (m_moreRect.contains (p))
        m_moreButtonPressed = true;
}

void TaJucePresetFileBrowser::updateHover (juce::Point<int> p)
{
    const juce::ScopedLock lock (m_paintLock);
    int code = codeNone;
    // Cleared on every move; updateMoreBox sets it again while the pointer stays over the box.
    m_moreButtonPressed = false;

    // Dialog boxes are checked first; outside a dialog they are empty, and an empty rectangle
    // contains no point.
    for (size_t k = 0; k < m_dialogRects.size(); ++k)
        if (m_dialogRects[k].contains (p))
            code = codeFirstDialogButton + (int) k;

    if (m_dialogMode == dialogNone && code == codeNone)
    {
        // The base sets the item and page codes first; the checks below replace that code when the
        // pointer is over one of this browser's own boxes, in the order listed.
        TaJucePresetBrowser::updateHover (p);
        code = m_hoverCode.load();

        if (m_addCategoryRect.contains (p))
            code = codeAddCategory;
        else if (m_showSetDefault && m_fileSetDefaultRect.contains (p))
            code = codeFileSetDefault;
        else if (m_categoryNextRect.contains (p))
            code = codeCategoryNext;
        else if (m_categoryPreviousRect.contains (p))
            code = codeCategoryPrevious;
        else if (m_closeRect.contains (p))
            code = codeFileClose;
        else if (m_saveRect.contains (p) && getSelectedCategoryName() != installedName)
            code = codeSave;
        else if (code == codeNone && p.x > m_categoryColumn.getX() && p.x < m_categoryColumn.getRight()
                 && p.y > m_categoryColumn.getY() && p.y < m_categoryColumn.getBottom() && m_rowHeight > 0)
        {
            // The row comes from the pointer's height: y 70 with a list top of 25 and 15 px rows
            // is row 3, which on category page 1 with 18 rows per page is category 21. The column
            // test uses strict bounds, so its border pixels choose nothing.
            const int row = (p.y - m_listTop) / m_rowHeight;
            const int index = m_categoryPage * juce::jmax (1, m_categoryRows) + row;
            if (juce::isPositiveAndBelow (row, m_categoryRows) && index < m_categories.size())
                code = codeCategoryBase + index;
        }
    }

    // exchange returns the old code, so a frame is asked for only when the code changes.
    if (m_hoverCode.exchange (code) != code)
        requestFrame();   // the highlight moves
    if (m_dialogMode == dialogNone)
        updateMoreBox (p);
    else
        m_moreRect = {};
}

//==============================================================================
bool TaJucePresetFileBrowser::performHoveredCommand()
{
    auto* processor = getProcessor();
    if (processor == nullptr)
        return true;

    const int code = m_hoverCode.load();

    // A click on "..." takes priority over the item under it: the hovered code, a preset index or
    // a category code, becomes the dialog's item.
    if (m_moreButtonPressed)
    {
        {
            const juce::ScopedLock lock (m_paintLock);
            m_dialogItem = code;
        }
        setDialogMode (dialogChoose, false);
        m_moreButtonPressed = false;
        return false;
    }

    // While a dialog is open, only its buttons (up to eight) act; every other click is ignored and
    // keeps the panel open.
    if (m_dialogMode != dialogNone)
    {
        if (code <= codeFirstDialogButton + 7 && code >= codeFirstDialogButton)
            return answerDialog (code - codeFirstDialogButton);
        return false;
    }

    switch (code)
    {
        // An empty program name gives an error, an existing file asks whether to overwrite, and
        // otherwise the preset is saved at once.
        case codeSave:
        {
            const auto name = processor->getProgramName (processor->getCurrentProgram());
            if (name.isEmpty())
                setFeedback (feedbackEmptyName);
            else if (TaJucePreset (processor, getSelectedCategoryName(), name).fileExists())
                setDialogMode (dialogConfirmOverwrite, false);
            else
                saveCurrentProgramAsPreset();
            return false;
        }

        case codeFileClose:
            // True asks the owner to close the panel.
            return true;

        case codeAddCategory:
            setDialogMode (dialogNewCategory, true);
            return false;

        case codeFileSetDefault:
        {
            // The feedback is set before the write and stays whatever the write does.
            setFeedback (feedbackDefaultChanged);
            const auto root = ta::getUserPresetFolder (processor);
            if (! root.isDirectory())
                ta::makeDirectories (root);
            // The current state is stored as "Default" with an empty category, under the user
            // preset root, which is created when missing, and is then loaded.
            m_workingPreset.setPreset (processor, {}, "Default");
            m_workingPreset.captureFromProcessor();
            m_workingPreset.write();
            processor->loadPreset ({}, "Default");
            refreshLists();
            return false;
        }

        case codeCategoryNext:
        case codeCategoryPrevious:
        {
            const juce::ScopedLock lock (m_paintLock);
            // Steps the category page and clamps it to the valid pages; only the category boxes
            // need laying out again.
            m_categoryPage = juce::jlimit (0, m_categoryPages - 1, m_categoryPage + (code == codeCategoryNext ? 1 : -1));
            layoutCategoryBoxes();
            return false;
        }

        default:
            break;
    }

    // Category codes lie below zero; choosing one resets the grid to its first page and reads the
    // category's presets.
    if (code >= codeCategoryBase && code < codeCategoryBase + m_categories.size() && code < 0)
    {
        // A disabled installed category cannot be chosen.
        if (installedState (m_categories[code - codeCategoryBase]) == 0)
            return false;
        {
            const juce::ScopedLock lock (m_paintLock);
            m_selectedCategory = code - codeCategoryBase;
            m_currentPage = 0;
        }
        refreshLists();
        return false;
    }

    if (juce::isPositiveAndBelow (code, m_presets.size()))
    {
        // Closes the panel only when close-on-select is set.
        loadPresetAt (code);
        return m_closeOnSelect;
    }

    // What remains, such as the grid's page buttons, goes to the base browser.
    return TaJucePresetBrowser::performHoveredCommand();
}

bool TaJucePresetFileBrowser::answerDialog (int button)
{
    auto* processor = getProcessor();
    // The answer is the button's own text, so these literals must match getDialogButtons. An index
    // with no button gives an empty string, and nothing is done.
    const auto answer = getDialogButtons()[button];
    // Item and entry text are read before any setDialogMode call can change them.
    const int item = m_dialogItem;
    const auto text = m_entryField.getText();
    TaJucePresetTree tree (processor);
    // True for Delete, Rename and Move, which open a follow-up dialog that still needs
    // m_dialogItem.
    bool nextDialog = false;

    switch (m_dialogMode)
    {
        case dialogChoose:
            if (answer == "Delete")
            {
                setDialogMode (dialogConfirmDelete, false);
                nextDialog = true;
            }
            else if (answer == "Rename")
            {
                setDialogMode (dialogRename, true);
                auto* editor = getEditorBase();
                const auto name = itemName (item);
                // At least the entry width, wide enough for the name plus 10, and at most the
                // panel width less 10. A name 200 wide in a 400-wide panel gives min(max(150,
                // 210), 390) = 210. The field is then re-centred at the y that setDialogMode gave
                // it.
                const int width = juce::jmin (juce::jmax (m_entryWidth, textWidth (name) + 10), getWidth() - 10);
                if (editor != nullptr)
                {
                    const juce::ScopedLock lock (editor->m_oglComponent.m_renderLock);
                    m_entryField.setBounds (getX() + getWidth() / 2 - width / 2, m_entryField.getY(), width, m_entryField.getHeight());
                }
                m_entryField.setText (name);
                nextDialog = true;
            }
            else if (answer == "Move")
            {
                setDialogMode (dialogMove, true);
                nextDialog = true;
            }
            else if (answer == "Copy")
            {
                // Copy acts at once, with no follow-up dialog.
                tree.copyPreset (getSelectedCategoryName(), itemName (item));
            }
            else if (answer == "Browse")
            {
                const auto folder = itemFolder (item);
                // An empty folder is not opened, only logged.
                if (folder != juce::File())
                    ta::openFolderInFileBrowser (folder);
                else
                    juce::Logger::writeToLog ("WARNING: the folder of \"" + ta::escapeControlCharacters (itemName (item)) + "\" is not opened: it is missing or a link");
            }
            break;

        case dialogConfirmDelete:
            if (answer == "Yes")
            {
                if (isPresetItem (item))
                    tree.deletePreset (getSelectedCategoryName(), itemName (item));
                else
                    tree.deleteCategory (itemName (item));
            }
            break;

        case dialogNewCategory:
            // An empty name creates nothing.
            if (answer == "Ok" && text.isNotEmpty())
                tree.createCategory (text);
            break;

        case dialogConfirmOverwrite:
            if (answer == "Yes")
                saveCurrentProgramAsPreset();
            break;

        case dialogRename:
        case dialogMove:
            if (answer == "Ok" && text.isNotEmpty())
            {
                if (isPresetItem (item))
                {
                    if (m_dialogMode == dialogRename)
                        tree.renamePreset (getSelectedCategoryName(), itemName (item), text);
                    else
                        tree.movePreset (getSelectedCategoryName(), itemName (item), text);
                }
                else if (text != installedName)
                {
                    tree.renameCategory (itemName (item), text);
                }
            }
            break;

        default:
            break;
    }

    // Cleared so the old button's highlight does not stay on whatever lies under the pointer after
    // the dialog changes.
    m_hoverCode = codeNone;
    requestFrame();   // the command's result and the highlight gone
    // Without a follow-up dialog the boxes are cleared, the entry field is hidden, the normal
    // controls come back and the item is forgotten.
    if (! nextDialog)
    {
        {
            const juce::ScopedLock lock (m_paintLock);
            m_dialogRects.fill ({});
        }
        hideDialogEntry();
        setDialogMode (dialogNone, false);
        const juce::ScopedLock lock (m_paintLock);
        m_dialogItem = -1;
    }
    // Read again after every answer, since files and folders may have changed.
    refreshLists();
    return false;
}

//==============================================================================
void TaJucePresetFileBrowser::saveCurrentProgramAsPreset()
{
    auto* processor = getProcessor();
    if (processor == nullptr)
        return;

    const auto name = processor->getProgramName (processor->getCurrentProgram());
    const auto category = getSelectedCategoryName();
    if (name.isEmpty())
        return setFeedback (feedbackEmptyName);

    // Names are checked before anything is written; a refused name is logged with its reason.
    if (const auto problem = ta::checkPresetItemName (name); problem != ta::PresetNameProblem::none)
    {
        juce::Logger::writeToLog ("WARNING: the preset \"" + ta::escapeControlCharacters (name) + "\" was not saved: the name " + ta::describePresetNameProblem (problem));
        return setFeedback (feedbackNameRefused);
    }

    const TaJucePresetTree tree (processor);
    // Only a user category whose folder is found takes the save; installed, missing or linked
    // categories refuse it.
    if (installedState (category) >= 0 || tree.findCategoryFolder (category) == juce::File())
    {
        juce::Logger::writeToLog ("WARNING: the preset \"" + ta::escapeControlCharacters (name) + "\" was not saved: the category \""
                                  + ta::escapeControlCharacters (category)
                                  + "\" is installed, missing or a link");
        return setFeedback (feedbackNameRefused);
    }

    m_workingPreset.setPreset (processor, category, name);
    m_workingPreset.captureFromProcessor();
    m_workingPreset.write();
    // Loaded after writing, so the processor's current preset is the file just saved and the lists
    // show it.
    processor->loadPreset (category, name);
    refreshLists();
}

void TaJucePresetFileBrowser::loadPresetAt (int presetIndex)
{
    auto* processor = getProcessor();
    if (processor == nullptr || ! juce::isPositiveAndBelow (presetIndex, m_presets.size()))
        return;

    const auto category = getSelectedCategoryName();
    const auto name = m_presets[presetIndex];

    // Read and checked first: a link, a file that does not parse or is no preset loads
    // nothing, and the processor keeps its values and its current preset.
    const TaJucePresetTree tree (installedState (category) >= 0 ? ta::getInstalledPresetFolder (processor) : ta::getUserPresetFolder (processor));
    const auto file = tree.findPresetFile (category, name);
    // This text is kept when no file is found; parseFile may replace it with its own reason.
    juce::String problem = "it is not a regular file inside the preset folder";
    bool readable = false;
    if (file != juce::File())
        if (auto xml = TaJucePreset::parseFile (file, problem))
        {
            TaJucePreset probe (processor, category, name);
            readable = probe.read (xml.get());
            if (! readable)
                problem = "it is not a preset (root element <" + xml->getTagName() + ">)";
        }
    if (! readable)
    {
        juce::Logger::writeToLog ("WARNING: preset \"" + ta::escapeControlCharacters (name) + "\" of \"" + ta::escapeControlCharacters (category)
                                  + "\" was not loaded: " + ta::escapeControlCharacters (problem));
        setFeedback (feedbackNotLoaded);
        return;
    }

    const auto current = processor->getCurrentPreset();
    auto action = std::make_unique<TaJucePresetNavUndoableAction> (processor, 2);
    action->previousFolder = current.getCategory();
    action->previousName = current.getDisplayName();
    // Without a current preset, the previous step is the target itself, so undo never goes to an
    // empty category or name.
    if (action->previousFolder.isEmpty() || action->previousName.isEmpty())
    {
        action->previousFolder = category;
        action->previousName = name;
    }
    action->targetFolder = category;
    action->targetName = name;

    // The step is taken first; the undo history then only records it.
    processor->flushPendingUndoRecords();
    action->redo();
    action->markAlreadyPerformed();
    processor->performUndoableAction (action.release());

    // A successful load clears only a not-loaded error; any other message stays.
    if (m_feedbackState == feedbackNotLoaded)
        setFeedback (feedbackNone);
    // The same mapping as the item click: preset 42 gives 0.042, and any index from 1000 up gives
    // 1.0.
    setValue ((float) juce::jmin (presetIndex, 1000) / 1000.0f, true);
    refreshCurrentPreset();
}

//==============================================================================
void TaJucePresetFileBrowser::controlValueChanged (TaJuceControl* control)
{
    auto* processor = getProcessor();

    if (control == &m_nameField)
    {
        if (processor == nullptr)
            return;
        // Typing a name renames the current program; a preset of that name in the selected
        // category is then loaded, found in the same folder choice as loadPresetAt.
        const auto text = m_nameField.getText();
        processor->changeProgramName (processor->getCurrentProgram(), text);

        // Loaded only when a preset of that name is there (and is no link).
        const auto category = getSelectedCategoryName();
        const TaJucePresetTree tree (installedState (category) >= 0 ? ta::getInstalledPresetFolder (processor) : ta::getUserPresetFolder (processor));
        if (text.isNotEmpty() && tree.findPresetFile (category, text) != juce::File())
            processor->loadPreset (category, text);
        refreshCurrentPreset();
    }
    else if ((control == &m_closeButton || control == &m_cancelButton) && control->getValue() != 0.0f)
    {
        if (m_triggerButton != nullptr)
            m_triggerButton->hidePopup();
    }
    else if (control == &m_saveButton && control->getValue() != 0.0f)
    {
        // The Save button goes through the same path as a click on the Save box, with its checks
        // and overwrite dialog.
        m_hoverCode = codeSave;
        performHoveredCommand();
    }
    else if (control == &m_btnFeedback)
    {
        // Any change of the feedback button clears the message.
        setFeedback (feedbackNone);
    }
}

//==============================================================================
void TaJucePresetFileBrowser::renderItem (const juce::Rectangle<int>& box, int visibleIndex)
{
    // The current preset gets a darker fill under its text; texturing is off and blending on for
    // the plain coloured fill.
    if (visibleIndex == m_currentPresetIndex.load())
    {
        setCapability (GL_TEXTURE_2D, false);
        setCapability (GL_BLEND, true);
        fillRectColour (box, m_highlightColour.darker (0.4f));
    }
    TaJucePresetBrowser::renderItem (box, visibleIndex);
}

void TaJucePresetFileBrowser::paintOgl (juce::uint32)
{
    // Everything drawn here is read under the paint lock; a panel with no width or height draws
    // nothing.
    const juce::ScopedLock lock (m_paintLock);
    if (getWidth() < 1 || getHeight() < 1)
        return;

    // In a dialog only the message and its buttons are drawn; the lists, boxes and pages are not.
    if (m_dialogMode != dialogNone)
    {
        renderTextButton (getDialogMessage(), { 0, m_listTop, getWidth(), m_textHeight }, codeMessage, 2, nullptr, true);
        const auto buttons = getDialogButtons();
        for (int k = 0; k < juce::jmin (buttons.size(), (int) m_dialogRects.size()); ++k)
            renderTextButton (buttons[k], m_dialogRects[(size_t) k], codeFirstDialogButton + k, 2, nullptr, true);
        return;
    }

    renderPageButtons (m_categoryPages, m_categoryPage, m_categoryNextRect, codeCategoryNext, m_categoryPreviousRect, codeCategoryPrevious);

    const int first = m_categoryPage * juce::jmax (1, m_categoryRows);
    for (int row = 0; row < m_drawnCategoryRows; ++row)
    {
        const int index = first + row;
        const auto box = getCategoryRowBox (row);
        if (index == m_selectedCategory)
        {
            setCapability (GL_TEXTURE_2D, false);
            setCapability (GL_BLEND, true);
            fillRectColour (box, m_highlightColour.darker (0.4f));
        }
        const int kind = juce::isPositiveAndBelow (index, (int) m_categoryKinds.size()) ? m_categoryKinds[(size_t) index] : -1;
        // Enabled installed categories are white, disabled ones are dimmed white, and user
        // categories use the text colour; disabled ones also get no hover fill.
        const auto colour = kind == 1 ? juce::Colours::white : (kind == 0 ? juce::Colours::white.darker (0.4f) : m_textColour);
        renderTextButton (m_categories[index], box, codeCategoryBase + index, 0, &colour, kind != 0);
    }

    renderTextButton ("+", m_addCategoryRect, codeAddCategory, 0, nullptr, true);
    if (m_showSetDefault)
        renderTextButton ("Set current as default", m_fileSetDefaultRect, codeFileSetDefault, 0, nullptr, true);
    // Matches the hidden Save button: there is no Save box for the installed category.
    if (getSelectedCategoryName() != installedName)
        renderTextButton ("Save", m_saveRect, codeSave, 2, nullptr, true);

    renderItemGrid();
    renderPageButtons (m_numPages, m_currentPage, m_nextRect, codeNextPage, m_previousRect, codePreviousPage);

    if (m_showCloseButton)
        renderTextButton ("Close", m_closeRect, codeFileClose, 2, nullptr, true);

    // Drawn with the current hover code, so "..." lights up together with the item it belongs to.
    if (! m_moreRect.isEmpty())
        renderTextButton ("...", m_moreRect, m_hoverCode.load(), 2, nullptr, true);
}
