// The fitted meter: its layout of whole pixels per unit and whole segments, the bar's rows in a
// software render and through GL, the lit rules of both directions, markers, the low-level
// alert that blinks with every meter of its painter, a top-down bar kept inside its bounds,
// layouts that follow changes, and ranges that cannot be drawn.

#include "MeterTestSupport.h"

#include "AnalysisTestClock.h"
#include "ta_juce_helpers/analysis/meters/TaJuceFittedMeter.h"
#include "ta_juce_helpers/analysis/meters/TaJuceMeterBlink.h"
#include "ta_juce_helpers/opengl/OglTestSupport.h"

#include <limits>

using namespace metertest;

namespace
{
const juce::Colour green (0xff00ff00), yellow (0xffffff00), red (0xffff0000), orange (0xffffa500);

/** A fitted meter of 20 x 200, range -60 .. 0 in steps of 6, lit 255. */
struct FittedMeterTest : public MeterFixture<TaJuceFittedMeter>
{
    FittedMeterTest() : MeterFixture (20, 200) {}
};
}

TEST_F (FittedMeterTest, LayoutFitsWholePixelsPerUnitAndWholeSegments)
{
    struct Case
    {
        const char* what;
        int orientation, w, h;
        bool noGaps;
        float bottom;
        int gap;
        float ppu;
        int origin;
        float displayedBottom, leftover;
    };
    const Case cases[] = {
        { "vertical 200, gaps",                 1, 20, 200, false, -60.0f, 1, 3.0f, 199, -60.0f, 10.0f / 3.0f },
        { "vertical 200, no gaps: one more",    1, 20, 200, true,  -60.0f, 0, 3.0f, 200, -66.0f, 2.0f / 3.0f },
        { "horizontal 200, gaps",               0, 200, 20, false, -60.0f, 1, 3.0f, 199, -60.0f, 10.0f / 3.0f },
        { "vertical 40: under a pixel a unit",  1, 20, 40,  false, -60.0f, 1, 0.0f, 9,   -60.0f, 0.0f },
        { "2 px a segment, horizontal",         0, 20, 10,  false, -60.0f, 1, 0.0f, 9,   -60.0f, 0.0f },
        { "2 px a segment, vertical",           1, 10, 20,  false, -60.0f, 0, 0.0f, 0,   -60.0f, 0.0f },
        { "a partial segment at the bottom",    1, 20, 200, false, -57.0f, 1, 3.0f, 199, -63.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        meter.m_orientation = c.orientation;
        meter.setSize (c.w, c.h);
        meter.m_noGaps = c.noGaps;
        meter.m_bottom = c.bottom;
        meter.updateLayout();
        EXPECT_FALSE (meter.m_needsLayout);
        EXPECT_EQ (meter.m_segmentGap, c.gap);
        EXPECT_EQ (meter.getPixelsPerUnit(), c.ppu);
        EXPECT_EQ (meter.getPixelOrigin(), c.origin);
        EXPECT_EQ (meter.getDisplayedBottom(), c.displayedBottom);
        EXPECT_FLOAT_EQ (meter.getLeftoverSpan(), c.leftover);
        EXPECT_FLOAT_EQ (meter.getDisplayedMinimum(), c.displayedBottom - c.leftover);
        EXPECT_FLOAT_EQ (meter.getScaleMinimum(), c.displayedBottom - c.leftover);
        EXPECT_EQ (meter.getScaleMaximum(), 0.0f);
    }
}

TEST_F (FittedMeterTest, TheBarsRowsInASoftwareRenderAndThroughGL)
{
    // Lit to the top: from the bottom, the start piece (the leftover span, its pixels counted
    // from the float levels lo = displayed bottom - leftover: 9 of the 10 in the layout, 1 of 2
    // without gaps), then the segments of 18 rows in the colour of the band at their top.
    struct Case { const char* what; bool noGaps; std::vector<PixelRun> runs; };
    const auto g = green.getARGB(), y = yellow.getARGB(), r = red.getARGB();
    const Case cases[] = {
        { "gaps of one row", false,
          { { 0, 17, r }, { 19, 36, y }, { 38, 55, y }, { 57, 74, g }, { 76, 93, g }, { 95, 112, g },
            { 114, 131, g }, { 133, 150, g }, { 152, 169, g }, { 171, 188, g }, { 190, 198, g } } },
        { "no gaps", true, { { 1, 18, r }, { 19, 54, y }, { 55, 199, g } } },
    };

    RecordedMeter gl (100, 240, meter);
    auto& recorder = gl.recorder;
    show (0.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        meter.m_noGaps = c.noGaps;
        const auto image = renderSoftware (meter, 20, 200);
        for (const int x : { 0, 10, 19 })
            EXPECT_EQ (runsDownColumn (image, x), c.runs) << "column " << x;

        std::vector<std::string> expected;
        for (const auto& s : meter.computeSegments())
            if (! s.area.isEmpty())
                expected.push_back (rectText (s.area));
        recorder.clear();
        meter.paintOgl (0);
        EXPECT_EQ (recordedRects (recorder), expected);
    }
}

TEST_F (FittedMeterTest, LitRulesOfBothDirections)
{
    struct Case { const char* what; bool fromTop; float level; };
    const Case cases[] = {
        { "bottom-up, below the displayed minimum", false, -80.0f },
        { "bottom-up, at -20",                      false, -20.0f },
        { "bottom-up, above the top",               false, 3.0f },
        { "top-down, at -20",                       true,  -20.0f },
        { "top-down, below the displayed minimum",  true,  -80.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        meter.m_fillsFromTop = c.fromTop;
        show (c.level);
        const auto segments = meter.computeSegments();
        ASSERT_GE (segments.size(), 11u);
        const float lo = meter.getDisplayedMinimum();
        const float g = c.level < lo ? lo : std::min (0.0f, c.level);

        for (size_t i = 1; i < segments.size(); ++i)
        {
            const auto& s = segments[i];
            SCOPED_TRACE (levelText (s.lower) + " .. " + levelText (s.upper));
            if (c.fromTop)
            {
                // Lit when the segment ends above the level, in the level's band.
                EXPECT_EQ (s.colour.getAlpha(), s.upper > g ? 255 : 40);
                if (s.upper > g)
                {
                    EXPECT_EQ (s.colour.withAlpha ((juce::uint8) 255), findThresholdBand (greenYellowRed(), g));
                }
            }
            else
            {
                // Lit when its middle lies below the level, in the band of its top (or the level's).
                const bool lit = (s.upper + s.lower) * 0.5f < g;
                EXPECT_EQ (s.colour.getAlpha(), lit ? 255 : 40);
                const float band = lit && g >= s.lower && s.upper > g ? g : s.upper;
                EXPECT_EQ (s.colour.withAlpha ((juce::uint8) 255), findThresholdBand (greenYellowRed(), band));
            }
        }
        // The start piece: bottom-up lit when its middle lies below the level; top-down always lit.
        const auto& start = segments.front();
        EXPECT_EQ (start.colour.getAlpha(), (c.fromTop || (start.upper + start.lower) * 0.5f < g) ? 255 : 40);
    }
}

TEST_F (FittedMeterTest, MarkersAndOverRangeBlinking)
{
    anatest::ManualAnalysisClock clock;
    meter.m_showPeakMarker = true;
    meter.m_blinkOverRangePeak = true;
    meter.m_litAlpha = 200;

    struct Case { const char* what; bool fromTop; float peak; juce::int64 phaseMs; bool topSegment; juce::uint32 colour; };
    const Case cases[] = {
        { "bottom-up over the top, first half",          false, 2.0f,   100, true,  0xffffffff },
        { "bottom-up over the top, second half",         false, 2.0f,   300, true,  0xffff0000 },
        { "top-down below the range, first half",        true,  -80.0f, 100, false, 0xffffffff },
        { "top-down below the range, second half",       true,  -80.0f, 300, false, 0xff00ff00 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        clock.set (1700000000000 + c.phaseMs);
        meter.m_fillsFromTop = c.fromTop;
        meter.resetPeakHolds();
        show (c.peak);
        meter.computeSegments();   // the peak holds take the peak
        show (-100.0f);
        const auto segments = meter.computeSegments();
        const auto& marker = c.topSegment ? segments.back() : segments[1];   // [0] is the start piece
        EXPECT_EQ (marker.colour.getARGB(), c.colour);
        int markers = 0;
        for (const auto& s : segments)
            markers += s.colour.getAlpha() == 255 ? 1 : 0;
        EXPECT_EQ (markers, 1);
    }
}

TEST_F (FittedMeterTest, TheLowLevelAlertBlinksWithEveryMeterOfItsPainter)
{
    // Steps of 0.5 over -10 .. 0 in 200 rows: the start piece is empty and the segment below
    // -9 is the one within a unit above the displayed bottom.
    anatest::ManualAnalysisClock clock;
    TaJuceFittedMeter other ("other");
    for (auto* m : { &meter, &other })
    {
        m->setBounds (0, 0, 20, 200);
        m->setBands (greenYellowRed());
        m->m_bottom = -10.0f;
        m->m_step = 0.5f;
        m->m_lowAlertEnabled = true;
        m->m_lowAlertActive = true;
    }
    show (-100.0f);
    other.setObserver (observer.get());

    // Two looks 600 ms apart leave the software painter's last flip at a known time, base.
    auto& painter = TaJuceMeterBlinkToggle::forSoftware();
    const bool openGLBefore = TaJuceMeterBlinkToggle::forOpenGL().isOn();
    const juce::int64 base = 1700000000600;
    clock.set (base - 600);
    painter.advance();
    clock.set (base);
    painter.advance();
    const bool first = painter.isOn();

    const auto alertSegments = [] (const std::vector<TaJuceMeterSegment>& segments)
    {
        int n = 0;
        for (size_t i = 1; i < segments.size(); ++i)
            if (segments[i].colour == orange)
                n += i == 1 ? 1 : 100;   // only the first segment after the start piece may blink
        return n;
    };
    struct Step { juce::int64 atMs; bool on; };
    const Step steps[] = { { 100, first }, { 501, ! first }, { 700, ! first }, { 1002, first } };
    for (const auto& step : steps)
    {
        clock.set (base + step.atMs);
        const auto a = meter.computeSegments();
        clock.advance (30);   // the other meter, drawn by the same painter in the same frame
        const auto b = other.computeSegments();
        EXPECT_EQ (alertSegments (a), step.on ? 1 : 0) << "at " << step.atMs << " ms";
        EXPECT_EQ (alertSegments (b), step.on ? 1 : 0) << "at " << step.atMs << " ms, the other meter";
        EXPECT_EQ (a.front().colour == orange, step.on) << "the start piece";
    }
    EXPECT_EQ (TaJuceMeterBlinkToggle::forOpenGL().isOn(), openGLBefore) << "the OpenGL painter has its own state";

    meter.m_lowAlertActive = false;
    EXPECT_EQ (alertSegments (meter.computeSegments()), 0);
}

TEST (MeterBlinkToggle, FlipsAfter500MillisecondsAlsoAcrossTheCountersWrap)
{
    // The state advance returns, and the milliseconds to its next flip after it.
    struct Case { juce::uint32 at; bool on; juce::uint32 toFlip; };
    const Case cases[] = {
        { 0xfffffe00u, true, 501u },            // more than 500 ms after 0
        { 0xfffffe00u + 300u, true, 201u },
        { 0x00000100u, false, 501u },           // 768 ms later, across the wrap
        { 0x00000250u, false, 165u },           // 336 ms after that flip
        { 0x00000400u, true, 501u },
    };
    TaJuceMeterBlinkToggle toggle;
    for (const auto& c : cases)
    {
        EXPECT_EQ (toggle.advance (c.at), c.on) << std::hex << c.at;
        EXPECT_EQ (toggle.millisecondsToFlip (c.at), c.toFlip) << std::hex << c.at;
        EXPECT_EQ (toggle.peek (c.at + c.toFlip - 1u), c.on) << "a millisecond before the flip";
        EXPECT_NE (toggle.peek (c.at + c.toFlip), c.on) << "at the flip";
    }
}

TEST (MeterBlink, TheMarkersPhaseAndItsNextFlip)
{
    // The white half of a marker's blink is the first quarter second of every half second.
    struct Case { juce::int64 at; int phase; juce::int64 nextFlip; };
    const Case cases[] = {
        { 1700000000000, 0, 1700000000250 },
        { 1700000000249, 249, 1700000000250 },
        { 1700000000250, 250, 1700000000500 },
        { 1700000000499, 499, 1700000000500 },
        { 1700000000750, 250, 1700000001000 },
        { 1700000001123, 123, 1700000001250 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (ta::meterBlinkPhase (c.at), c.phase) << c.at;
        EXPECT_EQ (ta::meterBlinkNextFlipMs (c.at), c.nextFlip) << c.at;
    }
}

TEST_F (FittedMeterTest, ATopDownBarStaysInsideItsBounds)
{
    // Top-down, the walk starts at the displayed minimum above the start piece and would run a
    // leftover span past the top; the piece there is cut at the edge.
    RecordedMeter gl (100, 240, meter);
    auto& recorder = gl.recorder;
    meter.m_fillsFromTop = true;
    show (-100.0f);

    for (const bool noGaps : { false, true })
    {
        meter.m_noGaps = noGaps;
        for (const auto& s : meter.computeSegments())
            EXPECT_TRUE (meter.getLocalBounds().contains (s.area) || s.area.isEmpty()) << rectText (s.area);

        const auto image = renderSoftware (meter, 40, 240, 10, 20);
        for (const int y : { 0, 10, 19, 220, 239 })
            EXPECT_TRUE (runsAlongRow (image, y).empty()) << "row " << y << " outside the meter";
        EXPECT_FALSE (runsAlongRow (image, 20).empty()) << "the meter's top row";

        recorder.clear();
        meter.paintOgl (0);
        for (const auto& rect : recordedRects (recorder))
        {
            const auto parts = juce::StringArray::fromTokens (juce::String (rect), " ", "");
            const juce::Rectangle<int> area (parts[0].getIntValue(), parts[1].getIntValue(), parts[2].getIntValue(), parts[3].getIntValue());
            EXPECT_TRUE (meter.getLocalBounds().contains (area)) << rect;
        }
    }
}

TEST_F (FittedMeterTest, TheLayoutFollowsChangesOfSizeAndRange)
{
    show (0.0f);
    meter.computeSegments();
    ASSERT_EQ (meter.getPixelOrigin(), 199);

    // 100 rows: 9 a segment with gaps, so 1 pixel a unit; four more segments fit below.
    meter.setSize (20, 100);
    EXPECT_TRUE (meter.m_needsLayout);
    meter.computeSegments();
    EXPECT_EQ (meter.getPixelsPerUnit(), 1.0f);
    EXPECT_EQ (meter.getDisplayedBottom(), -84.0f);
    EXPECT_EQ (meter.getLeftoverSpan(), 2.0f);
    EXPECT_EQ (meter.getPixelOrigin(), 99);

    // A new step and no gaps are laid out without being told: 20 rows a segment of 12, three
    // more segments, 4 rows left over.
    meter.m_step = 12.0f;
    meter.m_noGaps = true;
    EXPECT_FLOAT_EQ (meter.getDisplayedMinimum(), -100.0f);
    EXPECT_EQ (meter.m_segmentGap, 0);
    EXPECT_EQ (meter.getPixelOrigin(), 100);
}

TEST_F (FittedMeterTest, RangesThatCannotBeDrawnDrawNothingAtAll)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { const char* what; float top, bottom, step; int orientation, w, h; };
    const Case cases[] = {
        { "step 0",                      0.0f, -60.0f, 0.0f,  1, 20, 200 },
        { "top equal to bottom",         0.0f, 0.0f,   6.0f,  1, 20, 200 },
        { "top below bottom",            -60.0f, 0.0f, 6.0f,  1, 20, 200 },
        { "less than one segment",       0.0f, -5.0f,  6.0f,  1, 20, 200 },
        { "NaN bottom",                  0.0f, nan,    6.0f,  1, 20, 200 },
        { "a step too small to end",     0.0f, -60.0f, 1.0e-20f, 1, 20, 200 },
        { "orientation 3",               0.0f, -60.0f, 6.0f,  3, 20, 200 },
        { "no height",                   0.0f, -60.0f, 6.0f,  1, 20, 0 },
    };

    RecordedMeter gl (100, 240, meter);
    auto& recorder = gl.recorder;
    show (-20.0f);
    meter.m_showScaleLabels = true;
    meter.setLabelValues ({ 0, -6, -12 });
    meter.setTickValues ({ 0, -6, -12 });
    meter.setTickRow (1, true);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setRange (meter, c.top, c.bottom, c.step, c.orientation);
        meter.setSize (c.w, c.h);
        EXPECT_TRUE (meter.computeSegments().empty());
        const auto image = renderSoftware (meter, 60, 240, 20, 20);
        bool anything = false;
        for (int x = 0; x < 60; ++x)
            anything = anything || ! runsDownColumn (image, x).empty();
        EXPECT_FALSE (anything) << "no bar, labels or ticks";
        recorder.clear();
        meter.paintOgl (0);
        EXPECT_TRUE (recordedRects (recorder).empty());
        EXPECT_TRUE (recorder.getCalls ({ "glBegin" }).empty()) << "no text either";
    }
}
