// The correlation meter: zones of values, the bar's rows and columns in a software render, the
// same rectangles through GL, and nothing without a correlation observer or an area.

#include "MeterTestSupport.h"

#include "ta_juce_helpers/analysis/meters/TaJuceCorrelationMeter.h"
#include "ta_juce_helpers/analysis/observers/TaJuceObserverTimeDomainCorrelation.h"
#include "ta_juce_helpers/opengl/OglTestSupport.h"

#include <limits>

using namespace metertest;

namespace
{
/** A correlation observer whose smoothed value has settled near 'value' after many windows of
    a sine against the sine shifted to that correlation (value = cos (shift)). */
TaJuceObserverTimeDomainCorrelation::Ptr settledAt (float value)
{
    // The block length of 480 matches the observer's third constructor argument, so each call to
    // observeAudio hands it exactly one such block.
    TaJuceObserverTimeDomainCorrelation::Ptr o (new TaJuceObserverTimeDomainCorrelation (0, 1, 480));
    // For two sines over whole cycles the correlation is the cosine of their phase gap, so acos
    // inverts it: 0.5 gives a shift of pi/3, -1 gives pi, 0 gives pi/2.
    const double shift = std::acos ((double) value);
    juce::AudioBuffer<float> block (2, 480);
    for (int i = 0; i < 480; ++i)
    {
        // Ten full cycles fit in 480 samples, so each block holds whole periods and its
        // correlation is cos (shift) with no partial-cycle bias.
        const double t = 2.0 * juce::MathConstants<double>::pi * 10.0 * i / 480.0;
        block.setSample (0, i, (float) std::sin (t));
        block.setSample (1, i, (float) std::sin (t + shift));
    }
    // Six hundred identical blocks give the smoothed value time to settle; the bar test then
    // asserts it lies within 1e-4 of the target.
    for (int n = 0; n < 600; ++n)
        o->observeAudio (block);
    return o;
}

struct CorrelationMeterTest : public ::testing::Test
{
    CorrelationMeterTest()
    {
        meter.setBounds (0, 0, 100, 50);
        // Distinct opaque zone colours, and a grey outline unlike any of them, let the pixel runs
        // be told apart by colour alone.
        for (int z = 0; z < TaJuceCorrelationMeter::numZones; ++z)
            meter.m_zoneColours[z] = zones[z];
        meter.m_outlineColour = juce::Colour (0xff808080);
    }

    const juce::Colour zones[5] = { juce::Colour (0xff00ff00), juce::Colour (0xff00ffff), juce::Colour (0xffffff00),
                                    juce::Colour (0xffff8000), juce::Colour (0xffff0000) };
    TaJuceCorrelationMeter meter { "correlation" };
};
}

TEST_F (CorrelationMeterTest, ZonesOfValues)
{
    struct Case { float value; int zone; };
    // The cases pin each side of the zone boundaries (0.9999 against 0.9998, -0.7 against -0.71),
    // values past plus or minus 1, which land in the end zones, and NaN, which lands in zone 4.
    const Case cases[] = { { 1.0f, 0 }, { 0.9999f, 0 }, { 0.9998f, 1 }, { 0.0f, 1 }, { -0.3f, 2 }, { -0.7f, 3 },
                           { -0.71f, 4 }, { -1.5f, 4 }, { 1.7f, 0 }, { std::numeric_limits<float>::quiet_NaN(), 4 } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (TaJuceCorrelationMeter::getZone (c.value), c.zone) << c.value;
        EXPECT_EQ (meter.getZoneColour (c.value), zones[c.zone]) << c.value;
    }
}

