/*
 * Stretches a button's state images to any size as nine-patch quad meshes with per-vertex colours.
 * On the message thread, resized, setStateColour and setStateGradient build a mesh per state. Each
 * mesh goes into an atomic slot that owns one reference. On the render thread, drawMesh empties a
 * slot while it draws, then puts the mesh back only if no newer mesh has arrived. Otherwise it
 * drops its reference, so a replaced mesh is freed by whichever side lets go last. paintStateImage
 * draws the same quads through juce::Graphics when OpenGL is not used.
 */
#include "ta_juce_helpers/controls/TaJuceScalableButton.h"

#include "ta_juce_helpers/opengl/TaOglComponent.h"
#include "ta_juce_helpers/opengl/fonts/TaJuceOglFont.h"
#include "ta_juce_helpers/opengl/gl/TaOglGL.h"

#include <algorithm>

using namespace juce::gl;

TaJuceScalableButton::TaJuceScalableButton (const juce::String& componentName)
    : juce::Component (componentName),
      TaJuceButton (componentName)
{
    // The hover look comes from the overlay meshes of states 2 and 3 in renderHoverOverlay.
    m_noHoverHighlight = true;
    for (auto& c : m_stateColours)
        c = juce::Colours::white;
}

TaJuceScalableButton::~TaJuceScalableButton()
{
    // Each non-empty slot holds one reference, taken in rebuildMesh, and it is released here.
    for (auto& slot : m_meshSlots)
        if (auto* mesh = slot.exchange (nullptr))
            mesh->decReferenceCount();
}

//==============================================================================
namespace
{
/** A line of the mesh along one axis: position in pixels, texture coordinate, and (along the
    gradient's axis) its colour. */
struct GridLine
{
    // position is in component pixels; texture is the 0..1 coordinate into the image along the
    // same axis.
    float position, texture;
    juce::Colour colour;
};

/** The four nine-patch lines of one axis: 0, border, size - border, size. */
std::vector<GridLine> ninePatchLines (int size, int border, int imageSize, juce::Colour colour)
{
    // Example: size 100, border 4 and a 16-pixel image give positions 0, 4, 96, 100 and texture
    // coordinates 0, 0.25, 0.75, 1, so the corners keep their pixel size.
    const float s = (float) size, b = (float) border, is = (float) imageSize;
    return { { 0.0f, 0.0f, colour }, { b, b / is, colour }, { s - b, (is - b) / is, colour }, { s, 1.0f, colour } };
}

/** The texture coordinate at a position between the nine-patch lines. */
float textureAt (const std::vector<GridLine>& lines, float position)
{
    // Interpolates linearly between the two lines that enclose position. Example: with the lines
    // above, 50 lies between 4 and 96, giving 0.25 + 0.5 × 46 / 92 = 0.5. Positions past the last
    // line get its texture, and a zero-width span returns the left line's value.
    for (size_t i = 1; i < lines.size(); ++i)
        if (position <= lines[i].position)
        {
            const auto& a = lines[i - 1];
            const auto& b = lines[i];
            const float span = b.position - a.position;
            return span > 0.0f ? a.texture + (b.texture - a.texture) * (position - a.position) / span : a.texture;
        }
    return lines.back().texture;
}
}

