/*
 * Builds and runs a modal menu drawn as OpenGL children of an editor: a fixed pool of button
 * slots, up to two text fields, extra selector controls and a shaded backdrop with a centred
 * panel. A screen object lays out a page by calling the add methods, which stack rows downward
 * from m_currentY and squeeze them into the panel when they run past its bottom; showScreen clears
 * the previous page first. Every change to the children goes through runLocked, which holds the
 * surface's render lock so a frame never draws a half-built page. Clicking a slot that owns a
 * screen shows that screen, and a version check fetches a list asynchronously and swaps in a
 * result page only if the waiting page is still current. detachFromEditor undoes all of it, and
 * the destructor calls it.
 */
#include "ta_juce_helpers/controls/menu/TaJuceMenu.h"

#include "ta_juce_helpers/controls/TaJuceEditorBase.h"
#include "ta_juce_helpers/controls/TaJuceMenuColours.h"
#include "ta_juce_helpers/controls/TaJuceSelectorControl.h"
#include "ta_juce_helpers/controls/menu/TaJuceHotlink.h"
#include "ta_juce_helpers/controls/menu/TaJuceMenuScreens.h"
#include "ta_juce_helpers/controls/menu/TaJuceUpdateScreens.h"
#include "ta_juce_helpers/core/TaJuceNumberText.h"
#include "ta_juce_helpers/core/TaJuceProductIdentity.h"
#include "ta_juce_helpers/opengl/fonts/TaJuceOglFont.h"
#include "ta_juce_helpers/platform/TaJuceDetachedProcessEnd.h"

namespace
{
// Each slot carries its own index in this property; getItemIndex reads it back to map a clicked
// control to its slot's screen or parameter.
const juce::Identifier menuItemIdentifier { "menu_item" };
const juce::Identifier& menuItemProperty = menuItemIdentifier;
constexpr int itemTextJustificationCentred = 2;
constexpr int itemTextJustificationRight = 1;
}

TaJuceMenu::TaJuceMenu()
{
    // Every slot is wired once for the menu's life: its index property and this listener stay, and
    // clearItems only hides it and cuts it from its parameter.
    for (int i = 0; i < numItems; ++i)
    {
        m_items[i].setName ("Menu item " + juce::String (i));
        m_items[i].getProperties().set (menuItemProperty, i);
        m_items[i].addListener (this);
        m_itemParameterIndexes[i] = TaJuceControl::PARAMETER_INDEX_NONE;
    }
    // The overflow item gets no index property and is never added to the editor, so getItemIndex
    // gives -1 for it and rows past the pool are counted but neither shown nor clickable.
    m_overflowItem.setName ("Menu overflow item");

    for (auto& edit : m_textEdits)
        edit.addListener (this);
}

TaJuceMenu::~TaJuceMenu()
{
    detachFromEditor();
}

void TaJuceMenu::detachFromEditor()
{
    // The timer and the pending screens go before the children are removed, so no delayed screen
    // can be shown on a detached menu.
    stopTimer();
    cancelVersionCheck();
    m_openerWatch.reset();
    m_delayedScreen.reset();
    m_nextScreen.reset();
    clearItems();

    // The slots, the text fields and the background leave the surface between two frames.
    runLocked ([this]
    {
        if (m_editor == nullptr)
            return;
        for (auto& item : m_items)
            m_editor->removeOglChild (&item);
        for (auto& edit : m_textEdits)
            m_editor->removeOglChild (&edit);
        m_editor->removeOglChild (&m_modalBackground.m_panel);
        m_editor->removeOglChild (&m_modalBackground.m_shade);
    });
    // Cleared only after the lambda, which needs the editor to reach its surface's lock; once
    // null, runLocked runs unlocked and the add methods put nothing on a surface.
    m_editor = nullptr;
    m_visible = false;
}

