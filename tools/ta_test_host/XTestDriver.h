#pragma once

// Real input through the X server (XTest): what a user does with mouse and keyboard, at screen
// coordinates, so that it reaches whatever window lies there, a plug-in's own included.

#include "XDisplay.h"

#include <vector>

namespace tahost
{

/** Moves the real pointer, clicks, drags, scrolls and types keys with XTest.

    Every action is sent whole, then the driver syncs with the server (so that the events are
    queued for the windows under the pointer) and lets the host's message loop run briefly
    (the plug-ins' editors run on it). That is not a wait for a result: after an action, wait
    for what it should change with waitUntil() (PluginHost.h). Use on the message thread.

    Keys are named as X names them ("Return", "Escape", "Tab", "BackSpace", "Left", "F9", "a",
    "1"), with modifiers joined by '+': "ctrl+z", "shift+Tab", "ctrl+shift+a".
*/
class XTestDriver
{
public:
    enum class Button { left = 1, middle = 2, right = 3 };

    /** Modifier keys held around a click or drag, or-ed together. */
    enum Modifiers { noModifiers = 0, shift = 1, ctrl = 2, alt = 4 };

    explicit XTestDriver (XDisplay& display);
    ~XTestDriver();

    /** Lets the message loop run after each action for this long (default 15 ms). */
    void setSettleTime (int ms) noexcept  { settleMs = ms; }

    //==============================================================================
    void moveTo (juce::Point<int> screenPoint);

    /** Moves there, presses and releases, with the modifier keys held around the click. */
    void click (juce::Point<int> screenPoint, Button button = Button::left, int modifiers = noModifiers);

    /** Two clicks at one spot, sent together so that they fall well within a double-click's
        time however busy the machine is. */
    void doubleClick (juce::Point<int> screenPoint);

    /** Presses at `from`, moves to `to` in `steps` even steps (letting the message loop run
        between them) and releases there. */
    void drag (juce::Point<int> from, juce::Point<int> to, int steps = 10,
               Button button = Button::left, int modifiers = noModifiers);

    /** Wheel notches at the point: > 0 scrolls up (away from the user), < 0 down. (X's
        horizontal wheel buttons are left out: JUCE on Linux ignores them.) */
    void scroll (juce::Point<int> screenPoint, int notches);

    /** Presses and releases one key with its modifiers, e.g. "Return", "ctrl+z". Returns
        false (and sends nothing) when the keyboard map has no such key. */
    bool key (const juce::String& keyWithModifiers);

    /** Types the text character by character (shift where the keyboard map needs it; '\n' is
        Return, '\t' Tab). Returns false, having typed nothing, when a character has no key. */
    bool typeText (const juce::String& text);

    /** Moves the pointer to the screen's bottom-right corner, away from the windows the host
        places from the top-left, so that no hover effect is left on them. */
    void parkPointer();

    /** Lets the message loop run for the settle time. */
    void settle() const;

    XDisplay& getDisplay() noexcept  { return display; }

private:
    struct KeyStroke
    {
        unsigned int keycode = 0;
        bool shift = false;
    };

    bool findKey (unsigned long keysym, KeyStroke& stroke) const;
    bool parseKey (const juce::String& text, std::vector<unsigned int>& modifierCodes, KeyStroke& stroke) const;
    bool parseModifiers (const juce::String& text, std::vector<unsigned int>& codes) const;
    std::vector<unsigned int> getModifierCodes (int modifiers) const;
    void sendModifiers (const std::vector<unsigned int>& codes, bool press) const;
    void sendKey (const KeyStroke& stroke) const;
    void sendButton (Button button, bool press) const;
    void sendMotion (juce::Point<int> screenPoint) const;

    XDisplay& display;
    int settleMs = 15;
};

} // namespace tahost
