#pragma once

#include "ta_juce_helpers/analysis/FreqDataStore.h"
#include "ta_juce_helpers/analysis/surround/SurroundDynamicDisplayBackground.h"
#include "ta_juce_helpers/analysis/surround/SurroundParticleSpawner.h"
#include "ta_juce_helpers/opengl/TaJuceDrawnContent.h"
#include "ta_juce_helpers/opengl/textures/TaJuceFrameBuffer.h"
#include "ta_juce_helpers/opengl/textures/TaOglComponentTexture.h"

#include <atomic>

/** The surround dynamic display: where the energy of a multichannel signal sits around the
    listener. A frame that finds a new spectrum in its observer (a
    TaJuceObserverFrequencyDomainComplex attached with setObserver; its content generation
    moved on) reads it and, for every bin but the first, spawns six small particles between the
    directions of the bin's strongest channels, further out the louder they are, in colours
    blended from the channels' colours. Particles go into an off-screen frame buffer that every
    frame darkens a little, so they leave fading trails; the buffer is then added onto the disc.

    Frames: the display is polled (setPolledForContent): the editors' polls ask for a frame when
    the observer has a spectrum the display has not spawned. After a frame that spawned
    particles it asks for trailFadeFrames more frames, in which the trails fade (a spectrum is
    spawned once, never again in the frames after it), and then for nothing. The setters of
    what is drawn ask for a frame.

    Set-up (message thread): setObserver, setSpeakerLayout when the channel count is known,
    startTimer (the timer follows the display's screen scale), the colours, setParticleSeed.
    Threads: paintOgl and the hooks on the render thread; the timer on the message thread hands
    the scale over through atomics that the next frame applies. */
class FenwispDynamicDisplay : public SurroundDynamicDisplayBackground,
                              public juce::Timer
{
public:
    static constexpr int numChannelColours = SurroundBinPlaces::maxChannels;

    FenwispDynamicDisplay();
    ~FenwispDynamicDisplay() override;

    /** Frames after the last spawn that let the trails fade: each darkens them by 20 / 255, so
        after 76 a fully lit pixel lies below half a step of 8 bits. */
    static constexpr int trailFadeFrames = 80;

    /** True when the observer changed or has a spectrum that the last frame did not see.
        Message thread. */
    bool hasNewContent() override;
    void paintOgl (juce::uint32 elapsedMs) override;
    void glContextClosing() override;
    void timerCallback() override;
    /** As for every drawn component, then the frame buffer takes the owner too. */
    void setOwner (TaOglEditorInterface* owner) override;

    /** Hooks of the drawing order (empty here). */
    virtual void afterBackgroundHook() {}
    virtual void spareHook() {}
    virtual void afterParticlesHook() {}
    virtual void afterFrameBufferHook() {}

    /** Draws the six particles of one bin: channels are the bin's four strongest channels
        (-1 for an empty place), strongest first, energies their re^2 + im^2. Render thread,
        inside paintOgl (it uses the frame's size, colours and sprite). */
    virtual void spawnParticles (const int channels[4], const float energies[4]);

    void setChannelColour (int channel, juce::Colour colour) noexcept;
    juce::Colour getChannelColour (int channel) const noexcept;

    /** The particles follow this seed from the next spawn on (default: random every spawn). */
    void setParticleSeed (juce::int64 seed) noexcept     { m_random.setSeed (seed); }

    /** The scale the timer last handed to the frame buffer (NaN before its first run). */
    double getPendingFrameBufferScale() const noexcept   { return m_frameBufferScale.load (std::memory_order_relaxed); }

    /** The default particle sprite: a soft white dot, opaque in its middle. */
    static juce::Image makeParticleImage();

protected:
    /** The particles spawnParticles drew last (for the variants and their tests). */
    SurroundParticleBatch m_lastBatch;

    /** The frame's copy of what spawning reads: size, colours, sprite side, channel count. */
    struct FrameState
    {
        juce::Colour colours[numChannelColours];
        SurroundSpawnContext context;
        int numChannels = 0;
    };
    FrameState m_frame;

    /** Fills m_frame for a frame of this size; sprite side = image height x width / m_spriteDivisor. */
    void prepareFrame();
    /** The batch's sprites, each in its colour. */
    void drawParticles (const SurroundParticleBatch& batch);

    float m_spriteDivisor = 375.0f;

    TaJuceAtomicColour m_channelColours[numChannelColours];
    float m_lastParticleX = 0.0f, m_lastParticleY = 0.0f;
    TaJuceFrameBuffer m_frameBuffer;
    TaOglComponentTexture m_particleTexture;
    SurroundParticleRandom m_random;

private:
    std::atomic<double> m_frameBufferScale { std::numeric_limits<double>::quiet_NaN() };
    std::atomic<bool> m_frameBufferScaleChanged { false };
    FreqDataStore<ComplexType<double>>::Ptr m_spectrum;

    // What the last frame saw (written by frames, read by the polls) and what it spawned
    // (frames only).
    TaJuceDrawnContent m_seen;
    const TaJuceObserver* m_spawnedObserver = nullptr;
    juce::uint32 m_spawnedGeneration = 0;
    int m_fadeFramesLeft = 0;

    JUCE_DECLARE_NON_COPYABLE (FenwispDynamicDisplay)
};