// Without an editor f simply runs unlocked. Calls nest (setMenuVisible and refresh call methods
// that lock again), which works because a juce::CriticalSection can be re-entered by the thread
// already holding it.
void TaJuceMenu::runLocked (const std::function<void()>& f)
{
    if (m_editor != nullptr)
    {
        auto* surface = m_editor->getOglComponent();
        const juce::ScopedLock lock (surface->m_renderLock);
        f();
        surface->requestFrame();   // the page, shown or gone, is drawn at the next blank
    }
    else
    {
        f();
    }
}

int TaJuceMenu::getEditorWidth() const
{
    return m_editor != nullptr ? m_editor->getWidth() : 0;
}

// The member itself is narrowed, so a later, wider editor does not widen the column again.
int TaJuceMenu::limitColumnWidth()
{
    if (m_editor != nullptr)
        menuColumnWidth = juce::jmin (menuColumnWidth, getEditorWidth());
    return menuColumnWidth;
}

juce::Rectangle<int> TaJuceMenu::getPanelBounds() const
{
    if (m_editor == nullptr)
        return {};

    const int w = m_editor->getWidth(), h = m_editor->getHeight();
    // If panelWidth were 400 and panelMaxHeight 500, an 800 by 600 editor gives {200, 50, 400,
    // 500}, centred both ways, and an 800 by 450 one gives {200, 0, 400, 450}, the full height.
    const int x = w / 2 - panelWidth / 2;
    if (h <= panelMaxHeight)
        return { x, 0, panelWidth, h };
    return { x, (h - panelMaxHeight) / 2, panelWidth, panelMaxHeight };
}

//==============================================================================
void TaJuceMenu::layoutBackground()
{
    if (m_editor == nullptr)
        return;
    runLocked ([this]
    {
        m_modalBackground.m_shade.setBounds (m_editor->getLocalBounds());
        m_modalBackground.m_panel.setBounds (getPanelBounds());
    });
}

void TaJuceMenu::showBackground (bool show)
{
    if (m_editor == nullptr)
        return;
    runLocked ([this, show]
    {
        if (show)
        {
            m_editor->addAndShowOglChild (&m_modalBackground.m_shade);
            m_editor->addAndShowOglChild (&m_modalBackground.m_panel);
        }
        else
        {
            m_modalBackground.m_panel.setVisible (false);
            m_modalBackground.m_shade.setVisible (false);
        }
        m_backgroundShown = show;
    });
}

void TaJuceMenu::setMenuVisible (bool show)
{
    // Showing twice would build a second main page over the first; this makes a repeated call do
    // nothing.
    if (show == m_visible)
        return;

    runLocked ([this, show]
    {
        // Bounds come first so the shade and panel appear at the editor's current size.
        layoutBackground();
        showBackground (show);
        if (show)
            showScreen (new TaJuceMenuScreenMainMenu (this));
        else
            clearItems();
        m_visible = show;
    });
}

void TaJuceMenu::refresh()
{
    if (! m_visible)
        return;

    // Whatever screen the user had reached is replaced by a fresh main page, laid out for the
    // current editor size.
    runLocked ([this]
    {
        layoutBackground();
        showBackground (false);
        clearItems();
        layoutBackground();
        showBackground (true);
        showScreen (new TaJuceMenuScreenMainMenu (this));
    });
}

void TaJuceMenu::showScreen (TaJuceMenuScreen* screen)
{
    if (screen == nullptr)
        return;

    // The screen is owned from here on: it waits in m_nextScreen until the loop moves it to
    // m_currentScreen.
    m_nextScreen.reset (screen);
    runLocked ([this]
    {
        // The loop keeps going while show() leaves a screen in m_nextScreen; each pass clears the
        // previous page and starts the first row 15 pixels below the panel's top.
        while (m_nextScreen != nullptr)
        {
            clearItems();
            m_currentScreen = std::move (m_nextScreen);
            m_currentY = getPanelBounds().getY() + 15;
            m_currentScreen->show();
            fitToHeight();
        }
    });
}

