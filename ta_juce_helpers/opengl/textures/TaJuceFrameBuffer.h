#pragma once

#include "ta_juce_helpers/opengl/TaOglComponentUser.h"

/** An off-screen render target: a texture attached to a framebuffer object that a display draws
    into between beginRendering and endRendering and later draws as one quad.

    Render thread, inside a frame. The texture is kept across frames while the size stays the
    same. While it holds GL objects the buffer is registered with its surface, whose context's
    closing releases them; a buffer that goes hands its names to the surface, whose next frame
    deletes them (no GL call outside the render thread).
*/
class TaJuceFrameBuffer : public TaOglComponentUser
{
public:
    TaJuceFrameBuffer() = default;
    ~TaJuceFrameBuffer() override;

    /** Redirects drawing into the buffer: w x h units, a viewport of w x scale by h x scale
        pixels and the pixel projection. A new texture is cleared to transparent black. */
    void beginRendering (int w, int h);
    /** Back to the surface: default framebuffer, matrices and the editor's viewport. */
    void endRendering();
    void clearToColour (juce::Colour c);
    /** Its texture as one quad over r, flipped vertically; nothing without a texture. */
    void draw (const juce::Rectangle<int>& r);
    /** Texturing on and the texture bound; nothing without editor or texture. */
    void bind();

    bool createTexture (int w, int h);
    bool generateTexture();
    bool deleteTexture();
    /** Deletes the texture and the framebuffer object (context current). */
    void releaseGLObjects();

    int offsetX = 0, offsetY = 0;
    int width = 0, height = 0;
    GLuint framebufferId = 0;
    GLuint textureId = 0;
    double scale = 1.0;
    bool needsRecreate = false;

private:
    JUCE_DECLARE_NON_COPYABLE (TaJuceFrameBuffer)
};
