/*
 * Draws a surround spectrum as particles. Each paint with a new content generation reads the
 * attached complex observer's spectrum, turns every bin above 0 into channel places and spawns
 * coloured sprites for them into an offscreen frame buffer. That buffer is darkened a little every
 * frame, so older particles leave fading trails, and it is then drawn additively over the
 * background. The timer watches the display scale under the component's centre and hands changes
 * to the paint through an atomic value and flag. hasNewContent compares the observer and its
 * generation with those the last paint noted.
 */
#include "ta_juce_helpers/analysis/surround/FenwispDynamicDisplay.h"

#include "ta_juce_helpers/analysis/observers/TaJuceObserverFrequencyDomainComplex.h"
#include "ta_juce_helpers/opengl/TaOglComponent.h"
#include "ta_juce_helpers/opengl/gl/TaOglGL.h"

#include <cmath>

using namespace juce::gl;

namespace
{
// Indexed by channel; the constructor copies them into the settable per-display colours.
const juce::uint32 kDefaultChannelColours[FenwispDynamicDisplay::numChannelColours] = {
    0xffff4040,   // L
    0xff40a0ff,   // R
    0xffffa040,   // Ls (or C below seven channels)
    0xff40ffa0,   // Rs
    0xffffff40,   // Lb
    0xff40ffff,   // Rb
    0xffffffff,   // C
    0xffff40ff,   // Lss / height left
    0xffa040ff,   // Rss / height right
    0xffa0ff40,   // top left
    0xff4040ff,   // top right
};
} // namespace

FenwispDynamicDisplay::FenwispDynamicDisplay()
    : m_spectrum (new FreqDataStore<ComplexType<double>> (0, 0))
{
    setPolledForContent (true);
    for (int c = 0; c < numChannelColours; ++c)
        m_channelColours[c] = juce::Colour (kDefaultChannelColours[c]);

    m_particleTexture.name = "SurroundParticle";
    m_particleTexture.blendSrc = GL_SRC_ALPHA;
    // Additive blending: where particles overlap, they brighten.
    m_particleTexture.blendDst = GL_ONE;
    m_particleTexture.setImage (makeParticleImage());
}

FenwispDynamicDisplay::~FenwispDynamicDisplay()
{
    stopTimer();
}

juce::Image FenwispDynamicDisplay::makeParticleImage()
{
    constexpr int size = 16;
    juce::Image image (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
    const float centre = (float) size * 0.5f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            // d is the distance of the pixel centre from the image centre, divided by the radius.
            // So alpha = 1.5 x (1 - d) stays at 1 up to d = 1/3 and reaches 0 at d = 1, and corner
            // pixels, beyond 1, stay clear.
            const float d = std::hypot ((float) x + 0.5f - centre, (float) y + 0.5f - centre) / centre;
            const float alpha = juce::jlimit (0.0f, 1.0f, 1.5f * (1.0f - d));
            image.setPixelAt (x, y, juce::Colours::white.withAlpha (alpha));
        }
    return image;
}

void FenwispDynamicDisplay::setChannelColour (int channel, juce::Colour colour) noexcept
{
    if (channel >= 0 && channel < numChannelColours)
    {
        m_channelColours[channel] = colour;
        // A colour change needs a frame even when no audio content is new.
        requestFrame();
    }
}

juce::Colour FenwispDynamicDisplay::getChannelColour (int channel) const noexcept
{
    return channel >= 0 && channel < numChannelColours ? m_channelColours[channel].load() : juce::Colour();
}

void FenwispDynamicDisplay::setOwner (TaOglEditorInterface* owner)
{
    TaOglComponentUser::setOwner (owner);
    m_frameBuffer.setOwner (owner);
}

void FenwispDynamicDisplay::glContextClosing()
{
    // The frame buffer's texture is not registered with the surface: it goes here, where the
    // closing context is current.
    if (m_frameBuffer.textureId != 0)
        m_frameBuffer.deleteTexture();
    // Deleted only while a context is current; otherwise the id is kept.
    if (m_frameBuffer.framebufferId != 0 && isContextCurrent())
    {
        TaOglGL::glDeleteFramebuffers (1, &m_frameBuffer.framebufferId);
        m_frameBuffer.framebufferId = 0;
    }
}

void FenwispDynamicDisplay::timerCallback()
{
    const auto centre = getScreenBounds().getCentre();
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (centre);
    if (display == nullptr)
        return;

    const double scale = display->scale;
    const double current = m_frameBufferScale.load (std::memory_order_relaxed);
    // The scale is stored before the flag with release order, so the paint that takes the flag
    // with acquire reads this scale.
    if (scale != current || std::isnan (scale) || std::isnan (current))
    {
        m_frameBufferScale.store (scale, std::memory_order_relaxed);
        m_frameBufferScaleChanged.store (true, std::memory_order_release);
        requestFrame();
    }
}