void TaJuceMenu::watchOpener (std::unique_ptr<ta::DetachedProcessEnd> end, const juce::File& document)
{
    // An empty juce::File equals juce::File(), so a watch without a document names the web page
    // instead of a path.
    const auto what = document != juce::File() ? document.getFullPathName() : juce::String ("the web page");
    m_openerWatch = std::make_unique<TaJuceOpenerWatch> (std::move (end), what, [this, document]
    {
        // The error page appears only while the menu is open and attached; a report after closing
        // changes nothing.
        if (m_visible && m_editor != nullptr)
            showScreen (new TaJuceMenuScreenOpenLinkError (this, document));
    });
}

void TaJuceMenu::showScreenDelayed (TaJuceMenuScreen* screen)
{
    // A second call before the timer fires deletes the earlier pending screen and restarts the 500
    // ms wait.
    m_delayedScreen.reset (screen);
    startTimer (500);
}

void TaJuceMenu::timerCallback()
{
    if (m_delayedScreen != nullptr)
    {
        // The timer stops before showing, so each pending screen is shown once; release hands its
        // ownership to showScreen.
        stopTimer();
        showScreen (m_delayedScreen.release());
    }
}

void TaJuceMenu::clearItems()
{
    runLocked ([this]
    {
        m_currentScreen.reset();

        for (int i = 0; i < numItems; ++i)
        {
            auto& item = m_items[i];
            // Slots stay children of the editor once added and are only hidden here, cut from
            // their parameter and set back to 0; slots never used are skipped.
            if (item.getParentComponent() != nullptr)
            {
                item.setVisible (false);
                item.attachToParameter (TaJuceControl::PARAMETER_INDEX_NONE, m_editor);
                item.setValue (0.0f, false);
            }
            // Screens of links that were never clicked are deleted with their page.
            m_itemScreens[i].reset();
            m_itemParameterIndexes[i] = TaJuceControl::PARAMETER_INDEX_NONE;
        }

        // Selectors, unlike slots, are taken off the editor, and the list is emptied for the next
        // page.
        for (auto* control : m_extraControls)
        {
            if (m_editor != nullptr)
            {
                control->attachToParameter (TaJuceControl::PARAMETER_INDEX_NONE, m_editor);
                m_editor->removeOglChild (control);
            }
        }
        m_extraControls.clear();
        m_itemCount = 0;

        for (auto& edit : m_textEdits)
        {
            edit.setVisible (false);
            edit.setText ({});
        }
        m_textEditCount = 0;
    });

    // Leaving a page also stops its version fetch, so a result cannot land on a page that has
    // replaced the one waiting for it.
    cancelVersionCheck();
}

void TaJuceMenu::fitToHeight()
{
    const auto panel = getPanelBounds();
    const int bottom = panel.getBottom();
    // Nothing to do while the rows end inside the panel; the second test keeps the factor from
    // dividing by zero or a negative.
    if (m_currentY <= bottom || m_currentY <= 0)
        return;

    // Each row's y is scaled toward the editor's top, heights unchanged: with a bottom of 500 and
    // m_currentY 700 the factor is 495/700, about 0.707, so a row at 350 moves to 247 and one at
    // 680 to 480. Tight rows can overlap.
    const float factor = (float) (bottom - 5) / (float) m_currentY;
    const auto squeeze = [factor] (juce::Component& c)
    {
        c.setBounds (c.getX(), (int) ((float) c.getY() * factor), c.getWidth(), c.getHeight());
    };

    runLocked ([&]
    {
        // Counts past the pool are clamped, since only numItems slots exist; only the text fields
        // in use are moved.
        for (int i = 0; i < juce::jmin (m_itemCount, numItems); ++i)
            squeeze (m_items[i]);
        for (auto* control : m_extraControls)
            squeeze (*control);
        for (int i = 0; i < m_textEditCount; ++i)
            squeeze (m_textEdits[i]);
    });
}

