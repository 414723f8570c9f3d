/*
 * Shows a paged grid of preset names and loads the one clicked. The grid lists factory entries
 * from the second bank first, then user programs, keeping only items whose flags meet m_flagsMask.
 * measureItems snapshots the names and measures them, updateLayout turns that into columns and
 * rows, and layoutButtons places the page, close and set-default buttons and counts the pages. All
 * three run under the render lock and m_paintLock, so a frame never sees half a layout.
 * updateHover turns a pointer position into m_hoverCode, which is either a visible item index or a
 * button code. performHoveredCommand acts on that code, and both paint paths highlight it.
 */
#include "ta_juce_helpers/controls/presets/TaJucePresetBrowser.h"

#include "ta_juce_helpers/controls/TaJuceEditorBase.h"
#include "ta_juce_helpers/controls/presets/TaJucePresetBrowserTriggerButton.h"
#include "ta_juce_helpers/opengl/TaOglScopedRenderLock.h"
#include "ta_juce_helpers/opengl/fonts/TaJuceOglFont.h"
#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"
#include "ta_juce_helpers/processor/TaJuceUndoActions.h"

#include <cmath>

using namespace juce::gl;

TaJucePresetBrowser::TaJucePresetBrowser (TaJucePresetBrowserTriggerButton* trigger, TaJuceEditorBase* editor, const juce::String& name)
    : juce::Component (name),
      TaJuceControlWithHelpers (name),
      m_triggerButton (trigger)
{
    if (editor == nullptr)
        return;

    // Without an editor the browser has no processor data, and the item counts keep their initial
    // values.
    editor->addOglChild (this);   // hidden until shown
    setOwner (editor);
    if (auto* processor = editor->getProcessor())
    {
        m_numFactoryItems = processor->numFactoryPrograms;
        m_numUserItems = processor->numUserPrograms;
        m_programValueLists = &processor->programValueLists;
    }
    // Real item indices run through the factory items first, then the user items.
    m_numItems = m_numFactoryItems + m_numUserItems;
}

TaJucePresetBrowser::~TaJucePresetBrowser()
{
    removeFromDrawnTree (*this);
}

//==============================================================================
int TaJucePresetBrowser::textWidth (const juce::String& text) const
{
    const juce::ScopedLock lock (m_textLock);
    // m_textLock guards the font pointer, which is null until a font is set.
    return m_font != nullptr ? m_font->getStringWidth (text) : 0;
}

const TaJuceParamBlock* TaJucePresetBrowser::getItemBlock (int itemIndex)
{
    auto* processor = getProcessor();
    if (processor == nullptr || ! juce::isPositiveAndBelow (itemIndex, m_numItems))
        return nullptr;
    // Factory items come from the second bank; user items come from the program blocks, offset by
    // the factory count.
    return itemIndex < m_numFactoryItems ? &processor->getSecondBankBlock (itemIndex)
                                         : &processor->getProgramBlock (itemIndex - m_numFactoryItems);
}

int TaJucePresetBrowser::getItemIndex (int visibleIndex)
{
    if (visibleIndex < 0)
        return -1;
    // Visible index v is the v-th item whose flags meet the mask: if only items 1 and 3 match,
    // visible 0 is 1, visible 1 is 3 and visible 2 gives -1.
    int seen = 0;
    for (int i = 0; i < m_numItems; ++i)
        if (auto* block = getItemBlock (i); block != nullptr && (block->flags & m_flagsMask) != 0)
            if (seen++ == visibleIndex)
                return i;
    return -1;
}

bool TaJucePresetBrowser::isFactoryItem (int visibleIndex)
{
    const int i = getItemIndex (visibleIndex);
    return i >= 0 && i < m_numFactoryItems;
}

int TaJucePresetBrowser::countVisibleItems()
{
    int count = 0;
    for (int i = 0; i < m_numItems; ++i)
        if (auto* block = getItemBlock (i); block != nullptr && (block->flags & m_flagsMask) != 0)
            ++count;
    // The count is cached; -1 marks it as not yet counted, and it is refreshed only when
    // countVisibleItems runs again.
    m_visibleCount = count;
    return count;
}