void FenwispDynamicDisplay::prepareFrame()
{
    for (int c = 0; c < numChannelColours; ++c)
        m_frame.colours[c] = m_channelColours[c].load();

    const int spriteHeight = m_particleTexture.getImage().getHeight();
    m_frame.numChannels = getSpeakerLayout().numChannels;
    m_frame.context.width = (float) getWidth();
    m_frame.context.height = (float) getHeight();
    // Example: the 16-pixel sprite, a 400-pixel width and a divisor of 64 give 16 x 400 / 64 =
    // 100.
    m_frame.context.spriteSize = (float) spriteHeight * (float) getWidth() / m_spriteDivisor;
    m_frame.context.channelColours = m_frame.colours;
}

void FenwispDynamicDisplay::spawnParticles (const int channels[4], const float energies[4])
{
    SurroundBinPlaces places;
    for (int p = 0; p < SurroundBinPlaces::numPlaces; ++p)
    {
        places.channels[p] = channels[p];
        places.energies[p] = energies[p];
    }

    // The last particle position outlives each bin and frame. It is copied into the context for
    // spawnDiscParticles to read and move, then copied back.
    m_frame.context.lastParticleX = m_lastParticleX;
    m_frame.context.lastParticleY = m_lastParticleY;
    m_lastBatch = spawnDiscParticles (places, m_frame.numChannels, m_frame.context, m_random);
    m_lastParticleX = m_frame.context.lastParticleX;
    m_lastParticleY = m_frame.context.lastParticleY;
    drawParticles (m_lastBatch);
}

void FenwispDynamicDisplay::drawParticles (const SurroundParticleBatch& batch)
{
    for (int n = 0; n < batch.count; ++n)
    {
        const auto& particle = batch.particles[n];
        setColour (particle.colour);
        m_particleTexture.drawInFloatRect (particle.rect);
    }
}

bool FenwispDynamicDisplay::hasNewContent()
{
    const auto observer = getObserver();
    const auto* complexObserver = dynamic_cast<const TaJuceObserverFrequencyDomainComplex*> (observer.get());
    // Tested first, so any observer change counts even when the new one is null or not complex.
    if (m_seen.isOtherObserver (observer.get()))
        return true;   // attached, replaced or taken away
    return complexObserver != nullptr && m_seen.hasMovedOn (*complexObserver);
}

void FenwispDynamicDisplay::paintOgl (juce::uint32)
{
    auto* surface = m_oglComponent.get();
    const auto observer = getObserver();
    auto* complexObserver = dynamic_cast<TaJuceObserverFrequencyDomainComplex*> (observer.get());
    // The generation first: whatever comes after it is found by the next poll.
    const auto generation = complexObserver != nullptr ? complexObserver->getContentGeneration() : 0u;
    // Noted even when nothing gets drawn, so the next poll does not report this generation again.
    m_seen.noteFrame (observer.get(), generation);
    if (getWidth() <= 0 || getHeight() <= 0 || complexObserver == nullptr || surface == nullptr)
        return;

    // A spectrum is spawned once: frames after it (nothing new) only let the trails fade.
    const bool fresh = complexObserver != m_spawnedObserver || generation != m_spawnedGeneration;
    m_spawnedObserver = complexObserver;
    m_spawnedGeneration = generation;

    drawBackground();
    afterBackgroundHook();

    // Exchanging clears the flag, so each scale change recreates the frame buffer once.
    if (m_frameBufferScaleChanged.exchange (false, std::memory_order_acquire))
    {
        m_frameBuffer.scale = m_frameBufferScale.load (std::memory_order_relaxed);
        m_frameBuffer.needsRecreate = true;
    }

    const auto bounds = getLocalBoundsAtOrigin();
    m_frameBuffer.beginRendering (getWidth(), getHeight());
    fillRectColour (bounds, juce::Colour (0x14000000));     // every frame darkens the trails

    if (fresh)
    {
        complexObserver->readDoubleBufferedDataInto (*m_spectrum);
        const auto& spectrum = *m_spectrum;

        m_particleTexture.bind (surface);
        prepareFrame();

        bool spawned = false;
        // Bin 0 is skipped; spawned records whether any bin's batch held particles.
        for (int k = 1; k < spectrum.getNumBins(); ++k)
        {
            const auto places = SurroundBinPlaces::fromSpectrum (spectrum, k);
            spawnParticles (places.channels, places.energies);
            spawned = spawned || m_lastBatch.count > 0;
        }
        // Only a frame that spawned particles restarts the fade, so a silent spectrum lets the
        // trails run out.
        if (spawned)
            m_fadeFramesLeft = trailFadeFrames;
    }

    afterParticlesHook();
    m_frameBuffer.endRendering();

    // The frame buffer is drawn only when it has an editor and a texture.
    if (m_frameBuffer.m_editor.get() != nullptr && m_frameBuffer.textureId != 0)
    {
        setCapability (GL_TEXTURE_2D, true);
        applyGLState();
        TaOglGL::glBindTexture (GL_TEXTURE_2D, m_frameBuffer.textureId);
        setBlendFunc (GL_SRC_ALPHA, GL_ONE);
        m_frameBuffer.draw (bounds);
        setCapability (GL_TEXTURE_2D, false);
    }

    afterFrameBufferHook();

    // While the trails fade the next frame is asked for at once.
    if (m_fadeFramesLeft > 0)
    {
        // Each fade frame asks for the next, so trailFadeFrames frames follow the last spawning
        // one even with no new content.
        --m_fadeFramesLeft;
        requestFrame();
    }
}