//==============================================================================
TaJuceButton* TaJuceMenu::takeItem (int height)
{
    const int width = limitColumnWidth();

    // Past the pool a row still advances m_currentY, so fitToHeight squeezes the shown rows as if
    // all were there; the warning is logged once, when the post-increment still equals numItems.
    if (m_itemCount >= numItems)
    {
        if (m_itemCount++ == numItems)
            juce::Logger::outputDebugString ("WARNING: a menu page has more than 100 lines; the rest are not shown");
        m_currentY += height + 3;
        return &m_overflowItem;
    }

    auto* item = &m_items[m_itemCount++];
    runLocked ([&]
    {
        item->setMomentary (false);
        if (m_editor != nullptr)
            m_editor->addAndShowOglChild (item);
        // Rows are centred on the editor and 3 pixels apart: a 13-pixel row at y 100 leaves
        // m_currentY at 116.
        item->setBounds (getCentreX() - width / 2, m_currentY, width, height);
        item->setJustification (itemTextJustificationCentred);
    });
    m_currentY += height + 3;
    return item;
}

TaJuceButton* TaJuceMenu::addItem (const juce::String& text, int height)
{
    auto* item = takeItem (height);
    item->setText (text, 4);
    item->setPaintingIsUnclipped (true);
    item->setTextColour (TaJuceMenuColours::menuTextColour, 4);
    item->updateAppearance();
    item->setFont (getFont11());
    item->setStateColour (juce::Colours::transparentBlack, 4);
    return item;
}

TaJuceButton* TaJuceMenu::addTextLine (const juce::String& text)
{
    auto* item = addItem (text, 13);
    item->setFont (getFont14());
    return item;
}

void TaJuceMenu::addHeading()
{
    const int c = m_currentY;
    auto* item = addItem ("TARVO Audio " + getProductMenuName(), 13);
    item->setTextColour (TaJuceMenuColours::menuHeadingColour, 4);
    auto* font = getFont18();
    item->setFont (font);

    const int h = font != nullptr ? font->getHeight() : 0;
    const int m = font != nullptr ? font->getStringWidth (item->getText()) : 0;
    const int centre = getCentreX();

    // The heading overrides addItem's advance. When its text fits it is centred in a 48-pixel band
    // from c, so an 18-pixel font puts it at c + 15 and the next row at c + 61 (with the final
    // 10); otherwise it drops to c + 27 and the next row starts at c + 74. Without a font h and m
    // are 0.
    runLocked ([&]
    {
        if (m + 5 < getEditorWidth())
        {
            item->setBounds (centre - (m + 5) / 2 + 5, c + (48 - h) / 2, m, h);
            m_currentY = c + 51;
        }
        else
        {
            item->setBounds (centre - m / 2, c + 27, m, h);
            m_currentY = c + 64;
        }
    });
    m_currentY += 10;
}

void TaJuceMenu::addWrappedText (const juce::String& text)
{
    auto* font = getFont11();
    if (font == nullptr)
        return;

    juce::StringArray pieces;
    pieces.addTokens (text, "\n", "");
    // Text with line breaks is split and each line wrapped on its own.
    if (pieces.size() >= 2)
    {
        for (auto& piece : pieces)
            addWrappedText (piece);
        return;
    }

    // Lines wrap to 40 pixels less than the narrower of the editor and the panel.
    const int maxWidth = juce::jmin (getEditorWidth(), panelWidth) - 40;
    const auto piece = pieces.isEmpty() ? juce::String() : pieces[0];
    if (font->getStringWidth (piece) <= maxWidth)
    {
        addItem (piece, 13);
        return;
    }

    juce::StringArray words;
    // Words split at blanks, tabs and line ends, a quoted phrase staying one word; they are joined
    // again with single spaces, so runs of blanks collapse.
    words.addTokens (piece, " \n\r\t", "\"");
    words.removeEmptyStrings();

    int start = 0;
    // Greedy fill: a line takes words while the joined text fits, and always its first word, so a
    // word wider than the line gets a line of its own and overflows it. With "a bb ccc" where only
    // "a bb" fits, the lines are "a bb" and "ccc".
    while (start < words.size())
    {
        juce::String line = words[start];
        int end = start + 1;
        while (end < words.size())
        {
            const auto longer = line + " " + words[end];
            if (font->getStringWidth (longer) > maxWidth)
                break;
            line = longer;
            ++end;
        }
        addItem (line, 13);
        start = end;
    }
}

