/*
 * Draws the surround panel through FenwispDynamicDisplay's hooks. drawBackground lays down the
 * links, the disc and the speaker lines; afterParticlesHook draws the mask; afterFrameBufferHook
 * adds the side dots. drawFixedDisc stores the centre and radius that drawSideDots and drawMask
 * read later in the same frame. The linked list is copied under m_linkLock so drawing works on its
 * own copy. The setters and resized only store atomics or flags and request a frame.
 */
#include "ta_juce_helpers/analysis/surround/SurroundPanelDisplay.h"

#include "ta_juce_helpers/analysis/surround/SurroundMaskImage.h"
#include "ta_juce_helpers/opengl/TaOglComponent.h"
#include "ta_juce_helpers/opengl/gl/TaOglGL.h"

#include <cmath>

using namespace juce::gl;

SurroundPanelDisplay::SurroundPanelDisplay()
{
    m_maskTexture.name = "SurroundPanelMask";
}

void SurroundPanelDisplay::resized()
{
    FenwispDynamicDisplay::resized();
    // The mask depends on the component size, so a resize flags it for rebuilding on the next
    // render pass.
    markMaskDirty();
}

void SurroundPanelDisplay::addLinkedComponent (juce::Component* component)
{
    if (component == nullptr)
        return;
    {
        const juce::SpinLock::ScopedLockType lock (m_linkLock);
        // Duplicates are not checked, so a component added twice is drawn twice;
        // removeLinkedComponent erases every copy.
        m_linkedComponents.push_back (component);
    }
    requestFrame();
}

void SurroundPanelDisplay::removeLinkedComponent (juce::Component* component)
{
    {
        const juce::SpinLock::ScopedLockType lock (m_linkLock);
        m_linkedComponents.erase (std::remove (m_linkedComponents.begin(), m_linkedComponents.end(), component),
                                  m_linkedComponents.end());
    }
    requestFrame();
}

void SurroundPanelDisplay::drawBackground()
{
    drawLinks();
    drawFixedDisc();
    drawSpeakerLines();
}

void SurroundPanelDisplay::afterParticlesHook()
{
    drawMask();
}

void SurroundPanelDisplay::afterFrameBufferHook()
{
    drawSideDots();
}

void SurroundPanelDisplay::drawFixedDisc()
{
    // These atomics are written during the background pass and read later in the frame by
    // drawSideDots and drawMask, so this method must run before them.
    m_radius = fixedRadius;
    m_centreX = (float) getWidth() * 0.5f;
    m_centreY = (float) getHeight() * 0.5f;

    setColour (juce::Colour (0xff000000));
    drawCircle (GL_TRIANGLE_FAN, fixedRadius, false);

    setColour (m_panelColour.load());
    setLineWidth (1.0f);
    const float rings = m_ringCount.load (std::memory_order_relaxed);
    drawCircle (GL_LINE_STRIP, fixedRadius, false);
    if (! (rings > 0.0f))
        return;      // a count that is not positive would make the rings grow without end
    // Rings step inward by 1/rings of the radius until the fraction is no longer positive. With
    // rings = 4 this draws f = 0.75, 0.5 and 0.25, then stops at 0. With 2.5 it draws 0.6 and 0.2,
    // then stops at -0.2.
    for (int k = 1;; ++k)
    {
        const float f = 1.0f - (float) k / rings;
        if (! (f > 0.0f))
            break;
        drawCircle (GL_LINE_STRIP, f * fixedRadius, false);
    }
}

void SurroundPanelDisplay::drawLinks()
{
    std::vector<juce::Component*> linked;
    {
        const juce::SpinLock::ScopedLockType lock (m_linkLock);
        // Copying under the spin lock means getLocalPoint and the drawing run without holding it.
        linked = m_linkedComponents;
    }

    setLineWidth (1.0f);
    setColour (m_panelColour.load());
    const juce::Point<int> d (getWidth() / 2, getHeight() / 2);

    for (auto* component : linked)
    {
        const auto p = getLocalPoint (component, juce::Point<int> (component->getWidth() / 2, component->getHeight() / 2));
        const int x0 = juce::jmin (p.x, d.x), y0 = juce::jmin (p.y, d.y);
        // Level or upright links are filled as one-pixel rectangles from the smaller coordinate.
        // Other links go through drawLine with the left end first.
        if (p.y == d.y)
        {
            fillRect ({ x0, y0, std::abs (d.x - p.x), 1 });
        }
        else if (p.x == d.x)
        {
            fillRect ({ x0, y0, 1, std::abs (d.y - p.y) });
        }
        else
        {
            const auto left = p.x < d.x ? p : d, right = p.x < d.x ? d : p;
            drawLine (left, right);
        }
    }
}

void SurroundPanelDisplay::drawDot (juce::Point<float> centre, juce::Colour colour)
{
    constexpr int numPoints = 17;
    setColour (colour);
    // Each dot is drawn twice from the same 17 vertices, first as an outline and then as a filled
    // fan. The angle steps by pi/8 from 0 to 2 pi, so the last vertex repeats the first and closes
    // the shape.
    for (const GLenum mode : { (GLenum) GL_LINE_LOOP, (GLenum) GL_TRIANGLE_FAN })
    {
        applyGLState();
        TaOglGL::glBegin (mode);
        for (int k = 0; k < numPoints; ++k)
        {
            const float a = (float) k * juce::MathConstants<float>::pi / 8.0f;
            addVertex (centre.x + 6.0f * std::sin (a), centre.y - 6.0f * std::cos (a));
        }
        TaOglGL::glEnd();
    }
}

void SurroundPanelDisplay::drawSideDots()
{
    if (! m_showSideDots.load (std::memory_order_relaxed))
        return;

    setBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const float cx = m_centreX.load (std::memory_order_relaxed), cy = m_centreY.load (std::memory_order_relaxed);
    // The dots sit two thirds of the radius from the centre, which is 49 px at the fixed radius
    // 73.5.
    const float offset = 2.0f * m_radius.load (std::memory_order_relaxed) / 3.0f;
    drawDot ({ cx - offset, cy }, getChannelColour (7));
    drawDot ({ cx + offset, cy }, getChannelColour (8));
}

void SurroundPanelDisplay::drawMask()
{
    // exchange reads and clears the flag in one step. A resize marked after this point sets it
    // again and is picked up on the next frame.
    if (m_maskDirty.exchange (false, std::memory_order_acquire))
    {
        const auto mask = ta::makeSurroundMaskImage (getWidth(), getHeight(), m_radius.load (std::memory_order_relaxed));
        if (! ta::imagesAreEqual (mask, m_maskTexture.getImage()))
            m_maskTexture.setImage (mask);       // raises the texture's recreate flag
    }

    if (! m_maskTexture.getImage().isValid())
        return;

    m_maskTexture.bind (m_oglComponent.get());
    // The mask is drawn only when binding left a non-zero texture id.
    if (m_maskTexture.textureId != 0)
        m_maskTexture.draw (getLocalBoundsAtOrigin());
}
