#include "ta_juce_helpers/opengl/textures/TaOglComponentTexture.h"

#include "ta_juce_helpers/opengl/TaOglComponent.h"
#include "ta_juce_helpers/opengl/gl/TaOglGL.h"
#include "resources/TaJuceResources.h"

#include <vector>

using namespace juce::gl;

TaOglComponentTexture::~TaOglComponentTexture()
{
    // No context is current here (the message thread): the surface's next frame deletes the
    // GL name. A texture may outlive its surface, whose context then took the name along.
    auto* surface = m_oglComponent.get();
    if (TaOglComponent::isLiveSurface (surface))
    {
        unregisterFromComponent();
        surface->deleteGLNamesLater (textureId, 0);
    }
}

void TaOglComponentTexture::setImage (const juce::Image& newImage)
{
    {
        const juce::SpinLock::ScopedLockType lock (m_imageLock);
        if (newImage == m_image)
            return;
        m_image = newImage;
    }
    m_needsGLRecreate = true;
    requestFrame();   // a texture drawn before shows its new image (one never drawn has no surface yet)
}

void TaOglComponentTexture::loadImageResource (const char* resourceName)
{
    int size = 0;
    const char* data = TaJuceResources::getNamedResource (resourceName, size);
    if (data == nullptr || size <= 0)
        return;

    name = resourceName;
    setImage (juce::ImageFileFormat::loadFrom (data, (size_t) size));
}

juce::Image TaOglComponentTexture::getImage() const
{
    const juce::SpinLock::ScopedLockType lock (m_imageLock);
    return m_image;
}

void TaOglComponentTexture::registerWithComponent()
{
    if (auto* surface = m_oglComponent.get())
        surface->registerTextureUser (this);
}

void TaOglComponentTexture::unregisterFromComponent()
{
    if (auto* surface = m_oglComponent.get())
        surface->unregisterTextureUser (this);
}

void TaOglComponentTexture::bind (TaOglComponent* surface)
{
    if (surface == nullptr)
        return;

    setOwner (surface->m_editor.get());

    // A surface draws only once it has its editor; the context test is made on the surface
    // the texture is drawn on.
    if (m_oglComponent.get() != surface || ! TaOglGL::isContextCurrent (surface->getContext()))
        return;

    if (textureId != 0 && m_needsGLRecreate.load())
    {
        unregisterFromComponent();
        deleteTexture();
        m_needsGLRecreate = false;
    }

    if (textureId == 0)
    {
        // The flag is cleared before the image is read: an image handed over meanwhile raises
        // it again and is uploaded at the next bind.
        m_needsGLRecreate = false;
        const auto pixels = getImage();
        if (pixels.isValid() && pixels.getWidth() >= 1 && pixels.getHeight() >= 1)
            upload (pixels);
    }

    if (textureId != 0)
    {
        auto& wanted = surface->m_glState.wanted;
        wanted.texture2D = 1;
        if (blendEnabled)
        {
            wanted.blend = 1;
            wanted.blendSrc = blendSrc;
            wanted.blendDst = blendDst;
        }
        else
        {
            wanted.blend = 0;
        }
        TaOglGL::glBindTexture (GL_TEXTURE_2D, textureId);
    }
}

