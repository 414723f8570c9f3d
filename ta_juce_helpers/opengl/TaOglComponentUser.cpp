/*
 * Links an object to an editor and its OpenGL surface, and draws through that surface's GL state
 * cache. The setters only write the surface's wanted state, and applyGLState issues it. Every
 * vertex applies that state first, so a colour set between vertices inside a glBegin/glEnd block
 * takes effect. Each drawing helper does nothing without a surface, and texture names are made or
 * deleted only where the surface's context is current.
 */
#include "ta_juce_helpers/opengl/TaOglComponentUser.h"

#include "ta_juce_helpers/opengl/TaOglComponent.h"
#include "ta_juce_helpers/opengl/gl/TaOglGL.h"
#include "ta_juce_helpers/opengl/textures/TaOglComponentTexture.h"

#include <cmath>

using namespace juce::gl;

void TaOglComponentUser::setOwner (TaOglEditorInterface* owner)
{
    if (owner == m_editor.get())
        return;

    // Waiting before the links change keeps a frame that is still drawing this object from seeing
    // its surface swapped mid-draw; an object with no previous owner has nothing to wait for.
    if (m_editor.get() != nullptr)
        waitWhileBusy();

    if (owner != nullptr)
    {
        // On linking the surface is stored before the editor, and on unlinking the editor is
        // cleared before the surface.
        m_oglComponent = owner->getOglComponent();
        m_editor = owner;
    }
    else
    {
        m_editor = nullptr;
        m_oglComponent = nullptr;
    }
}

void TaOglComponentUser::waitWhileBusy() const
{
    // There is no timeout: this returns only once the render thread clears m_busy.
    while (m_busy.load())
        juce::Thread::sleep (1);
}

TaJuceProcessorBase* TaOglComponentUser::getProcessor() const
{
    auto* editor = m_editor.get();
    return editor != nullptr ? editor->getProcessor() : nullptr;
}

void TaOglComponentUser::requestFrame() const noexcept
{
    // An object may outlive its surface (a texture, a frame buffer).
    auto* surface = m_oglComponent.get();
    if (surface != nullptr && TaOglComponent::isLiveSurface (surface))
        surface->requestFrame();
}

void TaOglComponentUser::animateFor (int milliseconds) const noexcept
{
    auto* surface = m_oglComponent.get();
    if (surface != nullptr && TaOglComponent::isLiveSurface (surface))
        surface->animateFor (milliseconds);
}

//==============================================================================
void TaOglComponentUser::setColour (juce::Colour colour)
{
    // Only the wanted colour is recorded; nothing reaches GL until the next applyGLState, whether
    // direct or through addVertex or a drawing helper.
    if (auto* surface = m_oglComponent.get())
        surface->m_glState.wanted.colour = colour;
}

void TaOglComponentUser::setCapability (GLenum capability, bool on)
{
    auto* surface = m_oglComponent.get();
    if (surface == nullptr)
        return;

    auto& wanted = surface->m_glState.wanted;
    const std::uint8_t flag = on ? 1 : 0;

    if (capability == GL_BLEND)
        wanted.blend = flag;
    else if (capability == GL_SCISSOR_TEST)
        wanted.scissor = flag;
    else if (capability == GL_TEXTURE_2D)
        wanted.texture2D = flag;
}

void TaOglComponentUser::setBlendFunc (GLenum src, GLenum dst)
{
    if (auto* surface = m_oglComponent.get())
    {
        surface->m_glState.wanted.blendSrc = src;
        surface->m_glState.wanted.blendDst = dst;
    }
}

void TaOglComponentUser::setLineWidth (float width)
{
    if (auto* surface = m_oglComponent.get())
        surface->m_glState.wanted.lineWidth = width;
}

void TaOglComponentUser::applyGLState()
{
    if (auto* surface = m_oglComponent.get())
        surface->applyGLState();
}

void TaOglComponentUser::addVertex (float x, float y)
{
    // Applying before every vertex is what lets drawGradientLine, fillGradientRect and fillPie
    // change colour between vertices of one primitive.
    applyGLState();
    TaOglGL::glVertex2f (x, y);
}

void TaOglComponentUser::addVertex (juce::Point<int> p)
{
    applyGLState();
    TaOglGL::glVertex2i (p.x, p.y);
}

void TaOglComponentUser::addVertex (juce::Point<float> p)
{
    applyGLState();
    TaOglGL::glVertex2f (p.x, p.y);
}

//==============================================================================
void TaOglComponentUser::drawLine (juce::Point<int> a, juce::Point<int> b)
{
    if (m_oglComponent.get() == nullptr)
        return;

    applyGLState();
    TaOglGL::glBegin (GL_LINE_STRIP);
    addVertex (a);
    addVertex (b);
    TaOglGL::glEnd();
}