TaJuceScalableButton::ImageInfo::Ptr TaJuceScalableButton::buildMesh (int state) const
{
    // A mesh is always returned; an empty one draws nothing.
    ImageInfo::Ptr mesh (new ImageInfo());
    if (! juce::isPositiveAndBelow (state, 4))
        return mesh;

    int imageWidth = 0, imageHeight = 0;
    {
        const juce::ScopedLock lock (m_paintLock);
        // The first valid image sets the size for every state, so all state images are expected to
        // share one size.
        for (const auto& image : m_images)
            if (image.isValid())
            {
                imageWidth = image.getWidth();
                imageHeight = image.getHeight();
                break;
            }
    }

    const int W = getWidth(), H = getHeight();
    if (imageWidth <= 0 || imageHeight <= 0 || W <= 0 || H <= 0)
        return mesh;   // nothing to stretch: the mesh draws nothing

    const juce::Colour plain = m_stateColours[state];
    auto xs = ninePatchLines (W, m_borderWidth, imageWidth, plain);
    auto ys = ninePatchLines (H, m_borderHeight, imageHeight, plain);

    // A gradient colours the lines of one axis only: x for a horizontal gradient, y otherwise.
    if (m_useGradient[state])
    {
        const auto& gradient = m_gradients[state];
        auto& lines = gradient.m_horizontal ? xs : ys;
        const float size = (float) (gradient.m_horizontal ? W : H);

        // The four-stop form paints the four nine-patch lines with stops 0..3 directly, whatever
        // the stop positions are.
        if (m_fourStopGradient[state] && gradient.m_stops.size() == 4)
        {
            for (size_t i = 0; i < 4; ++i)
                lines[i].colour = gradient.m_stops[(int) i].colour;
        }
        else
        {
            // Texture coordinates for new lines are read from this copy of the original four
            // lines, so added lines cannot skew later lookups.
            const auto base = lines;
            for (const auto& stop : gradient.m_stops)
            {
                // Each stop is clamped to 0..1 and scaled to pixels; a stop that falls exactly on
                // an existing line adds no duplicate.
                const float p = juce::jlimit (0.0f, 1.0f, stop.position) * size;
                const bool present = std::any_of (lines.begin(), lines.end(),
                                                  [p] (const GridLine& l) { return l.position == p; });
                if (! present)
                    lines.push_back ({ p, textureAt (base, p), plain });
            }
            // After sorting, every line, including the original four, takes the gradient colour at
            // its relative position.
            std::sort (lines.begin(), lines.end(), [] (const GridLine& a, const GridLine& b) { return a.position < b.position; });
            for (auto& l : lines)
                l.colour = gradient.getColourAtPosition (size > 0.0f ? l.position / size : 0.0f);
        }
    }

    // Without a gradient, all lines carry the plain colour, so the axis choice makes no
    // difference.
    const bool alongX = m_useGradient[state] && m_gradients[state].m_horizontal;
    // Builds one quad per pair of neighbouring lines. The plain nine-patch gives 3 × 3 = 9 quads
    // and 36 vertices. Each quad lists its corners in the order (i,j), (i+1,j), (i+1,j+1),
    // (i,j+1).
    for (size_t i = 0; i + 1 < xs.size(); ++i)
        for (size_t j = 0; j + 1 < ys.size(); ++j)
        {
            const auto vertex = [&] (size_t xi, size_t yj)
            {
                const auto colour = alongX ? xs[xi].colour : ys[yj].colour;
                return ImageInfo::Vertex { xs[xi].position, ys[yj].position, xs[xi].texture, ys[yj].texture, colour };
            };
            mesh->vertices.push_back (vertex (i, j));
            mesh->vertices.push_back (vertex (i + 1, j));
            mesh->vertices.push_back (vertex (i + 1, j + 1));
            mesh->vertices.push_back (vertex (i, j + 1));
        }
    return mesh;
}

void TaJuceScalableButton::rebuildMesh (int state)
{
    auto mesh = buildMesh (state);
    // The local Ptr drops its reference on return, so the slot takes its own before publishing the
    // raw pointer.
    mesh->incReferenceCount();   // the slot's reference
    // If a frame has the slot emptied, the exchange returns null here, and the frame releases the
    // old mesh itself.
    if (auto* old = m_meshSlots[state].exchange (mesh.get()))
        old->decReferenceCount();
    // A frame that holds the old mesh finds the slot taken and lets go of it itself.
    requestFrame();
}

TaJuceScalableButton::ImageInfo::Ptr TaJuceScalableButton::getMesh (int state) const
{
    if (! juce::isPositiveAndBelow (state, 4))
        return {};
    return ImageInfo::Ptr (m_meshSlots[state].load());
}

void TaJuceScalableButton::setStateGradient (int state, const TaJuceMultiGradientHelper& gradient, bool fourStop)
{
    if (! juce::isPositiveAndBelow (state, 4))
        return;
    m_gradients[state].m_stops = gradient.m_stops;
    m_gradients[state].m_horizontal = gradient.m_horizontal;
    m_fourStopGradient[state] = fourStop;
    m_useGradient[state] = true;
    // A button with no size at all skips the rebuild; resized builds all four meshes once both
    // sides are non-zero.
    if (getWidth() != 0 || getHeight() != 0)
        rebuildMesh (state);
}

void TaJuceScalableButton::setStateColour (const juce::Colour& colour, int state)
{
    // State 4 applies the colour to all four states through the single-state path.
    if (state == 4)
    {
        for (int s = 0; s < 4; ++s)
            setStateColour (colour, s);
        return;
    }
    if (! juce::isPositiveAndBelow (state, 4))
        return;

    m_stateColours[state] = colour;
    m_useGradient[state] = false;
    appearanceChanged();
    if (getWidth() != 0 || getHeight() != 0)
        rebuildMesh (state);
}

void TaJuceScalableButton::resized()
{
    // Rebuilding at zero width or height would produce empty meshes, so the last ones are kept.
    if (getWidth() == 0 || getHeight() == 0)
        return;   // a button without size keeps its meshes
    for (int s = 0; s < 4; ++s)
        rebuildMesh (s);
}

