/*
 * Runs a debugging control whose frames show the paint rate and the pointer. The mouse handlers
 * run on the message thread: they store the pointer position and the press state in relaxed
 * atomics and ask for a frame. paintOgl reads those values on the render thread and draws a fill
 * that cycles with its own frame counter, plus a 4-pixel dot at the last position.
 */
#include "ta_juce_helpers/controls/debug/TaJuceTestControl.h"

using namespace juce::gl;

TaJuceTestControl::TaJuceTestControl (const juce::String& componentName)
    : juce::Component (componentName),
      TaJuceButton (componentName)
{
}

TaJuceTestControl::~TaJuceTestControl() = default;

juce::Colour TaJuceTestControl::fillForFrame (int frameCount) noexcept
{
    // Worked: frame 3 gives 300 mod 256 = 44, so red and blue are 44; the int64 product keeps the
    // multiplication by 100 from overflowing int.
    const auto v = (juce::uint8) (((juce::int64) frameCount * 100) % 256);
    return juce::Colour (v, (juce::uint8) 0, v, (juce::uint8) 0x32);
}

void TaJuceTestControl::paintOgl (juce::uint32)
{
    ++m_paintCounter;
    setCapability (GL_TEXTURE_2D, false);
    setCapability (GL_BLEND, true);
    fillRectColour (getLocalBoundsAtOrigin(), fillForFrame (m_paintCounter));
    const auto dot = m_pressed.load() ? juce::Colour (0x00ffffff) : juce::Colour (0xff000000);
    fillRectColour ({ m_lastX.load(), m_lastY.load(), 4, 4 }, dot);
}

void TaJuceTestControl::mouseDown (const juce::MouseEvent& e)
{
    // The position is stored before interception, so the dot moves even when interceptMouseDown
    // returns true and the rest is skipped.
    m_lastX = e.x;
    m_lastY = e.y;
    if (interceptMouseDown (e))
        return;
    m_pressed = true;
    requestFrame();
    const auto line = "TaJuceTestControl::mouseDown (" + juce::String (e.x) + "," + juce::String (e.y);
    // Without a current logger the press line goes to the debug output instead, so it is written
    // either way.
    if (juce::Logger::getCurrentLogger() != nullptr)
        juce::Logger::writeToLog (line);
    else
        juce::Logger::outputDebugString (line);
}

void TaJuceTestControl::mouseUp (const juce::MouseEvent& e)
{
    if (interceptMouseUp (e))
        return;
    m_pressed = false;
    requestFrame();
}

void TaJuceTestControl::mouseMove (const juce::MouseEvent& e)
{
    m_lastX = e.x;
    m_lastY = e.y;
    requestFrame();
}

void TaJuceTestControl::mouseDrag (const juce::MouseEvent& e)
{
    mouseMove (e);
}
