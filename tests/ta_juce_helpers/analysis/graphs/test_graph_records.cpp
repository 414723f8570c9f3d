// The graph base and the spectrum graph without a display: ranges and zoom anchors, bound
// parameters, limits and defaults, records that follow the size, the readout's texts, the
// spectrum graph's records, reference and frequency colours, and what the drawing helpers issue
// (GL calls recorded on the test thread): degenerate ranges and sizes draw nothing.

#include "GraphTestSupport.h"

#include "support/SpectrumBarGraph.h"
#include "ta_juce_helpers/analysis/base/TaJucePalette.h"
#include "ta_juce_helpers/opengl/gl/TaOglGLRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

using namespace graphtest;
using Calls = std::vector<juce::String>;

namespace
{
/** A spectrum graph of 400 x 200 on an editor of the test product (48 kHz), with one record. */
template <typename Graph = CFreqSpectrumGraph>
struct HostedGraph
{
    // The body runs after every member is built, so the editor already holds the graph at 400 x
    // 200; the single record is then given one point per column of that width, since records made
    // before a resize keep one point.
    HostedGraph()
    {
        graph.ensureNumDispInfos (1);
        graph.setNumPoints (graph.getWidth());
    }

    // Reads the atomic value of the processor's parameter record at this index, which is what the
    // graph's bound setters write into.
    float value (int index) const   { return processor->getParamRecord (index).value.load(); }

    // Members are built in declaration order, so the processor exists before the editor that takes
    // it, and is destroyed after the editor and the graph.
    tatest::TestProcessorPtr processor { tatest::makeTestProcessor (2, 48000.0, 512, juce::AudioProcessor::wrapperType_VST3, false) };
    Graph graph;
    // Built last, it receives both the processor and the graph, which gives the graph an owner
    // processor and its size.
    GraphEditor editor { *processor, holding (graph), 400, 200 };
};

/** GL calls of the test thread go to a recorder while it lives. */
struct Recorded
{
    // Filters the recorded calls down to those with the given names; tests compare the result with
    // strings built like rect's.
    Calls calls (const juce::StringArray& names) const  { return recorder.getCalls (names); }

    // Declared before route, so the dispatch is set up on a recorder that already exists and is
    // torn down before the recorder goes.
    TaOglGLRecorder recorder;
    TaOglGL::ScopedDispatch route { recorder };
};

juce::String rect (int x1, int y1, int x2, int y2)
{
    // Must match the recorder's text for a call exactly: the name and the four integers, each
    // after one space, e.g. rect (0, 0, 400, 200) is "glRecti 0 0 400 200".
    return "glRecti " + juce::String (x1) + " " + juce::String (y1) + " " + juce::String (x2) + " " + juce::String (y2);
}
} // namespace

//==============================================================================
TEST (GraphRecords, TheZoomAnchorDecidesWhichEndsOfTheRangeMove)
{
    struct Case { int anchor; float min, max; };
    // From the default 20 .. 20000 Hz, anchor 0 moves only the lower end, anchor 1 moves both, and
    // anchor 2 moves only the upper end.
    const Case cases[] = { { 0, 100.0f, 20000.0f }, { 1, 100.0f, 5000.0f }, { 2, 20.0f, 5000.0f } };
    for (const auto& c : cases)
    {
        CFreqGraph graph;
        // Written straight into the member so that the test does not depend on the setter, which
        // ignores anchors while they are disabled.
        graph.m_zoomAnchor = c.anchor;
        graph.setFrequencyRange (100.0f, 5000.0f);
        EXPECT_EQ (graph.m_freqMin.load(), c.min) << c.anchor;
        EXPECT_EQ (graph.m_freqMax.load(), c.max) << c.anchor;
    }

    // The setter stores an anchor only while anchors are enabled.
    CFreqGraph graph;
    graph.setZoomAnchor (2);
    // Anchors start disabled, so the request for 2 is dropped and the stored anchor stays 1.
    EXPECT_EQ (graph.m_zoomAnchor.load(), 1);
    graph.m_zoomAnchorsEnabled = true;
    graph.setZoomAnchor (2);
    EXPECT_EQ (graph.m_zoomAnchor.load(), 2);
    graph.setMouseMode (3);
    EXPECT_EQ (graph.m_mouseMode.load(), 3);
    graph.setAllOpacities (0.25f);
    for (auto& a : graph.m_alphas)
        EXPECT_EQ (a.load(), 0.25f);
}