//==============================================================================
void TaJuceScalableButton::drawMesh (int state, float alpha)
{
    if (! juce::isPositiveAndBelow (state, 4))
        return;

    auto& slot = m_meshSlots[state];
    // Taking the mesh out of the slot keeps rebuildMesh from releasing it while it is being drawn
    // here.
    auto* mesh = slot.exchange (nullptr);
    if (mesh == nullptr)
        return;

    if (! mesh->vertices.empty())
    {
        // setColour and applyGLState run for each vertex, so every vertex carries its own colour,
        // scaled by alpha.
        applyGLState();
        TaOglGL::glBegin (GL_QUADS);
        for (const auto& v : mesh->vertices)
        {
            setColour (v.colour.withMultipliedAlpha (alpha));
            applyGLState();
            TaOglGL::glTexCoord2f (v.u, v.v);
            TaOglGL::glVertex2f (v.x, v.y);
        }
        TaOglGL::glEnd();

        // Debug outline: texturing is off and each quad is traced in white as a line loop.
        if (m_wireframe.load())
        {
            setCapability (GL_TEXTURE_2D, false);
            setColour (juce::Colours::white);
            for (size_t q = 0; q + 3 < mesh->vertices.size(); q += 4)
            {
                applyGLState();
                TaOglGL::glBegin (GL_LINE_LOOP);
                for (size_t k = 0; k < 4; ++k)
                    TaOglGL::glVertex2f (mesh->vertices[q + k].x, mesh->vertices[q + k].y);
                TaOglGL::glEnd();
            }
        }
    }

    // The mesh goes back only if the slot is still empty. If a rebuild stored a newer mesh
    // meanwhile, this frame's reference is the last one it held.
    ImageInfo* expected = nullptr;
    if (! slot.compare_exchange_strong (expected, mesh))
        mesh->decReferenceCount();   // a newer mesh arrived meanwhile
}

void TaJuceScalableButton::renderStateImage()
{
    // isOn() selects mesh 0 or 1.
    drawMesh (isOn(), getCurrentAlpha());
}

void TaJuceScalableButton::renderHoverOverlay (bool buttonIsOff)
{
    // No overlay is drawn while the hover fade reports nothing to show.
    if (! stepHoverFade())
        return;

    auto& overlay = buttonIsOff ? m_overlayOffTexture : m_overlayOnTexture;
    overlay.bind (m_oglComponent.get());
    if (overlay.textureId == 0)
        return;

    m_renderingOverlay = true;
    // Meshes 2 and 3 are the hover overlays for off and on, drawn at the current hover level as
    // alpha.
    drawMesh (isOn() + 2, m_hoverLevel);
    m_renderingOverlay = false;
}

void TaJuceScalableButton::renderText (const juce::String& text, const juce::Colour* colour)
{
    // Unless m_alwaysDrawText is set, a caption that is wider or taller than the button is skipped
    // instead of being clipped.
    if (! m_alwaysDrawText.load())
    {
        auto* font = m_font;
        if (font == nullptr || font->getStringWidth (text) > getWidth() || font->getHeight() > getHeight())
            return;   // only a caption that fits is drawn
    }
    TaJuceButton::renderText (text, colour);
}

void TaJuceScalableButton::paintStateImage (juce::Graphics& g)
{
    const int s = isOn();
    juce::Image image;
    {
        const juce::ScopedLock lock (m_paintLock);
        // A state without its own image falls back to image 0.
        image = m_images[s].isValid() ? m_images[s] : m_images[0];
    }
    const auto mesh = getMesh (s);
    if (! image.isValid() || mesh == nullptr)
        return;

    const float iw = (float) image.getWidth(), ih = (float) image.getHeight();
    // Maps each quad's texture coordinates to a source rectangle in image pixels. Example: u =
    // 0.25 on a 16-pixel image gives sx = 4. Quads that round to zero size are skipped.
    for (size_t q = 0; q + 3 < mesh->vertices.size(); q += 4)
    {
        const auto& a = mesh->vertices[q];
        const auto& c = mesh->vertices[q + 2];
        const int sx = (int) (a.u * iw), sy = (int) (a.v * ih);
        const int sw = (int) (c.u * iw) - sx, sh = (int) (c.v * ih) - sy;
        const int dx = (int) a.x, dy = (int) a.y, dw = (int) c.x - dx, dh = (int) c.y - dy;
        if (sw > 0 && sh > 0 && dw > 0 && dh > 0)
            g.drawImage (image, dx, dy, dw, dh, sx, sy, sw, sh);
    }
}
