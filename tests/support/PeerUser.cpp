/*
 * Sends made-up mouse and key events straight to a window's peer. Each mouse action sets m_buttons
 * and calls move, which stamps the event 20 ms after the previous one, counting from construction
 * time. The destructor clears JUCE's global modifiers, so buttons still held do not carry over
 * into later code.
 */
#include "support/PeerUser.h"

#include <gtest/gtest.h>

namespace tatest
{
PeerUser::PeerUser (juce::Component& window)
    : m_window (window), m_time (juce::Time::currentTimeMillis())
{
}

PeerUser::~PeerUser()
{
    juce::ModifierKeys::currentModifiers = {};
}

juce::ComponentPeer& PeerUser::peer() const
{
    auto* p = m_window.getPeer();
    jassert (p != nullptr);
    return *p;
}

void PeerUser::move (juce::Point<float> p)
{
    // Keyboard modifiers reach mouse events through JUCE's current modifiers, which the
    // platform layer sets from each event before it hands the event to the peer.
    juce::ModifierKeys::currentModifiers = m_buttons;
    peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, m_buttons,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, nextTime());
}

void PeerUser::press (juce::Point<float> p, juce::ModifierKeys mods)
{
    // The first event has no buttons, so the peer sees the button go down at p rather than a drag
    // arriving there.
    m_buttons = mods.withoutMouseButtons();
    move (p);
    // Modifiers without a mouse button mean the left button.
    m_buttons = mods.isAnyMouseButtonDown() ? mods : mods.withFlags (juce::ModifierKeys::leftButtonModifier);
    move (p);
}

void PeerUser::dragTo (juce::Point<float> p, juce::ModifierKeys mods)
{
    m_buttons = mods.isAnyMouseButtonDown() ? mods : mods.withFlags (juce::ModifierKeys::leftButtonModifier);
    move (p);
}

void PeerUser::release (juce::Point<float> p, juce::ModifierKeys mods)
{
    m_buttons = mods.withoutMouseButtons();
    move (p);
}

void PeerUser::click (juce::Point<float> p, juce::ModifierKeys mods)
{
    press (p, mods);
    release (p, mods);
}

void PeerUser::doubleClick (juce::Point<float> p)
{
    // Four events at the same point, each 20 ms after the last.
    click (p);
    click (p);
}

void PeerUser::rightClick (juce::Point<float> p)
{
    press (p, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    // The default modifiers carry no buttons, so this lifts the right button.
    release (p);
}

void PeerUser::wheel (juce::Point<float> p, float deltaY)
{
    // The pointer moves first, so the wheel event lands where the pointer is.
    move (p);
    juce::MouseWheelDetails details;
    details.deltaX = 0.0f;
    details.deltaY = deltaY;
    details.isReversed = false;
    details.isSmooth = false;
    details.isInertial = false;
    peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, p, nextTime(), details);
}

void PeerUser::type (juce::TextEditor& textEditor, const juce::String& text)
{
    auto* window = textEditor.getPeer();
    ASSERT_NE (window, nullptr);
    // Each character is sent as both key code and text character, with no modifiers.
    for (auto c : text)
        window->handleKeyPress (juce::KeyPress ((int) c, juce::ModifierKeys(), c));
}

void PeerUser::pressKey (juce::TextEditor& textEditor, int keyCode)
{
    auto* window = textEditor.getPeer();
    ASSERT_NE (window, nullptr);
    // Only the key code is sent, with no text character.
    window->handleKeyPress (juce::KeyPress (keyCode));
}
} // namespace tatest
