/*
 * Implements the front-view surround display. Each frame, layoutAndDrawGrid copies the height
 * layout under its lock, recomputes label boxes and particle anchors into m_layout, and draws the
 * grid. spawnParticles then spawns particles between those anchors, and drawLabels draws the boxes
 * over the particle trails. Settings arrive from the message thread through atomics or
 * m_heightLock. m_layout and m_frameHasHeightSource are written only by layoutAndDrawGrid, so
 * every spawn of a frame uses the layout computed at its start.
 */
#include "ta_juce_helpers/analysis/surround/SurroundElevationDisplay.h"

#include "ta_juce_helpers/analysis/surround/SurroundColours.h"
#include "ta_juce_helpers/opengl/TaOglComponent.h"
#include "ta_juce_helpers/opengl/fonts/TaJuceOglFont.h"

using namespace juce::gl;

namespace
{
constexpr int labelFontSlot = 0;     // the surface's 10 px font
const juce::Colour gridColour (0xff2d2d2d);

// Null without a surface; callers then skip the text and use a font height of 0.
TaJuceOglFont* labelFont (TaOglComponent* surface)
{
    return surface != nullptr ? surface->getFont (labelFontSlot) : nullptr;
}
} // namespace

SurroundElevationDisplay::SurroundElevationDisplay()
{
    // Replaces the base display's divisor, which changes the sprite side that prepareFrame
    // computes.
    m_spriteDivisor = 349.0f;
}

void SurroundElevationDisplay::setHeightSource (std::optional<SurroundHeightLayout> source)
{
    {
        // Only the copy is under the lock; requestFrame runs after the lock is released.
        const juce::SpinLock::ScopedLockType lock (m_heightLock);
        m_heightSource = source;
    }
    requestFrame();
}

int SurroundElevationDisplay::getLabelFontHeight() const
{
    auto* font = labelFont (m_oglComponent.get());
    return font != nullptr ? font->getHeight() : 0;
}

SurroundElevationLayoutInput SurroundElevationDisplay::makeLayoutInput() const
{
    SurroundElevationLayoutInput input;
    input.width = getWidth();
    input.height = getHeight();
    input.fontHeight = getLabelFontHeight();
    // Without a font, stringWidth stays empty and the layout gives every label its minimum box
    // width.
    if (auto* font = labelFont (m_oglComponent.get()))
        input.stringWidth = [font] (const juce::String& text) { return font->getStringWidth (text); };
    input.halfHeightRows = m_halfHeightRows.load (std::memory_order_relaxed);
    input.centreAnchorMiddle = m_centreAnchorMiddle.load (std::memory_order_relaxed);
    input.layoutChannels = m_layoutChannels.load (std::memory_order_relaxed);
    return input;
}

void SurroundElevationDisplay::layoutAndDrawGrid()
{
    std::optional<SurroundHeightLayout> heightSource;
    {
        const juce::SpinLock::ScopedLockType lock (m_heightLock);
        // The height layout is copied out so the layout computation does not hold the lock. The
        // pointer placed in input stays valid because the copy lives until the end of this method.
        heightSource = m_heightSource;
    }
    auto input = makeLayoutInput();
    input.heightSource = heightSource ? &*heightSource : nullptr;
    // Kept for this frame's spawns, which run after the grid and must agree with the anchors
    // computed here.
    m_frameHasHeightSource = heightSource.has_value();
    // The previous layout is passed in, so values the computation leaves untouched carry over from
    // frame to frame.
    m_layout = computeSurroundElevationLayout (input, m_layout);

    const int w = getWidth(), h = getHeight();
    fillRectColour ({ 0, 0, w, h }, juce::Colour (0xff000000));
    // One vertical line at the centre, and horizontal lines at each quarter of the height.
    fillRectColour ({ w / 2, 0, 1, h }, gridColour);
    for (int k = 0; k <= 4; ++k)
        fillRectColour ({ 0, k * h / 4, w, 1 }, gridColour);
}

void SurroundElevationDisplay::drawLabels()
{
    // The blend mode is set before the early return, so the GL state after this hook is the same
    // whether labels are shown or not.
    setBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (! m_showLabels.load (std::memory_order_relaxed))
        return;

    auto* font = labelFont (m_oglComponent.get());
    for (int i = 0; i < m_layout.numLabels; ++i)
    {
        // Label i pairs table entry i with the box computed for it. The box takes the colour of
        // the label's channel, and the text, drawn one pixel lower, takes a contrasting black or
        // white.
        const auto& label = kSpeakerLabelTable[(size_t) i];
        const auto box = m_layout.labelRects[(size_t) i];
        const auto colour = getChannelColour (label.channel);
        fillRectColour (box, colour);
        if (font != nullptr)
            font->drawText (box.translated (0, 1), label.name, ta::contrastingTextColour (colour), 2);
    }
}

void SurroundElevationDisplay::spawnParticles (const int channels[4], const float energies[4])
{
    // The arrays are copied into a places record, the form the elevation spawner takes.
    SurroundBinPlaces places;
    for (int p = 0; p < SurroundBinPlaces::numPlaces; ++p)
    {
        places.channels[p] = channels[p];
        places.energies[p] = energies[p];
    }

    SurroundElevationSpawnSettings settings;
    // The anchors point into m_layout, so layoutAndDrawGrid must have run earlier in the same
    // frame.
    settings.anchors = m_layout.anchors.data();
    settings.hasHeightSource = m_frameHasHeightSource;
    settings.centreAnchorMiddle = m_centreAnchorMiddle.load (std::memory_order_relaxed);
    settings.minParticleScale = m_layout.minParticleScale;

    // The last particle position goes in through the shared context and is read back afterwards.
    // This lets the spawns continue from one bin to the next and across frames.
    m_frame.context.lastParticleX = m_lastParticleX;
    m_frame.context.lastParticleY = m_lastParticleY;
    // The batch is kept in m_lastBatch, for getLastParticles, before it is drawn.
    m_lastBatch = spawnElevationParticles (places, settings, m_frame.context, m_random);
    m_lastParticleX = m_frame.context.lastParticleX;
    m_lastParticleY = m_frame.context.lastParticleY;
    drawParticles (m_lastBatch);
}