void TaOglComponentUser::drawGradientLine (juce::Point<int> a, juce::Colour ca, juce::Point<int> b, juce::Colour cb)
{
    if (m_oglComponent.get() == nullptr)
        return;

    applyGLState();
    TaOglGL::glBegin (GL_LINE_STRIP);
    setColour (ca);
    addVertex (a);
    setColour (cb);
    addVertex (b);
    TaOglGL::glEnd();
}

void TaOglComponentUser::drawPolyline (const juce::Point<int>* points, juce::Colour colour, int count)
{
    if (m_oglComponent.get() == nullptr || points == nullptr || count <= 0)
        return;

    // The colour is set before applyGLState, so it is issued before glBegin and holds for every
    // point.
    setColour (colour);
    applyGLState();
    TaOglGL::glBegin (GL_LINE_STRIP);
    for (int i = 0; i < count; ++i)
        addVertex (points[i]);
    TaOglGL::glEnd();
}

void TaOglComponentUser::drawHorizontalRuns (const juce::Point<int>* points, juce::Colour colour, int count)
{
    if (m_oglComponent.get() == nullptr || points == nullptr || count <= 0)
        return;

    setColour (colour);
    applyGLState();

    // A point continues a run only when it is on the same row and exactly one pixel to the right,
    // so (3,5) then (4,5) continues but (3,5) then (5,5) does not.
    const auto continues = [] (juce::Point<int> previous, juce::Point<int> p)
    {
        return p.y == previous.y && p.x == previous.x + 1;
    };
    const auto emit = [this] (juce::Point<int> p)
    {
        // The half-pixel offset puts each endpoint at the centre of its pixel.
        addVertex ((float) p.x + 0.5f, (float) p.y + 0.5f);
    };

    TaOglGL::glBegin (GL_LINES);
    auto previous = points[0];
    bool inRun = false;

    // Example: (3,5),(4,5),(5,5),(9,5). At i=1 the run opens and (3,5) is emitted; i=2 continues;
    // at i=3 the run closes by emitting (5,5). The result is one segment from (3.5,5.5) to
    // (5.5,5.5), and the lone (9,5) draws nothing.
    for (int i = 0; i < count; ++i)
    {
        const auto p = points[i];
        if (inRun && ! continues (previous, p))
        {
            emit (previous);
            inRun = false;
        }
        else if (! inRun && i > 0 && continues (previous, p))
        {
            emit (previous);
            inRun = true;
        }
        previous = p;
    }

    // A run still open at the last point is closed here, so GL_LINES always receives vertices in
    // pairs.
    if (inRun)
        emit (previous);
    TaOglGL::glEnd();
}

void TaOglComponentUser::drawRectOutline (const juce::Rectangle<int>& r)
{
    if (m_oglComponent.get() == nullptr)
        return;

    // Top and bottom strips span the full width and the side strips the full height, so the
    // corners are covered twice. Example: r = (10,20,5,3) gives top y 20..21, bottom y 22..23,
    // left x 10..11 and right x 14..15.
    const int x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    applyGLState();
    TaOglGL::glRecti (x, y, x + w, y + 1);
    applyGLState();
    TaOglGL::glRecti (x, y + h - 1, x + w, y + h);
    applyGLState();
    TaOglGL::glRecti (x, y, x + 1, y + h);
    applyGLState();
    TaOglGL::glRecti (x + w - 1, y, x + w, y + h);
}

void TaOglComponentUser::fillRect (const juce::Rectangle<int>& r)
{
    if (m_oglComponent.get() == nullptr)
        return;

    applyGLState();
    // glRecti takes opposite corners, and getRight and getBottom are the edges just past the
    // rectangle, so it covers exactly r.
    TaOglGL::glRecti (r.getX(), r.getY(), r.getRight(), r.getBottom());
}

void TaOglComponentUser::fillRectColour (const juce::Rectangle<int>& r, juce::Colour colour)
{
    setColour (colour);
    fillRect (r);
}

void TaOglComponentUser::fillGradientRect (const juce::Rectangle<int>& r, juce::Colour topLeft, juce::Colour topRight,
                                           juce::Colour bottomLeft, juce::Colour bottomRight)
{
    if (m_oglComponent.get() == nullptr)
        return;

    applyGLState();
    // The corners go round in order, top-left, top-right, bottom-right, bottom-left, each with its
    // own colour, so GL blends the four colours across the quad.
    TaOglGL::glBegin (GL_QUADS);
    setColour (topLeft);
    addVertex (r.getTopLeft());
    setColour (topRight);
    addVertex (r.getTopRight());
    setColour (bottomRight);
    addVertex (r.getBottomRight());
    setColour (bottomLeft);
    addVertex (r.getBottomLeft());
    TaOglGL::glEnd();
}