TEST (GraphRecords, BoundParametersFollowTheRangesThroughTheProcessor)
{
    HostedGraph<> h;
    auto& g = h.graph;
    // The test processor's level and toggle parameters serve as the four bound slots; each holds a
    // normalised value from 0 to 1.
    g.m_freqMinParam = TestParam::LevelA;
    g.m_freqMaxParam = TestParam::LevelB;
    g.m_levelBottomParam = TestParam::ToggleA;
    g.m_levelTopParam = TestParam::ToggleB;
    // The wider limits let the range go past 20 .. 22000 Hz, so the clamping case below can be
    // reached.
    g.m_freqLimitMin = 10.0f;
    g.m_freqLimitMax = 24000.0f;

    struct Case { float min, max, minValue, maxValue; };
    // The expected values fit a linear map of 20 .. 22000 Hz onto 0 .. 1: (11010 - 20) / (22000 -
    // 20) = 0.5.
    const Case cases[] = {
        { 20.0f, 22000.0f, 0.0f, 1.0f }, { 11010.0f, 22000.0f, 0.5f, 1.0f },
        { 10.0f, 24000.0f, 0.0f, 1.0f },   // clamped to 0..1
    };
    for (const auto& c : cases)
    {
        g.setFrequencyRange (c.min, c.max);
        EXPECT_FLOAT_EQ (h.value (TestParam::LevelA), c.minValue) << c.min;
        EXPECT_FLOAT_EQ (h.value (TestParam::LevelB), c.maxValue) << c.max;
    }

    // Levels set the level parameters only when told to.
    g.setLevelRange (-50.0f, -10.0f, false);
    EXPECT_FLOAT_EQ (h.value (TestParam::ToggleA), 0.0f);
    g.setLevelRange (-100.0f, 0.0f, true);
    EXPECT_FLOAT_EQ (h.value (TestParam::ToggleA), 0.0f);
    EXPECT_FLOAT_EQ (h.value (TestParam::ToggleB), 1.0f);
    // Levels map linearly from -100 .. 0 dB, so -75 gives (-75 + 100) / 100 = 0.25 and -25 gives
    // 0.75.
    g.setLevelRange (-75.0f, -25.0f, true);
    EXPECT_FLOAT_EQ (h.value (TestParam::ToggleA), 0.25f);
    EXPECT_FLOAT_EQ (h.value (TestParam::ToggleB), 0.75f);

    // An unchanged range does nothing: no parameter is set, no peak is cleared.
    h.processor->getParamRecord (TestParam::LevelA).value = 0.9f;
    auto& peaks = h.graph.getGraphDisplayInfo (0)->m_peaks[0];
    peaks[5] = 3.0f;
    // Both ranges equal the last ones set, which is why the marker and the peak must survive.
    g.setFrequencyRange (10.0f, 24000.0f);
    g.setLevelRange (-75.0f, -25.0f, true);
    EXPECT_FLOAT_EQ (h.value (TestParam::LevelA), 0.9f);
    EXPECT_EQ (peaks[5], 3.0f);

    // Unbound indices, NaN and a graph without an owner processor set nothing.
    g.setBoundParameter (CFreqGraph::noParameter, 0.5f);
    g.setBoundParameter (TestParam::LevelA, std::nanf (""));
    EXPECT_FLOAT_EQ (h.value (TestParam::LevelA), 0.9f);
    // This graph has no editor and so no processor; its range change must leave the hosted
    // processor's value alone.
    CFreqGraph orphan;
    orphan.m_freqMinParam = TestParam::LevelA;
    orphan.setFrequencyRange (500.0f, 1000.0f);
    EXPECT_FLOAT_EQ (h.value (TestParam::LevelA), 0.9f);
}

