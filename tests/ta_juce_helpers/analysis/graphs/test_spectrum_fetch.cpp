// Spectra into pixel columns: the fetch passes as tables on known power rows (columns with and
// without bins of their own, the end of the usable bins, bands of the tables and of a ratio,
// phases), the blends (ballistics, averaging, smoothing), then the graph's fetches from real
// observers with the analysis clock stepped by hand, frozen copies and peak hold.

#include "AnalysisTestClock.h"
#include "GraphTestSupport.h"

#include "ta_juce_helpers/analysis/graphs/SpectrumColumnFetch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace graphtest;

namespace
{
const float pi = juce::MathConstants<float>::pi;

/** The blend that shows the new value as it is. */
FreqColumnBlend exact()
{
    FreqColumnBlend b;
    b.averaging = true;
    b.averageWeight = 0.0f;
    return b;
}

/** A row of n columns filled with a marker, so untouched entries show. */
std::vector<float> row (int n, float fill = -5.0f)   { return std::vector<float> ((size_t) n, fill); }

/** Power k^2 at bin k: the magnitude of a bin is its index. */
std::vector<double> rampPower (int halfSize)
{
    std::vector<double> p ((size_t) halfSize + 1);
    for (size_t k = 0; k < p.size(); ++k)
        p[k] = (double) (k * k);
    return p;
}

SpectrumColumnLayout layout (float lo, float hi, int columns, float binsPerHz, int halfSize)
{
    SpectrumColumnLayout l;
    l.lo = lo;
    l.hi = hi;
    l.numColumns = columns;
    l.binsPerHz = binsPerHz;
    l.halfSize = halfSize;
    return l;
}
} // namespace

//==============================================================================
TEST (SpectrumFetch, ColumnsTakeTheLargestMagnitudeOfTheirBins)
{
    // One bin per hertz, 2 .. 14 Hz over three columns (w = 7^(1/3)): column 0 reads bins 1..3,
    // column 1 bins 4..7, column 2 would need bin 15, the last usable being 14 (H - 2).
    const auto power = rampPower (16);
    struct Case { const char* what; float g; bool holdPastEnd; std::vector<float> expected; };
    const Case cases[] = {
        { "plain", 1.0f, false, { 3.0f, 7.0f, 0.0f } },
        { "display factor", 0.5f, false, { 1.5f, 3.5f, 0.0f } },
        { "held past the end", 1.0f, true, { 3.0f, 7.0f, 7.0f } },
    };
    for (const auto& c : cases)
    {
        auto values = row (4);
        SpectrumColumnFetch::magnitudesPerColumn (power.data(), layout (2.0f, 14.0f, 3, 1.0f, 16), c.g, 1.0e-8f,
                                                  c.holdPastEnd, exact(), values.data());
        for (int j = 0; j < 3; ++j)
            EXPECT_FLOAT_EQ (values[(size_t) j], c.expected[(size_t) j]) << c.what << ", column " << j;
        EXPECT_EQ (values[3], -5.0f) << c.what;   // beyond the columns: never written
    }

    // A narrow peak survives any zoom: one loud bin among quiet ones is the column's value.
    std::vector<double> peak (17, 1.0e-6);
    peak[5] = 1.0;
    auto values = row (3);
    SpectrumColumnFetch::magnitudesPerColumn (peak.data(), layout (2.0f, 14.0f, 3, 1.0f, 16), 1.0f, 1.0e-8f, false,
                                              exact(), values.data());
    EXPECT_FLOAT_EQ (values[1], 1.0f);
    EXPECT_FLOAT_EQ (values[0], 1.0e-3f);
}

