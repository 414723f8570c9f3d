/*
 * Runs one edit at a time in a text editor shown as a temporary, modal desktop window.
 * startEditing records the user, the starting text and the start time, then starts a 1 ms timer.
 * The timer's first tick puts the window on the desktop, makes it modal and takes the focus; every
 * later tick ends the edit once the window stops being focused. Return, Escape (after putting the
 * starting text back) and a click outside all go through endAsForReturn into focusLost. focusLost
 * finishes the edit only after the grace time, handing the final text to the user once.
 */
#include "ta_juce_helpers/controls/ModalTextEditor.h"

#include "ta_juce_helpers/controls/TaJuceControlClock.h"

#include <utility>

ModalTextEditor::ModalTextEditor()
    : juce::TextEditor ("ModalTextEditor", 0)
{
    setPopupMenuEnabled (false);
    setOpaque (true);
    addListener (this);
    setAlwaysOnTop (true);
    setColour (juce::TextEditor::backgroundColourId, juce::Colour ((juce::uint8) 80, (juce::uint8) 80, (juce::uint8) 80));
    setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::highlightColourId, juce::Colours::black);
    setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
}

ModalTextEditor::~ModalTextEditor()
{
    // The timer is stopped first, so no tick can place the window or check its focus while it is
    // being torn down.
    stopTimer();
    m_user = nullptr;   // an edit that is torn down calls nobody back
    if (isCurrentlyModal (false))
        exitModalState (0);
    if (isOnDesktop())
        removeFromDesktop();
    removeListener (this);
}

void ModalTextEditor::startEditing (ModalTextEditorUser* user)
{
    m_user = user;
    m_placedOnDesktop = false;
    // Kept so that Escape can put back the text the edit began with.
    m_originalText = getText();
    m_openedAt = ta::controlClockMs();
    // Placing the window waits for the first tick rather than happening here; the same timer then
    // keeps polling the window's focus.
    startTimer (1);
    focusGained (focusChangedDirectly);
}

void ModalTextEditor::timerCallback()
{
    // Only the first tick after startEditing places the window; later ticks just check the focus.
    if (! m_placedOnDesktop)
    {
        addToDesktop (juce::ComponentPeer::windowIsTemporary, nullptr);
        setVisible (true);
        m_placedOnDesktop = true;

        if (! isCurrentlyModal (false))
        {
            enterModalState (true, nullptr, false);
            setVisible (true);
            grabKeyboardFocus();
        }

        // An editor without a peer of its own brings its parent's peer to the front instead.
        auto* window = getPeer();
        if (window == nullptr)
            if (auto* parent = getParentComponent())
                window = parent->getPeer();
        if (window != nullptr)
            window->toFront (true);
        repaint();
    }

    auto* window = getPeer();
    if (window == nullptr)
        if (auto* parent = getParentComponent())
            window = parent->getPeer();
    if (window != nullptr && ! window->isFocused())
        endAsForReturn();
}

void ModalTextEditor::endAsForReturn()
{
    // focusLost is also called directly, so ending does not rely on the focus move reaching this
    // editor; if it does, the second call finds m_user already cleared and calls nobody.
    moveKeyboardFocusToSibling (true);
    focusLost (focusChangedDirectly);
    repaint();
}

void ModalTextEditor::textEditorReturnKeyPressed (juce::TextEditor&)
{
    endAsForReturn();
}

void ModalTextEditor::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    setText (m_originalText, true);
    endAsForReturn();
}

void ModalTextEditor::inputAttemptWhenModal()
{
    // A click outside ends the edit as Return does (no alert sound, nothing brought forward).
    endAsForReturn();
}

void ModalTextEditor::focusGained (FocusChangeType cause)
{
    juce::TextEditor::focusGained (cause);
}

void ModalTextEditor::focusLost (FocusChangeType cause)
{
    // These are reset even within the grace time, so an early end leaves the window open and modal
    // but no longer polled; the next Return, Escape or outside click comes back here.
    m_placedOnDesktop = false;
    stopTimer();

    // Example: ending 200 ms after the start only stops the timer; at 600 ms the window leaves the
    // modal state and the desktop, and the user gets the text.
    if (ta::controlClockMs() - m_openedAt >= graceTimeMs)
    {
        // The user is taken first: leaving the modal state may move the focus and call this
        // again, and the user hears of the edit only once.
        auto* user = std::exchange (m_user, nullptr);
        if (isCurrentlyModal (true))
            exitModalState (0);
        if (isOnDesktop())
            removeFromDesktop();
        if (user != nullptr)
        {
            // The user's callback may destroy this editor; the SafePointer reveals that, and
            // nothing of this object is touched afterwards.
            juce::Component::SafePointer<juce::Component> self (this);
            user->modalTextEditorFinished (getText());
            if (self == nullptr)
                return;   // the user went away with its editor
        }
    }

    juce::TextEditor::focusLost (cause);
}

//==============================================================================
ModalTextEditorUser::~ModalTextEditorUser() = default;

void ModalTextEditorUser::showModalTextEditor (const juce::String& text)
{
    m_modalTextEditorShown = true;
    // Runs before the text is set, so the derived class's placement and style are in place;
    // startEditing then takes this text as the one Escape restores.
    setUpModalTextEditor();
    m_modalTextEditor.setText (text, true);
    m_modalTextEditor.startEditing (this);
}