TEST (GraphRecords, LimitsDefaultsAndTheLevelReset)
{
    CFreqGraph g;
    // limitAsDefault makes each default take the matching limit.
    g.setFrequencyLimits (10.0f, 24000.0f, CFreqGraph::limitAsDefault, CFreqGraph::limitAsDefault);
    EXPECT_EQ (g.m_defaultFreqMin.load(), 10.0f);
    EXPECT_EQ (g.m_defaultFreqMax.load(), 24000.0f);
    g.setFrequencyLimits (10.0f, 24000.0f, 30.0f, 16000.0f);
    EXPECT_EQ (g.m_freqLimitMin.load(), 10.0f);
    EXPECT_EQ (g.m_defaultFreqMin.load(), 30.0f);
    EXPECT_EQ (g.m_defaultFreqMax.load(), 16000.0f);

    // The flag works per end: the bottom default takes the -140 limit while the top default takes
    // -6.
    g.setLevelLimits (-140.0f, 20.0f, CFreqGraph::limitAsDefault, -6.0f);
    EXPECT_EQ (g.m_levelLimitMin.load(), -140.0f);
    EXPECT_EQ (g.m_defaultLevelBottom.load(), -140.0f);
    EXPECT_EQ (g.m_defaultLevelTop.load(), -6.0f);
    g.setLevelRange (-20.0f, 0.0f, false);
    // The reset returns to the defaults, not to the limits, so the top becomes -6 rather than 20.
    g.resetLevelRange();
    EXPECT_EQ (g.m_levelBottom.load(), -140.0f);
    EXPECT_EQ (g.m_levelTop.load(), -6.0f);
}

TEST (GraphRecords, RecordsFollowTheSizeAndNeverShrinkInNumber)
{
    HostedGraph<> h;
    auto& g = h.graph;
    g.setSize (300, 200);
    // Resizing sets the point count of every existing record to the new width.
    EXPECT_EQ (g.getDispInfo (0)->m_numPoints, 300);

    // New records have one point until the next resize.
    g.ensureNumDispInfos (3);
    EXPECT_EQ (g.getNumDispInfos(), 3);
    EXPECT_EQ (g.getDispInfo (2)->m_numPoints, 1);
    // Asking for fewer records than exist keeps all of them.
    g.ensureNumDispInfos (2);
    EXPECT_EQ (g.getNumDispInfos(), 3);
    g.setSize (250, 200);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (g.getDispInfo (i)->m_numPoints, 250);
    // Unlike a record's own setNumPoints (see below, where -4 gives 0), the graph's call with 0
    // leaves each record one point.
    g.setNumPoints (0);
    EXPECT_EQ (g.getDispInfo (1)->m_numPoints, 1);

    // The count itself (3) and the most negative int check both ends of the index test.
    for (int bad : { -1, 3, 1000, std::numeric_limits<int>::min() })
    {
        EXPECT_EQ (g.getDispInfo (bad), nullptr) << bad;
        EXPECT_EQ (g.getGraphDisplayInfo (bad), nullptr) << bad;
        EXPECT_FALSE (g.isFilled (bad)) << bad;
    }

    // The base's own records: the same rules.
    CFreqGraph base;
    base.ensureNumDispInfos (2);
    EXPECT_EQ (base.getNumDispInfos(), 2);
    EXPECT_EQ (base.getDispInfo (-1), nullptr);
    EXPECT_EQ (base.getDispInfo (2), nullptr);
    base.setSize (120, 50);
    EXPECT_EQ (base.getDispInfo (1)->m_numPoints, 120);

    // Opacities follow the size fade.
    CFreqGraph faded;
    // A width of 150 lies half way from the zero width 100 to the full width 200, and a height of
    // 100 is at full, so the expected 0.5 comes from the width fade.
    faded.m_fullWidth = 200;
    faded.m_zeroWidth = 100;
    faded.m_fullHeight = 100;
    faded.m_zeroHeight = 0;
    faded.setSize (150, 100);
    for (auto& a : faded.m_alphas)
        EXPECT_FLOAT_EQ (a.load(), 0.5f);
}

