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
/** A scissor box in window pixels (GL's origin: bottom left) that a clipping component keeps
    on around its children; inactive: no clipping. */
struct TaOglClip
{
    bool active = false;
    GLint x = 0, y = 0;
    GLsizei w = 0, h = 0;

    /** The part of both boxes (an inactive clip leaves the other as it is). */
    TaOglClip intersectedWith (const TaOglClip& other) const noexcept;
    bool operator== (const TaOglClip& o) const noexcept
    {
        return active == o.active && (! active || (x == o.x && y == o.y && w == o.w && h == o.h));
    }
};

//==============================================================================
/** The surface's GL state cache: drawing code writes the wanted record and apply() issues only
    the calls whose value differs from the applied record.

    A clip (setClip) stays on through setDefault(), so every component drawn while it is set
    starts from the default state with the scissor test on; reset() (the start of a frame)
    drops it.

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
        no texture, no scissor (the scissor on while a clip is set), line width 1 and point size
        1, issued by the next apply. */
    void setDefault();

    /** Forgets the applied record and the clip, so that every value is issued once more, then
        setDefault() and apply(). */
    void reset();

    /** Makes clip the current one: its box is issued (glScissor) and the scissor test follows
        it (through apply). Returns the clip it replaced, for the caller to put back. */
    TaOglClip setClip (const TaOglClip& clip);
    const TaOglClip& getClip() const noexcept   { return m_clip; }

    void save() noexcept        { saved = wanted; }
    void restore() noexcept     { wanted = saved; }

    TaOglGLState applied, wanted, saved;

private:
    TaOglClip m_clip;
};
