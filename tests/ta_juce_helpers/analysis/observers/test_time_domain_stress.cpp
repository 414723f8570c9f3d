// The time-domain observers with their writer and readers on threads of their own, as a
// host's audio thread and displays use them (ThreadSanitizer runs the "Stress" tests).

#include "TimeDomainSignals.h"

#include "ta_juce_helpers/analysis/observers/TaJuceObserverTimeDomainCorrelation.h"
#include "ta_juce_helpers/analysis/observers/TaJuceObserverTimeDomainRms.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

TEST (TimeDomainObserverStress, OneWriterThreeReadersAndAControllerSeeOnlyWholeValues)
{
    TaJuceObserverTimeDomainCorrelation::Ptr correlation (new TaJuceObserverTimeDomainCorrelation (0, 1, 256));
    TaJuceObserverTimeDomainRms::Ptr rms (new TaJuceObserverTimeDomainRms (TaJuceObserverTimeDomainLevel::midChannel));
    rms->setWindowLength (256);

    // Blocks whose right channel turns from in phase to inverted and back, at up to full scale.
    std::vector<juce::AudioBuffer<float>> blocks;
    for (int b = 0; b < 8; ++b)
        blocks.push_back (obstest::makeBlock (2, 96, [b] (int c, int i)
        {
            const float s = obstest::sine (i, 96, 2, 1.0 - b * 0.1);
            return c == 0 ? s : (b % 2 == 0 ? s : -s) * (float) (b + 1) / 8.0f;
        }));

    std::atomic<bool> writing { true };
    std::atomic<int> badValues { 0 };

    std::thread writer ([&]
    {
        for (int n = 0; n < 40000; ++n)
        {
            const auto& block = blocks[(size_t) (n % (int) blocks.size())];
            correlation->observeAudio (block);
            rms->observeAudio (block);
        }
        writing = false;
    });

    auto reader = [&]
    {
        do
        {
            const float c = correlation->getCorrelation();
            const float s = correlation->getSmoothedCorrelation();
            const bool correlationOk = std::abs (c) <= 1.0001f && std::abs (s) <= 1.0001f;
            bool histogramOk = true;
            for (int k = 0; k < TaJuceObserverTimeDomainCorrelation::histogramSize; ++k)
            {
                const float h = correlation->getHistogram (k);
                histogramOk = histogramOk && h >= 0.0f && h <= 1.0f;
            }
            const float level = rms->getLevel();
            const float db = rms->getLevelDb();
            const bool levelOk = level >= 0.0f && level <= 1.0001f && db <= 0.001f && ! std::isnan (db);
            if (! (correlationOk && histogramOk && levelOk))
                ++badValues;
        }
        while (writing);
    };

    std::thread controller ([&]
    {
        for (int n = 0; writing; ++n)
        {
            correlation->setWindowLength (n % 3 == 0 ? 128 : 256);
            if (n % 5 == 0)
                correlation->reset();
            rms->setWindowLength (n % 2 == 0 ? 200 : 256);
            if (n % 7 == 0)
                rms->clearSums();
            std::this_thread::yield();
        }
    });

    std::thread readers[] = { std::thread (reader), std::thread (reader), std::thread (reader) };
    writer.join();
    for (auto& r : readers)
        r.join();
    controller.join();

    EXPECT_EQ (badValues.load(), 0);
    EXPECT_TRUE (std::isfinite (correlation->getSmoothedCorrelation()));
}
