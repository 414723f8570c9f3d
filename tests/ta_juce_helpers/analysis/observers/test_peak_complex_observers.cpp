// Peak and complex spectrum observers: release and peak factors, levels that fall at a limited
// rate and held peaks, reset requests, what readers receive, spectra of other shapes, and the
// stores the observers make.

#include "observers/ObserverTestSupport.h"
#include "ta_juce_helpers/analysis/observers/TaJuceObserverFrequencyDomainComplex.h"
#include "ta_juce_helpers/analysis/observers/TaJuceObserverFrequencyDomainPeak.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace anatest;
using Peak = TaJuceObserverFrequencyDomainPeak;
using Complex = TaJuceObserverFrequencyDomainComplex;

TEST (PeakObserver, ReleaseAndPeakFactors)
{
    // Each case sets fftSize, sample rate and release rate. The expected release factor is
    // 10^(fftSize / 2 / sampleRate * dB per second / 20). For the first case that is 512 / 48000 *
    // 100 = 1.0667 dB, so 10^0.0533 = 1.1306634. For the second it is 2048 / 48000 * 100 = 4.2667
    // dB, so 10^0.2133 = 1.6343058.
    struct Case { float sampleRate; int fftSize; float releaseDbPerSecond; float releaseFactor; float peakFactor; };
    // A fall of more than 200 dB per spectrum shows as the factor 1e10. In the third case the
    // release is 512 / 44100 * 20000 = 232 dB. The peak factor takes the whole fftSize per
    // spectrum, so the default 10000 dB per second is above 200 dB in every case here.
    const Case cases[] = {
        { 48000.0f, 1024, 100.0f, 1.1306634f, 1e10f },   // 1.0667 dB per spectrum; the peak rate's 213 dB is above 200
        { 48000.0f, 4096, 100.0f, 1.6343058f, 1e10f },
        { 44100.0f, 1024, 20000.0f, 1e10f, 1e10f },      // v above 200 dB: the level drops at once
        { 0.0f, 1024, 100.0f, 1e10f, 1e10f },            // no sample rate: infinite v
    };
    for (const auto& c : cases)
    {
        Peak p;
        p.prepare (2, c.fftSize, c.sampleRate);
        // These are the defaults right after prepare, before any setter runs.
        EXPECT_EQ (p.getReleaseRate(), 100.0f);
        EXPECT_EQ (p.getPeakRate(), 10000.0f);
        p.setReleaseRate (c.releaseDbPerSecond);
        // The tolerance is one part per million of the expected factor, so it holds equally for
        // 1.13 and for 1e10.
        EXPECT_NEAR (p.getReleaseFactor(), c.releaseFactor, c.releaseFactor * 1e-6) << c.fftSize << " at " << c.sampleRate;
        EXPECT_NEAR (p.getPeakFactor(), c.peakFactor, c.peakFactor * 1e-6);
        // The reference legacy observer has one channel and a sample rate of 1, so the two scales
        // can agree only through the shared fftSize.
        EXPECT_EQ (p.getSizeScale(), TaJuceObserverFrequencyDomainLegacy (1, c.fftSize, 1.0f).getSizeScale());
    }

    // A low peak rate gives a factor of its own; the rates follow the sample rate.
    Peak p;
    p.prepare (1, 1024, 48000.0f);
    p.setPeakRate (60.0f);
    // The peak factor uses the whole fftSize per spectrum: 1024 / 48000 * 60 = 1.28 dB, a factor
    // of 10^0.064.
    EXPECT_NEAR (p.getPeakFactor(), std::pow (10.0, 1024.0 / 48000.0 * 60.0 / 20.0), 1e-6);
    // A new sample rate recomputes the release factor from the unchanged 100 dB per second. Over
    // 512 / 96000 seconds that is 0.533 dB, written here as 1024 * 50 / 96000.
    p.setSampleRate (96000.0f);
    EXPECT_NEAR (p.getReleaseFactor(), std::pow (10.0, 1024.0 * 50.0 / 96000.0 / 20.0), 1e-6);
}

