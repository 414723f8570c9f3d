#pragma once

#include <juce_graphics/juce_graphics.h>
#include <juce_opengl/juce_opengl.h>

#include <cstdint>

/** The GL state that the drawing layer caches: what it issued, or what drawing code wants.

    The three capability flags are tri-state bytes: 0 off, 1 on, and 'unknownFlag' after a
    reset, which differs from both so that the next apply issues the call. */
struct TaOglGLState
{
    static constexpr std::uint8_t unknownFlag = 0xff;

    juce::Colour colour;                 // glColor4ub
    std::uint8_t blend = 0;              // GL_BLEND
    std::uint8_t texture2D = 0;          // GL_TEXTURE_2D
    std::uint8_t scissor = 0;            // GL_SCISSOR_TEST
    GLenum blendSrc = 0;                 // glBlendFunc
    GLenum blendDst = 0;
    float lineWidth = 0.0f;              // glLineWidth
    float pointSize = 0.0f;              // glPointSize
};

//==============================================================================
/** The surface's GL state cache: drawing code writes the wanted record and apply() issues only
    the calls whose value differs from the applied record.

    Render thread only (inside a frame); not locked.
*/
class TaOglGLStateCache
{
public:
    TaOglGLStateCache() = default;

    /** Issues what differs between wanted and applied (colour, blend, texture, scissor, blend
        factors, line width, point size, in this order), then applied = wanted. A wanted width
        or point size of 0 or less that differs is issued as 1.0 (and becomes 1.0 in wanted). */
    void apply();

    /** The start state of every component: wanted all zero and applied (so whatever differs is
        issued), then wanted = opaque white, blending with GL_SRC_ALPHA / GL_ONE_MINUS_SRC_ALPHA,
        no texture, no scissor, line width 1 and point size 1, issued by the next apply. */
    void setDefault();

    /** Forgets the applied record, so that every value is issued once more, then setDefault()
        and apply(). */
    void reset();

    void save() noexcept        { saved = wanted; }
    void restore() noexcept     { wanted = saved; }

    TaOglGLState applied, wanted, saved;
};
