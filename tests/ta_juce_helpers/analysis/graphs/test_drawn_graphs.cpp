// The drawn graphs without a display: the composite, stereo and correlation-by-frequency
// graphs fed with known pairs of channels (identical, inverted, one silent), their point rows
// and records as tables, the level map, the readouts and marker levels, the correlation
// labels, and what a frame issues (GL calls recorded on the test thread).

#include "GraphTestSupport.h"

#include "../AnalysisTestClock.h"
#include "../AnalysisTestSupport.h"
#include "ta_juce_helpers/analysis/graphs/CCompositeGraph.h"
#include "ta_juce_helpers/analysis/graphs/CCorrelationByFrequencyGraph.h"
#include "ta_juce_helpers/analysis/graphs/CStereoGraph.h"
#include "ta_juce_helpers/opengl/gl/TaOglGLRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace graphtest;
using Calls = std::vector<juce::String>;

namespace
{
constexpr int width = 400, height = 200;
constexpr int firstOwnBinColumn = 210;      // above about 700 Hz every column has bins of its own

/** Two channels whose every bin is the real amplitude left and right (observerOfPair). */
struct Pair
{
    const char* name;
    double left, right;
};
const Pair identical { "identical", 1.0, 1.0 }, inverted { "inverted", 1.0, -1.0 }, oneSilent { "one silent", 1.0, 0.0 };

/** A graph of 400 x 200 on an editor of the test product (48 kHz), one record, the first
    fetch showing the spectrum itself. */
template <typename Graph>
struct Hosted
{
    Hosted()
    {
        graph.ensureNumDispInfos (1);
        graph.setNumPoints (width);
        graph.m_averaging = true;
    }

    void show (const Pair& p)   { graph.setDispInfoObserver (0, 0, observerOfPair (p.left, p.right)); }
    CFreqSpectrumGraph::GraphDisplayInfo& record()  { return *graph.getGraphDisplayInfo (0); }
    float value (int index) const                   { return processor->getParamRecord (index).value.load(); }

    anatest::ManualAnalysisClock clock;
    tatest::TestProcessorPtr processor { tatest::makeTestProcessor (2, 48000.0, 512, juce::AudioProcessor::wrapperType_VST3, false) };
    Graph graph;
    GraphEditor editor { *processor, holding (graph), width, height };
};

struct DrawnRecord
{
    Calls calls (const juce::StringArray& names) const  { return recorder.getCalls (names); }

    TaOglGLRecorder recorder;
    TaOglGL::ScopedDispatch route { recorder };
};

juce::String colourCall (juce::Colour c)
{
    return "glColor4ub " + juce::String (c.getRed()) + " " + juce::String (c.getGreen()) + " " + juce::String (c.getBlue()) + " "
           + juce::String (c.getAlpha());
}

/** The composite graph's pixel row of a magnitude, by the level map written out: plot span
    C = 197 and bottom H = 200 of a 200 px graph, -100 .. 0 dB. */
int compositeY (float v)
{
    const float C = 197.0f, H = 200.0f;
    if (! (v > 0.0f))
        return (int) H;
    const float p = (std::log (v) - 6.7f) * (17.5f / 100.0f * C * 0.5f) + C;
    return (int) (H - juce::jlimit (0.0f, C, p));
}

/** The stereo graph's distance from the centre line: half plot 98 of a 200 px graph. */
float stereoPixels (float v)
{
    const float hh = 98.0f;
    if (! (v > 0.0f))
        return 0.0f;
    return juce::jlimit (0.0f, hh, (std::log (v) - 6.7f) * (17.5f / 100.0f * hh) + hh);
}
} // namespace