TEST (PeakObserver, LevelsFallAtTheReleaseRatePeaksHoldUntilReset)
{
    Peak p;
    p.prepare (1, 1024, 48000.0f);
    // f is about 1.1307, the first factor of the test above.
    const double f = p.getReleaseFactor();
    // Each call fetches a fresh pair of stores and returns channel 0 of either the levels or the
    // peaks at one bin.
    auto read = [&p] (int bin, bool peak)
    {
        FreqDataStore<double>::Ptr levels, peaks;
        p.readLevelsAndPeaks (levels, peaks);
        return (peak ? peaks : levels)->getChannelPointer (0)[bin];
    };

    p.observeSpectrum (spectrumWith (1, 1024, { { 0, 5, 3, 4 } }));    // magnitude 5 at once
    EXPECT_DOUBLE_EQ (read (5, false), 5.0);
    p.observeSpectrum (spectrumWith (1, 1024, {}));
    EXPECT_DOUBLE_EQ (read (5, false), 5.0 / f) << "falls by the release factor";
    // The level is the larger of the old level divided by f and the new magnitude. Here 5 / f / f
    // is about 3.911, which is above 3.
    p.observeSpectrum (spectrumWith (1, 1024, { { 0, 5, 3.0, 0 } }));
    EXPECT_DOUBLE_EQ (read (5, false), 5.0 / f / f) << "a smaller magnitude cannot pull it down faster";
    // 5 / f^3 is about 3.459, below 3.9, so the new magnitude wins.
    p.observeSpectrum (spectrumWith (1, 1024, { { 0, 5, 3.9, 0 } }));
    EXPECT_DOUBLE_EQ (read (5, false), 3.9) << "nor below itself";
    p.observeSpectrum (spectrumWith (1, 1024, { { 0, 5, 0, 8 } }));
    EXPECT_DOUBLE_EQ (read (5, false), 8.0) << "rises at once";
    EXPECT_DOUBLE_EQ (read (5, true), 8.0);
    p.observeSpectrum (spectrumWith (1, 1024, {}));
    EXPECT_DOUBLE_EQ (read (5, true), 8.0) << "the peak holds";

    // The held peak stays readable until a spectrum arrives. That next spectrum clears both
    // stores, so bin 5 reads 0 and only bin 6 holds the new magnitude 1.
    p.reset();
    EXPECT_DOUBLE_EQ (read (5, true), 8.0) << "a reset waits for the next spectrum";
    p.observeSpectrum (spectrumWith (1, 1024, { { 0, 6, 1, 0 } }));
    EXPECT_EQ (read (5, true), 0.0);
    EXPECT_EQ (read (5, false), 0.0);
    EXPECT_EQ (read (6, true), 1.0);
}

TEST (PeakObserver, StoresAndSpectraOfOtherShapes)
{
    Peak p;
    p.prepare (2, 1024, 48000.0f);
    // The caller holds the only reference to the new store. 1024 points give 1024 / 2 + 1 = 513
    // bins, and 2 channels make 1026 elements.
    auto store = p.createPowerSpectrumStore();
    EXPECT_EQ (store->getReferenceCount(), 1);
    EXPECT_EQ (store->getNumChannels(), 2);
    EXPECT_EQ (store->getNumBins(), 513);
    EXPECT_EQ (store->getNumElements(), 1026u);

    // A larger spectrum is read only as far as the stores reach; a smaller one fills its part.
    p.observeSpectrum (constantSpectrum (4, 4096, { 1.0, 0.0 }));
    p.observeSpectrum (constantSpectrum (1, 256, { 2.0, 0.0 }));
    FreqDataStore<double> levels (2, 1024), peaks (2, 1024);
    p.readLevelsAndPeaksInto (levels, peaks);
    EXPECT_EQ (peaks.getChannelPointer (0)[100], 2.0);
    EXPECT_EQ (peaks.getChannelPointer (0)[200], 1.0);
    EXPECT_EQ (peaks.getChannelPointer (1)[100], 1.0);

    // A new size makes new stores of the new shape.
    p.setSize (256, 1);
    p.observeSpectrum (constantSpectrum (1, 256, { 3.0, 0.0 }));
    FreqDataStore<double>::Ptr l, pk;
    p.readLevelsAndPeaks (l, pk);
    // 256 / 2 + 1 = 129 bins, so bin 128 is the last one.
    EXPECT_EQ (l->getNumBins(), 129);
    EXPECT_EQ (l->getNumChannels(), 1);
    EXPECT_EQ (pk->getChannelPointer (0)[128], 3.0);
}