void TaOglComponentTexture::upload (const juce::Image& pixels)
{
    const juce::Image::BitmapData data (pixels, juce::Image::BitmapData::readOnly);
    const int width = pixels.getWidth(), height = pixels.getHeight();

    pixelU = 1.0f / (float) width;
    pixelV = 1.0f / (float) height;

    if (! generateTexture())
        return;

    registerWithComponent();
    TaOglGL::glBindTexture (GL_TEXTURE_2D, textureId);

    GLenum format = GL_BGRA_EXT;
    const void* source = data.data;
    std::vector<juce::uint8> rgb;

    switch (pixels.getFormat())
    {
        case juce::Image::RGB:
            format = GL_BGR_EXT;
            break;
        case juce::Image::ARGB:
            if (m_dropAlpha)
            {
                rgb.resize ((size_t) width * (size_t) height * 3);
                auto* out = rgb.data();
                for (int y = 0; y < height; ++y)
                {
                    const auto* line = data.getLinePointer (y);
                    for (int x = 0; x < width; ++x, line += data.pixelStride)
                    {
                        *out++ = line[0];   // blue
                        *out++ = line[1];   // green
                        *out++ = line[2];   // red
                    }
                }
                source = rgb.data();
                format = GL_BGR_EXT;
                TaOglGL::glPixelStorei (GL_UNPACK_ALIGNMENT, 1);
            }
            break;
        case juce::Image::SingleChannel:
            format = GL_ALPHA;
            break;
        case juce::Image::UnknownFormat:
        default:
            break;
    }

    // JUCE's software images pad their rows to four bytes, which unpack alignment 4 expects.
    jassert (source != data.data || data.lineStride == ((width * data.pixelStride + 3) & ~3));
    TaOglGL::glTexImage2D (GL_TEXTURE_2D, 0, 4, width, height, 0, format, GL_UNSIGNED_BYTE, source);

    TaOglGL::glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    TaOglGL::glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    const GLint filter = linearFiltering ? GL_LINEAR : GL_NEAREST;
    TaOglGL::glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    TaOglGL::glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    TaOglGL::glPixelStorei (GL_UNPACK_ALIGNMENT, 4);
}

void TaOglComponentTexture::quad (float x, float y, float w, float h, float u0, float v0, float u1, float v1)
{
    TaOglGL::glBegin (GL_QUADS);
    TaOglGL::glTexCoord2f (u0, v1); TaOglGL::glVertex2f (x, y + h);
    TaOglGL::glTexCoord2f (u0, v0); TaOglGL::glVertex2f (x, y);
    TaOglGL::glTexCoord2f (u1, v0); TaOglGL::glVertex2f (x + w, y);
    TaOglGL::glTexCoord2f (u1, v1); TaOglGL::glVertex2f (x + w, y + h);
    TaOglGL::glEnd();
}

void TaOglComponentTexture::draw (const juce::Rectangle<int>& r)
{
    applyGLState();
    TaOglGL::glBegin (GL_QUADS);
    TaOglGL::glTexCoord2f (0.0f, extentV);    TaOglGL::glVertex2i (r.getX(), r.getBottom());
    TaOglGL::glTexCoord2f (0.0f, 0.0f);       TaOglGL::glVertex2i (r.getX(), r.getY());
    TaOglGL::glTexCoord2f (extentU, 0.0f);    TaOglGL::glVertex2i (r.getRight(), r.getY());
    TaOglGL::glTexCoord2f (extentU, extentV); TaOglGL::glVertex2i (r.getRight(), r.getBottom());
    TaOglGL::glEnd();
}

void TaOglComponentTexture::drawInFloatRect (const juce::Rectangle<float>& r)
{
    if (textureId == 0)
        return;
    applyGLState();
    quad (r.getX(), r.getY(), r.getWidth(), r.getHeight(), 0.0f, 0.0f, extentU, extentV);
}

void TaOglComponentTexture::drawSection (const juce::Rectangle<int>& dest, const juce::Rectangle<float>& source)
{
    applyGLState();
    quad ((float) dest.getX(), (float) dest.getY(), (float) dest.getWidth(), (float) dest.getHeight(),
          source.getX() * extentU, source.getY() * extentV, source.getRight() * extentU, source.getBottom() * extentV);
}

void TaOglComponentTexture::drawPixelSection (const juce::Rectangle<int>& dest, const juce::Rectangle<int>& source)
{
    if (textureId == 0)
        return;

    const auto pixels = getImage();
    const float iw = pixels.getWidth() > 0 ? 1.0f / (float) pixels.getWidth() : 0.0f;
    const float ih = pixels.getHeight() > 0 ? 1.0f / (float) pixels.getHeight() : 0.0f;

    applyGLState();
    quad ((float) dest.getX(), (float) dest.getY(), (float) dest.getWidth(), (float) dest.getHeight(),
          (float) source.getX() * iw, (float) source.getY() * ih, (float) source.getRight() * iw, (float) source.getBottom() * ih);
}

bool TaOglComponentTexture::generateTexture()  { return generateTextureName (textureId); }
bool TaOglComponentTexture::deleteTexture()    { return deleteTextureName (textureId); }