TEST (GraphRecords, ARecordKeepsItsRowsUntilItsSizeChangesAndResetsToZero)
{
    CFreqGraphDispInfo record;
    // A new record starts with one point.
    EXPECT_EQ (record.m_numPoints, 1);
    record.setNumPoints (8);
    // These entries imply at least four value rows and eight peak rows, each as long as the point
    // count.
    record.m_values[3][7] = 1.0f;
    record.m_peaks[7][0] = 2.0f;
    record.m_peakTimes[0][4] = 99;
    record.m_curvePoints[2][1] = { 4, 5 };
    record.m_averageCount = 6;

    // Setting the same count keeps every row, curve points included.
    record.setNumPoints (8);     // the same size keeps everything
    EXPECT_EQ (record.m_values[3][7], 1.0f);
    EXPECT_EQ (record.m_curvePoints[2][1], juce::Point<int> (4, 5));

    auto observer = observerShowing (1, 256, [] (int, int) { return 1.0; });
    // The observer attached to slot 4 is reset along with the record.
    record.m_observers[4] = observer;
    record.reset();
    EXPECT_EQ (record.m_values[3][7], 0.0f);
    EXPECT_EQ (record.m_peaks[7][0], 0.0f);
    EXPECT_EQ (record.m_peakTimes[0][4], 0);
    EXPECT_EQ (record.m_averageCount, 0);
    EXPECT_EQ (record.m_curvePoints[2][1], juce::Point<int> (4, 5));   // points are the graphs' own
    {
        const Observer::ScopedRead read (*observer);
        // observerShowing filled every bin with power 1, so a 0 here shows that reset reached the
        // observer's data.
        EXPECT_EQ (read.getPower().getChannelPointer (0)[5], 0.0);      // the source was reset
    }

    // A different count rebuilds every row, so even the curve points that reset kept return to (0,
    // 0).
    record.setNumPoints (3);     // a new size: every row anew
    EXPECT_EQ (record.m_curvePoints[2][1], juce::Point<int> (0, 0));
    record.setNumPoints (-4);
    EXPECT_EQ (record.m_numPoints, 0);
}

TEST (GraphRecords, ReadoutTextsOfFrequenciesAndNotes)
{
    CFreqGraph g;
    struct Case { int scale; float frequency; const char* text; float nearest; };
    // Scale 0 prints rounded hertz and hands the frequency back unchanged as its nearest; scale 4
    // names notes and snaps to the nearest equal-tempered pitch, e.g. 450 Hz snaps to A4 at 440
    // Hz.
    const Case cases[] = {
        { 0, 1000.0f, "1000Hz", 1000.0f }, { 0, 999.6f, "1000Hz", 999.6f }, { 0, 20.4f, "20Hz", 20.4f },
        { 4, 440.0f, "A4", 440.0f }, { 4, 450.0f, "A4", 440.0f }, { 4, 261.0f, "C4", 261.6256f },
        { 4, 10.0f, "", 10.3008f },       // below key 1: no name
        { 4, 1.0e30f, "", 0.0f },         // above key 300: no name
    };
    for (const auto& c : cases)
    {
        g.m_frequencyScale = c.scale;
        EXPECT_EQ (g.frequencyText (c.frequency), c.text) << c.frequency;
        // A nearest of 0 marks cases whose nearest frequency is not checked.
        if (c.nearest > 0.0f)
        {
            // The tolerance is relative, 1e-5 of the expected frequency.
            EXPECT_NEAR (g.nearestNoteFrequency (c.frequency), c.nearest, c.nearest * 1.0e-5f) << c.frequency;
        }
    }

    char name[8];
    // Key 40 names C4, in line with the nearest-note case that maps 261 Hz to C4 at 261.6256 Hz.
    EXPECT_TRUE (CFreqGraph::noteName (name, sizeof (name), 40));
    EXPECT_STREQ (name, "C4");

    // The readout holds at most 82 characters.
    g.setHoverText (juce::String::repeatedString ("x", 200));
    EXPECT_EQ (g.getHoverText().length(), CFreqGraph::maxHoverTextLength);
}

//==============================================================================
TEST (GraphRecords, NewSpectrumRecordsAndTheirDefaults)
{
    CFreqSpectrumGraph g;
    EXPECT_EQ (g.getTypeName(), "CFreqSpectrumGraph");
    // A fresh spectrum graph holds no record until ensureNumDispInfos asks for some.
    EXPECT_EQ (g.getNumDispInfos(), 0);
    g.ensureNumDispInfos (2);
    auto* r = g.getGraphDisplayInfo (1);
    ASSERT_NE (r, nullptr);
    // The base accessor returns the same object, so the base's records are the spectrum records.
    EXPECT_EQ (static_cast<CFreqGraph&> (g).getDispInfo (1), r);
    EXPECT_TRUE (g.isFilled (1));
    for (int i = 0; i < 3; ++i)
    {
        // Fill and outline colours start fully transparent black (ARGB 0), while peaks start as
        // the default colour at alpha 0.3.
        EXPECT_EQ (r->m_colours[i].load().getARGB(), 0u);
        EXPECT_EQ (r->m_outlineColours[i].load().getARGB(), 0u);
        EXPECT_EQ (r->m_peakColours[i].load(), juce::Colour().withAlpha (0.3f));
    }
    for (auto& c : r->m_referenceColours)
        EXPECT_EQ (c.load().getARGB(), 0xff969696u);
    EXPECT_EQ (r->m_colourMode.load(), 0);
    EXPECT_FALSE (r->m_legacyMode);
    EXPECT_FALSE (g.m_referenceShown.load());
    EXPECT_EQ (g.m_referenceGain[1].load(), 1.0f);
    EXPECT_EQ (g.m_referenceOffset[0].load(), 0.0f);
}