void TaJuceMenu::addMarkupText (const juce::String& text)
{
    // Reads lines written like <textline color=r,g,b>text</textline>: a piece runs to the next end
    // tag (11 characters), blanks after the tag are trimmed away, and text after the last end tag
    // is a piece too.
    auto remaining = text;
    while (remaining.isNotEmpty())
    {
        const int endTag = remaining.indexOfIgnoreCase ("</textline>");
        const auto piece = endTag >= 0 ? remaining.substring (0, endTag) : remaining;
        remaining = endTag >= 0 ? remaining.substring (endTag + 11).trim() : juce::String();

        // A piece without '>' is all tag and gives an empty line.
        const int close = piece.indexOfChar ('>');
        const auto tag = close >= 0 ? piece.substring (0, close) : piece;
        const auto content = close >= 0 ? piece.substring (close + 1) : juce::String();

        auto colour = TaJuceMenuColours::menuTextColour;
        const int colourAt = tag.indexOf ("color=");
        if (colourAt >= 0)
        {
            const auto rgb = tag.substring (colourAt + 6);
            const auto g = rgb.fromFirstOccurrenceOf (",", false, false);
            const auto b = g.fromFirstOccurrenceOf (",", false, false);
            // Channels wrap into 0..255 instead of clamping: -1 gives ((-1 % 256) + 256) % 256 =
            // 255, and 300 gives 44. Without color= the line keeps menuTextColour.
            const auto channel = [] (const juce::String& t)
            {
                return (juce::uint8) (((ta::parseDecimalInt (t) % 256) + 256) % 256);
            };
            colour = juce::Colour (channel (rgb), channel (g), channel (b), (juce::uint8) 0xff);
        }

        auto* item = addItem (content, 13);
        item->setTextColour (colour, 4);
        item->updateAppearance();
    }
}

TaJuceButton* TaJuceMenu::addLinkItem (const juce::String& text)
{
    auto* item = addItem (text, 17);
    auto* font = item->getFont();
    const int m = font != nullptr ? font->getStringWidth (text) : 0;
    const auto b = item->getBounds();
    // The link is narrowed around its centre to its text width plus 10 pixels, so only the text
    // takes clicks: 60-pixel text centred at 400 spans 365 to 435.
    const int w = m + 10;
    runLocked ([&] { item->setBounds (b.getCentreX() - w / 2, b.getY(), w, b.getHeight()); });
    item->setStateColour (TaJuceMenuColours::menuLinkColour, 0);
    item->setStateColour (TaJuceMenuColours::menuLinkHighlightColour, 1);
    item->setMomentary (true);
    item->addListener (this);
    return item;
}

TaJuceButton* TaJuceMenu::addScreenLink (const juce::String& text, TaJuceMenuScreen* screen)
{
    auto* item = addLinkItem (text);
    // The screen lives in the slot until controlValueChanged finds it there on a click; a row past
    // the pool has no slot to hold it.
    const int slot = getItemIndex (item);
    if (juce::isPositiveAndBelow (slot, numItems))
        m_itemScreens[slot].reset (screen);
    else
        delete screen;   // a line past the hundredth: never shown, never clicked
    return item;
}