int TaJucePresetBrowser::getNumVisibleItems()
{
    return m_visibleCount == -1 ? countVisibleItems() : m_visibleCount;
}

juce::String TaJucePresetBrowser::getItemText (int visibleIndex)
{
    const int i = getItemIndex (visibleIndex);
    auto* processor = getProcessor();
    if (i < 0 || processor == nullptr)
        return "ERROR";
    // Names through the processor, which guards them against host threads.
    return i < m_numFactoryItems ? processor->getSecondBankProgramName (i) : processor->getProgramName (i - m_numFactoryItems);
}

juce::String TaJucePresetBrowser::itemNumber (int visibleIndex, int numFactoryItems)
{
    // With 5 factory items, visible index 7 gives "03"; any index up to the factory count gives
    // "01".
    return juce::String::formatted ("%02i", juce::jmax (1, visibleIndex - numFactoryItems + 1));
}

//==============================================================================
void TaJucePresetBrowser::show()
{
    m_shown = true;
    // The gesture spans the whole time the browser is shown and ends in hide.
    beginGesture();
    updateLayout();
}

void TaJucePresetBrowser::hide()
{
    m_shown = false;
    endGesture();
}

void TaJucePresetBrowser::measureItems()
{
    const juce::ScopedLock lock (m_paintLock);
    const int count = countVisibleItems();

    // The lists are rebuilt in visible order, so m_itemTexts[v] and m_itemIsFactory[v] belong to
    // visible index v.
    m_itemTexts.clearQuick();
    m_itemIsFactory.clear();
    for (int v = 0; v < count; ++v)
    {
        m_itemTexts.add (getItemText (v));
        const int i = getItemIndex (v);
        m_itemIsFactory.push_back (i >= 0 && i < m_numFactoryItems);
    }

    // Without a font the names are refreshed but the sizes keep their last values.
    if (m_font == nullptr)
        return;

    const int h = m_font->getHeight();
    m_textHeight = h + 2;
    // A font 12 high gives a text height of 14 and a row height of 12 / 4 + 12 + 2 = 17.
    m_rowHeight = h / 4 + h + 2;
    m_listLeft = m_marginLeft;
    m_listRight = getWidth() - m_marginRight;
    m_listTop = m_marginTop;
    m_listBottom = getHeight() - m_marginBottom;

    if (m_showNumbers)
        m_numberWidth = textWidth (juce::String (juce::jmax (count, 10)));
    m_maxItemTextWidth = 1;
    for (auto& text : m_itemTexts)
        m_maxItemTextWidth = juce::jmax (m_maxItemTextWidth, textWidth (text));
    m_itemWidth = m_numberGap + m_numberWidth + m_maxItemTextWidth + m_textInset;
}

void TaJucePresetBrowser::updateLayout()
{
    // The render lock before the paint lock, as frames take them.
    const TaOglScopedRenderLock renderLock (*this);
    const juce::ScopedLock lock (m_paintLock);
    // juce::CriticalSection is re-entrant, so measureItems and layoutButtons can take m_paintLock
    // again.
    measureItems();

    m_gridX = m_listLeft;
    m_gridY = m_listTop;
    const int pitch = m_columnGap + m_itemWidth + m_extraColumnWidth;
    const int available = m_listRight - m_listLeft;
    // For 600 pixels and a pitch of 190 there are 3 columns of 200; a pitch of 0 or less falls
    // back to one column.
    m_columns = pitch > 0 ? juce::jmax (1, available / pitch) : 1;
    // One text height is kept free at the bottom for the close and set-default buttons.
    m_rowsPerColumn = m_rowHeight > 0 ? (m_listBottom - m_textHeight - m_listTop) / m_rowHeight : 0;
    m_gridHeight = m_rowHeight * m_rowsPerColumn;
    m_columnWidth = available / m_columns;
    m_gridWidth = m_columns * m_columnWidth;

    layoutButtons();
}