TEST (ComplexObserver, ReadersGetCopiesOfTheLatestSpectrum)
{
    // 512 points give 257 bins in each store a reader gets.
    Complex o (2, 512);
    Complex::SpectrumStore::Ptr first, again;
    o.readDoubleBufferedData (first);
    EXPECT_EQ (first->getNumBins(), 257) << "zeros before any spectrum";

    o.observeSpectrum (spectrumWith (2, 512, { { 1, 3, 1.5, -2.5 } }));
    o.readDoubleBufferedData (first);
    EXPECT_EQ (first->getChannelPointer (1)[3].im, -2.5);
    // The call returns the pointer it filled, so its result compares equal to again.
    EXPECT_EQ (o.readDoubleBufferedData (again), again);
    EXPECT_NE (again.get(), first.get()) << "every read is a store of its own";
    EXPECT_EQ (again->getChannelPointer (1)[3].re, 1.5) << "no new publication: the same spectrum again";

    first->getChannelPointer (1)[3].re = 99.0;   // a reader's copy is its own
    o.readDoubleBufferedData (again);
    EXPECT_EQ (again->getChannelPointer (1)[3].re, 1.5);

    // Two publications arrive before one read. Only the second is seen, and it is seen whole, so
    // bin 7 of the first is gone.
    o.observeSpectrum (spectrumWith (2, 512, { { 0, 7, 1, 1 } }));
    o.observeSpectrum (spectrumWith (2, 512, { { 0, 8, 2, 2 } }));
    Complex::SpectrumStore into (2, 512);
    o.readDoubleBufferedDataInto (into);
    EXPECT_EQ (into.getChannelPointer (0)[8].re, 2.0) << "the latest of two";
    EXPECT_EQ (into.getChannelPointer (0)[7].re, 0.0);
}

TEST (ComplexObserver, ResetsShapesAndMissingRows)
{
    Complex o (2, 512);
    o.observeSpectrum (constantSpectrum (2, 512, { 1.0, 1.0 }));
    o.reset();
    // This writes channel 0 only. Channel 1 reads 0, not the earlier 1.0, because the reset zeroed
    // the copy.
    o.observeSpectrum (spectrumWith (1, 512, { { 0, 2, 5, 0 } }));   // one row for two channels
    Complex::SpectrumStore::Ptr r;
    o.readDoubleBufferedData (r);
    EXPECT_EQ (r->getChannelPointer (0)[2].re, 5.0);
    EXPECT_EQ (r->getChannelPointer (1)[2].re, 0.0) << "the reset zeroed the copy; the missing row is skipped";

    // 2048 points give 1025 bins, and the published copy takes the new shape.
    o.observeSpectrum (constantSpectrum (2, 2048, { 0.5, 0.0 }));   // another bin count
    o.readDoubleBufferedData (r);
    EXPECT_EQ (r->getNumBins(), 1025);
    EXPECT_EQ (r->getChannelPointer (1)[1024].re, 0.5);

    // A null spectrum publishes nothing and leaves the 1025-bin shape.
    o.observeSpectrum (nullptr);
    o.readDoubleBufferedData (r);
    EXPECT_EQ (r->getNumBins(), 1025);
}

TEST (ComplexObserver, TheContentGenerationMovesOnForAnythingButSilenceAfterSilence)
{
    // A copy that is silent (every bin 0) after a silent one shows nothing new; a row that a
    // spectrum lacks keeps what it held.
    struct Step { const char* what; Complex::SpectrumStore::Ptr spectrum; bool moves; };
    // The copy starts silent, so the first silence does not move the generation. The one-row steps
    // move it because row 2 still holds bin 8 and the copy is therefore not silent. Only silence
    // that follows an all-silent copy leaves it alone.
    const Step steps[] = {
        { "silence at the start", spectrumWith (2, 16, {}), false },
        { "loud", spectrumWith (2, 16, { { 1, 4, 0, -1 } }), true },
        { "silence after loud", spectrumWith (2, 16, {}), true },
        { "silence again", spectrumWith (2, 16, {}), false },
        { "loud in the second row", spectrumWith (2, 16, { { 1, 8, 3, 0 } }), true },
        { "one silent row: the second keeps its bins", spectrumWith (1, 16, {}), true },
        { "the same again", spectrumWith (1, 16, {}), true },
        { "both rows silent", spectrumWith (2, 16, {}), true },
        { "both rows silent again", spectrumWith (2, 16, {}), false },
    };

    Complex o (2, 16);
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        const auto before = o.getContentGeneration();
        o.observeSpectrum (step.spectrum);
        // Only whether the generation changed is checked, not by how much.
        EXPECT_EQ (o.getContentGeneration() != before, step.moves);
    }
}