TaJuceButton* TaJuceMenu::addOnOffOption (const juce::String& label, int parameterIndex, int layout)
{
    const int w = limitColumnWidth();
    const int centre = getCentreX();
    int f = 0;

    // Layout 0 sets the row 10 pixels lower with the pair 35 pixels left: the label right-aligned
    // ending at centre - 40, the button at centre - 35. Layout 1 moves back one row (16, a
    // 13-pixel row plus 3) to sit beside the previous option: label at centre + 5, sized to its
    // text, button 5 pixels after it. Any other value ends the label at centre - 5 and puts the
    // button at centre.
    if (layout == 0)
    {
        m_currentY += 10;
        f = -35;
    }
    else if (layout == 1)
    {
        m_currentY -= 16;
        f = w / 2 + 5;
    }

    const int labelY = m_currentY;
    auto* labelItem = addItem (label, 13);
    runLocked ([&]
    {
        labelItem->setBounds (centre + f - w / 2, labelY, w / 2 - 5, 13);
        labelItem->setJustification (itemTextJustificationRight);
        if (layout == 1)
        {
            auto* font = labelItem->getFont();
            const int m = font != nullptr ? font->getStringWidth (label) : 0;
            labelItem->setBounds (labelItem->getX(), labelY, m, 13);
            f = m + 5;
        }
    });
    // Undoes the label's advance so the button shares the label's row; the pair advances one row
    // in all.
    m_currentY -= 16;

    auto* button = addItem ("Off", 13);
    button->setTextColour (juce::Colours::white, 0);
    button->setTextColour (juce::Colours::white, 1);
    button->setStateColour (juce::Colour ((juce::uint8) 50, (juce::uint8) 50, (juce::uint8) 50), 0);
    button->setStateColour (juce::Colour ((juce::uint8) 80, (juce::uint8) 80, (juce::uint8) 80), 1);
    button->setText ("On", 1);
    button->attachToParameter (parameterIndex, m_editor);
    const int slot = getItemIndex (button);
    // The slot remembers its parameter until clearItems sets it back to none.
    if (juce::isPositiveAndBelow (slot, numItems))
        m_itemParameterIndexes[slot] = parameterIndex;
    runLocked ([&] { button->setBounds (centre + f, labelY, 30, 13); });
    return button;
}

TaJuceSelectorControl* TaJuceMenu::addSelector (const juce::String& label, int parameterIndex, const juce::StringArray& choices)
{
    const int w = limitColumnWidth();
    const int centre = getCentreX();
    const int labelY = m_currentY;

    auto* labelItem = addItem (label, 13);
    runLocked ([&]
    {
        labelItem->setBounds (centre - w / 2, labelY, w / 2 - 5, 13);
        labelItem->setJustification (itemTextJustificationRight);
    });
    // Same row sharing as addOnOffOption: the += 16 after the selector restores a single row's
    // advance.
    m_currentY -= 16;

    auto* selector = new TaJuceSelectorControl();
    m_extraControls.add (selector);
    selector->addListener (this);
    // The index is the count of slots in use, the slot that the next row will take.
    selector->getProperties().set (menuItemProperty, m_itemCount);
    selector->setName ("Menu item " + juce::String (m_itemCount));
    if (m_editor != nullptr)
        m_editor->addAndShowOglChild (selector);

    selector->setItems (choices, 0);
    selector->setTextColourOfFont (juce::Colours::white);
    selector->setFont (getFont11());
    selector->setBackgroundColour (juce::Colour ((juce::uint8) 50, (juce::uint8) 50, (juce::uint8) 50));
    selector->attachToParameter (parameterIndex, m_editor);
    m_currentY += 16;

    runLocked ([&] { selector->setBounds (centre, labelY, 30, 13); });
    return selector;
}

TaJuceTextEdit* TaJuceMenu::addTextEditor()
{
    // Only two text fields exist; a page asking for a third gets nullptr and must check for it.
    if (m_textEditCount >= 2)
        return nullptr;

    auto* edit = &m_textEdits[m_textEditCount++];
    const int w = juce::jmin (getEditorWidth(), 300);
    runLocked ([&]
    {
        if (m_editor != nullptr)
            m_editor->addAndShowOglChild (edit);
        edit->setBounds (getCentreX() - w / 2, m_currentY, w, 20);
        edit->setJustification (itemTextJustificationCentred);
    });
    m_currentY += 23;
    return edit;
}

int TaJuceMenu::getItemIndex (const TaJuceControl* control)
{
    // -1 for null, for a control without the property such as the overflow item, or for one whose
    // value is not an int.
    if (control == nullptr)
        return -1;
    const auto* value = control->getProperties().getVarPointer (menuItemProperty);
    return value != nullptr && value->isInt() ? (int) *value : -1;
}