void TaJucePresetBrowser::layoutButtons()
{
    const TaOglScopedRenderLock renderLock (*this);
    const juce::ScopedLock lock (m_paintLock);
    m_nextWidth = textWidth ("Next") + 2 * m_textInset;
    m_previousWidth = textWidth ("Previous") + 2 * m_textInset;
    m_closeWidth = textWidth ("Close") + 2 * m_textInset;
    m_setDefaultWidth = textWidth ("Set current as default") + 2 * m_textInset;

    // Next and Previous sit one row above the list top; Close and set-default sit on the list's
    // bottom line.
    m_nextRect = { m_listRight - m_nextWidth, m_listTop - m_rowHeight, m_nextWidth, m_textHeight };
    m_previousRect = { m_listLeft, m_listTop - m_rowHeight, m_previousWidth, m_textHeight };
    m_closeRect = { m_listRight - m_closeWidth, m_listBottom - m_textHeight, m_closeWidth, m_textHeight };
    if (m_showSetDefault)
    {
        m_setDefaultRect = { m_listLeft, m_listBottom - m_textHeight, m_setDefaultWidth, m_textHeight };
        // When set-default would reach within 3 px of Close, it moves up a row and the grid gives
        // up that row.
        if (m_setDefaultRect.getRight() >= m_closeRect.getX() - 3)
        {
            --m_rowsPerColumn;
            m_setDefaultRect.translate (0, -m_rowHeight);
        }
    }

    // Pages of at least one item, whatever the grid's size.
    const int count = getNumVisibleItems();
    const int perPage = juce::jmax (1, m_columns * m_rowsPerColumn);
    if (count > perPage)
    {
        // 25 items at 12 a page give (25 - 1) / 12 + 1 = 3 pages.
        m_numPages = (count - 1) / perPage + 1;
    }
    else
    {
        m_numPages = 1;
        m_currentPage = 0;
    }
    // The page is clamped after every layout change, since a new grid may have fewer pages.
    m_currentPage = juce::jlimit (0, m_numPages - 1, m_currentPage);
}

//==============================================================================
void TaJucePresetBrowser::updateHover (juce::Point<int> p)
{
    const juce::ScopedLock lock (m_paintLock);
    // Example: grid x 10, column width 200 and pointer x 215 give column 1; the grid's own first
    // pixel column and row give -1.
    const int c = (p.x > m_gridX && m_columnWidth > 0) ? (p.x - m_gridX) / m_columnWidth : -1;
    const int r = (p.y > m_gridY && m_rowHeight > 0) ? (p.y - m_gridY) / m_rowHeight : -1;

    if (juce::isPositiveAndBelow (c, m_columns) && juce::isPositiveAndBelow (r, m_rowsPerColumn))
    {
        // With 5 rows, 3 columns and page 1, column 2 row 4 gives 4 + (2 + 3 * 1) * 5 = 29.
        const int v = r + (c + m_columns * m_currentPage) * m_rowsPerColumn;
        if (juce::isPositiveAndBelow (v, getNumVisibleItems()))
        {
            setHoverCode (v);
            return;
        }
    }

    // The buttons are tried in this order and the first match wins.
    if (m_closeRect.contains (p))
        setHoverCode (codeClose);
    else if (m_showSetDefault && m_setDefaultRect.contains (p))
        setHoverCode (codeSetDefault);
    else if (m_nextRect.contains (p))
        setHoverCode (codeNextPage);
    else if (m_previousRect.contains (p))
        setHoverCode (codePreviousPage);
    else
        setHoverCode (codeNone);
}

void TaJucePresetBrowser::setHoverCode (int code)
{
    // A frame is requested only when the hovered code changes.
    if (m_hoverCode.exchange (code) != code)
        requestFrame();   // the highlight moves
}

