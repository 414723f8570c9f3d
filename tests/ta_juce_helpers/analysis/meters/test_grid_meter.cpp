// The grid meter: its linear layout and segment rectangles, the segments a frame draws (lit,
// part lit and unlit, band colours, markers, blinking, the alpha that carries over), checked as
// records, as rows and columns of a software render and as recorded GL rectangles; ranges
// that cannot be drawn draw nothing.

#include "MeterTestSupport.h"

#include "AnalysisTestClock.h"
#include "ta_juce_helpers/controls/ControlsTestSupport.h"
#include "ta_juce_helpers/analysis/meters/TaJuceGridMeter.h"
#include "ta_juce_helpers/analysis/observers/TaJuceObserverTimeDomainCorrelation.h"
#include "ta_juce_helpers/opengl/OglTestSupport.h"

#include <limits>

using namespace metertest;

namespace
{
/** A grid meter of 20 x 240 (vertical), range -60 .. 0 in steps of 6, gap 1. */
struct GridMeterTest : public MeterFixture<TaJuceGridMeter>
{
    // The 240 rows over a 60-unit range give 4 pixels a unit, so each 6-unit segment spans 24
    // rows: 23 drawn and one gap row.
    GridMeterTest() : MeterFixture (20, 240) {}

    /** "upper/lower@alpha" of every segment a frame would draw, in drawing order. */
    std::vector<std::string> segmentTexts()
    {
        // computeSegments returns segments in drawing order. Comparing these strings checks order,
        // bounds and alpha of a whole frame at once.
        std::vector<std::string> texts;
        for (const auto& s : meter.computeSegments())
            texts.push_back (levelText (s.upper) + "/" + levelText (s.lower) + "@" + std::to_string (s.colour.getAlpha()));
        return texts;
    }
};

// The band colours the segments should take. Judging by the expectations below, -20 and lower are
// green, the segment topped by -12 is yellow, and the top segment is red.
const juce::Colour bandGreen (0xff00ff00), bandYellow (0xffffff00), bandRed (0xffff0000);
}

