/*
 * Hosts a colour grid as a clickable control, drawn either through OpenGL or through
 * juce::Graphics. Both paint paths and the mouse handlers reach the grid under m_paintLock,
 * because OpenGL frames run on the render thread. A click maps the cell under the pointer to a
 * palette index and sets the value to index / 1000.
 */
#include "ta_juce_helpers/controls/picker/TaJuceColourPicker.h"

using namespace juce::gl;

TaJuceColourPicker::TaJuceColourPicker (int columns, int rows)
    : juce::Component ("TaJuceColourPicker"),
      TaJuceButton ("TaJuceColourPicker"),
      m_grid (columns, rows)
{
}

TaJuceColourPicker::~TaJuceColourPicker() = default;

void TaJuceColourPicker::layoutGrid()
{
    const juce::ScopedLock lock (m_paintLock);
    m_grid.layout (reservedHeight(), getWidth(), getHeight());
}

void TaJuceColourPicker::paintOgl (juce::uint32)
{
    const juce::ScopedLock lock (m_paintLock);
    const int w = getWidth(), h = getHeight();
    if (w < 1 || h < 1)
        return;

    m_grid.setOwner (m_editor.get());
    setCapability (GL_TEXTURE_2D, false);
    if (m_fillBackground.load())
        fillRectColour ({ 0, 0, w, h }, juce::Colour ((juce::uint8) 85, (juce::uint8) 85, (juce::uint8) 85));

    if (m_layoutOnEveryPaint.load())
    {
        // Laying out on each frame follows size changes; clearing m_reserveOnce afterwards means
        // its extra 15 pixels are reserved for one layout only.
        m_grid.layout (reservedHeight(), w, h);
        m_reserveOnce = false;
    }
    m_grid.renderGrid (m_mouseX.load(), m_mouseY.load(), getValue());

    // When disabled, the grid is covered with 60% black.
    if (! isEffectivelyEnabled())
    {
        setCapability (GL_TEXTURE_2D, false);
        fillRectColour ({ 0, 0, w, h }, juce::Colours::black.withAlpha (0.6f));
    }
}

void TaJuceColourPicker::paint (juce::Graphics& g)
{
    const juce::ScopedLock lock (m_paintLock);
    if (m_fillBackground.load())
        g.fillAll (juce::Colour ((juce::uint8) 85, (juce::uint8) 85, (juce::uint8) 85));
    if (m_layoutOnEveryPaint.load())
    {
        m_grid.layout (reservedHeight(), getWidth(), getHeight());
        m_reserveOnce = false;
    }
    m_grid.paintGrid (g, m_mouseX.load(), m_mouseY.load(), getValue());
    if (! isEnabled())
        g.fillAll (juce::Colours::black.withAlpha (0.6f));
}

void TaJuceColourPicker::mouseMove (const juce::MouseEvent& e)
{
    m_mouseX = e.x;
    m_mouseY = e.y;
    requestFrame();   // the cell under the pointer is highlighted
}

void TaJuceColourPicker::mouseEnter (const juce::MouseEvent& e)
{
    TaJuceControlWithHelpers::mouseEnter (e);
}

void TaJuceColourPicker::mouseExit (const juce::MouseEvent&)
{
    m_mouseX = -10;
    m_mouseY = -10;
    // A frame is requested so the hover outline is redrawn for the new pointer position.
    requestFrame();
}

void TaJuceColourPicker::mouseDown (const juce::MouseEvent& e)
{
    recordSweepStart (e);
    // The SafePointer covers beginGesture deleting this component; the rest runs only if the
    // component still exists.
    juce::Component::SafePointer<juce::Component> self (this);
    beginGesture();
    if (self == nullptr)
        return;

    int index = -1;
    {
        const juce::ScopedLock lock (m_paintLock);
        index = m_grid.indexAt (e.getPosition());
    }
    if (index >= 0)
        setValue ((float) juce::jmin (index, 1000) / 1000.0f, true);
}

void TaJuceColourPicker::mouseDrag (const juce::MouseEvent& e)
{
    TaJuceControl::mouseDrag (e);
}

void TaJuceColourPicker::mouseUp (const juce::MouseEvent& e)
{
    TaJuceButton::mouseUp (e);
}
