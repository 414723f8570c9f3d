#include "ta_juce_helpers/opengl/textures/TaJuceFrameBuffer.h"

#include "ta_juce_helpers/opengl/TaOglComponent.h"
#include "ta_juce_helpers/opengl/gl/TaOglGL.h"

using namespace juce::gl;

TaJuceFrameBuffer::~TaJuceFrameBuffer()
{
    // The surface's next frame deletes the names (a buffer may outlive its surface, whose
    // context then took its names along).
    auto* surface = m_oglComponent.get();
    if (TaOglComponent::isLiveSurface (surface))
    {
        surface->unregisterFrameBuffer (this);
        surface->deleteGLNamesLater (textureId, framebufferId);
    }
}

bool TaJuceFrameBuffer::createTexture (int w, int h)
{
    if (! generateTexture())
        return false;

    if (auto* surface = m_oglComponent.get())
        surface->registerFrameBuffer (this);

    TaOglGL::glBindTexture (GL_TEXTURE_2D, textureId);
    TaOglGL::glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    TaOglGL::glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    TaOglGL::glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA8, juce::roundToInt (w * scale), juce::roundToInt (h * scale),
                           0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    TaOglGL::glBindTexture (GL_TEXTURE_2D, 0);
    return true;
}

void TaJuceFrameBuffer::beginRendering (int w, int h)
{
    auto* surface = m_oglComponent.get();
    if (m_editor.get() == nullptr || surface == nullptr)
        return;

    surface->resetGLState();

    if (textureId != 0 && (offsetX != 0 || offsetY != 0 || w != width || h != height || needsRecreate))
    {
        deleteTexture();
        needsRecreate = false;
    }

    offsetX = offsetY = 0;
    width = w;
    height = h;

    bool isNew = false;
    if (textureId == 0)
        isNew = createTexture (w, h);

    if (framebufferId == 0)
    {
        TaOglGL::glGenFramebuffers (1, &framebufferId);
        surface->registerFrameBuffer (this);
    }
    TaOglGL::glBindFramebuffer (GL_FRAMEBUFFER, framebufferId);
    TaOglGL::glFramebufferTexture2D (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textureId, 0);
    TaOglGL::glDrawBuffer (GL_COLOR_ATTACHMENT0);

    TaOglGL::glViewport (0, 0, juce::roundToInt (w * scale), juce::roundToInt (h * scale));

    TaOglGL::glMatrixMode (GL_PROJECTION);
    TaOglGL::glPushMatrix();
    TaOglGL::glLoadIdentity();
    if (w != 0 && h != 0)
    {
        const GLfloat pixels[16] = { 2.0f / (float) w, 0.0f, 0.0f, 0.0f,
                                     0.0f, -2.0f / (float) h, 0.0f, 0.0f,
                                     0.0f, 0.0f, 1.0f, 0.0f,
                                     -1.0f, 1.0f, 0.0f, 1.0f };
        TaOglGL::glLoadMatrixf (pixels);
    }
    TaOglGL::glMatrixMode (GL_MODELVIEW);
    TaOglGL::glPushMatrix();
    TaOglGL::glLoadIdentity();

    TaOglGL::glCheckFramebufferStatus (GL_FRAMEBUFFER);

    if (isNew)
        clearToColour (juce::Colours::transparentBlack);
}

void TaJuceFrameBuffer::endRendering()
{
    auto* editor = m_editor.get();
    auto* surface = m_oglComponent.get();
    if (editor == nullptr || surface == nullptr)
        return;

    TaOglGL::glBindFramebuffer (GL_FRAMEBUFFER, 0);
    TaOglGL::glMatrixMode (GL_PROJECTION);
    TaOglGL::glPopMatrix();
    TaOglGL::glMatrixMode (GL_MODELVIEW);
    TaOglGL::glPopMatrix();

    const auto& editorComponent = editor->getEditorComponent();
    TaOglGL::glViewport (0, 0, juce::roundToInt (editorComponent.getWidth() * scale),
                         juce::roundToInt (editorComponent.getHeight() * scale));
    surface->resetGLState();
}

void TaJuceFrameBuffer::clearToColour (juce::Colour c)
{
    TaOglGL::glClearColor (c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue(), c.getFloatAlpha());
    TaOglGL::glClear (GL_COLOR_BUFFER_BIT);
}

void TaJuceFrameBuffer::bind()
{
    auto* surface = m_oglComponent.get();
    if (m_editor.get() == nullptr || surface == nullptr || textureId == 0)
        return;

    surface->m_glState.wanted.texture2D = 1;
    applyGLState();
    TaOglGL::glBindTexture (GL_TEXTURE_2D, textureId);
}

void TaJuceFrameBuffer::draw (const juce::Rectangle<int>& r)
{
    if (textureId == 0)
        return;

    applyGLState();
    TaOglGL::glBegin (GL_QUADS);
    TaOglGL::glTexCoord2f (0.0f, 0.0f); TaOglGL::glVertex2i (r.getX(), r.getBottom());
    TaOglGL::glTexCoord2f (0.0f, 1.0f); TaOglGL::glVertex2i (r.getX(), r.getY());
    TaOglGL::glTexCoord2f (1.0f, 1.0f); TaOglGL::glVertex2i (r.getRight(), r.getY());
    TaOglGL::glTexCoord2f (1.0f, 0.0f); TaOglGL::glVertex2i (r.getRight(), r.getBottom());
    TaOglGL::glEnd();
}

bool TaJuceFrameBuffer::generateTexture()  { return generateTextureName (textureId); }
bool TaJuceFrameBuffer::deleteTexture()    { return deleteTextureName (textureId); }

void TaJuceFrameBuffer::releaseGLObjects()
{
    if (textureId != 0)
        deleteTexture();
    if (framebufferId != 0 && isContextCurrent())
    {
        TaOglGL::glDeleteFramebuffers (1, &framebufferId);
        framebufferId = 0;
    }
}