TEST (GraphRecords, CapturingAReferenceCopiesTheLiveRowsOfEveryRecord)
{
    for (bool clearLive : { false, true })
    {
        CFreqSpectrumGraph g;
        g.ensureNumDispInfos (2);
        // Width 4 gives every row four points, which is the range the loops below fill and check.
        g.setSize (4, 10);
        for (int i = 0; i < 2; ++i)
            for (int k = 0; k < 2; ++k)
                for (int j = 0; j < 4; ++j)
                {
                    // Each value encodes its place: record 1, row 0, column 3 holds 103, so a copy
                    // from the wrong row or record shows.
                    g.getGraphDisplayInfo (i)->m_values[k][j] = (float) (100 * i + 10 * k + j);
                    g.getGraphDisplayInfo (i)->m_peaks[k][j] = 5.0f;
                }
        // Set beforehand to show that capturing turns live reference mode off.
        g.m_referenceLive = true;
        g.captureReference (clearLive);

        EXPECT_TRUE (g.m_referenceShown.load());
        EXPECT_FALSE (g.m_referenceLive.load());
        for (int i = 0; i < 2; ++i)
            for (int k = 0; k < 2; ++k)
                for (int j = 0; j < 4; ++j)
                {
                    auto* r = g.getGraphDisplayInfo (i);
                    // The reference lives in rows 2 and 3, copied from live rows 0 and 1.
                    EXPECT_EQ (r->m_values[k + 2][j], (float) (100 * i + 10 * k + j)) << clearLive;
                    // With clearLive the live values and peaks become 0; without it they stay as
                    // they were.
                    EXPECT_EQ (r->m_values[k][j], clearLive ? 0.0f : (float) (100 * i + 10 * k + j)) << clearLive;
                    EXPECT_EQ (r->m_peaks[k][j], clearLive ? 0.0f : 5.0f) << clearLive;
                }
    }

    CFreqSpectrumGraph empty;
    // With no records there is nothing to copy, yet the reference is still marked shown.
    empty.captureReference (true);
    EXPECT_TRUE (empty.m_referenceShown.load());
}

TEST (GraphRecords, FrequencyColoursFollowThePaletteOrMarkAnUnexpectedMode)
{
    // 5 Hz .. 19995 Hz over 400 columns: p runs from 0 to 1 along the columns.
    const float fmin = 5.0f, fmax = 19995.0f;
    for (int column : { 0, 57, 200, 399, 400 })
    {
        // The column's frequency is laid out logarithmically from fmin, and p is its log distance
        // from 5 Hz over log (19995 / 5) = log 3999, so column 0 gives 0 and column 400 gives 1.
        const float p = std::log (fmin * std::exp (std::log (fmax / fmin) / 400.0f * (float) column) / 5.0f) / std::log (3999.0f);
        EXPECT_EQ (CFreqSpectrumGraph::frequencyColour (fmin, fmax, 400, column, 1), getPaletteColour (p, 6)) << column;
        // Mode 3 quantises p to twelfths after adding 0.003, so p = 0.4995 becomes trunc (6.03) /
        // 12 = 0.5.
        const float stepped = std::trunc ((p + 0.003f) * 12.0f) / 12.0f;
        EXPECT_EQ (CFreqSpectrumGraph::frequencyColour (fmin, fmax, 400, column, 3), getPaletteColour (stepped, 6)) << column;
    }

    // Twelve steps: mode 3 takes only thirteen colours over the whole axis.
    std::set<juce::uint32> steps;
    // All 401 columns from 0 through 400 are sampled, so p covers the whole 0 .. 1.
    for (int column = 0; column <= 400; ++column)
        steps.insert (CFreqSpectrumGraph::frequencyColour (fmin, fmax, 400, column, 3).getARGB());
    EXPECT_LE (steps.size(), 13u);
    EXPECT_GE (steps.size(), 12u);

    // Below 5 Hz the palette clamps to its first step; modes without a palette are hot pink.
    EXPECT_EQ (CFreqSpectrumGraph::frequencyColour (1.0f, 100.0f, 100, 0, 1), getPaletteStepColour (0, 6));
    // Only modes 1 and 3 use the palette; every other mode in this list gives hot pink.
    for (int mode : { 0, 2, 4, 5, 6, 7, -1 })
        EXPECT_EQ (CFreqSpectrumGraph::frequencyColour (fmin, fmax, 400, 10, mode), CFreqSpectrumGraph::hotPink) << mode;
    // A width of 0 is treated the same as a width of 1.
    EXPECT_EQ (CFreqSpectrumGraph::frequencyColour (fmin, fmax, 0, 10, 1), CFreqSpectrumGraph::frequencyColour (fmin, fmax, 1, 10, 1));

    // A frame asking for an unexpected mode also draws the pulsing frame (its outline first).
    HostedGraph<> h;
    // Made after the graph, so only the calls that follow are recorded.
    Recorded r;
    // The hosted graph's default 20 .. 20000 Hz over 400 columns feeds the static function, and in
    // mode 1 nothing is drawn.
    EXPECT_EQ (h.graph.getFrequencyColour (3, 1), CFreqSpectrumGraph::frequencyColour (20.0f, 20000.0f, 400, 3, 1));
    EXPECT_TRUE (r.calls ({ "glRecti" }).empty());
    // Mode 0 has no palette, so besides returning hot pink the frame draws rectangles.
    EXPECT_EQ (h.graph.getFrequencyColour (3, 0), CFreqSpectrumGraph::hotPink);
    EXPECT_FALSE (r.calls ({ "glRecti" }).empty());
}