//==============================================================================
TEST (DrawnGraphs, TheLevelMapAndTheColumnsBelowHalfTheSampleRate)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct MapCase { const char* what; float v; float expected; };
    const auto map = GraphLevelMap::forRange (0.0f, -100.0f, 50.0f, 100.0f);
    EXPECT_FLOAT_EQ (map.scale, 8.75f);
    EXPECT_FLOAT_EQ (map.offset, 6.7f);
    const MapCase maps[] = {
        { "zero", 0.0f, 0.0f }, { "negative", -1.0f, 0.0f }, { "NaN", nan, 0.0f },
        { "one", 1.0f, 100.0f - 6.7f * 8.75f },
        { "above the top", 1.0e6f, 100.0f }, { "far below the bottom", 1.0e-12f, 0.0f },
    };
    for (const auto& c : maps)
        EXPECT_NEAR (map.pixelOf (c.v), c.expected, 1.0e-3f) << c.what;
    // A calibrated reference map, and a range that is not top > bottom.
    EXPECT_NEAR (map.calibrated (2.0f, 1.0f).pixelOf (1.0f), juce::jmax (0.0f, 100.0f - 7.7f * 17.5f), 1.0e-3f);
    EXPECT_EQ (GraphLevelMap::forRange (-10.0f, -10.0f, 50.0f, 100.0f).pixelOf (1.0e6f), 0.0f);

    struct ColumnCase { const char* what; float rate, fmin, fmax; int n, expected; };
    const ColumnCase columns[] = {
        { "44.1 kHz over 20 Hz .. 20 kHz: all", 44100.0f, 20.0f, 20000.0f, 400, 400 },
        { "32 kHz: up to 16 kHz", 32000.0f, 20.0f, 20000.0f, 400, (int) (std::log (800.0) * 400 / std::log (1000.0)) },
        { "no processor: rate 1", 1.0f, 20.0f, 20000.0f, 400, 0 },
        { "no columns", 48000.0f, 20.0f, 20000.0f, 0, 0 },
        { "reversed range", 48000.0f, 20000.0f, 20.0f, 400, 0 },
        { "minimum 0", 48000.0f, 0.0f, 20000.0f, 400, 0 },
    };
    for (const auto& c : columns)
        EXPECT_EQ (CCompositeGraph::columnsBelowHalfRate (c.rate, c.fmin, c.fmax, c.n), c.expected) << c.what;
}

TEST (DrawnGraphs, CompositeModesDrawTheirCombinationOfTheChannels)
{
    // L = 1 and R = 2 in every column (powers 1 and 4).
    struct Case { int mode; float first; float second; };   // second < 0: one curve
    const Case cases[] = {
        { 0, 1.0f, -1.0f }, { 1, 2.0f, -1.0f }, { 3, 2.0f, -1.0f }, { 4, 1.5f, -1.0f }, { 6, 1.5f, -1.0f },
        { 2, 1.0f, 2.0f }, { 5, 1.0f, 2.0f }, { 7, 1.5f, 0.5f }, { 8, 1.5f, 0.5f }, { 9, 1.0f, -1.0f },
    };
    for (const auto& c : cases)
    {
        Hosted<CCompositeGraph> h;
        h.graph.setDispInfoObserver (0, 0, observerOfPair (1.0, 2.0));
        h.graph.m_displayMode = c.mode;
        h.graph.m_showPeaks = true;
        DrawnRecord r;
        h.graph.drawCurve (0);

        EXPECT_EQ (h.graph.m_frame.columns, width) << c.mode;
        EXPECT_EQ (h.graph.m_frame.twoCurves, c.second >= 0.0f) << c.mode;
        auto& rec = h.record();
        for (int i = firstOwnBinColumn; i < width; i += 50)
        {
            // The peaks hold the first frame's values: the peak points lie on the curves.
            ASSERT_EQ (rec.m_curvePoints[0][i], juce::Point<int> (i, compositeY (c.first))) << c.mode << " column " << i;
            ASSERT_EQ (rec.m_peakPoints[0][i], rec.m_curvePoints[0][i]) << c.mode;
            if (c.second >= 0.0f)
            {
                ASSERT_EQ (rec.m_curvePoints[1][i], juce::Point<int> (i, compositeY (c.second))) << c.mode;
            }
        }
        if (c.mode == 7)
        {
            // The side's peak is half the difference of the peaks, which is negative here: the
            // plot bottom.
            EXPECT_EQ (rec.m_peakPoints[1][200].y, height);
        }
        if (c.mode == 9)
        {
            // An unknown mode draws the first channel in transparent colours.
            EXPECT_EQ (r.calls ({ "glColor4ub" }).back(), colourCall (juce::Colour()));
        }
    }
}