void TaOglComponentUser::fillPie (const juce::Rectangle<int>& bounds, juce::Colour centre, juce::Colour rim,
                                  float startAngle, float endAngle)
{
    if (m_oglComponent.get() == nullptr || ! std::isfinite (startAngle) || ! std::isfinite (endAngle))
        return;

    // Example: bounds (0,0,100,50) gives a centre of (50,25) and radii 50 and 25. Angle 0 maps to
    // (50,0) at the top and pi/2 to (100,25) on the right; with y growing down, that is clockwise.
    const float cx = (float) bounds.getX() + (float) bounds.getWidth() / 2.0f;
    const float cy = (float) bounds.getY() + (float) bounds.getHeight() / 2.0f;
    const float rx = (float) bounds.getWidth() * 0.5f;
    const float ry = (float) bounds.getHeight() * 0.5f;

    applyGLState();
    TaOglGL::glBegin (GL_TRIANGLE_FAN);
    setColour (centre);
    addVertex (cx, cy);
    setColour (rim);

    // The steps are counted: an angle so large that a step no longer moves it, or a span of
    // millions of turns, ends after maxPieSteps (sixteen turns' worth) instead of never.
    float a = startAngle;
    // The rim steps by pi/32. When startAngle is not below endAngle, no step is drawn and the fan
    // gets only the centre and the closing point, which is too few vertices for a triangle.
    for (int step = 0; step < maxPieSteps && a < endAngle; ++step, a += 0.09817477f)
        addVertex (cx + std::sin (a) * rx, cy - std::cos (a) * ry);

    // The closing vertex lies exactly at endAngle, so the pie ends on the requested edge even when
    // the steps stop short of it.
    addVertex (cx + std::sin (endAngle) * rx, cy - std::cos (endAngle) * ry);
    TaOglGL::glEnd();
}

void TaOglComponentUser::drawNinePatch (TaOglComponentTexture& texture, int borderX, int borderY,
                                        const juce::Rectangle<int>& dest)
{
    auto* surface = m_oglComponent.get();
    if (surface == nullptr)
        return;

    // The texture is bound before the state is applied and before its image size is read.
    texture.bind (surface);
    applyGLState();

    const auto image = texture.getImage();
    const float W = (float) image.getWidth(), H = (float) image.getHeight();
    if (! (W > 0.0f && H > 0.0f))
        return;

    // Example: W = 32 and borderX = 8 give u = 0, 0.25, 0.75, 1. With dest x = 0 and width 100, x
    // = 0, 8, 92, 100, so each corner keeps its 8 pixels and only the middle band stretches.
    const float u[4] = { 0.0f, (float) borderX / W, (W - (float) borderX) / W, 1.0f };
    const float v[4] = { 0.0f, (float) borderY / H, (H - (float) borderY) / H, 1.0f };
    const int x[4] = { dest.getX(), dest.getX() + borderX, dest.getRight() - borderX, dest.getRight() };
    const int y[4] = { dest.getY(), dest.getY() + borderY, dest.getBottom() - borderY, dest.getBottom() };

    TaOglGL::glBegin (GL_QUADS);
    // Here i walks the columns and j the rows. Each of the nine cells is one quad whose corners
    // are paired with their texture coordinates in the same order.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            TaOglGL::glTexCoord2f (u[i], v[j]);         TaOglGL::glVertex2i (x[i], y[j]);
            TaOglGL::glTexCoord2f (u[i + 1], v[j]);     TaOglGL::glVertex2i (x[i + 1], y[j]);
            TaOglGL::glTexCoord2f (u[i + 1], v[j + 1]); TaOglGL::glVertex2i (x[i + 1], y[j + 1]);
            TaOglGL::glTexCoord2f (u[i], v[j + 1]);     TaOglGL::glVertex2i (x[i], y[j + 1]);
        }
    TaOglGL::glEnd();
}

//==============================================================================
bool TaOglComponentUser::isContextCurrent() const
{
    auto* surface = m_oglComponent.get();
    return surface == nullptr || TaOglGL::isContextCurrent (surface->getContext());
}

bool TaOglComponentUser::generateTextureName (GLuint& id)
{
    if (! isContextCurrent())
        return false;

    // Zeroing id first means a glGenTextures call that writes no name is caught by the check
    // below.
    id = 0;
    TaOglGL::glGenTextures (1, &id);
    if (id == 0)
    {
        juce::Logger::outputDebugString ("ERROR: generateTexture failed");
        return false;
    }
    return true;
}

bool TaOglComponentUser::deleteTextureName (GLuint& id)
{
    if (! isContextCurrent())
        return false;

    // 0 is never a generated name, so it is rejected. After a delete, id is reset to 0, so a
    // second call on the same id logs and fails instead of deleting again.
    if (id == 0)
    {
        juce::Logger::outputDebugString ("ERROR: deleteTexture failed");
        return false;
    }
    TaOglGL::glDeleteTextures (1, &id);
    id = 0;
    return true;
}
