// The time-domain observers with their writer and readers on threads of their own, as a
// host's audio thread and displays use them (ThreadSanitizer runs the "Stress" tests).

#include "TimeDomainSignals.h"

#include "ta_juce_helpers/analysis/observers/TaJuceObserverTimeDomainCorrelation.h"
#include "ta_juce_helpers/analysis/observers/TaJuceObserverTimeDomainRms.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

namespace
{
/** Observes `longBlock` on a thread of its own, as a host's audio thread would, and calls
    `restart` on this thread while that block is being observed (once the block's first window
    is complete: the content generation moved on); then observes `nextBlock`. False when the
    block was already observed by the time `restart` returned (the audio thread ran ahead of
    this one): such a try shows nothing. */
bool restartDuringABlock (TaJuceObserverTimeDomain& observer, const juce::AudioBuffer<float>& longBlock,
                          const juce::AudioBuffer<float>& nextBlock, const std::function<void()>& restart)
{
    const auto generation = observer.getContentGeneration();
    std::atomic<bool> observed { false };
    std::thread audio ([&] { observer.observeAudio (longBlock); observed = true; });
    while (observer.getContentGeneration() == generation && ! observed)
        std::this_thread::yield();
    restart();
    const bool during = ! observed;
    audio.join();
    observer.observeAudio (nextBlock);
    return during;
}
}

TEST (TimeDomainObserverStress, ARestartFromAnotherThreadDuringABlockStartsTheNextWindowClean)
{
    // A long block whose right channel is the left inverted (correlation -1, RMS of the left
    // 0.707) ends with part of a window (128 samples of a 256-sample window, 2176 of a
    // 4096-sample one); a restart made on another thread while it is observed drops that part,
    // so the window after it holds only the next block, in phase at a quarter (correlation +1,
    // RMS 0.177). A restart lost to the block's end, or half made, mixes the two. An RMS reset
    // also leaves its reset level (0) until a window after it completes: the windows that the
    // long block completes after the reset hold samples from before it.
    const int longLength = 4096 * 256 + 2048 + 128;
    const auto longBlock = obstest::makeBlock (2, longLength, [] (int c, int i)
    {
        const float s = obstest::sine (i, 64, 1);
        return c == 0 ? s : -s;
    });
    const auto nextBlock = [] (int window)
    {
        return obstest::makeBlock (2, window, [] (int, int i) { return obstest::sine (i, 64, 1, 0.25); });
    };
    const auto next256 = nextBlock (256), next4096 = nextBlock (4096);

    struct Case
    {
        const char* what;
        std::function<float (const juce::AudioBuffer<float>& longBlock, bool& during)> run;
        float expected;
    };
    const Case cases[] = {
        { "correlation reset", [&] (const juce::AudioBuffer<float>& block, bool& during)
          {
              TaJuceObserverTimeDomainCorrelation::Ptr o (new TaJuceObserverTimeDomainCorrelation (0, 1, 256));
              during = restartDuringABlock (*o, block, next256, [&] { o->reset(); });
              return o->getCorrelation();
          }, 1.0f },
        { "RMS clearSums", [&] (const juce::AudioBuffer<float>& block, bool& during)
          {
              TaJuceObserverTimeDomainRms::Ptr o (new TaJuceObserverTimeDomainRms (0));
              o->setWindowLength (256);
              during = restartDuringABlock (*o, block, next256, [&] { o->clearSums(); });
              return o->getLevel();
          }, 0.25f * std::sqrt (0.5f) },
        { "RMS reset (window 4096)", [&] (const juce::AudioBuffer<float>& block, bool& during)
          {
              TaJuceObserverTimeDomainRms::Ptr o (new TaJuceObserverTimeDomainRms (0));
              during = restartDuringABlock (*o, block, next4096, [&] { o->reset(); });
              return o->getLevel();
          }, 0.25f * std::sqrt (0.5f) },
        { "RMS reset, then less than a window", [&] (const juce::AudioBuffer<float>& block, bool& during)
          {
              TaJuceObserverTimeDomainRms::Ptr o (new TaJuceObserverTimeDomainRms (0));
              during = restartDuringABlock (*o, block, next256, [&] { o->reset(); });
              return o->getLevel();
          }, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Tries until three restarts landed inside the long block (the first, unless this
        // thread was kept waiting for a whole block). On a loaded machine that shares this
        // thread's processor with the audio thread's, one try in a hundred may land: the
        // tries go on for 20 s then, after the first 200.
        int landed = 0;
        const auto triesEnd = std::chrono::steady_clock::now() + std::chrono::seconds (20);
        for (int attempt = 0; landed < 3 && (attempt < 200 || std::chrono::steady_clock::now() < triesEnd); ++attempt)
        {
            bool during = false;
            const float value = c.run (longBlock, during);
            if (! during)
                continue;
            ++landed;
            EXPECT_NEAR (value, c.expected, 1.0e-4f) << "the window after the restart holds only the next block";
        }
        EXPECT_GT (landed, 0) << "no restart landed inside the long block";
    }
}