TEST (DrawnGraphs, PointRowsOfKnownPairsOfChannels)
{
    // Magnitude graphs see identical and inverted channels alike; the correlation graph tells
    // them apart. A silent channel reads as 0 (the plot bottom, or no difference) and as the
    // phase of a silent bin.
    struct Case
    {
        Pair pair;
        float mid, side;            // composite mode 7
        float up;                   // stereo: the first channel's excess
        int correlationTop;         // correlation: the bar's upper end (curve row 0)
    };
    const int h2 = height - 2, centre = h2 / 2;
    const Case cases[] = {
        { identical, 1.0f, 0.0f, 0.0f, 0 },
        { inverted, 1.0f, 0.0f, 0.0f, centre },
        { oneSilent, 0.5f, 0.5f, 1.0f, 0 },
    };
    for (const auto& c : cases)
    {
        Hosted<CCompositeGraph> composite;
        composite.show (c.pair);
        composite.graph.m_displayMode = 7;
        composite.graph.drawCurve (0);

        Hosted<CStereoGraph> stereo;
        stereo.show (c.pair);
        stereo.graph.drawCurve (0);

        Hosted<CCorrelationByFrequencyGraph> correlation;
        correlation.show (c.pair);
        correlation.graph.m_attackRate = 0.0f;      // follow at once
        correlation.graph.m_releaseRate = 0.0f;
        correlation.graph.drawCurve (0);

        for (int i = firstOwnBinColumn; i < width; i += 25)
        {
            ASSERT_EQ (composite.record().m_curvePoints[0][i].y, compositeY (c.mid)) << c.pair.name << " column " << i;
            ASSERT_EQ (composite.record().m_curvePoints[1][i].y, compositeY (c.side)) << c.pair.name;

            ASSERT_EQ (stereo.record().m_curvePoints[0][i], juce::Point<int> (i, (int) (100.0f - stereoPixels (c.up)))) << c.pair.name;
            ASSERT_EQ (stereo.record().m_curvePoints[1][i], juce::Point<int> (i, 100)) << c.pair.name;

            const auto& rec = correlation.record();
            const int bottom = c.correlationTop == 0 ? centre : h2;
            ASSERT_EQ (rec.m_curvePoints[0][i], juce::Point<int> (i, c.correlationTop)) << c.pair.name;
            ASSERT_EQ (rec.m_curvePoints[1][i], juce::Point<int> (i, bottom)) << c.pair.name;
            ASSERT_FLOAT_EQ (rec.m_values[2][i], c.correlationTop == 0 ? 0.0f : 1.0f) << c.pair.name;
            ASSERT_EQ (rec.m_peakPoints[0][i].y, c.correlationTop == 0 ? 0 : h2) << c.pair.name;
        }
    }
}

TEST (DrawnGraphs, WithoutASourceOrWithCurvesOffTheGraphsDrawLittleOrNothing)
{
    {
        // Composite without a source: only the translucent orange area.
        Hosted<CCompositeGraph> h;
        DrawnRecord r;
        h.graph.drawCurve (0);
        EXPECT_EQ (r.calls ({ "glRecti" }), Calls { "glRecti 0 0 400 200" });
        EXPECT_EQ (r.calls ({ "glColor4ub" }).back(), colourCall (juce::Colour ((juce::uint8) 255, (juce::uint8) 165, (juce::uint8) 0, 0.2f)));
    }
    for (int which = 0; which < 2; ++which)
    {
        std::unique_ptr<CFreqSpectrumGraph> graph;
        auto processor = tatest::makeTestProcessor (2, 48000.0, 512, juce::AudioProcessor::wrapperType_VST3, false);
        if (which == 0)
            graph = std::make_unique<CStereoGraph>();
        else
            graph = std::make_unique<CCorrelationByFrequencyGraph>();
        GraphEditor editor (*processor, holding (*graph), width, height);
        graph->ensureNumDispInfos (1);
        graph->setNumPoints (width);
        DrawnRecord r;
        graph->drawCurve (0);
        EXPECT_TRUE (r.recorder.getCalls().empty()) << graph->getTypeName();
    }
    {
        // Curves off: the composite graph draws nothing; the stereo graph fetches, then draws
        // nothing.
        Hosted<CCompositeGraph> composite;
        composite.show (oneSilent);
        composite.graph.m_curvesEnabled = false;
        Hosted<CStereoGraph> stereo;
        auto observer = observerOfPair (1.0, 0.0);
        stereo.graph.setDispInfoObserver (0, 0, observer);
        stereo.graph.m_curvesEnabled = false;
        DrawnRecord r;
        composite.graph.drawCurve (0);
        stereo.graph.drawCurve (0);
        EXPECT_TRUE (r.recorder.getCalls().empty());
        EXPECT_TRUE (observer->isConsumed());
        EXPECT_GT (stereo.record().m_values[0][200], 0.0f);
    }
}