TEST (SpectrumFetch, ColumnsNarrowerThanABinInterpolateOnALogScale)
{
    // 2 .. 3 Hz over four columns at one bin per hertz: column 0 reads bins 1 and 2 (magnitude
    // 2), columns 1 and 2 have no bin of their own and lie the fraction of the way from it to
    // bin 3 (magnitude 3) that their upper edge has passed, column 3 reaches bin 3 itself.
    const auto power = rampPower (16);
    auto values = row (4);
    SpectrumColumnFetch::magnitudesPerColumn (power.data(), layout (2.0f, 3.0f, 4, 1.0f, 16), 1.0f, 1.0e-8f, false,
                                              exact(), values.data());

    const float w = std::exp (std::log (1.5f) / 4.0f);
    const float edge1 = 2.0f * w * w + 1.0f, edge2 = 2.0f * w * w * w + 1.0f;   // upper bin edges + 1
    auto between = [] (float frac) { return std::exp (frac * std::log (3.0f) + (1.0f - frac) * std::log (2.0f)); };
    EXPECT_FLOAT_EQ (values[0], 2.0f);
    EXPECT_NEAR (values[1], between (edge1 - 3.0f), 1.0e-5f);
    EXPECT_NEAR (values[2], between (edge2 - 3.0f), 1.0e-5f);
    EXPECT_GT (values[2], values[1]);
    EXPECT_FLOAT_EQ (values[3], 3.0f);
}

TEST (SpectrumFetch, RangesBeyondTheBinsOrUnusableLayoutsReadNothingPastTheRow)
{
    // A sample rate of 1 (a graph without an owner) puts 2H bins in every hertz: every column lies
    // beyond the usable bins, and no bin past the row is read (the row is exactly H + 1 long).
    const auto power = rampPower (64);
    auto values = row (10, 3.0f);
    SpectrumColumnFetch::magnitudesPerColumn (power.data(), layout (20.0f, 20000.0f, 10, 128.0f, 64), 1.0f, 1.0e-8f,
                                              false, exact(), values.data());
    EXPECT_EQ (values, std::vector<float> (10, 0.0f));

    values = row (10, 3.0f);
    SpectrumColumnFetch::magnitudesPerColumn (power.data(), layout (20.0f, 20000.0f, 10, 128.0f, 64), 1.0f, 1.0e-8f,
                                              true, exact(), values.data());
    EXPECT_EQ (values, std::vector<float> (10, 0.0f));   // nothing was written before to hold

    // Phases start from the row's old value at the first bin's index: a first bin (9) past a
    // row of three columns is not read.
    std::vector<ComplexType<double>> bins (65, ComplexType<double> { 0.0, 0.0 });
    std::vector<float> three (3, 0.0f);
    SpectrumColumnFetch::phasesPerColumn (bins.data(), layout (10.0f, 11.0f, 3, 1.0f, 64), three.data());
    EXPECT_EQ (three, std::vector<float> (3, pi / 2.0f));

    struct Bad { const char* what; SpectrumColumnLayout l; };
    const Bad bad[] = {
        { "lo 0", layout (0.0f, 20.0f, 10, 1.0f, 64) }, { "lo = hi", layout (20.0f, 20.0f, 10, 1.0f, 64) },
        { "reversed", layout (30.0f, 20.0f, 10, 1.0f, 64) }, { "no columns", layout (2.0f, 20.0f, 0, 1.0f, 64) },
        { "no bins per hertz", layout (2.0f, 20.0f, 10, 0.0f, 64) }, { "no bins", layout (2.0f, 20.0f, 10, 1.0f, 0) },
        { "NaN", layout (std::nanf (""), 20.0f, 10, 1.0f, 64) },
    };
    for (const auto& b : bad)
    {
        auto untouched = row (10);
        int width = -1;
        SpectrumColumnFetch::magnitudesPerColumn (power.data(), b.l, 1.0f, 1.0e-8f, true, exact(), untouched.data());
        SpectrumColumnFetch::magnitudesPerBand (power.data(), b.l, FreqBandSequence::fromTable (5), 1.0f, exact(),
                                                untouched.data(), width);
        EXPECT_EQ (untouched, row (10)) << b.what;
        EXPECT_EQ (width, 0) << b.what;
    }
}

