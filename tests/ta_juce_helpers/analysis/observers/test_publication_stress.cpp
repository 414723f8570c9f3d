// Publication under threads (the ThreadSanitizer stage runs these): one writer and three
// readers on their own threads never see a torn spectrum (every bin of a read belongs to one
// spectrum, and spectra arrive in order), for every observer that publishes; and a frame
// processor and a filter design share one set of scratch buffers.

#include "observers/ObserverTestSupport.h"
#include "ta_juce_helpers/analysis/filters/BandPassResponse.h"
#include "ta_juce_helpers/analysis/observers/TaJuceObserverFrequencyDomainComplex.h"
#include "ta_juce_helpers/analysis/observers/TaJuceObserverFrequencyDomainPeak.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace anatest;

namespace
{
constexpr int fftSize = 512;
constexpr int numSpectra = 4000;

/** Runs the writer (spectrum s has every bin s + 1, one spectrum every few tens of
    microseconds, as frames arrive, only faster) and three readers that read without pause;
    each reader's check returns the value all bins of its read share, or -1 for a torn read.
    Returns the number of reads that saw something published. */
int publishAndRead (const std::function<void (Spectrum::Ptr)>& write, const std::function<double()>& read)
{
    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 }, backwards { 0 }, seen { 0 }, started { 0 };

    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back ([&]
        {
            double last = 0.0;
            for (bool first = true; ! done.load(); first = false)
            {
                if (first)
                    ++started;
                const double v = read();
                if (v < 0.0)
                    ++torn;
                else if (v < last)
                    ++backwards;
                else if (v > 0.0)
                    ++seen;
                last = std::max (last, v);
            }
        });

    std::thread writer ([&]
    {
        while (started.load() < 3)
            std::this_thread::yield();
        auto spectrum = constantSpectrum (2, fftSize, { 0.0, 0.0 });
        for (int s = 0; s < numSpectra; ++s)
        {
            std::fill (spectrum->getData(), spectrum->getData() + spectrum->getNumElements(),
                       ComplexType<double> { (double) (s + 1), 0.0 });
            write (spectrum);
            std::this_thread::sleep_for (std::chrono::microseconds (20));
        }
        done = true;
    });

    writer.join();
    for (auto& t : readers)
        t.join();

    EXPECT_EQ (torn.load(), 0) << "a read mixed two spectra";
    EXPECT_EQ (backwards.load(), 0) << "a read showed an older spectrum than one before it";
    return seen.load();
}

/** The value every element shares, or -1. */
template <typename T, typename Value>
double uniform (const FreqDataStore<T>& s, Value value)
{
    const auto first = value (s.getData()[0]);
    for (size_t i = 1; i < s.getNumElements(); ++i)
        if (value (s.getData()[i]) != first)
            return -1.0;
    return first;
}
}

TEST (PublicationStress, ComplexObserverReadersNeverSeeATornSpectrum)
{
    TaJuceObserverFrequencyDomainComplex o (2, fftSize);
    const int reads = publishAndRead ([&] (Spectrum::Ptr s) { o.observeSpectrum (s); },
                                      [&]
                                      {
                                          Spectrum::Ptr copy;
                                          o.readDoubleBufferedData (copy);
                                          return uniform (*copy, [] (ComplexType<double> z) { return z.re; });
                                      });
    EXPECT_GT (reads, 0);
}

TEST (PublicationStress, PeakObserverReadersNeverSeeATornSpectrum)
{
    TaJuceObserverFrequencyDomainPeak o;
    o.prepare (2, fftSize, 48000.0f);
    o.setReleaseRate (1e9f);   // levels follow the magnitude at once
    const int reads = publishAndRead ([&] (Spectrum::Ptr s) { o.observeSpectrum (s); },
                                      [&]
                                      {
                                          FreqDataStore<double> levels (2, fftSize), peaks (2, fftSize);
                                          o.readLevelsAndPeaksInto (levels, peaks);
                                          const double l = uniform (levels, [] (double v) { return v; });
                                          const double p = uniform (peaks, [] (double v) { return v; });
                                          return l == p ? l : -1.0;
                                      });
    EXPECT_GT (reads, 0);
}

TEST (PublicationStress, LegacyAndAverageReadersNeverSeeATornSpectrum)
{
    for (const bool average : { false, true })
    {
        TaJuceObserverFrequencyDomainLegacy::Ptr o (average ? new TaJuceObserverFrequencyDomainAverage (2, fftSize, 48000.0f)
                                                            : new TaJuceObserverFrequencyDomainLegacy (2, fftSize, 48000.0f));
        std::atomic<int> readsDone { 0 };
        const int reads = publishAndRead ([&] (Spectrum::Ptr s) { o->observeSpectrum (s); },
                                          [&]
                                          {
                                              const TaJuceObserverFrequencyDomainLegacy::ScopedRead read (*o);
                                              const double v = uniform (read.getPower(), [] (double x) { return x; });
                                              if ((++readsDone % 3) == 0)
                                                  o->markConsumed();
                                              return v;
                                          });
        EXPECT_GT (reads, 0) << (average ? "average" : "legacy");
        EXPECT_GT (o->getSwapCount(), 0);
    }
}

TEST (PublicationStress, ResetsAndCopiesWhileSpectraArrive)
{
    // Set-up calls from other threads (reset, a copy for a frozen display) while the writer
    // publishes and a display reads: each read is still whole (all bins one value, or zeros).
    TaJuceObserverFrequencyDomainLegacy::Ptr o (new TaJuceObserverFrequencyDomainLegacy (2, fftSize, 48000.0f));
    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 };

    std::thread display ([&]
    {
        while (! done.load())
        {
            const TaJuceObserverFrequencyDomainLegacy::ScopedRead read (*o);
            if (uniform (read.getPower(), [] (double x) { return x; }) < 0.0)
                ++torn;
        }
    });
    std::thread setUp ([&]
    {
        while (! done.load())
        {
            o->reset();
            TaJuceObserverFrequencyDomainLegacy::Ptr frozen (new TaJuceObserverFrequencyDomainLegacy (2, fftSize, 0.0f));
            frozen->copyFrom (o);
            const TaJuceObserverFrequencyDomainLegacy::ScopedRead read (*frozen);
            if (uniform (read.getPower(), [] (double x) { return x; }) < 0.0)
                ++torn;
        }
    });

    auto spectrum = constantSpectrum (2, fftSize, { 0.0, 0.0 });
    for (int s = 0; s < numSpectra; ++s)
    {
        std::fill (spectrum->getData(), spectrum->getData() + spectrum->getNumElements(), ComplexType<double> { (double) s, 0.0 });
        o->observeSpectrum (spectrum);
    }
    done = true;
    display.join();
    setUp.join();
    EXPECT_EQ (torn.load(), 0);
}

TEST (PublicationStress, AFrameProcessorAndADesignShareTheirScratch)
{
    const int N = 1024;
    HopProcessor p (N, N / 2);
    p.prepare (2, 512);
    std::atomic<bool> done { false };

    std::thread designer ([&]
    {
        BandPassResponse design (N, 2, 2000.0f, 1.0f);
        design.setSampleRate (48000.0);
        design.setWindow (new FFTWindow (301, FFTWindow::hann));
        design.shareScratch (p.getScratchSlot());
        while (! done.load())
            EXPECT_TRUE (design.design());
    });

    auto block = whiteNoise (2, 512, 0.2f, 4u);
    for (int b = 0; b < 2000; ++b)
    {
        auto copy = block;
        p.processBlockOverlapAdd (copy);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE (std::isfinite (copy.getSample (c, i)));
    }
    done = true;
    designer.join();
}
