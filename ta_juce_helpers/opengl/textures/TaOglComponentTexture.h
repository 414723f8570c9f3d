#pragma once

#include "ta_juce_helpers/opengl/TaOglComponentUser.h"

#include <juce_graphics/juce_graphics.h>

/** One image drawn as an OpenGL texture.

    The image is decoded from an embedded resource or handed over by the owner; it is uploaded
    lazily on the render thread the first time the texture is bound in the current GL context,
    and uploaded again after the image changes or the context is recreated (m_needsGLRecreate).
    The surface registers uploaded textures so that it can delete them when its context closes;
    a texture that goes hands its GL name to the surface, whose next frame deletes it.

    Threads: setImage and loadImageResource on the message thread or a worker (they only swap
    the image under a small lock and raise the flag); bind, draw and the GL operations on the
    render thread inside a frame. Every GL operation first checks that the surface's context is
    current on the calling thread and otherwise does nothing (and reports false).
*/
class TaOglComponentTexture : public TaOglComponentUser
{
public:
    TaOglComponentTexture() = default;
    ~TaOglComponentTexture() override;

    /** Takes the image when it is another pixel object than the current one, and marks the
        texture for upload. */
    void setImage (const juce::Image& newImage);

    /** Decodes an embedded resource (PNG, JPEG, ...) and takes it as with setImage; a name that
        is not among the resources changes nothing. */
    void loadImageResource (const char* resourceName);

    /** The current image (a counted reference). */
    juce::Image getImage() const;

    /** Uploads when needed and binds the texture; the texture takes the surface's editor as its
        owner. Render thread. */
    void bind (TaOglComponent* surface);

    /** One quad over r (call after bind). */
    void draw (const juce::Rectangle<int>& r);
    /** One quad over a float rectangle; nothing without a texture. */
    void drawInFloatRect (const juce::Rectangle<float>& r);
    /** The quad over dest with texture coordinates source (0..1 of the image) x the extents. */
    void drawSection (const juce::Rectangle<int>& dest, const juce::Rectangle<float>& source);
    /** The quad over dest with texture coordinates source (image pixels) / the image size;
        nothing without a texture. */
    void drawPixelSection (const juce::Rectangle<int>& dest, const juce::Rectangle<int>& source);

    bool generateTexture();
    bool deleteTexture();

    void registerWithComponent();
    void unregisterFromComponent();

    //==============================================================================
    float pixelU = 1.0f, pixelV = 1.0f;       // 1 / image size, set at upload
    float extentU = 1.0f, extentV = 1.0f;     // texture coordinates of the right and bottom edges
    bool linearFiltering = true;              // GL_LINEAR, else GL_NEAREST
    GLuint textureId = 0;
    bool blendEnabled = true;
    GLenum blendSrc = juce::gl::GL_SRC_ALPHA;
    GLenum blendDst = juce::gl::GL_ONE_MINUS_SRC_ALPHA;
    juce::String name;

private:
    void upload (const juce::Image& pixels);
    void quad (float x, float y, float w, float h, float u0, float v0, float u1, float v1);

    mutable juce::SpinLock m_imageLock;
    juce::Image m_image;

    JUCE_DECLARE_NON_COPYABLE (TaOglComponentTexture)
};