//==============================================================================
TEST (GraphDrawing, DegenerateRangesAndSizesDrawNothing)
{
    struct Case { const char* what; float fmin, fmax; int w, h; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        { "no width", 20.0f, 20000.0f, 0, 200 }, { "no height", 20.0f, 20000.0f, 400, 0 },
        { "minimum 0", 0.0f, 20000.0f, 400, 200 }, { "negative minimum", -20.0f, 20000.0f, 400, 200 },
        { "equal", 1000.0f, 1000.0f, 400, 200 }, { "reversed", 20000.0f, 20.0f, 400, 200 },
        { "NaN", nan, 20000.0f, 400, 200 }, { "infinite", 20.0f, std::numeric_limits<float>::infinity(), 400, 200 },
    };
    for (const auto& c : cases)
    {
        // A fresh graph per case, so no size or range carries over from the previous case.
        HostedGraph<tatest::SpectrumBarGraph> h;
        // Data and a readout text are set up first, so any drawing that got past the checks would
        // be recorded.
        h.graph.setDispInfoObserver (0, 0, observerShowing (1, 4096, [] (int, int) { return 1.0; }));
        h.graph.m_freqMin = c.fmin;
        h.graph.m_freqMax = c.fmax;
        h.graph.setSize (c.w, c.h);
        h.graph.setHoverText ("1000Hz");
        Recorded r;
        h.graph.paintOgl (0);
        // Asked without names, the recorder lists every GL call, so this checks that none happened
        // at all.
        EXPECT_TRUE (r.recorder.getCalls().empty()) << c.what;
    }

    // A frame of a usable graph draws background, grid, bars, labels and the readout.
    HostedGraph<tatest::SpectrumBarGraph> h;
    h.graph.setDispInfoObserver (0, 0, observerShowing (1, 4096, [] (int, int) { return 1.0; }));
    h.graph.setHoverText ("1000Hz");
    Recorded r;
    h.graph.paintOgl (0);
    // More than one rectangle per column of the 400-pixel width.
    EXPECT_GT (r.calls ({ "glRecti" }).size(), 400u);
    EXPECT_FALSE (r.calls ({ "glBegin" }).empty());    // text quads
}

