/*
 * Draws the shared surround disc with immediate-mode OpenGL. updateGeometry turns the component
 * size into a centre, a radius and a y limit. drawBackground fills the disc, rings it with
 * drawCircle and adds spokes from the speaker layout. setSpeakerLayout runs on the message thread,
 * swaps the layout under m_layoutLock and then requests a frame; the render thread copies the
 * layout under the same lock before it draws spokes. Geometry values are atomics read relaxed, so
 * a frame may see a mix of old and new values during a resize, but never a torn one.
 */
#include "ta_juce_helpers/analysis/surround/SurroundDynamicDisplayBackground.h"

#include "ta_juce_helpers/opengl/gl/TaOglGL.h"
#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"

#include <cmath>

using namespace juce::gl;

namespace
{
constexpr int numRimPoints = 151;
constexpr float rimStep = 0.041887902f;     // 2.4 degrees: the last point closes the circle
}

SurroundDynamicDisplayBackground::SurroundDynamicDisplayBackground() = default;

void SurroundDynamicDisplayBackground::setSpeakerLayout (int numChannels)
{
    // Counts outside 1 .. 12 return before anything changes, so the previous layout stays and no
    // frame is requested.
    if (numChannels < 1 || numChannels > 12)
        return;

    // The channel-count format is only the fallback; with a processor, its routing decides the
    // format.
    TaJuceSpeakerFormatId id = getSurroundFormatForChannelCount (numChannels);
    if (auto* processor = getProcessor())
        id = processor->updateRouting (-1);

    // A layout that cannot be computed keeps the old one and asks for no frame. The lock is held
    // only for the copy and is released before requestFrame.
    if (const auto layout = computeSurroundSpeakerLayout (numChannels, id))
    {
        {
            const juce::SpinLock::ScopedLockType lock (m_layoutLock);
            m_speakerLayout = *layout;
        }
        requestFrame();
    }
}

SurroundSpeakerLayout SurroundDynamicDisplayBackground::getSpeakerLayout() const
{
    const juce::SpinLock::ScopedLockType lock (m_layoutLock);
    return m_speakerLayout;
}

void SurroundDynamicDisplayBackground::updateGeometry()
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // The disc takes the shorter side. Example: 300 x 200 gives radius 100.5, centre y 100 and
    // centre x max (150, 100.5) = 150; the jmax keeps the centre at least one radius from the left
    // edge.
    if (w > h)
    {
        m_maxY = w - 1.0f;
        m_centreY = h * 0.5f;
        m_radius = h * 0.5f + 0.5f;
        m_centreX = juce::jmax (w * 0.5f, m_radius.load());
    }
    else
    {
        m_maxY = h - 1.0f;
        m_centreX = w * 0.5f;
        m_radius = w * 0.5f + 0.5f;
        m_centreY = juce::jmax (h * 0.5f, m_radius.load());
    }
}

void SurroundDynamicDisplayBackground::resized()
{
    updateGeometry();
}

juce::Point<float> SurroundDynamicDisplayBackground::getPointOnCircle (float angle, float fraction) const noexcept
{
    // Angle 0 points straight up and angles grow clockwise. Example: angle pi / 2 at fraction 1
    // gives (centre x + radius, centre y).
    const float d = fraction * m_radius.load (std::memory_order_relaxed);
    return { m_centreX.load (std::memory_order_relaxed) + std::sin (angle) * d,
             m_centreY.load (std::memory_order_relaxed) - std::cos (angle) * d };
}

void SurroundDynamicDisplayBackground::drawCircle (GLenum mode, float radius, bool limitY)
{
    const float cx = m_centreX.load (std::memory_order_relaxed);
    const float cy = m_centreY.load (std::memory_order_relaxed);
    const float maxY = m_maxY.load (std::memory_order_relaxed);

    // The GL state is applied before glBegin, because state changes are not allowed between
    // glBegin and glEnd.
    applyGLState();
    TaOglGL::glBegin (mode);
    for (int k = 0; k < numRimPoints; ++k)
    {
        const float a = (float) k * rimStep;
        const float y = cy - std::cos (a) * radius;
        // With limitY every vertex is clamped to m_maxY, which flattens the part of the circle
        // past the limit.
        addVertex (cx + std::sin (a) * radius, limitY ? juce::jmin (y, maxY) : y);
    }
    TaOglGL::glEnd();
}

void SurroundDynamicDisplayBackground::drawBackground()
{
    const float radius = m_radius.load (std::memory_order_relaxed);

    setColour (juce::Colour (0xff000000));
    // The fan draws the filled black disc first, so the rings and spokes lie on top of it.
    drawCircle (GL_TRIANGLE_FAN, radius, true);

    setColour (m_lineColour.load());
    setLineWidth (1.0f);
    // Rings at 1, 0.75, 0.5 and 0.25 of the radius. Quarter steps are exact in float, so the loop
    // stops before 0.
    for (float f = 1.0f; f > 0.0f; f -= 0.25f)
        drawCircle (GL_LINE_STRIP, f * radius, true);

    drawSpeakerLines();
}

void SurroundDynamicDisplayBackground::drawSpeakerLines()
{
    // The layout is copied once under its lock, so a concurrent setSpeakerLayout cannot change it
    // partway through the loop.
    const auto layout = getSpeakerLayout();
    const int skip = m_skipSpeaker.load (std::memory_order_relaxed);
    const juce::Point<float> centre (m_centreX.load (std::memory_order_relaxed), m_centreY.load (std::memory_order_relaxed));

    setLineWidth (1.0f);
    setColour (m_lineColour.load());
    applyGLState();
    TaOglGL::glBegin (GL_LINES);
    // Slots run from firstSpeaker up to, but not including, lastSpeaker. Each spoke adds a vertex
    // pair, centre then rim, to the GL_LINES batch.
    for (int s = layout.firstSpeaker; s < layout.lastSpeaker; ++s)
    {
        if (s == skip)
            continue;
        addVertex (centre);
        addVertex (getPointOnCircle (layout.speakerAngles[(size_t) s], 1.0f));
    }
    TaOglGL::glEnd();
}