TEST_F (CorrelationMeterTest, TheBarRunsFromTheCentreInRowsAndColumns)
{
    // 100 x 50: the bar spans rows 10 to 39; half its full length is (100 - 10) / 2 = 45.
    struct Case { const char* what; float value; int firstX, lastX; };
    // Columns come from the centre 50 plus 45 times the value: 0.5 gives 22.5, so 50..71; -0.5
    // gives 27.5, so 28..49; -1 and 1 reach 5 and 94; 0 has no bar, marked by -1.
    const Case cases[] = {
        { "0.5",  0.5f,  50, 71 },
        { "-1",   -1.0f, 5,  49 },
        { "1",    1.0f,  50, 94 },
        { "-0.5", -0.5f, 28, 49 },
        { "0",    0.0f,  -1, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto observer = settledAt (c.value);
        meter.setObserver (observer.get());
        // The software render paints the observer's settled value rather than the exact case
        // value, so its colour comes from 'shown' and its columns are matched only to within one
        // pixel.
        const float shown = observer->getSmoothedCorrelation();
        ASSERT_NEAR (shown, c.value, 1.0e-4f);

        // Nudge the settled value exactly onto the case's value for whole-pixel columns.
        const auto geometry = meter.computeGeometry (c.value);
        EXPECT_EQ (rectText (geometry.centreLine), "50 0 1 50");
        if (c.firstX < 0)
        {
            EXPECT_TRUE (geometry.bar.isEmpty());
            continue;
        }
        EXPECT_EQ (geometry.bar, juce::Rectangle<int>::leftTopRightBottom (c.firstX, 10, c.lastX + 1, 40));

        const auto image = renderSoftware (meter, 100, 50);
        // overBlack works out the expected pixel the same way the renderer composites over the
        // black image.
        const auto bar = overBlack (meter.getZoneColour (shown));
        const auto outline = juce::Colour (0xff808080).getARGB();
        for (const int y : { 10, 25, 39 })
        {
            const auto row = runsAlongRow (image, y);
            // Every bar row has at least the left and right outline pixels, at columns 0 and 99.
            ASSERT_GE (row.size(), 2u) << "row " << y;
            EXPECT_EQ (row.front(), (PixelRun { 0, 0, outline })) << "left edge, row " << y;
            EXPECT_EQ (row.back(), (PixelRun { 99, 99, outline })) << "right edge, row " << y;
            bool found = false;
            for (const auto& r : row)
                if (r.argb == bar)
                {
                    found = true;
                    EXPECT_NEAR (r.first, c.firstX, 1) << "row " << y;
                    EXPECT_NEAR (r.last, c.lastX, 1) << "row " << y;
                }
            EXPECT_TRUE (found) << "the bar in row " << y;
        }
        // Above and below the bar only the outline and the centre line.
        for (const int y : { 5, 44 })
            EXPECT_EQ (runsAlongRow (image, y), (std::vector<PixelRun> { { 0, 0, outline }, { 50, 50, outline }, { 99, 99, outline } }))
                << "row " << y;
        // Column 30 lies left of the centre line, so its first non-black pixel is the top outline
        // in row 0.
        EXPECT_EQ (runsDownColumn (image, 30).front(), (PixelRun { 0, 0, outline })) << "the top edge";
    }
}

TEST_F (CorrelationMeterTest, OpenGLFillsTheSameRectangles)
{
    // The editor is larger than the meter, which keeps its bounds of 0, 0, 100, 50.
    RecordedMeter gl (200, 100, meter);
    auto& recorder = gl.recorder;
    auto observer = settledAt (-1.0f);
    meter.setObserver (observer.get());
    const auto geometry = meter.computeGeometry (observer->getSmoothedCorrelation());

    // Clearing drops the calls recorded while the editor was built, so only this paint's
    // rectangles are compared.
    recorder.clear();
    meter.paintOgl (0);
    // The expected order is the black background, the four outline edges, the centre line and last
    // the bar.
    EXPECT_EQ (recordedRects (recorder), (std::vector<std::string> {
                   "0 0 100 50",                                            // black
                   "0 0 100 1", "0 49 100 1", "0 0 1 50", "99 0 1 50",      // outline
                   "50 0 1 50",                                             // centre line
                   rectText (geometry.bar) }));
    // The last colour set is the one the bar is filled with; for -1 that is zone 4's red.
    EXPECT_EQ (recorder.getCalls ({ "glColor4ub" }).back(), "glColor4ub 255 0 0 255") << "zone 4";
}

TEST_F (CorrelationMeterTest, NothingWithoutACorrelationObserverOrAnArea)
{
    RecordedMeter gl (200, 100, meter);
    auto& recorder = gl.recorder;
    auto levels = levelObserver (-6.0f);
    auto correlation = settledAt (0.5f);

    struct Case { const char* what; TaJuceObserver* observer; int w, h; };
    const Case cases[] = {
        { "no observer",         nullptr,           100, 50 },
        { "a level observer",    levels.get(),      100, 50 },
        { "no width",            correlation.get(), 0,   50 },
        { "no height",           correlation.get(), 100, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        meter.setObserver (c.observer);
        // Each case makes one change to an otherwise drawable state, so the empty results come
        // from that change.
        meter.setSize (c.w, c.h);
        recorder.clear();
        meter.paintOgl (0);
        EXPECT_TRUE (recordedRects (recorder).empty());
        // The image starts black, so an empty row 25 means the software path painted nothing at
        // all.
        EXPECT_TRUE (runsAlongRow (renderSoftware (meter, 100, 50), 25).empty());
    }

    // A value that is not finite draws the frame but no bar.
    meter.setSize (100, 50);
    EXPECT_TRUE (meter.computeGeometry (std::numeric_limits<float>::quiet_NaN()).bar.isEmpty());
    // Infinity is tested as well as NaN, since it is also not finite.
    EXPECT_TRUE (meter.computeGeometry (std::numeric_limits<float>::infinity()).bar.isEmpty());
}