juce::Rectangle<int> TaJucePresetBrowser::getItemBox (int visibleIndex) const
{
    // Items sit where updateHover finds them: rows first, m_rowsPerColumn to a column.
    const int perPage = juce::jmax (1, m_columns * m_rowsPerColumn);
    const int onPage = visibleIndex - m_currentPage * perPage;
    // The box is empty for items off the current page or when there are no rows.
    if (m_rowsPerColumn <= 0 || onPage < 0 || onPage >= perPage)
        return {};
    const int column = onPage / m_rowsPerColumn, row = onPage % m_rowsPerColumn;
    return { m_gridX + column * m_columnWidth, m_gridY + row * m_rowHeight, m_columnWidth, m_textHeight };
}

bool TaJucePresetBrowser::performHoveredCommand()
{
    auto* processor = getProcessor();
    // Without a processor the browser just asks to close.
    if (processor == nullptr)
        return true;

    const int code = m_hoverCode.load();
    switch (code)
    {
        case codeClose:
            return true;

        case codeSetDefault:
            // The save is wrapped in its begin and end calls.
            processor->beginSaveAsDefault();
            processor->saveAsDefault();
            processor->endSaveAsDefault();
            return true;

        case codePreviousPage:
        case codeNextPage:
        {
            const juce::ScopedLock lock (m_paintLock);
            // Page steps are clamped to the pages there are; returning false keeps the browser
            // open.
            m_currentPage = juce::jlimit (0, m_numPages - 1, m_currentPage + (code == codeNextPage ? 1 : -1));
            requestFrame();
            return false;
        }

        default:
            break;
    }

    // Any other code that is no visible item does nothing and leaves the browser open.
    if (! juce::isPositiveAndBelow (code, getNumVisibleItems()))
        return false;

    const int i = getItemIndex (code);
    if (i < m_numFactoryItems)
    {
        // Factory items restore only the parameters from m_firstParameter to m_endParameter and
        // record no undo step.
        processor->restoreProgramParameters (i, m_firstParameter, m_endParameter);
    }
    else
    {
        // The step is taken first; the undo history then only records it.
        auto action = std::make_unique<TaJucePresetNavUndoableAction> (processor, 2);
        action->targetProgram = i - m_numFactoryItems;
        action->previousProgram = processor->getCurrentProgram();
        // Pending undo records are flushed first, so they land before this step in the history.
        processor->flushPendingUndoRecords();
        action->redo();
        action->markAlreadyPerformed();
        processor->performUndoableAction (action.release());
        processor->needsGuiRefresh = true;
    }

    processor->updateHostDisplay();
    processor->needsGuiRefresh = true;
    // The value holds the real item index over 1000, capped at 1000: index 37 sets 0.037.
    setValue ((float) juce::jmin (i, 1000) / 1000.0f, true);
    return m_closeOnSelect;
}

bool TaJucePresetBrowser::isItemCurrent (int visibleIndex)
{
    auto* processor = getProcessor();
    const int i = getItemIndex (visibleIndex);
    if (processor == nullptr || i < 0 || m_programValueLists == nullptr || ! juce::isPositiveAndBelow (i, m_programValueLists->size()))
        return false;

    const auto& list = m_programValueLists->getReference (i);
    if (! list.hasValues)
        return false;

    // The stored values are walked in step with the parameter index, so they must be sorted by
    // parameter index.
    size_t next = 0;
    for (int p = 0; p < processor->getNumHostParametersRegistered(); ++p)
    {
        if (processor->isParamExcludedFromPresets (p))
            continue;

        const auto& record = processor->getParamRecord (p);
        float difference = 0.0f;
        // Stored entries for lower indices, such as excluded parameters, are passed over.
        while (next < list.values.size() && list.values[next].first < p)
            ++next;
        // A parameter missing from the list is compared with its default only when it is dumped,
        // and counts as matching otherwise.
        if (next < list.values.size() && list.values[next].first == p)
            difference = std::abs (record.value.load() - list.values[next++].second);
        else if (processor->shouldDumpParameter (p))
            difference = std::abs (record.value.load() - record.defaultValue.load());

        // Any difference above 1e-6 means the preset is not the current state.
        if (difference > 1.0e-6f)
            return false;
    }
    return true;
}