TEST (DrawnGraphs, ALiveReferenceFillsTheReferenceRowsBesideTheLiveOnes)
{
    // The reference source (slot 1) goes into value rows 2 and 3; the live rows keep the live
    // source (a fetch of slot 1 into rows 0 and 1 would show the reference as the live curve).
    // (Fetched without ballistics, the reference rises by at most 60 dB a frame.)
    Hosted<CStereoGraph> h;
    h.graph.m_averaging = false;
    h.graph.setDispInfoObserver (0, 0, observerOfPair (1.0, 0.0));
    h.graph.setDispInfoObserver (0, 1, observerOfPair (2.0, 4.0));
    h.graph.m_referenceShown = true;
    h.graph.m_referenceLive = true;
    h.graph.m_referenceDifference = true;
    DrawnRecord r;
    for (int frame = 0; frame < 5; ++frame)
        h.graph.drawCurve (0);
    const auto& rec = h.record();
    for (int i = firstOwnBinColumn; i < width; i += 50)
    {
        ASSERT_FLOAT_EQ (rec.m_values[0][i], 1.0f) << i;
        ASSERT_NEAR (rec.m_values[1][i], 0.0f, 1.0e-8f) << i;       // silence, as ballistics hold it
        ASSERT_FLOAT_EQ (rec.m_values[2][i], 2.0f) << i;
        ASSERT_FLOAT_EQ (rec.m_values[3][i], 4.0f) << i;
        // As a difference: the second reference channel is the louder one, below the centre.
        ASSERT_EQ (rec.m_curvePoints[2][i].y, 100) << i;
        ASSERT_EQ (rec.m_curvePoints[3][i].y, (int) (stereoPixels (2.0f * 0.9999f) + 100.0f)) << i;
    }

    // Without the difference the first reference series lies on both sides.
    h.graph.m_referenceDifference = false;
    h.graph.drawCurve (0);
    EXPECT_EQ (rec.m_curvePoints[2][200].y, (int) (100.0f - stereoPixels (2.0f * 0.9999f)));
    EXPECT_EQ (rec.m_curvePoints[3][200].y, (int) (stereoPixels (2.0f * 0.9999f) + 100.0f));
}

TEST (DrawnGraphs, StereoBarsRunFromTheCentreLineTowardsTheLouderChannel)
{
    struct Case { Pair pair; int bars; };
    const Case cases[] = { { identical, 0 }, { inverted, 0 }, { oneSilent, width }, { { "second louder", 0.0, 1.0 }, width } };
    for (const auto& c : cases)
    {
        Hosted<CStereoGraph> h;
        h.show (c.pair);
        const auto first = juce::Colour (0xff00ff00), second = juce::Colour (0xffff0000);
        h.record().m_colours[0] = first;
        h.record().m_colours[1] = second;
        DrawnRecord r;
        h.graph.drawCurve (0);

        // Each bar is a line strip of two vertices; the two curves (drawn over the filled
        // record outside band mode) have one vertex per column.
        int bars = 0, curves = 0, vertices = 0;
        for (const auto& call : r.calls ({ "glBegin", "glVertex2i", "glEnd" }))
        {
            if (call.startsWith ("glBegin"))
                vertices = 0;
            else if (call.startsWith ("glVertex2i"))
                ++vertices;
            else if (vertices == 2)
                ++bars;
            else if (vertices == width)
                ++curves;
        }
        EXPECT_EQ (bars, c.bars) << c.pair.name;
        EXPECT_EQ (curves, 2) << c.pair.name;

        if (c.bars > 0)
        {
            // The bar's colour fades towards its far end: opaque at the louder side.
            const bool firstLouder = c.pair.left > 0.0;
            const auto colour = firstLouder ? first : second;
            const auto colours = r.calls ({ "glColor4ub" });
            EXPECT_NE (std::find (colours.begin(), colours.end(), colourCall (colour)), colours.end()) << c.pair.name;
            EXPECT_NE (std::find (colours.begin(), colours.end(), colourCall (colour.withAlpha ((juce::uint8) 127))), colours.end())
                << c.pair.name;
        }
    }
}

