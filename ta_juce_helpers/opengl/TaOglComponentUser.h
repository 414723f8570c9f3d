#pragma once

#include "ta_juce_helpers/core/TaJuceChannelUser.h"
#include "ta_juce_helpers/opengl/TaOglAtomicPointer.h"
#include "ta_juce_helpers/opengl/TaOglEditorInterface.h"

#include <juce_opengl/juce_opengl.h>

#include <atomic>

class TaOglComponentTexture;

/** A mix-in for anything that draws through an editor's OpenGL surface (child components,
    texture fonts, textures, frame buffers): the link to the owning editor and its surface, a
    busy flag that lets the message thread wait until the render thread has finished drawing
    the object, and the drawing helpers that go through the surface's GL state cache.

    Threads: setOwner and waitWhileBusy on the message thread (setOwner also on the render
    thread, when a texture follows the surface it is drawn on); the drawing helpers on the
    render thread inside a frame. The owner links and flags are atomics.
*/
class TaOglComponentUser : public TaJuceChannelUser
{
public:
    TaOglComponentUser() = default;
    virtual ~TaOglComponentUser() = default;

    /** Links this object to an editor and its surface, or unlinks it (null). Nothing happens
        when the owner is the current one; otherwise the object first waits while it is busy. */
    virtual void setOwner (TaOglEditorInterface* owner);

    /** Sleeps 1 ms at a time while the render thread draws this object. */
    void waitWhileBusy() const;

    /** The owning editor's processor, or null without owner. */
    TaJuceProcessorBase* getProcessor() const;

    //==============================================================================
    // Frames (any thread but the audio thread; nothing without an owner). A surface draws only
    // when asked: whatever changes what this object draws says so, and an animation keeps
    // saying so while it runs (see TaOglFramePacer).

    /** "I changed": the surface draws a new frame at the pacer's next tick. Called from
        paintOgl it asks for the next frame: "I am still animating". */
    void requestFrame() const noexcept;

    /** "I am animating for the next milliseconds": the surface draws at the pacer's rate until
        then. */
    void animateFor (int milliseconds) const noexcept;

    //==============================================================================
    // Drawing helpers (render thread). "Apply" issues the surface's wanted GL state; without a
    // surface nothing is set or drawn.

    void setColour (juce::Colour colour);
    /** GL_BLEND, GL_SCISSOR_TEST or GL_TEXTURE_2D; other capabilities are ignored. */
    void setCapability (GLenum capability, bool on);
    void setBlendFunc (GLenum src, GLenum dst);
    void setLineWidth (float width);
    void applyGLState();

    /** Apply, then one vertex (between glBegin and glEnd). */
    void addVertex (float x, float y);
    void addVertex (juce::Point<int> p);
    void addVertex (juce::Point<float> p);

    void drawLine (juce::Point<int> a, juce::Point<int> b);
    void drawGradientLine (juce::Point<int> a, juce::Colour ca, juce::Point<int> b, juce::Colour cb);
    void drawPolyline (const juce::Point<int>* points, juce::Colour colour, int count);
    /** One GL_LINES segment per run of points on one row, each one pixel right of the one
        before, from the centre of its first to the centre of its last point. */
    void drawHorizontalRuns (const juce::Point<int>* points, juce::Colour colour, int count);
    /** Four one-pixel strips (top, bottom, left, right) in the wanted colour. */
    void drawRectOutline (const juce::Rectangle<int>& r);
    void fillRect (const juce::Rectangle<int>& r);
    void fillRectColour (const juce::Rectangle<int>& r, juce::Colour colour);
    void fillGradientRect (const juce::Rectangle<int>& r, juce::Colour topLeft, juce::Colour topRight,
                           juce::Colour bottomLeft, juce::Colour bottomRight);
    /** A triangle fan from the centre of the bounds to rim points every pi/32 from startAngle to
        endAngle (radians, 0 at the top, clockwise). Non-finite angles draw nothing; at most
        maxPieSteps rim points are drawn before the closing one, however far apart the angles. */
    void fillPie (const juce::Rectangle<int>& bounds, juce::Colour centre, juce::Colour rim,
                  float startAngle, float endAngle);
    static constexpr int maxPieSteps = 1024;
    /** The texture as nine quads whose corners keep their pixel size. An image without pixels
        draws nothing. */
    void drawNinePatch (TaOglComponentTexture& texture, int borderX, int borderY, const juce::Rectangle<int>& dest);

    //==============================================================================
    // Texture names of textures and frame buffers: only where the surface's context is current
    // (or without a surface, as in recorded tests). Each logs and returns false on failure.

    /** True without a surface, or where its context is current on this thread. */
    bool isContextCurrent() const;
    /** A new texture name into id. */
    bool generateTextureName (GLuint& id);
    /** Deletes the texture name in id and sets it to 0. */
    bool deleteTextureName (GLuint& id);

    //==============================================================================
    TaOglAtomicPointer<TaOglComponent> m_oglComponent;      // the owner's surface
    TaOglAtomicPointer<TaOglEditorInterface> m_editor;      // the owner
    std::atomic<bool> m_busy { false };                     // its paint runs on the render thread
    bool m_dropAlpha = false;                               // textures: upload ARGB as RGB
    std::atomic<bool> m_needsGLRecreate { true };           // textures: upload again at next bind

private:
    JUCE_DECLARE_NON_COPYABLE (TaOglComponentUser)
};