TEST (GraphDrawing, TheBackgroundIsPalerAboveHalfTheSampleRate)
{
    HostedGraph<> h;
    const auto colour = juce::Colour (0xff204060);
    // Built the way the shaded background is expected to be: the base colour brightened by 0.5 at
    // alpha 0.2.
    const auto paler = colour.brighter (0.5f).withAlpha (0.2f);
    struct Case { const char* what; float fmax; bool shaded; };
    // At 48 kHz half the sample rate is 24000 Hz: outside a range ending at 20000, inside one
    // ending at 40000.
    const Case cases[] = { { "Nyquist above the range", 20000.0f, false }, { "Nyquist inside", 40000.0f, true } };
    for (const auto& c : cases)
    {
        h.graph.m_freqMax = c.fmax;
        Recorded r;
        h.graph.drawPlotBackground (colour);
        Calls expected { rect (0, 0, 400, 200) };
        if (c.shaded)
        {
            // The log position of 24000 Hz in 20 .. 40000 Hz over 400 px: log (1200) / log (2000)
            // * 400 = 373.1, truncated to 373.
            const int xn = (int) (std::log (24000.0 / 20.0) * 400 / std::log (c.fmax / 20.0f));
            expected.push_back (rect (xn, 0, 400, 200));
        }
        EXPECT_EQ (r.calls ({ "glRecti" }), expected) << c.what;
        // Drawing also stores the colour it was given in the graph.
        EXPECT_EQ (h.graph.m_displayColour, colour);
        if (c.shaded)
        {
            const auto colours = r.calls ({ "glColor4ub" });
            ASSERT_FALSE (colours.empty());
            // The shading is drawn last, so its colour is the last one set.
            EXPECT_EQ (colours.back(), "glColor4ub " + juce::String (paler.getRed()) + " " + juce::String (paler.getGreen()) + " "
                                           + juce::String (paler.getBlue()) + " " + juce::String (paler.getAlpha()));
        }
    }

    // With the background switched off, the call issues nothing at all, not even the base
    // rectangle.
    h.graph.m_showBackground = false;
    Recorded r;
    h.graph.drawPlotBackground (colour);
    EXPECT_TRUE (r.recorder.getCalls().empty());
}

TEST (GraphDrawing, GridLinesAreDrawnWhereTheRecordsSay)
{
    HostedGraph<> h;
    // 600 px wide; every grid line is expected as a one-pixel rectangle over the full 200 px
    // height.
    h.graph.setSize (600, 200);
    {
        Recorded r;
        h.graph.drawFrequencyGrid();
        const auto lines = h.graph.getFrequencyGridLines();
        ASSERT_EQ (lines.size(), 27u);
        Calls expected;
        for (const auto& l : lines)
            expected.push_back (rect (l.lineX, 0, l.lineX + 1, 200));
        EXPECT_EQ (r.calls ({ "glRecti" }), expected);
    }

    // Note lines of a narrow range lie partly outside the component: recorded, not drawn.
    h.graph.m_frequencyScale = CFreqGraph::noteScale;
    h.graph.m_freqMin = 100.0f;
    h.graph.m_freqMax = 200.0f;
    {
        Recorded r;
        h.graph.drawFrequencyGrid();
        const auto lines = h.graph.getFrequencyGridLines();
        int inside = 0;
        for (const auto& l : lines)
            inside += (l.lineX >= 0 && l.lineX < 600) ? 1 : 0;
        EXPECT_LT (inside, (int) lines.size());
        // Exactly the lines inside 0 .. 599 are drawn.
        EXPECT_EQ ((int) r.calls ({ "glRecti" }).size(), inside);
    }

    // Below 1 Hz there is no grid at all.
    h.graph.m_freqMin = 0.5f;
    Recorded r;
    h.graph.drawFrequencyGrid();
    EXPECT_TRUE (h.graph.getFrequencyGridLines().empty());
    EXPECT_TRUE (r.calls ({ "glRecti" }).empty());
}