TEST (DrawnGraphs, CorrelationSmoothingPeaksLegacyModeAndRangeChanges)
{
    Hosted<CCorrelationByFrequencyGraph> h;
    h.show (inverted);          // v = 1 everywhere
    auto& rec = h.record();
    const int column = 300;

    struct Case { const char* what; float attack, release, start, expected; };
    const Case cases[] = {
        { "attack 0 follows at once", 0.0f, 0.5f, 0.0f, 1.0f },
        { "attack 1 never moves", 1.0f, 0.5f, 0.25f, 0.25f },
        { "attack 0.5 halves the way", 0.5f, 0.0f, 0.5f, 0.75f },
    };
    for (const auto& c : cases)
    {
        h.graph.m_attackRate = c.attack;
        h.graph.m_releaseRate = c.release;
        rec.m_values[2][column] = c.start;
        h.graph.drawCurve (0);
        EXPECT_FLOAT_EQ (rec.m_values[2][column], c.expected) << c.what;
    }

    // Peaks: held for the hold time, then falling by the elapsed milliseconds x decay x 0.1.
    h.graph.m_peakHoldMs = 100;
    h.graph.m_peakDecay = 0.01f;
    h.graph.m_attackRate = 0.0f;
    h.graph.m_releaseRate = 0.0f;
    h.graph.drawCurve (0);
    EXPECT_FLOAT_EQ (rec.m_peaks[0][column], 1.0f);
    rec.m_values[2][column] = 0.0f;
    h.graph.setDispInfoObserver (0, 0, observerOfPair (1.0, 1.0));     // now v = 0
    h.clock.advance (100);
    h.graph.drawCurve (0);
    EXPECT_FLOAT_EQ (rec.m_peaks[0][column], 1.0f);                 // the hold just ended
    h.clock.advance (200);
    h.graph.drawCurve (0);
    EXPECT_NEAR (rec.m_peaks[0][column], 1.0f - 200.0f * 0.01f * 0.1f, 1.0e-5f);
    EXPECT_EQ (rec.m_peakPoints[0][column].y, (int) (198.0f * rec.m_peaks[0][column]));

    // Legacy mode: the smoothed values stay, peak time is 0 and the peaks stop falling.
    h.graph.setDispInfoObserver (0, 0, observerOfPair (1.0, -1.0));
    rec.m_values[2][column] = 0.5f;
    h.graph.setLegacyMode (true);
    const float peak = rec.m_peaks[0][column];
    h.clock.advance (1000);
    h.graph.drawCurve (0);
    EXPECT_FLOAT_EQ (rec.m_values[2][column], 0.5f);
    EXPECT_FLOAT_EQ (rec.m_peaks[0][column], peak);
    h.graph.setLegacyMode (false);

    // A new range starts smoothing and peaks from zero; a captured reference leaves the
    // smoothed row alone.
    h.graph.setFrequencyRange (100.0f, 10000.0f);
    EXPECT_EQ (rec.m_values[2][column], 0.0f);
    EXPECT_EQ (rec.m_peaks[0][column], 0.0f);
    rec.m_values[2][column] = 0.75f;
    h.graph.captureReference (false);
    EXPECT_FLOAT_EQ (rec.m_values[2][column], 0.75f);

    // A graph narrower than the record draws only its width.
    h.graph.setSize (250, height);
    rec.setNumPoints (width);
    h.graph.drawCurve (0);
    EXPECT_EQ (rec.m_numPoints, 250);
}

