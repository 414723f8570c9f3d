// Cost of the time-domain observers on the audio thread and of the meters' paints: the
// correlation and RMS observers in ms of one core per second of 48 kHz stereo (blocks of 512,
// windows of 4096), and µs per software paint (and per record computation) of a grid meter, a
// fitted meter with its labels and ticks, and a correlation meter. Single thread; the best of
// several batches, the least disturbed by other work on a shared machine.

#include "BenchTiming.h"
#include "ta_juce_helpers/analysis/meters/TaJuceCorrelationMeter.h"
#include "ta_juce_helpers/analysis/meters/TaJuceFittedMeter.h"
#include "ta_juce_helpers/analysis/meters/TaJuceGridMeter.h"
#include "ta_juce_helpers/analysis/observers/TaJuceObserverTimeDomainCorrelation.h"
#include "ta_juce_helpers/analysis/observers/TaJuceObserverTimeDomainRms.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace
{
TaJuceMeterBands bands()
{
    TaJuceMeterBands b;
    for (int i = 0; i < TaJuceMeterBands::maxBands; ++i)
    {
        b.thresholds[i] = i == 0 ? -18.0f : i == 1 ? -6.0f : 0.0f;
        b.colours[i] = juce::Colour (i == 0 ? 0xff00ff00 : i == 1 ? 0xffffff00 : 0xffff0000);
    }
    return b;
}
}

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce;

    // Observers: ten seconds of stereo at 48 kHz, in blocks of 512.
    constexpr int blockSize = 512, blocks = 48000 * 10 / blockSize;
    juce::AudioBuffer<float> block (2, blockSize);
    for (int i = 0; i < blockSize; ++i)
    {
        block.setSample (0, i, (float) std::sin (i * 0.05));
        block.setSample (1, i, (float) std::sin (i * 0.05 + 0.7));
    }
    TaJuceObserverTimeDomainCorrelation::Ptr correlation (new TaJuceObserverTimeDomainCorrelation (0, 1, 4096));
    TaJuceObserverTimeDomainRms::Ptr rms (new TaJuceObserverTimeDomainRms (TaJuceObserverTimeDomainLevel::midChannel));
    const double correlationUs = bench::bestOf<std::micro> (15, [&] { for (int b = 0; b < blocks; ++b) correlation->observeAudio (block); });
    const double rmsUs = bench::bestOf<std::micro> (15, [&] { for (int b = 0; b < blocks; ++b) rms->observeAudio (block); });

    std::printf ("Time-domain observers, 48 kHz stereo, blocks of %d, windows of 4096\n", blockSize);
    std::printf ("%-28s %10s %14s\n", "observer", "us/block", "ms/s of audio");
    std::printf ("%-28s %10.3f %14.3f\n", "correlation (two channels)", correlationUs / blocks, correlationUs / 10000.0);
    std::printf ("%-28s %10.3f %14.3f\n", "RMS (mid)", rmsUs / blocks, rmsUs / 10000.0);

    // Meters: software paints into an image, and the records alone.
    auto level = new TaJuceObserverLevelMeter (0);
    TaJuceObserverLevelMeter::Ptr levelPtr (level);
    level->observeAudio (block);

    TaJuceGridMeter grid ("grid");
    grid.setBounds (0, 0, 20, 240);
    grid.setBands (bands());
    grid.m_showPeakMarker = true;
    grid.setObserver (level);

    TaJuceFittedMeter fitted ("fitted");
    fitted.setBounds (0, 0, 20, 240);
    fitted.setBands (bands());
    fitted.m_showScaleLabels = true;
    fitted.setLabelValues ({ 0, -12, -24, -36, -48, -60 });
    fitted.setTickValues ({ 0, -6, -12, -18, -24, -30, -36, -42, -48, -54, -60 });
    fitted.setTickRow (1, true);
    fitted.setObserver (level);

    TaJuceCorrelationMeter meter ("correlation");
    meter.setBounds (0, 0, 100, 50);
    meter.setObserver (correlation.get());

    juce::Image image (juce::Image::RGB, 200, 300, true, juce::SoftwareImageType());
    const auto paintUs = [&] (juce::Component& c)
    {
        constexpr int paints = 200;
        return bench::bestOf<std::micro> (15, [&]
        {
            for (int n = 0; n < paints; ++n)
            {
                juce::Graphics g (image);
                g.setOrigin (40, 20);
                c.paint (g);
            }
        }) / paints;
    };
    const auto recordsUs = [] (auto& m)
    {
        constexpr int computations = 2000;
        return bench::bestOf<std::micro> (15, [&] { for (int n = 0; n < computations; ++n) m.computeSegments(); }) / computations;
    };

    std::printf ("\nMeters, software paint into an image (and the segment records alone)\n");
    std::printf ("%-40s %12s %12s\n", "meter", "us/paint", "us/records");
    std::printf ("%-40s %12.2f %12.2f\n", "grid, 20 x 240, 10 segments", paintUs (grid), recordsUs (grid));
    std::printf ("%-40s %12.2f %12.2f\n", "fitted, 20 x 240, 6 labels, 11 ticks", paintUs (fitted), recordsUs (fitted));
    std::printf ("%-40s %12.2f %12s\n", "correlation, 100 x 50", paintUs (meter), "-");
    return 0;
}