//==============================================================================
TEST_F (GridMeterTest, LayoutAndSegmentRectanglesFollowTheLinearMap)
{
    // rectMinus6To12 is the "x y w h" text of the segment from -6 down to -12, as given by the
    // linear map.
    struct Case { const char* what; int orientation, w, h; float ppu; int origin; const char* rectMinus6To12; };
    // Worked numbers: vertical 240 high gives 240 / 60 = 4 px a unit, y = 6 * 4 = 24 and height 24
    // - 1 gap = 23. Horizontal counts from the right edge at 240, so x = 240 - 12 * 4 = 192. At
    // 120 high, 2 px a unit gives y 12 and height 11.
    const Case cases[] = {
        { "vertical, 240 high",   TaJuceSegmentMeter::vertical,   20, 240, 4.0f, 0,   "0 24 20 23" },
        { "horizontal, 240 wide", TaJuceSegmentMeter::horizontal, 240, 20, 4.0f, 240, "192 0 23 20" },
        { "vertical, 120 high",   TaJuceSegmentMeter::vertical,   20, 120, 2.0f, 0,   "0 12 20 11" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        meter.m_orientation = c.orientation;
        meter.setSize (c.w, c.h);
        meter.updateLayout();
        EXPECT_EQ (meter.getPixelsPerUnit(), c.ppu);
        EXPECT_EQ (meter.getPixelOrigin(), c.origin);
        EXPECT_EQ (rectText (meter.getSegmentRect (-6.0f, -12.0f)), c.rectMinus6To12);
    }

    // A segment whose length truncates to exactly the gap is one pixel long; shorter, nothing.
    meter.m_orientation = TaJuceSegmentMeter::vertical;
    meter.setSize (20, 240);
    meter.updateLayout();
    // 0.25 units at 4 px a unit is exactly 1 pixel, equal to the gap, and still yields one row at
    // the bottom edge, y 239.
    EXPECT_EQ (rectText (meter.getSegmentRect (-59.75f, -60.0f)), "0 239 20 1");
    // 0.1 units is 0.4 px, which truncates to 0, shorter than the gap, so the rectangle is empty.
    EXPECT_TRUE (meter.getSegmentRect (-59.9f, -60.0f).isEmpty());

    // Ten segments from (0, -6) down to (-54, -60), lit from the top and from the bottom.
    show (-30.0f);
    meter.m_fillsFromTop = true;
    // At -30, top-down lights the five segments from 0 down to -30 at 255 and leaves the rest at
    // 40. The drawing order runs from the top.
    const std::vector<std::string> downwards { "0/-6@255", "-6/-12@255", "-12/-18@255", "-18/-24@255", "-24/-30@255",
                                               "-30/-36@40", "-36/-42@40", "-42/-48@40", "-48/-54@40", "-54/-60@40" };
    EXPECT_EQ (segmentTexts(), downwards);
    meter.m_fillsFromTop = false;
    // Bottom-up, the same level lights the five segments from -60 up to -30. Both the order and
    // the lit half are mirrored.
    const std::vector<std::string> upwards { "-54/-60@255", "-48/-54@255", "-42/-48@255", "-36/-42@255", "-30/-36@255",
                                             "-24/-30@40", "-18/-24@40", "-12/-18@40", "-6/-12@40", "0/-6@40" };
    EXPECT_EQ (segmentTexts(), upwards);
}

// With top 3 and bottom -62, the 6-unit grid still falls on multiples of 6. The leftover ends
// become partial segments 3/0 and -60/-62, and bottom-up only reverses the list.
TEST_F (GridMeterTest, TheGridIsAnchoredAtLevelZeroNotAtTheTop)
{
    meter.m_top = 3.0f;
    meter.m_bottom = -62.0f;
    show (-100.0f);
    for (const bool fromTop : { true, false })
    {
        meter.m_fillsFromTop = fromTop;
        std::vector<std::string> bounds;
        for (const auto& s : meter.computeSegments())
            bounds.push_back (levelText (s.upper) + "/" + levelText (s.lower));
        std::vector<std::string> expected { "3/0" };
        // Expected full segments 0/-6 through -54/-60, between the two partial ones.
        for (int upper = 0; upper > -60; upper -= 6)
            expected.push_back (std::to_string (upper) + "/" + std::to_string (upper - 6));
        expected.push_back ("-60/-62");
        if (! fromTop)
            std::reverse (expected.begin(), expected.end());
        EXPECT_EQ (bounds, expected) << (fromTop ? "from the top" : "from the bottom");
    }
}

TEST_F (GridMeterTest, SoftwarePaintFillsTheSegmentsRowByRow)
{
    // Lit from the bottom up to -20: the segments up to -18 in green (the one holding -20 in
    // the band of -20), the unlit ones above in the colour of the band at their top.
    show (-20.0f);
    // Level -20 at 4 px a unit puts -18 at row 72. Each segment covers rows y .. y+22, and its
    // last row, y+23, is the gap, so row 239 stays black.
    const auto image = renderSoftware (meter, 20, 240);
    // Unlit segments are drawn at alpha 40 over the black background. The check uses near()
    // because blending may round by a step.
    const auto unlit = [] (juce::Colour c) { return overBlack (c.withAlpha ((juce::uint8) 40)); };

    const std::vector<PixelRun> expected {
        { 0, 22, unlit (bandRed) }, { 24, 46, unlit (bandYellow) }, { 48, 70, unlit (bandYellow) },
        { 72, 94, bandGreen.getARGB() }, { 96, 118, bandGreen.getARGB() }, { 120, 142, bandGreen.getARGB() },
        { 144, 166, bandGreen.getARGB() }, { 168, 190, bandGreen.getARGB() }, { 192, 214, bandGreen.getARGB() },
        { 216, 238, bandGreen.getARGB() } };
    for (const int x : { 0, 9, 19 })
    {
        const auto runs = runsDownColumn (image, x);
        ASSERT_EQ (runs.size(), expected.size()) << "column " << x;
        for (size_t i = 0; i < runs.size(); ++i)
        {
            EXPECT_EQ (runs[i].first, expected[i].first) << "column " << x << ", segment " << i;
            EXPECT_EQ (runs[i].last, expected[i].last) << "column " << x << ", segment " << i;
            EXPECT_TRUE (near (runs[i].argb, expected[i].argb)) << "column " << x << ", segment " << i;
        }
    }
    // Row 100 lies inside the -24/-30 segment (rows 96 to 118), and that segment fills all 20
    // columns.
    EXPECT_EQ (runsAlongRow (image, 100), (std::vector<PixelRun> { { 0, 19, bandGreen.getARGB() } })) << "the full width";

    // Horizontal: the same segments from left (bottom) to right (top), the gap at each right end.
    meter.m_orientation = TaJuceSegmentMeter::horizontal;
    // Horizontal, level -24 maps to x = 240 - 24 * 4 = 144. So run 6 is the -24/-18 segment,
    // ending at 166 with its gap at 167.
    meter.setSize (240, 20);
    const auto row = runsAlongRow (renderSoftware (meter, 240, 20), 10);
    ASSERT_EQ (row.size(), 10u);
    EXPECT_EQ (row.front(), (PixelRun { 0, 22, bandGreen.getARGB() }));
    EXPECT_EQ (row[6].first, 144);
    EXPECT_EQ (row[6].last, 166);
    EXPECT_TRUE (near (row.back().argb, unlit (bandRed)));
}

TEST_F (GridMeterTest, PartLitSegmentHoldsTheLevelInItsBand)
{
    // The segment holding the level (-20 lies in -24 .. -18) takes m_partLitAlpha. Those fully
    // below take m_litAlpha and those above take 40.
    meter.m_partLitAlpha = 120;
    meter.m_litAlpha = 200;
    show (-20.0f);
    const auto segments = meter.computeSegments();
    ASSERT_EQ (segments.size(), 10u);
    for (const auto& s : segments)
    {
        SCOPED_TRACE (juce::String (s.upper).toStdString());
        const int expectedAlpha = s.upper <= -24.0f ? 200 : s.upper == -18.0f ? 120 : 40;
        EXPECT_EQ (s.colour.getAlpha(), expectedAlpha);
    }
    // Index 6 in bottom-up order is -18/-24. It is coloured by the level's band, not by its top at
    // -18.
    EXPECT_EQ (segments[6].colour.withAlpha ((juce::uint8) 255), bandGreen) << "(-24, -18) in the band of -20";
    EXPECT_EQ (segments[7].colour.withAlpha ((juce::uint8) 255), bandYellow) << "(-18, -12) in the band of its top";
}

TEST_F (GridMeterTest, PeakMarkersStartMarginAndOverRangeBlinking)
{
    anatest::ManualAnalysisClock clock;
    // Every case shows level -100 after taking the peak, so any segment at 255 can only be the
    // marker.
    meter.m_litAlpha = 200;   // a marker's 255 stands out from lit segments
    struct Case
    {
        const char* what;
        bool fromTop;
        int marginMode;
        float peak;
        // The cases show the blink differing by direction. Bottom-up, phase 100 is white and 300
        // the band colour; top-down, phase 260 is white and 249 the band colour.
        juce::int64 phaseMs;       // the clock's milliseconds modulo 500
        int markerSegment;         // index in drawing order, -1 for none
        juce::uint32 markerColour;
    };
    // With margin mode 1, a peak below the range is marked on the bottom segment. With mode 0, no
    // marker appears for peaks at -65 or -80. Peak -33 lands in index 4, -36/-30.
    const Case cases[] = {
        { "a peak below the range, no start margin",     false, 1, -80.0f, 0,   0,  0xff00ff00 },
        { "a peak within the margin below the range",    false, 0, -65.0f, 0,   -1, 0 },
        { "a peak below the margin",                     false, 0, -80.0f, 0,   -1, 0 },
        { "a peak in range",                             false, 0, -33.0f, 0,   4,  0xff00ff00 },
        { "over the top, first half of the blink",       false, 0, 2.0f,   100, 9,  0xffffffff },
        { "over the top, second half of the blink",      false, 0, 2.0f,   300, 9,  0xffff0000 },
        { "from the top, below the range, second half",  true,  1, -80.0f, 260, 9,  0xffffffff },
        { "from the top, below the range, first half",   true,  1, -80.0f, 249, 9,  0xff00ff00 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        clock.set (1700000000000 + c.phaseMs);
        meter.m_fillsFromTop = c.fromTop;
        meter.m_startMarginMode = (std::uint8_t) c.marginMode;
        meter.m_showPeakMarker = true;
        meter.m_blinkOverRangePeak = true;
        // The holds are cleared so one case's peak cannot carry into the next. updatePeakHolds
        // then takes the level shown just before it.
        meter.resetPeakHolds();
        show (c.peak);
        meter.updatePeakHolds();
        show (-100.0f);   // the level itself lights nothing

        const auto segments = meter.computeSegments();
        ASSERT_EQ (segments.size(), 10u);
        for (int i = 0; i < 10; ++i)
        {
            const auto& s = segments[(size_t) i];
            if (i == c.markerSegment)
            {
                EXPECT_EQ (s.colour.getARGB(), c.markerColour) << "the marker, segment " << i;
            }
            else
            {
                // Lit segments are at 200 and unlit ones at 40, so 255 here would be a second
                // marker.
                EXPECT_NE (s.colour.getAlpha(), 255) << "segment " << i;
            }
        }
    }
}

TEST_F (GridMeterTest, MarkerColoursAndTheSecondMarker)
{
    meter.m_showPeakMarker = true;
    meter.m_showSecondPeakMarker = true;
    // Holds are fed -50 then -10: the first hold keeps -10 and the second keeps -50.
    meter.setPeakHoldBehaviour (1, 0.0f, -1.0f, -1.0f);   // the second hold keeps the smallest level
    meter.resetPeakHolds();
    show (-50.0f);
    meter.updatePeakHolds();
    show (-10.0f);
    meter.updatePeakHolds();

    // First marker at -10 in (-12, -6), second at -50 in (-54, -48); the level -40 lights up to -36.
    show (-40.0f);
    auto segments = meter.computeSegments();
    // In bottom-up order, index 1 is -54/-48 and index 8 is -12/-6.
    EXPECT_EQ (segments[1].colour, bandGreen) << "the second marker in the band of -50";
    EXPECT_EQ (segments[8].colour, bandYellow) << "the first marker in the band of -10";

    meter.setPeakMarkerColour (juce::Colour (0xff0000ff));
    segments = meter.computeSegments();
    // The set colour replaces only the first marker's band colour.
    EXPECT_EQ (segments[8].colour, juce::Colour (0xff0000ff)) << "a marker colour that is set";
    EXPECT_EQ (segments[1].colour, bandGreen) << "the second marker keeps its band";
}

TEST_F (GridMeterTest, AlphaCarriesOverFromOneSegmentToTheNextAlsoAfterAMarker)
{
    // Lit from the bottom, the alpha keeps its value unless a rule sets it: after the second
    // marker at -50 the lit segments above it keep the marker's 255 up to the level; then unlit.
    meter.m_litAlpha = 200;
    meter.m_showSecondPeakMarker = true;
    meter.setPeakHoldBehaviour (1, 0.0f, -1.0f, -1.0f);
    meter.resetPeakHolds();
    show (-50.0f);
    meter.updatePeakHolds();
    show (-20.0f);

    // The bottom segment is lit at 200. The marker segment's 255 is kept by each lit segment up to
    // -18/-24, holding the level, and the segments above fall to 40.
    const std::vector<std::string> expected { "-54/-60@200", "-48/-54@255", "-42/-48@255", "-36/-42@255", "-30/-36@255",
                                              "-24/-30@255", "-18/-24@255", "-12/-18@40", "-6/-12@40", "0/-6@40" };
    EXPECT_EQ (segmentTexts(), expected);
}

TEST_F (GridMeterTest, RangesThatCannotBeDrawnDrawNothingAndReturn)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case { const char* what; float top, bottom, step; int orientation; };
    // Cases cover a zero, negative or NaN step, an empty or inverted range, non-finite ends, a
    // step too small to reach the bottom, and an orientation that is neither value used above.
    const Case cases[] = {
        { "step 0",                  0.0f, -60.0f, 0.0f,    1 },
        { "negative step",           0.0f, -60.0f, -6.0f,   1 },
        { "top equal to bottom",     -6.0f, -6.0f, 6.0f,    1 },
        { "top below bottom",        -60.0f, 0.0f, 6.0f,    1 },
        { "NaN top",                 nan,  -60.0f, 6.0f,    1 },
        { "infinite bottom",         0.0f, -inf,   6.0f,    1 },
        { "NaN step",                0.0f, -60.0f, nan,     1 },
        { "a step too small to end", 0.0f, -60.0f, 1.0e-30f, 1 },
        { "orientation 2",           0.0f, -60.0f, 6.0f,    2 },
    };

    RecordedMeter gl (240, 240, meter);
    auto& recorder = gl.recorder;
    show (-20.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setRange (meter, c.top, c.bottom, c.step, c.orientation);
        // Each case must fail the range check, yield no segments, paint no software pixels and
        // record no GL rectangles.
        EXPECT_FALSE (meter.hasDrawableRange());
        EXPECT_TRUE (meter.computeSegments().empty());
        EXPECT_TRUE (runsDownColumn (renderSoftware (meter, 20, 240), 10).empty());
        recorder.clear();
        meter.paintOgl (0);
        EXPECT_TRUE (recordedRects (recorder).empty());
    }
}

TEST_F (GridMeterTest, OpenGLFillsTheSameRectanglesInTheSameColours)
{
    RecordedMeter gl (240, 240, meter);
    auto& recorder = gl.recorder;
    meter.m_partLitAlpha = 120;
    show (-20.0f);

    const auto segments = meter.computeSegments();
    gl.editor.m_surface.resetGLState();
    recorder.clear();
    meter.paintOgl (0);

    // Each glRecti with the colour last issued before it.
    std::vector<std::string> drawn, expected;
    juce::String colour;
    // Pairs each glRecti with the most recent glColor4ub text, so the comparison checks both the
    // rectangle and the colour it was filled with.
    for (const auto& call : recorder.getCalls ({ "glColor4ub", "glRecti" }))
    {
        if (call.startsWith ("glColor4ub"))
            colour = call.fromFirstOccurrenceOf (" ", false, false);
        else
            drawn.push_back ((call + " " + colour).toStdString());
    }
    for (const auto& s : segments)
    {
        const auto c = s.colour;
        // The glRecti arguments are the two corners (x, y, right, bottom), followed by the
        // segment's RGBA. The GL path must match computeSegments in order and colour.
        expected.push_back ("glRecti " + std::to_string (s.area.getX()) + " " + std::to_string (s.area.getY()) + " "
                            + std::to_string (s.area.getRight()) + " " + std::to_string (s.area.getBottom()) + " "
                            + std::to_string (c.getRed()) + " " + std::to_string (c.getGreen()) + " "
                            + std::to_string (c.getBlue()) + " " + std::to_string (c.getAlpha()));
    }
    EXPECT_EQ (drawn, expected);
}

TEST_F (GridMeterTest, AClickResetsThePeakHoldsWhenClicksAreOn)
{
    show (-12.0f);
    meter.updatePeakHolds();
    // Level -12 is now held as the first peak, so a reset can be seen.
    ASSERT_EQ (meter.getPeakHoldValue (0), -12.0f);

    const auto event = [this] { return ctltest::mouseAt (meter, { 5.0f, 5.0f }, {}, { 5.0f, 5.0f }); };
    meter.m_clicksEnabled = false;
    meter.mouseDown (event());
    EXPECT_EQ (meter.getPeakHoldValue (0), -12.0f);
    meter.m_clicksEnabled = true;
    meter.mouseDown (event());
    // A reset sets both holds to -1000, below any level the range draws.
    EXPECT_EQ (meter.getPeakHoldValue (0), -1000.0f);
    EXPECT_EQ (meter.getPeakHoldValue (1), -1000.0f);
}

TEST_F (GridMeterTest, WithoutALevelObserverAFrameDrawsThePulsingFrameAndPaintNothing)
{
    RecordedMeter gl (240, 240, meter);
    auto& recorder = gl.recorder;

    TaJuceObserverTimeDomainCorrelation::Ptr notALevel (new TaJuceObserverTimeDomainCorrelation (0, 1, 64));
    // Both no observer and a correlation observer, which gives no level, must take the same path.
    for (auto* shown : { static_cast<TaJuceObserver*> (nullptr), static_cast<TaJuceObserver*> (notALevel.get()) })
    {
        meter.setObserver (shown);
        recorder.clear();
        meter.paintOgl (0);
        // Four 1-pixel edges of the 20 x 240 bounds, then the 18 x 238 interior inside them.
        EXPECT_EQ (recordedRects (recorder), (std::vector<std::string> { "0 0 20 1", "0 239 20 1", "0 0 1 240", "19 0 1 240", "1 1 18 238" }))
            << "outline and inner fill";
        // In this state the frame draws no segments, and the software paint leaves the column
        // empty.
        EXPECT_TRUE (meter.computeSegments().empty());
        EXPECT_TRUE (runsDownColumn (renderSoftware (meter, 20, 240), 10).empty());
    }
}

TEST_F (GridMeterTest, ABandTableEndingBelowTheTopGivesItsLastBandAbove)
{
    // Every threshold at -100 or below: the band search stops at the last of the twenty bands
    // (never reading past the table) for every segment above them.
    TaJuceMeterBands low;
    for (int i = 0; i < TaJuceMeterBands::maxBands; ++i)
    {
        // Thresholds run from -120 for band 0 up to -101 for band 19, all below every segment.
        low.thresholds[i] = -100.0f - (float) (TaJuceMeterBands::maxBands - i);
        // Colours 0xff000001 .. 0xff000014 give each band a distinct blue value, so the last band
        // is recognisable as 0x14.
        low.colours[i] = juce::Colour ((juce::uint32) (0xff000000u | (juce::uint32) (i + 1)));
    }
    meter.setBands (low);
    meter.m_top = 12.0f;
    show (6.0f);
    const auto segments = meter.computeSegments();
    // Top 12 down to -60 in steps of 6 makes 72 / 6 = 12 full segments.
    ASSERT_EQ (segments.size(), 12u);
    for (const auto& s : segments)
        EXPECT_EQ (s.colour.withAlpha ((juce::uint8) 255), juce::Colour (0xff000014u)) << levelText (s.upper);
}