TEST (DrawnGraphs, CorrelationOfNoisePairsInEveryColumn)
{
    // Transform length 2048 at 48 kHz (a bin every 23.4 Hz), 300 columns over 50 Hz .. 16 kHz:
    // the 166 columns below about 1.2 kHz are narrower than a bin and blend the phases of two
    // bins. Whatever the column, identical channels read +1, inverted ones -1 and independent
    // noise about 0 (the value drawn is 1 - 2 v of the unsmoothed v in value row 2). Noise of
    // standard deviation 1 keeps every sum of bins far above the 0.01 that counts as silence.
    constexpr int N = 2048, columns = 300;
    constexpr float lo = 50.0f, hi = 16000.0f;
    const double binHz = 48000.0 / N, ratio = std::pow ((double) hi / lo, 1.0 / columns);
    const auto isNarrow = [&] (int j) { return lo * std::pow (ratio, j) * (ratio - 1.0) < binHz; };
    ASSERT_TRUE (isNarrow (165));
    ASSERT_FALSE (isNarrow (166));

    anatest::HopProcessor transform (N, N);
    transform.prepare (2, N);
    auto processor = tatest::makeTestProcessor (2, 48000.0, 512, juce::AudioProcessor::wrapperType_VST3, false);
    CCorrelationByFrequencyGraph graph;
    GraphEditor editor { *processor, holding (graph), columns, 100 };
    graph.ensureNumDispInfos (1);
    graph.setNumPoints (columns);
    graph.setFrequencyRange (lo, hi);
    graph.m_attackRate = 0.0f;          // no smoothing: each frame shows its own value
    graph.m_releaseRate = 0.0f;
    Observer::Ptr observer (new Observer (2, N, 48000.0f));
    observer->enableComplexCopy();
    graph.setDispInfoObserver (0, 0, observer);
    const auto& record = *graph.getGraphDisplayInfo (0);

    enum class Pair { identical, inverted, independent };
    struct Case { const char* name; Pair pair; float expected; int frames; };
    const Case cases[] = {
        { "identical", Pair::identical, 1.0f, 50 },
        { "inverted", Pair::inverted, -1.0f, 50 },
        { "independent", Pair::independent, 0.0f, 800 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<double> sums ((size_t) columns, 0.0);
        for (int f = 0; f < c.frames; ++f)
        {
            auto signal = anatest::whiteNoise (2, N, 1.0f, 1000u + (unsigned) f);
            if (c.pair != Pair::independent)
                for (int i = 0; i < N; ++i)
                    signal.setSample (1, i, (c.pair == Pair::identical ? 1.0f : -1.0f) * signal.getSample (0, i));
            auto spectrum = transform.createSpectrumStore();
            transform.toSpectrum (signal, spectrum);
            observer->observeSpectrum (spectrum);
            graph.drawCurve (0);

            for (int j = 0; j < columns; ++j)
            {
                const float shown = 1.0f - 2.0f * record.m_values[2][j];
                sums[(size_t) j] += shown;
                // Identical and inverted pairs read exactly their value in every frame (float
                // rounding of the angles aside).
                if (c.pair != Pair::independent)
                {
                    ASSERT_NEAR (shown, c.expected, 1.0e-3f) << "column " << j << ", frame " << f;
                }
            }
        }
        if (c.pair != Pair::independent)
            continue;

        // Independent noise: cos of a phase difference spread evenly over the circle has mean 0
        // and variance 1/2, so the mean of 800 frames has a standard deviation of 0.025 in each
        // column: 0.125 is five of them. The mean over the narrow columns (which share about 50
        // bins) stays within 0.004 of 0 for every seed tried; a linear blend of the angles
        // biases it by +0.07.
        double narrowSum = 0.0;
        int narrowColumns = 0;
        for (int j = 0; j < columns; ++j)
        {
            const double mean = sums[(size_t) j] / c.frames;
            EXPECT_NEAR (mean, 0.0, 0.125) << "column " << j;
            if (isNarrow (j))
            {
                narrowSum += mean;
                ++narrowColumns;
            }
        }
        EXPECT_NEAR (narrowSum / narrowColumns, 0.0, 0.03);
    }
}

TEST (DrawnGraphs, CorrelationLabelsByHeight)
{
    struct Case { int height; juce::StringArray texts; };
    const Case cases[] = {
        { 20, { "0.0" } },
        { 27, { "0.0" } },
        { 28, { "0.0", "-1.0", "1.0" } },
        { 45, { "0.0", "-1.0", "1.0" } },
        { 46, { "0.0", "-0.5", "0.5", "-1.0", "1.0" } },
        { 200, { "0.0", "-0.5", "0.5", "-1.0", "1.0" } },
    };
    for (const auto& c : cases)
    {
        CCorrelationByFrequencyGraph::Label labels[CCorrelationByFrequencyGraph::maxLabels];
        const int count = CCorrelationByFrequencyGraph::correlationLabels (c.height, labels);
        juce::StringArray texts;
        for (int i = 0; i < count; ++i)
            texts.add (labels[i].text);
        EXPECT_EQ (texts, c.texts) << c.height;
    }

    // On 200 px: the centre at 100, the halves 47 and the ends 95 pixels from it.
    CCorrelationByFrequencyGraph::Label labels[CCorrelationByFrequencyGraph::maxLabels];
    ASSERT_EQ (CCorrelationByFrequencyGraph::correlationLabels (200, labels), 5);
    const juce::Rectangle<int> expected[] = { { 3, 96, 17, 8 }, { 3, 143, 17, 8 }, { 3, 49, 17, 8 }, { 3, 191, 17, 8 }, { 3, 1, 17, 8 } };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (labels[i].area, expected[i]) << i;
}

TEST (DrawnGraphs, ReadoutsAndMarkerLevels)
{
    struct CompositeCase { int y; float frequency; juce::String text; };
    const CompositeCase composite[] = {
        { 0, 1000.0f, "1000Hz, -1.5dB" },
        { 97, 1000.0f, "1000Hz, -50.0dB" },
        { 198, 1000.0f, "" },          // below the bottom level
        { 50, 10.0f, "" },             // below the visible range
    };
    Hosted<CCompositeGraph> c;
    for (const auto& k : composite)
    {
        c.graph.updateReadout (ctltest::mouseAt (c.graph, { 10.0f, (float) k.y }), k.frequency);
        EXPECT_EQ (c.graph.getHoverText(), k.text) << k.y;
    }

    struct StereoCase { int y; juce::String text; };
    const StereoCase stereo[] = { { 0, "1000Hz, 0.0dB L" }, { 100, "1000Hz, -50.0dB R" }, { 199, "1000Hz, -0.5dB R" }, { 50, "1000Hz, -25.0dB L" } };
    Hosted<CStereoGraph> s;
    for (const auto& k : stereo)
    {
        s.graph.updateReadout (ctltest::mouseAt (s.graph, { 10.0f, (float) k.y }), 1000.0f);
        EXPECT_EQ (s.graph.getHoverText(), k.text) << k.y;
    }

    // Marker levels of the stereo graph: 0 dB at the outer edges, -50 dB at the centre line on
    // the clicked side, the other side's -1000 dB (clamped by the parameter).
    struct ClickCase { int y; float a, b; };
    const ClickCase clicks[] = { { 0, 1.0f, -9.0f }, { 50, 0.75f, -9.0f }, { 100, -9.0f, 0.5f }, { 199, -9.0f, 0.995f } };
    for (const auto& k : clicks)
    {
        const auto levels = CStereoGraph::clickLevels (k.y, height);
        EXPECT_FLOAT_EQ (levels.first, k.a) << k.y;
        EXPECT_FLOAT_EQ (levels.second, k.b) << k.y;
    }
    EXPECT_FLOAT_EQ (CCompositeGraph::clickLevel (50, 200, 0.0f, -100.0f), -25.0f);
}
