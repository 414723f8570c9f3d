// Cost of one frame of the surround dynamic display at 2049 bins (transform length 4096) and
// 12 speakers: the particle computation alone (places and spawning of every bin, no GL) and
// the whole frame drawn through Mesa's llvmpipe, beside an empty frame, in the same run.
// Needs a display: run it as
//   bash tools/xvfb_session.sh build/release/bench/bench_surround_frame
#include "BenchFrameClock.h"

#include "ta_juce_helpers/analysis/observers/TaJuceObserverFrequencyDomainComplex.h"
#include "ta_juce_helpers/analysis/surround/FenwispDynamicDisplay.h"

#include <cmath>
#include <cstdio>
#include <random>

namespace
{
// Twelve rows in the store, and the speaker layout below is set to the same count.
constexpr int numChannels = 12;
constexpr int fftSize = 4096;          // 2049 bins

/** A spectrum of 12 channels with a level per bin that wanders between -40 and +40 dB. */
FreqDataStore<ComplexType<double>>::Ptr makeSpectrum()
{
    // The store holds 12 rows of 4096 / 2 + 1 = 2049 complex bins, zero-filled before the loop
    // writes every one of them.
    FreqDataStore<ComplexType<double>>::Ptr spectrum (new FreqDataStore<ComplexType<double>> (numChannels, fftSize));
    // A fixed seed gives every run the same spectrum, so runs can be compared.
    std::mt19937 random (7);
    std::uniform_real_distribution<double> level (-40.0, 40.0), phase (0.0, 6.283185307179586);
    for (int c = 0; c < numChannels; ++c)
        for (int k = 0; k < spectrum->getNumBins(); ++k)
        {
            // Levels in dB become linear amplitudes: -40 dB gives 0.01 and +40 dB gives 100. The
            // phase is uniform over a full turn, and the pair (a cos p, a sin p) has magnitude a
            // whatever p is.
            const double amplitude = std::pow (10.0, level (random) / 20.0), p = phase (random);
            spectrum->getChannelPointer (c)[k] = { amplitude * std::cos (p), amplitude * std::sin (p) };
        }
    return spectrum;
}

/** ms per frame of the places and spawning of every bin, without drawing. */
double measureComputation (const FreqDataStore<ComplexType<double>>& spectrum, int numFrames, int& particlesPerFrame)
{
    juce::Colour colours[11];
    SurroundSpawnContext context;
    context.width = context.height = 400.0f;
    context.spriteSize = 17.0f;
    context.channelColours = colours;
    // The generator is seeded once and not reseeded between batches, so each batch continues the
    // same sequence rather than repeating it.
    SurroundParticleRandom random;
    random.setSeed (1);

    // The start value is far above any real frame time, so the first batch always replaces it.
    // Keeping the minimum of the five batches keeps the least disturbed one.
    double best = 1e9;
    for (int batch = 0; batch < 5; ++batch)
    {
        const double start = juce::Time::getMillisecondCounterHiRes();
        int particles = 0;
        for (int frame = 0; frame < numFrames; ++frame)
            for (int k = 1; k < spectrum.getNumBins(); ++k)
                particles += spawnDiscParticles (SurroundBinPlaces::fromSpectrum (spectrum, k), numChannels, context, random).count;
        best = std::min (best, (juce::Time::getMillisecondCounterHiRes() - start) / numFrames);
        // This is overwritten in every batch, so it reports the last batch's average. Integer
        // division drops the remainder.
        particlesPerFrame = particles / numFrames;
    }
    return best;
}

} // namespace

int main()
{
    // Without a display the bench exits before JUCE is initialised.
    if (! bench::prepareDisplay())
        return 1;

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto spectrum = makeSpectrum();

    int particlesPerFrame = 0;
    // The computation is measured before any window or GL context exists, in five batches of 20
    // frames each.
    const double computeMs = measureComputation (*spectrum, 20, particlesPerFrame);

    const int numFrames = 60;
    double emptyMs = 0.0, displayMs = 0.0;
    {
        bench::SurfaceWindow editor (400, 400);
        TaJuceObserverFrequencyDomainComplex::Ptr observer (new TaJuceObserverFrequencyDomainComplex (numChannels, fftSize));
        observer->observeSpectrum (spectrum);
        FenwispDynamicDisplay display;
        display.setBounds (editor.getLocalBounds());
        display.setSpeakerLayout (numChannels);
        display.setObserver (observer.get());
        editor.addToDesktop (0);
        editor.setVisible (true);
        editor.surface.m_renderingEnabled = true;

        // The surface is measured first with no child, as the baseline for the display frame
        // below.
        emptyMs = bench::measureFrames (editor.surface, editor.clock, numFrames).msPerFrame;
        {
            // The display is added under the surface's render lock, and removed under it again
            // below.
            const juce::ScopedLock lock (editor.surface.m_renderLock);
            editor.surface.addAndMakeVisible (display);
            display.setOwner (&editor);
        }
        displayMs = bench::measureFrames (editor.surface, editor.clock, numFrames).msPerFrame;
        {
            const juce::ScopedLock lock (editor.surface.m_renderLock);
            editor.surface.removeChildComponent (&display);
        }
        // The observer is detached while the display and the observer both still exist.
        display.setObserver (nullptr);
        editor.removeFromDesktop();
    }

    std::printf ("Surround dynamic display, %d channels, %d bins (transform length %d), 400 x 400:\n",
                 numChannels, fftSize / 2 + 1, fftSize);
    std::printf ("  particle computation only (places + spawning, no GL, best of 5 x 20 frames): %8.3f ms per frame, %d particles\n",
                 computeMs, particlesPerFrame);
    std::printf ("  empty frame (Mesa llvmpipe, %d frames):                                      %8.3f ms in the render callback\n",
                 numFrames, emptyMs);
    std::printf ("  display frame (Mesa llvmpipe, %d frames):                                    %8.3f ms in the render callback\n",
                 numFrames, displayMs);
    return 0;
}