//==============================================================================
void TaJucePresetBrowser::mouseMove (const juce::MouseEvent& e)
{
    updateHover (e.getPosition());
}

void TaJucePresetBrowser::mouseExit (const juce::MouseEvent& e)
{
    TaJuceControlWithHelpers::mouseExit (e);
    // Leaving clears the highlight.
    setHoverCode (codeNone);
}

void TaJucePresetBrowser::mouseDown (const juce::MouseEvent& e)
{
    // The sweep start is recorded even for a locked browser.
    recordSweepStart (e);
    if (isLocked())
        return;

    updateHover (e.getPosition());
    // The code is read before the command runs, for the double-click test below.
    const int code = m_hoverCode.load();
    juce::Component::SafePointer<juce::Component> self (this);
    // The command may change the editor enough to delete this browser; the safe pointer guards the
    // close.
    const bool close = performHoveredCommand();
    if (self == nullptr)
        return;

    // A double click on any code of 0 or more closes the browser even when m_closeOnSelect is off.
    if (close || (code >= 0 && e.getNumberOfClicks() >= 2))
        if (m_triggerButton != nullptr)
            m_triggerButton->hidePopup();
}

//==============================================================================
void TaJucePresetBrowser::renderTextButton (const juce::String& text, const juce::Rectangle<int>& box, int code, int justification,
                                            const juce::Colour* colour, bool fillHighlight)
{
    if (box.isEmpty())
        return;

    if (code == m_hoverCode.load())
    {
        setCapability (GL_TEXTURE_2D, false);
        setCapability (GL_BLEND, true);
        // Without fillHighlight the hovered box is filled transparent, so it shows no highlight
        // and m_hoverRect is left as it was.
        fillRectColour (box, fillHighlight ? m_highlightColour : juce::Colours::transparentBlack);
        if (fillHighlight)
            m_hoverRect = box;
    }

    // The text is inset from both sides and moved down one pixel.
    const auto area = box.reduced (m_textInset, 0).translated (0, 1);
    drawTextJustified (area, text, colour != nullptr ? *colour : m_textColour, justification, {});
}

void TaJucePresetBrowser::renderItem (const juce::Rectangle<int>& box, int visibleIndex)
{
    if (visibleIndex == m_hoverCode.load())
    {
        setCapability (GL_TEXTURE_2D, false);
        setCapability (GL_BLEND, true);
        fillRectColour (box, m_highlightColour);
        m_hoverRect = box;
    }

    const auto text = m_itemTexts[visibleIndex];
    if (isFactoryDrawn (visibleIndex))
    {
        // Factory rows skip the number column and draw in light blue.
        drawTextJustified ({ box.getX() + m_numberGap + m_numberWidth, box.getY(), m_itemWidth, box.getHeight() }, text,
                           juce::Colour ((juce::uint8) 200, (juce::uint8) 200, (juce::uint8) 255), 0, {});
    }
    else if (m_showNumbers)
    {
        drawTextJustified ({ box.getX() + m_textInset, box.getY() + 1, m_numberWidth, box.getHeight() },
                           itemNumber (visibleIndex, m_numFactoryItems), m_textColour, 1, {});
        drawTextJustified ({ box.getX() + m_numberGap + m_numberWidth + m_textInset, box.getY(), m_itemWidth - 2 * m_textInset, box.getHeight() },
                           text, m_textColour, 0, {});
    }
    else
    {
        drawTextJustified (box.reduced (m_textInset, 0), text, m_textColour, 0, {});
    }
}