//==============================================================================
TEST (SpectrumFetch, BlendsOfBallisticsAveragingAndSmoothing)
{
    const auto withoutBallistics = FreqColumnBlend();   // up 1000, down 0.001
    const auto release20At50ms = FreqColumnBlend::ballistics (0.05, 1000.0f, 20.0f);
    FreqColumnBlend smoothing;
    smoothing.kind = FreqColumnBlend::Kind::smoothing;
    smoothing.up = 0.5;
    smoothing.down = 0.9;
    auto coefficients = [] (double c) {
        FreqColumnBlend b;
        b.kind = FreqColumnBlend::Kind::smoothing;
        b.up = b.down = c;
        return b;
    };
    FreqColumnBlend thirdFetch;
    thirdFetch.averaging = true;
    thirdFetch.averageWeight = 1.0f - 1.0f / 3.0f;

    struct Case { const char* what; FreqColumnBlend blend; float q, old, expected; };
    const Case cases[] = {
        // Without ballistics a rise or fall of 60 dB is followed in one fetch, 80 dB is not.
        { "rise 60 dB at once", withoutBallistics, 1.0f, 0.001f, 1.0f },
        { "fall 60 dB at once", withoutBallistics, 0.001f, 1.0f, 0.001f },
        { "fall 80 dB in steps", withoutBallistics, 1.0e-4f, 1.0f, 0.001f },
        { "rise from silence", withoutBallistics, 1.0f, 0.0f, 1.0e-7f },
        // 20 dB/s over 50 ms: at most 1 dB down per frame.
        { "release 1 dB", release20At50ms, 0.0f, 1.0f, std::pow (10.0f, -0.05f) },
        { "release slower than the rate", release20At50ms, 0.95f, 1.0f, 0.95f },
        { "attack 50 dB", release20At50ms, 1.0e6f, 1.0f, std::pow (10.0f, 2.5f) },
        { "attack above 200 dB is at once", FreqColumnBlend::ballistics (0.5, 1000.0f, 20.0f), 1.0e6f, 1.0f, 1.0e6f },
        // The running mean of the third fetch.
        { "average", thirdFetch, 4.0f, 1.0f, 2.0f },
        // One-pole smoothing: the rising and the falling coefficient.
        { "smooth rise", smoothing, 3.0f, 1.0f, 2.0f },
        { "smooth fall", smoothing, 0.0f, 1.0f, 0.9f },
        { "coefficient 0 follows", coefficients (0.0), 0.3f, 1.0f, 0.3f },
        { "coefficient 1 never moves", coefficients (1.0), 0.3f, 1.0f, 1.0f },
        // Within 1e-10 of zero is zero.
        { "near zero", exact(), 5.0e-11f, 1.0f, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (c.blend.apply (c.q, c.old), c.expected, c.expected * 1.0e-6f + 1.0e-9f) << c.what;

    // The first fetch of an observer (last read at 0) rises at once and falls to nothing.
    const auto first = FreqColumnBlend::ballistics (1.7e9, 100.0f, 100.0f);
    EXPECT_EQ (first.up, 1.0e10);
    EXPECT_EQ (first.down, 0.0);
}

TEST (SpectrumFetch, TableBandsFillTheColumnsTheyCover)
{
    // 48 kHz, N = 4096 (H = 2048), 20 Hz .. 20 kHz over 600 columns, critical bands: the first
    // band (100 .. 200 Hz, bins 8..16) reaches from the left edge to the column of 200 Hz (200),
    // the second (200 .. 300 Hz, bins 17..24) up to the column of 300 Hz (235).
    std::vector<double> power (2049, 0.0);
    power[12] = 4.0;    // 140.6 Hz
    power[20] = 9.0;    // 234.4 Hz
    const auto l = layout (20.0f, 20000.0f, 600, 4096.0f / 48000.0f, 2048);
    auto values = row (600);
    int firstBandWidth = -1;
    SpectrumColumnFetch::magnitudesPerBand (power.data(), l, FreqBandSequence::fromTable (5), 1.0f, exact(), values.data(),
                                            firstBandWidth);
    for (int j = 0; j < 200; ++j)
        ASSERT_FLOAT_EQ (values[(size_t) j], 2.0f) << j;
    for (int j = 200; j < 235; ++j)
        ASSERT_FLOAT_EQ (values[(size_t) j], 3.0f) << j;
    for (int j = 235; j < 599; ++j)
        ASSERT_FLOAT_EQ (values[(size_t) j], 0.0f) << j;
    EXPECT_EQ (values[599], -5.0f);     // the last column belongs to no band
    EXPECT_EQ (firstBandWidth, 35);

    // Geometric third-octave bands over a flat spectrum: every column but the last is written,
    // with 1 where a band reaches a bin of its own and a factor barely above 1 where it does not.
    std::vector<double> flat (2049, 1.0);
    values = row (600);
    SpectrumColumnFetch::magnitudesPerBand (flat.data(), l, FreqBandSequence::geometric (std::pow (2.0f, 1.0f / 3.0f), 1000.0f, 20.0f),
                                            1.0f, exact(), values.data(), firstBandWidth);
    for (int j = 0; j < 599; ++j)
    {
        ASSERT_GE (values[(size_t) j], 1.0f) << j;
        ASSERT_LT (values[(size_t) j], 1.0001f) << j;
    }
    EXPECT_EQ (values[599], -5.0f);
    EXPECT_GT (firstBandWidth, 0);
}

//==============================================================================
TEST (SpectrumFetch, PhasesOfColumnsAndBands)
{
    std::vector<ComplexType<double>> silent (17, ComplexType<double> { 0.0, 0.0 });
    auto values = row (3);
    SpectrumColumnFetch::phasesPerColumn (silent.data(), layout (2.0f, 14.0f, 3, 1.0f, 16), values.data());
    EXPECT_FLOAT_EQ (values[0], pi / 2.0f);     // atan2 (0.0001, 0)
    EXPECT_FLOAT_EQ (values[1], pi / 2.0f);
    EXPECT_EQ (values[2], 0.0f);                 // beyond the usable bins

    // Column 0 sums bins 1..3, column 1 bins 4..7; the angle is atan2 (real sum, imaginary sum).
    std::vector<ComplexType<double>> bins (17, ComplexType<double> { 0.0, 0.0 });
    bins[2] = { 1.0, 1.0 };
    bins[4] = { -1.0, 0.5 };
    bins[6] = { 0.0, -0.5 };
    values = row (3);
    SpectrumColumnFetch::phasesPerColumn (bins.data(), layout (2.0f, 14.0f, 3, 1.0f, 16), values.data());
    EXPECT_FLOAT_EQ (values[0], pi / 4.0f);
    EXPECT_FLOAT_EQ (values[1], -pi / 2.0f);    // sums (-1, 0)

    // Narrow columns blend on the unit circle, at first from the row's old value at the first
    // bin's index (1).
    bins.assign (17, ComplexType<double> { 0.0, 0.0 });
    bins[1] = { 0.0, 1.0 };    // angle 0
    bins[3] = { 1.0, 0.0 };    // angle pi / 2
    values = row (4, 0.0f);
    values[1] = 0.7f;
    SpectrumColumnFetch::phasesPerColumn (bins.data(), layout (2.0f, 3.0f, 4, 1.0f, 16), values.data());
    const float w = std::exp (std::log (1.5f) / 4.0f);
    EXPECT_FLOAT_EQ (values[0], 0.0f);           // bins 1 and 2: sums (0, 1)
    const float frac = 2.0f * w * w + 1.0f - 3.0f;     // angles 0 and pi / 2: (1 - frac, frac)
    EXPECT_NEAR (values[1], std::atan2 (frac, 1.0f - frac), 1.0e-5f);
    EXPECT_FLOAT_EQ (values[3], pi / 2.0f);

    // Angles on either side of +-pi blend the short way round, through pi and not through 0
    // (the angle is atan2 (re, im): a bin of angle a is (sin a, cos a)).
    bins[1] = { std::sin (-3.0), std::cos (-3.0) };
    bins[3] = { std::sin (3.0), std::cos (3.0) };
    values = row (4, 0.0f);
    SpectrumColumnFetch::phasesPerColumn (bins.data(), layout (2.0f, 3.0f, 4, 1.0f, 16), values.data());
    EXPECT_NEAR (values[0], -3.0f, 1.0e-5f);
    EXPECT_GT (std::abs (values[1]), 3.0f);

    // Bands: a silent band is pi / 2, times a factor that grows by 1.00001 from band to band.
    std::vector<ComplexType<double>> silentLong (2049, ComplexType<double> { 0.0, 0.0 });
    values = row (600);
    int firstBandWidth = 0;
    SpectrumColumnFetch::phasesPerBand (silentLong.data(), layout (20.0f, 20000.0f, 600, 4096.0f / 48000.0f, 2048),
                                        FreqBandSequence::fromTable (5), values.data(), firstBandWidth);
    EXPECT_FLOAT_EQ (values[0], pi / 2.0f);
    EXPECT_FLOAT_EQ (values[200], pi / 2.0f * 1.00001f);
    EXPECT_EQ (firstBandWidth, 35);
}

//==============================================================================
// The graph's fetches from observers, with the analysis clock stepped by hand.

namespace
{
struct FetchingGraph
{
    FetchingGraph()
    {
        // Records made after the last resize have one point until the next one.
        graph.ensureNumDispInfos (2);
        graph.setNumPoints (graph.getWidth());
    }

    CFreqSpectrumGraph::GraphDisplayInfo& record (int i = 0)    { return *graph.getGraphDisplayInfo (i); }

    anatest::ManualAnalysisClock clock;
    tatest::TestProcessorPtr processor { tatest::makeTestProcessor (2, 48000.0, 512, juce::AudioProcessor::wrapperType_VST3, false) };
    CFreqSpectrumGraph graph;
    GraphEditor editor { *processor, holding (graph), 300, 100 };
};

/** Power p at every bin of channel 0 and q at every bin of channel 1. */
PowerOfBin flat (double p, double q) { return [=] (int c, int) { return c == 0 ? p : q; }; }
} // namespace

TEST (SpectrumFetch, TheGraphFetchesEveryChannelOfItsObserverWithTheSampleRateOfItsProcessor)
{
    FetchingGraph g;
    ASSERT_FLOAT_EQ (g.graph.getSampleRate(), 48000.0f);
    auto observer = observerShowing (2, 4096, flat (4.0, 9.0));
    g.graph.setDispInfoObserver (0, 0, observer);
    g.graph.m_averaging = true;      // the first fetch shows the spectrum itself
    EXPECT_FALSE (observer->isConsumed());

    g.graph.fetchMagnitudes (0, 0, true, false, false, false);
    EXPECT_TRUE (observer->isConsumed());
    EXPECT_EQ (observer->getLastReadTime().toMilliseconds(), g.clock.get());
    for (int j = 0; j < 300; ++j)
    {
        ASSERT_FLOAT_EQ (g.record().m_values[0][j], 2.0f) << j;
        ASSERT_FLOAT_EQ (g.record().m_values[1][j], 3.0f) << j;
    }
    EXPECT_EQ (g.record (1).m_values[0][0], 0.0f);    // another record

    // A missing record or source, and a source slot out of range, change nothing.
    g.graph.fetchMagnitudes (1, 0, true, false, false, false);
    g.graph.fetchMagnitudes (0, 5, true, false, false, false);
    g.graph.fetchMagnitudes (-1, 0, true, false, false, false);
    g.graph.fetchMagnitudes (8, 0, true, false, false, false);
    EXPECT_FLOAT_EQ (g.record().m_values[0][10], 2.0f);

    // With a left margin the columns start after it.
    g.graph.m_useMargins = true;
    g.graph.m_leftMargin = 100;
    g.graph.resetAllDispInfos();
    showSpectrum (*observer, flat (16.0, 16.0));
    g.graph.fetchMagnitudes (0, 0, true, false, false, false);
    EXPECT_FLOAT_EQ (g.record().m_values[0][199], 4.0f);
    EXPECT_FLOAT_EQ (g.record().m_values[0][200], 0.0f);
}

TEST (SpectrumFetch, BallisticsFollowTheAnalysisClock)
{
    FetchingGraph g;
    auto observer = observerShowing (1, 4096, flat (1.0, 0.0));
    g.graph.setDispInfoObserver (0, 0, observer);
    g.graph.m_attackRate = 1000.0f;
    g.graph.m_releaseRate = 20.0f;

    // The first read comes after "forever" (the observer was never read): at once.
    g.graph.fetchMagnitudes (0, 0, true, false, false, false);
    EXPECT_FLOAT_EQ (g.record().m_values[0][150], 1.0f);

    // Silence 50 ms later falls 1 dB, and 1 dB more per 50 ms.
    showSpectrum (*observer, flat (0.0, 0.0));
    for (int frame = 1; frame <= 3; ++frame)
    {
        g.clock.advance (50);
        g.graph.fetchMagnitudes (0, 0, true, false, false, false);
        EXPECT_NEAR (20.0f * std::log10 (g.record().m_values[0][150]), -1.0f * (float) frame, 1.0e-3f) << frame;
    }

    // Without ballistics, and from a frozen copy, the same fall is at once (to 60 dB down).
    g.clock.advance (50);
    g.graph.fetchMagnitudes (0, 0, false, false, false, false);
    EXPECT_NEAR (g.record().m_values[0][150], std::pow (10.0f, -3.0f / 20.0f) * 0.001f, 1.0e-7f);
}

TEST (SpectrumFetch, AveragingGivesThePlainMeanOfTheFetchesSinceTheLastReset)
{
    FetchingGraph g;
    auto observer = observerShowing (2, 4096, flat (1.0, 100.0));
    g.graph.setDispInfoObserver (0, 0, observer);
    g.graph.m_averaging = true;

    const double magnitudes[][2] = { { 1.0, 10.0 }, { 3.0, 20.0 }, { 8.0, 0.0 } };
    for (int k = 0; k < 3; ++k)
    {
        showSpectrum (*observer, flat (magnitudes[k][0] * magnitudes[k][0], magnitudes[k][1] * magnitudes[k][1]));
        g.graph.fetchMagnitudes (0, 0, true, false, false, false);
    }
    EXPECT_EQ (g.record().m_averageCount, 3);
    EXPECT_FLOAT_EQ (g.record().m_values[0][42], 4.0f);
    EXPECT_FLOAT_EQ (g.record().m_values[1][42], 10.0f);

    // A new range starts the average afresh; the next fetch shows the spectrum itself.
    g.graph.setFrequencyRange (30.0f, 20000.0f);
    EXPECT_EQ (g.record().m_averageCount, 0);
    g.graph.fetchMagnitudes (0, 0, true, false, false, false);
    EXPECT_FLOAT_EQ (g.record().m_values[0][42], 8.0f);

    // A fixed weight replaces the running one.
    g.graph.m_useFixedSmoothing = true;
    g.graph.m_fixedSmoothing = 0.75f;
    showSpectrum (*observer, flat (0.0, 0.0));
    g.graph.fetchMagnitudes (0, 0, true, false, false, false);
    EXPECT_FLOAT_EQ (g.record().m_values[0][42], 6.0f);
}

TEST (SpectrumFetch, SmoothedFetchesUseTheCoefficientsAndNoClock)
{
    FetchingGraph g;
    auto observer = observerShowing (1, 4096, flat (1.0, 0.0));
    g.graph.setDispInfoObserver (0, 0, observer);
    g.graph.m_attackCoefficient = 0.0f;
    g.graph.m_releaseCoefficient = 0.5f;

    // (column 250, about 6 kHz, has bins of its own)
    g.graph.fetchSmoothedMagnitudes (0, 0, true, false, false, false);
    EXPECT_FLOAT_EQ (g.record().m_values[0][250], 1.0f);           // rising: coefficient 0
    EXPECT_EQ (observer->getLastReadTime().toMilliseconds(), 0);   // no time stamp
    showSpectrum (*observer, flat (0.0, 0.0));
    g.graph.fetchSmoothedMagnitudes (0, 0, true, false, false, false);
    EXPECT_FLOAT_EQ (g.record().m_values[0][250], 0.5f);           // falling: half-way
    g.graph.fetchSmoothedMagnitudes (0, 0, false, false, false, false);
    EXPECT_FLOAT_EQ (g.record().m_values[0][250], 0.0f);           // no smoothing
}

TEST (SpectrumFetch, FrozenCopiesShowWhatTheObserverShowedWhenSwitchedOn)
{
    // The observer is not normalised by its size: its copy shows the same levels.
    FetchingGraph g;
    auto observer = observerShowing (1, 4096, flat (4.0, 0.0));
    g.graph.setDispInfoObserver (0, 0, observer);
    g.graph.m_averaging = true;
    g.graph.setLegacyMode (true);
    ASSERT_NE (g.record().m_legacyObservers[0], nullptr);
    EXPECT_NE (g.record().m_legacyObservers[0].get(), observer.get());

    showSpectrum (*observer, flat (100.0, 0.0));
    g.graph.fetchMagnitudes (0, 0, true, false, false, false);
    EXPECT_FLOAT_EQ (g.record().m_values[0][20], 2.0f);            // the copy, not the live 10
    EXPECT_FALSE (observer->isConsumed());

    g.graph.setLegacyMode (false);
    g.graph.resetAllDispInfos();
    showSpectrum (*observer, flat (100.0, 0.0));
    g.graph.fetchMagnitudes (0, 0, true, false, false, false);
    EXPECT_FLOAT_EQ (g.record().m_values[0][20], 10.0f);
    EXPECT_NE (g.record().m_legacyObservers[0], nullptr);         // kept until switched on again

    // Phases are not fetched from frozen copies: the rows keep their values.
    observer->enableComplexCopy();
    g.graph.setLegacyMode (true);
    g.record().m_values[0][20] = 0.25f;
    g.graph.fetchPhases (0, 0, false, false);
    EXPECT_FLOAT_EQ (g.record().m_values[0][20], 0.25f);
}

TEST (SpectrumFetch, PhasesFetchedFromComplexCopies)
{
    FetchingGraph g;
    Observer::Ptr observer (new Observer (2, 4096, 48000.0f));
    g.graph.setDispInfoObserver (0, 0, observer);

    // Without complex copies there is nothing to read: the rows keep their values.
    g.record().m_values[0][100] = 0.25f;
    g.graph.fetchPhases (0, 0, false, false);
    EXPECT_FLOAT_EQ (g.record().m_values[0][100], 0.25f);
    EXPECT_TRUE (observer->isConsumedAux());

    // Bins of angle pi / 4 in channel 0 and -pi / 2 in channel 1, above 200 Hz (where every
    // column of 300 has bins of its own).
    observer->enableComplexCopy();
    FreqDataStore<ComplexType<double>>::Ptr s (new FreqDataStore<ComplexType<double>> (2, 4096));
    for (int k = 0; k <= 2048; ++k)
    {
        s->getChannelPointer (0)[k] = { 1.0, 1.0 };
        s->getChannelPointer (1)[k] = { -1.0, 0.0 };
    }
    observer->observeSpectrum (s);
    g.graph.setFrequencyRange (200.0f, 20000.0f);
    g.graph.fetchPhases (0, 0, false, false);
    for (int j = 0; j < 290; ++j)
    {
        ASSERT_FLOAT_EQ (g.record().m_values[0][j], pi / 4.0f) << j;
        ASSERT_FLOAT_EQ (g.record().m_values[1][j], -pi / 2.0f) << j;
    }
}

TEST (SpectrumFetch, BandSettingsWithoutBandsFetchNothing)
{
    // Table bands on a scale without a table, and geometric bands of a ratio that never grows,
    // leave the rows as they are (and end).
    FetchingGraph g;
    g.graph.setDispInfoObserver (0, 0, observerShowing (1, 4096, flat (4.0, 0.0)));
    g.graph.m_averaging = true;
    struct Case { float ratio; int scale; };
    for (const auto& c : { Case { -1.0f, 0 }, Case { -1.0f, 4 }, Case { 1.0f, 0 }, Case { 0.5f, 5 }, Case { -3.0f, 0 } })
    {
        g.record().m_values[0][100] = 0.25f;
        g.graph.m_bandRatio = c.ratio;
        g.graph.m_frequencyScale = c.scale;
        g.graph.fetchMagnitudes (0, 0, true, false, false, false);
        g.graph.fetchSmoothedMagnitudes (0, 0, true, false, false, false);
        EXPECT_EQ (g.record().m_values[0][100], 0.25f) << c.ratio << " on scale " << c.scale;
    }
    g.graph.m_bandRatio = -1.0f;
    g.graph.m_frequencyScale = 5;
    g.graph.fetchMagnitudes (0, 0, true, false, false, false);
    EXPECT_EQ (g.record().m_values[0][100], 2.0f);
}

TEST (SpectrumFetch, WithoutAnOwnerTheSampleRateIsOneAndEveryColumnLiesBeyondTheBins)
{
    anatest::ManualAnalysisClock clock;
    CFreqSpectrumGraph graph;
    graph.ensureNumDispInfos (1);
    graph.setSize (200, 100);
    EXPECT_FLOAT_EQ (graph.getSampleRate(), 1.0f);

    auto observer = observerShowing (1, 4096, flat (4.0, 0.0));
    graph.setDispInfoObserver (0, 0, observer);
    auto& record = *graph.getGraphDisplayInfo (0);
    std::fill (record.m_values[0].get(), record.m_values[0].get() + 200, 7.0f);
    graph.fetchMagnitudes (0, 0, false, true, false, false);
    for (int j = 0; j < 200; ++j)
        ASSERT_EQ (record.m_values[0][j], 0.0f) << j;
}

//==============================================================================
TEST (SpectrumFetch, PeaksAreHeldThenDecayByTheElapsedTimeAndClearedByRangeChanges)
{
    FetchingGraph g;
    g.graph.m_peakHoldMs = 500;
    g.graph.m_peakDecay = 0.5f;
    const auto t0 = juce::Time (g.clock.get());
    auto at = [&] (juce::int64 ms) { return juce::Time (t0.toMilliseconds() + ms); };
    auto& peaks = g.record().m_peaks[0];
    auto& times = g.record().m_peakTimes[0];

    struct Step { juce::int64 ms; float value; float peak; juce::int64 heldUntil; };
    const Step steps[] = {
        // A new peak is taken at once and held 500 ms (the first call decays the 0 peak first).
        { 0, 4.0f, 4.0f, 500 },
        // Smaller values inside the hold change nothing.
        { 200, 1.0f, 4.0f, 500 },
        // After the hold each call divides by the elapsed milliseconds to the power 0.5:
        // 100 ms past the hold, 4 / 10.
        { 600, 0.1f, 0.4f, 600 },
        // 4 ms later, / 2.
        { 604, 0.1f, 0.2f, 604 },
        // A value above the decayed peak replaces it and is held again.
        { 605, 0.3f, 0.3f, 1105 },
    };
    for (const auto& s : steps)
    {
        g.graph.updatePeakHold (s.value, 0, 12, at (s.ms), 0);
        EXPECT_NEAR (peaks[12], s.peak, 1.0e-5f) << s.ms;
        EXPECT_EQ (times[12], t0.toMilliseconds() + s.heldUntil) << s.ms;
    }

    // Curves, columns and records that do not exist are ignored.
    g.graph.updatePeakHold (9.0f, 8, 12, at (700), 0);
    g.graph.updatePeakHold (9.0f, 0, 300, at (700), 0);
    g.graph.updatePeakHold (9.0f, 0, -1, at (700), 0);
    g.graph.updatePeakHold (9.0f, 0, 12, at (700), 7);
    EXPECT_NEAR (peaks[12], 0.3f, 1.0e-6f);

    // Range changes clear the peaks of curves 0 and 1 in every record, an unchanged range not.
    g.graph.updatePeakHold (2.0f, 1, 3, at (700), 1);
    g.graph.setFrequencyRange (20.0f, 20000.0f);
    EXPECT_NEAR (peaks[12], 0.3f, 1.0e-6f);
    g.graph.setLevelRange (-90.0f, 0.0f, false);
    EXPECT_EQ (peaks[12], 0.0f);
    EXPECT_EQ (times[12], 0);
    EXPECT_EQ (g.record (1).m_peaks[1][3], 0.0f);
}