// Fonts come through the editor's surface; without one these give nullptr, which the callers above
// check before measuring.
TaJuceOglFont* TaJuceMenu::getFont11() const    { return m_editor != nullptr ? m_editor->getOglComponent()->getFont (1) : nullptr; }
TaJuceOglFont* TaJuceMenu::getFont14() const    { return m_editor != nullptr ? m_editor->getOglComponent()->getFont (3) : nullptr; }
TaJuceOglFont* TaJuceMenu::getFont18() const    { return m_editor != nullptr ? m_editor->getOglComponent()->getFont (4) : nullptr; }

//==============================================================================
void TaJuceMenu::controlValueChanged (TaJuceControl* control)
{
    if (m_editor == nullptr)
        return;

    // Only slots that own a screen react; option buttons and plain lines have none.
    const int i = getItemIndex (control);
    if (! juce::isPositiveAndBelow (i, numItems) || m_itemScreens[i] == nullptr)
        return;

    // Released first: left in the slot it would be owned twice, and clearItems, run by showScreen,
    // would delete the screen being shown.
    showScreen (m_itemScreens[i].release());
}

//==============================================================================
void TaJuceMenu::startVersionCheck (TaJuceMenuScreen* screen)
{
    // One fetch at a time: a new check cancels the one before.
    cancelVersionCheck();

    const auto address = TaJuceHotlink::buildUrl (TaJuceHotlink::getVersionsLink,
                                                  m_editor != nullptr ? m_editor->getProcessor() : nullptr);
    // The weak reference drops a result that arrives after the menu is gone; the screen pointer is
    // only compared, never used, on arrival.
    juce::WeakReference<TaJuceMenu> self (this);
    m_versionRequest = TaJuceFetchWorker::fetchAsync (address, m_fetchOptions,
                                                      [self, screen] (const TaJuceFetchWorker::Result& result)
    {
        if (auto* menu = self.get())
            menu->versionListArrived (screen, result);
    });
}

void TaJuceMenu::cancelVersionCheck()
{
    if (m_versionRequest != nullptr)
    {
        m_versionRequest->cancel();
        m_versionRequest = nullptr;
    }
}

void TaJuceMenu::versionListArrived (TaJuceMenuScreen* waitingScreen, const TaJuceFetchWorker::Result& result)
{
    // The request has ended either way, so a later cancelVersionCheck has nothing to cancel.
    m_versionRequest = nullptr;
    if (m_currentScreen.get() != waitingScreen)
        return;   // the user has moved on (clearItems cancels, so this is only a safeguard)

    // A time-out gets its own error page, given the time allowed, at least 1 ms even when the
    // option is zero or negative.
    if (result.timedOut)
    {
        // The error page that says the time ran out.
        showScreen (new TaJuceMenuScreenErrorContactingVersionServer (this, juce::jmax (1, m_fetchOptions.timeoutMs)));
        return;
    }

    // A failed fetch skips decide and shows the same page as a server error.
    const auto outcome = result.ok ? TaJuceVersionCheck::decide (result.text, getProductUpdateName(), getProductVersion())
                                   : TaJuceVersionCheck::Outcome::errorContactingServer;
    showScreen (createResultScreen (outcome));
}

TaJuceMenuScreen* TaJuceMenu::createResultScreen (TaJuceVersionCheck::Outcome outcome)
{
    using O = TaJuceVersionCheck::Outcome;
    // errorContactingServer, and any value outside the listed ones, fall through to the error
    // page.
    switch (outcome)
    {
        case O::newerVersionAvailable:  return new TaJuceMenuScreenNewerVersionAvailable (this);
        case O::haveCurrentVersion:     return new TaJuceMenuScreenHaveCurrentVersion (this);
        case O::havePreReleaseVersion:  return new TaJuceMenuScreenHavePreReleaseVersion (this);
        case O::errorContactingServer:  break;
    }
    return new TaJuceMenuScreenErrorContactingVersionServer (this);
}