TEST (GraphDrawing, LevelGridAndLabelsOfOneAndTwoPanes)
{
    HostedGraph<> h;
    h.graph.setSize (400, 300);
    h.graph.setLevelRange (-60.0f, 0.0f, false);
    // Over 60 dB and 300 px each 5 dB takes 25 px, so the first line, -5 dB, sits at y 25 and the
    // eleventh is -55 dB.
    h.graph.computeLevelGrid (1);
    auto lines = h.graph.getLevelGridLines();
    ASSERT_EQ (lines.size(), 11u);
    EXPECT_EQ (lines.front().y, 25);
    EXPECT_EQ (lines.back().level, -55.0f);

    // Two panes give 5 lines, and 0 panes give none.
    h.graph.computeLevelGrid (2);
    EXPECT_EQ (h.graph.getLevelGridLines().size(), 5u);
    h.graph.computeLevelGrid (0);
    EXPECT_TRUE (h.graph.getLevelGridLines().empty());

    // With margins the frequency-axis row leaves the panes.
    h.graph.m_useMargins = true;
    h.graph.m_bottomMargin = 50;
    // The 50 px margin leaves 250 px for the panes, so -5 dB lies at 5 * 250 / 60 = 20.8,
    // truncated to 20.
    h.graph.computeLevelGrid (1);
    lines = h.graph.getLevelGridLines();
    ASSERT_FALSE (lines.empty());
    EXPECT_EQ (lines.front().level, -5.0f);
    EXPECT_EQ (lines.front().y, (int) (5.0f * 250.0f / 60.0f));

    // Mirrored labels come twice.
    h.graph.m_useMargins = false;
    h.graph.computeLevelGrid (2);
    Recorded single;
    h.graph.drawLevelLabels (false);
    // Counted before the mirrored draw, so it holds only the single draw's text quads.
    const auto once = single.calls ({ "glBegin" }).size();
    Recorded mirrored;
    h.graph.drawLevelLabels (true);
    EXPECT_GT (once, 0u);
    // Every label of the mirrored draw appears twice, once per side.
    EXPECT_EQ (mirrored.calls ({ "glBegin" }).size(), 2 * once);
}

TEST (GraphDrawing, TheStripHighlightTheScaleStripAndTheReadout)
{
    HostedGraph<> h;
    auto& g = h.graph;

    // A narrow graph draws the strip highlight but no labels.
    g.setSize (35, 200);
    // The grid is computed first, since the labels are placed by its lines.
    g.drawFrequencyGrid();
    {
        Recorded r;
        g.m_mouseMode = 1;
        g.drawFrequencyLabels();
        // Mouse mode 1 lights a 12 px strip along the bottom edge over the full 35 px width.
        EXPECT_EQ (r.calls ({ "glRecti" }), Calls { rect (0, 188, 35, 200) });
        EXPECT_TRUE (r.calls ({ "glBegin" }).empty());
        // The strip's fade after this one frame.
        EXPECT_FLOAT_EQ (g.m_axisStripFade, 0.02f);
    }

    // The level strip's background: grey 100 over the strip, grey 150 while dragging, on the
    // labels' side.
    g.setSize (400, 200);
    struct Case { int mode, side; Calls rects; const char* colour; };
    // Modes 2 and 4 shade a 35 px level strip on the side m_levelLabelSide names (0 left, 1
    // right), in grey 100 and 150; modes 0 and 1 shade none.
    const Case cases[] = {
        { 0, 0, {}, nullptr },
        { 2, 0, { rect (0, 0, 35, 200) }, "glColor4ub 100 100 100 100" },
        { 4, 1, { rect (365, 0, 400, 200) }, "glColor4ub 150 150 150 100" },
        { 1, 0, {}, nullptr },
    };
    for (const auto& c : cases)
    {
        g.m_mouseMode = c.mode;
        g.m_levelLabelSide = c.side;
        Recorded r;
        g.drawScaleStripBackground();
        EXPECT_EQ (r.calls ({ "glRecti" }), c.rects) << c.mode;
        if (c.colour != nullptr)
        {
            const auto colours = r.calls ({ "glColor4ub" });
            // Other colours may be set too, so only the presence of the expected colour call is
            // checked.
            EXPECT_NE (std::find (colours.begin(), colours.end(), juce::String (c.colour)), colours.end()) << c.mode;
        }
    }

    // The readout: nothing while empty, nothing on a third label side, text otherwise.
    struct Readout { const char* text; int side; bool drawn; };
    // Only a non-empty text on side 0 or 1 draws anything.
    const Readout readouts[] = { { "", 0, false }, { "1000Hz", 2, false }, { "1000Hz", 0, true }, { "1000Hz", 1, true } };
    for (const auto& c : readouts)
    {
        g.setHoverText (c.text);
        g.m_levelLabelSide = c.side;
        Recorded r;
        g.drawHoverReadout();
        EXPECT_EQ (! r.recorder.getCalls().empty(), c.drawn) << c.text << " side " << c.side;
    }

    // Fixed decade labels: eight texts.
    g.m_fixedFrequencyLabels = true;
    Recorded r;
    g.drawFrequencyLabels();
    // Each fixed label is drawn as one glBegin, so eight labels give eight.
    EXPECT_EQ (r.calls ({ "glBegin" }).size(), 8u);
}