void TaJucePresetBrowser::renderItemGrid()
{
    const int count = m_itemTexts.size();
    const int perPage = juce::jmax (1, m_columns * m_rowsPerColumn);
    // Only the current page's items are drawn, and each box must also end above m_listBottom.
    for (int v = m_currentPage * perPage; v < juce::jmin (count, (m_currentPage + 1) * perPage); ++v)
    {
        const auto box = getItemBox (v);
        if (! box.isEmpty() && box.getBottom() <= m_listBottom)
            renderItem (box, v);
    }
}

void TaJucePresetBrowser::renderPageButtons (int pages, int page, const juce::Rectangle<int>& next, int nextCode,
                                             const juce::Rectangle<int>& previous, int previousCode)
{
    // Page buttons appear only with more than one page, and only those that lead to another page.
    if (pages <= 1)
        return;
    if (page < pages - 1)
        renderTextButton ("Next", next, nextCode, 2, nullptr, true);
    if (page > 0)
        renderTextButton ("Previous", previous, previousCode, 2, nullptr, true);
}

void TaJucePresetBrowser::paintOgl (juce::uint32)
{
    const juce::ScopedLock lock (m_paintLock);
    // An empty component draws nothing.
    if (getWidth() < 1 || getHeight() < 1)
        return;

    renderItemGrid();
    renderPageButtons (m_numPages, m_currentPage, m_nextRect, codeNextPage, m_previousRect, codePreviousPage);
    if (m_showCloseButton)
        renderTextButton ("Close", m_closeRect, codeClose, 2, nullptr, true);
    if (m_showSetDefault)
        renderTextButton ("Set current as default", m_setDefaultRect, codeSetDefault, 0, nullptr, true);
}

//==============================================================================
void TaJucePresetBrowser::paintItem (juce::Graphics& g, const juce::Rectangle<int>& box, int visibleIndex)
{
    if (visibleIndex == m_hoverCode.load())
    {
        g.setColour (m_highlightColour);
        g.fillRect (box);
    }
    g.setColour (isFactoryDrawn (visibleIndex) ? juce::Colour ((juce::uint8) 200, (juce::uint8) 200, (juce::uint8) 255) : m_textColour);
    // The number and the name share one left-aligned text here.
    const auto text = m_showNumbers && ! isFactoryDrawn (visibleIndex) ? itemNumber (visibleIndex, m_numFactoryItems) + " " + m_itemTexts[visibleIndex]
                                                                      : m_itemTexts[visibleIndex];
    g.drawText (text, box.reduced (m_textInset, 0), juce::Justification::centredLeft, true);
}

void TaJucePresetBrowser::paintTextButton (juce::Graphics& g, const juce::String& text, const juce::Rectangle<int>& box, int code)
{
    if (box.isEmpty())
        return;
    if (code == m_hoverCode.load())
    {
        g.setColour (m_highlightColour);
        g.fillRect (box);
    }
    g.setColour (m_textColour);
    g.drawText (text, box.reduced (m_textInset, 0).translated (0, 1), juce::Justification::centred, true);
}

void TaJucePresetBrowser::paint (juce::Graphics& g)
{
    const juce::ScopedLock lock (m_paintLock);
    // The software font is two pixels under the text height, and at least 1.
    g.setFont (juce::Font ("DejaVu Sans", (float) juce::jmax (1, m_textHeight - 2), juce::Font::plain));

    const int count = m_itemTexts.size();
    const int perPage = juce::jmax (1, m_columns * m_rowsPerColumn);
    for (int v = m_currentPage * perPage; v < juce::jmin (count, (m_currentPage + 1) * perPage); ++v)
        paintItem (g, getItemBox (v), v);

    // As in paintOgl, page buttons show only for pages that exist.
    if (m_numPages > 1)
    {
        if (m_currentPage < m_numPages - 1)
            paintTextButton (g, "Next", m_nextRect, codeNextPage);
        if (m_currentPage > 0)
            paintTextButton (g, "Previous", m_previousRect, codePreviousPage);
    }
    if (m_showCloseButton)
        paintTextButton (g, "Close", m_closeRect, codeClose);
}
