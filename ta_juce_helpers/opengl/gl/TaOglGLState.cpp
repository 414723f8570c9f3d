/*
 * Caches GL state: drawing code edits the wanted record, and apply() compares it field by field
 * with the applied record, issues only the calls that differ, then copies wanted into applied.
 * reset() fills applied with values no real state holds, so that everything is issued again.
 * setClip() issues the scissor box at once and lets the scissor-test flag go through apply.
 */
#include "ta_juce_helpers/opengl/gl/TaOglGLState.h"

#include "ta_juce_helpers/opengl/gl/TaOglGL.h"

#include <limits>

using namespace juce::gl;

namespace
{
// unknownFlag in applied equals neither 0 nor 1, so after a reset the capability is always set
// explicitly.
void applyFlag (std::uint8_t wanted, std::uint8_t applied, GLenum capability)
{
    if (wanted != applied)
    {
        if (wanted != 0)
            TaOglGL::glEnable (capability);
        else
            TaOglGL::glDisable (capability);
    }
}
}

void TaOglGLStateCache::apply()
{
    if (wanted.colour.getARGB() != applied.colour.getARGB())
        TaOglGL::glColor4ub (wanted.colour.getRed(), wanted.colour.getGreen(), wanted.colour.getBlue(), wanted.colour.getAlpha());

    applyFlag (wanted.blend, applied.blend, GL_BLEND);
    applyFlag (wanted.texture2D, applied.texture2D, GL_TEXTURE_2D);
    applyFlag (wanted.scissor, applied.scissor, GL_SCISSOR_TEST);

    if (wanted.blendSrc != applied.blendSrc || wanted.blendDst != applied.blendDst)
        TaOglGL::glBlendFunc (wanted.blendSrc, wanted.blendDst);

    // (A NaN in the applied record compares unequal, so it is always issued.)
    if (! (wanted.lineWidth == applied.lineWidth))
    {
        // The '! (x > 0)' form turns 0, negatives and NaN into 1.0. The value is stored back into
        // wanted, so applied records what GL actually received.
        if (! (wanted.lineWidth > 0.0f))
            wanted.lineWidth = 1.0f;
        TaOglGL::glLineWidth (wanted.lineWidth);
    }

    if (! (wanted.pointSize == applied.pointSize))
    {
        if (! (wanted.pointSize > 0.0f))
            wanted.pointSize = 1.0f;
        TaOglGL::glPointSize (wanted.pointSize);
    }

    applied = wanted;
}

void TaOglGLStateCache::setDefault()
{
    // Applying this zero record first makes applied match it, so the defaults set below are issued
    // by the next apply.
    wanted = TaOglGLState();
    wanted.scissor = m_clip.active ? 1 : 0;
    apply();

    wanted.colour = juce::Colour (0xffffffff);
    wanted.blend = 1;
    wanted.texture2D = 0;
    wanted.blendSrc = GL_SRC_ALPHA;
    wanted.blendDst = GL_ONE_MINUS_SRC_ALPHA;
    wanted.lineWidth = 1.0f;
}

void TaOglGLStateCache::reset()
{
    applied.colour = juce::Colour (0xffffffff);
    applied.blend = applied.texture2D = applied.scissor = TaOglGLState::unknownFlag;
    applied.blendSrc = applied.blendDst = 0xffffffffu;
    applied.lineWidth = applied.pointSize = std::numeric_limits<float>::quiet_NaN();

    m_clip = TaOglClip();
    setDefault();
    apply();
}

TaOglClip TaOglGLStateCache::setClip (const TaOglClip& clip)
{
    const auto previous = m_clip;
    m_clip = clip;

    if (clip.active)
        TaOglGL::glScissor (clip.x, clip.y, juce::jmax (clip.w, 0), juce::jmax (clip.h, 0));

    wanted.scissor = clip.active ? 1 : 0;
    apply();
    return previous;
}

//==============================================================================
TaOglClip TaOglClip::intersectedWith (const TaOglClip& other) const noexcept
{
    if (! other.active)
        return *this;
    if (! active)
        return other;

    // For boxes (0, 0, 100, 100) and (50, 20, 100, 100): left 50, bottom 20, right 100 and top 100
    // give (50, 20, 50, 80). Disjoint boxes give a zero width or height but stay active.
    const GLint left = juce::jmax (x, other.x), bottom = juce::jmax (y, other.y);
    const GLint right = juce::jmin (x + w, other.x + other.w), top = juce::jmin (y + h, other.y + other.h);
    TaOglClip result;
    result.active = true;
    result.x = left;
    result.y = bottom;
    result.w = juce::jmax (right - left, 0);
    result.h = juce::jmax (top - bottom, 0);
    return result;
}
