#pragma once

// A user's mouse and keys at a window on the desktop, through the window's peer (and the keys
// through a text editor's own window), for display tests that drive an editor as a user would
// (JUCE's own event path: hit tests, mouse sources, modifiers, double-click pairing). Events
// carry times 20 ms apart.

#include <juce_gui_basics/juce_gui_basics.h>

namespace tatest
{
class PeerUser
{
public:
    explicit PeerUser (juce::Component& window);
    ~PeerUser();

    juce::ComponentPeer& peer() const;
    void move (juce::Point<float> p);
    void press (juce::Point<float> p, juce::ModifierKeys mods = {});
    void dragTo (juce::Point<float> p, juce::ModifierKeys mods = {});
    void release (juce::Point<float> p, juce::ModifierKeys mods = {});
    void click (juce::Point<float> p, juce::ModifierKeys mods = {});
    void doubleClick (juce::Point<float> p);
    /** A press with the right button and its release. */
    void rightClick (juce::Point<float> p);
    void wheel (juce::Point<float> p, float deltaY);
    /** Keys typed into a text editor's own window. */
    void type (juce::TextEditor& editor, const juce::String& text);
    void pressKey (juce::TextEditor& editor, int keyCode);

private:
    juce::int64 nextTime()                  { return m_time += 20; }

    juce::Component& m_window;
    juce::int64 m_time;
    juce::ModifierKeys m_buttons;
};
} // namespace tatest
