// Meter scale labels and tick marks: placement by the linear map, the overlap rule, the sign
// rules of the software and OpenGL forms, software ticks beside the labels, OpenGL tick rows
// and offsets, labels and ticks drawn outside the meter into an image with an offset origin,
// and scales without a length that draw nothing.

#include "MeterTestSupport.h"

#include "ta_juce_helpers/analysis/meters/TaJuceFittedMeter.h"
#include "ta_juce_helpers/analysis/meters/TaJuceMeterScale.h"
#include "ta_juce_helpers/opengl/OglTestSupport.h"
#include "ta_juce_helpers/opengl/fonts/TaJuceOglFont.h"

#include <limits>

using namespace metertest;

namespace
{
using Geometry = TaJuceMeterScale::Geometry;

/** A vertical scale of 20 x 101 for -60 .. 0, labels on the right at a distance of 10. */
struct MeterScaleTest : public ::testing::Test
{
    // The texture font gets the fontMetrics10 table before any test lays out OpenGL labels with
    // it. Labels and ticks are white, so tick colours can be compared against 0xffffffff and its
    // darker forms.
    MeterScaleTest()
    {
        font10.metrics = &fontMetrics10;
        scale.m_labelColour = juce::Colour (0xffffffff);
        scale.m_tickColour = juce::Colour (0xffffffff);
    }

    // The first Geometry field picks the orientation: 1 is vertical and 0 is horizontal, and the
    // last test shows that 2 draws nothing. The default length of 101 gives the software form 100
    // rows over 60 units, so -30 maps to row 50.
    static Geometry vertical (int w = 20, int h = 101)      { return { 1, w, h, -60.0f, 0.0f }; }
    static Geometry horizontal (int w = 101, int h = 20)    { return { 0, w, h, -60.0f, 0.0f }; }

    // Turns labels into plain strings, so one EXPECT_EQ compares and prints the whole list of
    // shown texts.
    static std::vector<std::string> texts (const juce::Array<TaJuceMeterScale::Label>& labels)
    {
        std::vector<std::string> t;
        for (const auto& l : labels)
            t.push_back (l.text.toStdString());
        return t;
    }

    TaJuceMeterScale scale;
    const juce::Font font11 { 11.0f };
    TaJuceOglFont font10;
};

// Rounds the float width up to whole pixels, in the same integer form as the label rectangles the
// expectations use.
int widthOf (const juce::Font& font, const juce::String& text)
{
    return (int) std::ceil (font.getStringWidthFloat (text));
}
}

//==============================================================================
TEST_F (MeterScaleTest, LabelsArePlacedByTheLinearMapOutsideTheMeter)
{
    // Vertical and on the right, -30 gives x = 20 + 10 = 30 (meter width plus distance) and y = 50
    // - 11 / 2 = 45, so the label is centred on row 50 at font height 11.
    scale.setLabelValues ({ -30 });
    auto labels = scale.layoutLabels (vertical(), font11);
    ASSERT_EQ (labels.size(), 1);
    EXPECT_EQ (labels[0].area, juce::Rectangle<int> (30, 45, widthOf (font11, "-30"), 11)) << "rows 45 to 55, right of the meter";

    scale.m_labelsOnLeft = true;
    labels = scale.layoutLabels (vertical(), font11);
    EXPECT_EQ (labels[0].area.getRight(), -10) << "ending 10 pixels left of the meter";

    // OpenGL: mapped over the height (not height - 1), the texture font's height and widths.
    const int fh = font10.getHeight();
    // m_labelsOnLeft is still set, so the OpenGL label ends at x -10. Its text is "30" because the
    // OpenGL form drops the minus sign unless m_keepMinusSign is set.
    labels = scale.layoutLabelsOgl (vertical(), font10);
    EXPECT_EQ (labels[0].area, juce::Rectangle<int> (-10 - font10.getStringWidth ("30"), 50 - fh / 2, font10.getStringWidth ("30"), fh));

    // Horizontal: centred on the mapped x, above or below.
    scale.setLabelValues ({ -30, 0, -60 });
    // Over a width of 101, -30 maps to x 50, 0 to x 100 and -60 to x 0. Below the meter, y = 20 +
    // 10 = 30. All three labels stay because the overlap rule applies only to vertical scales.
    labels = scale.layoutLabels (horizontal(), font11);
    ASSERT_EQ (labels.size(), 3) << "no overlap rule across";
    EXPECT_EQ (labels[0].area, juce::Rectangle<int> (50 - widthOf (font11, "-30") / 2, 30, widthOf (font11, "-30"), 11));
    EXPECT_EQ (labels[1].area.getX(), 100 - widthOf (font11, "0") / 2);
    scale.m_labelsAbove = true;
    // Above the meter, y = -10 - 11 = -21. The label at -60 is centred on x 0, so it starts left
    // of the meter.
    EXPECT_EQ (scale.layoutLabels (horizontal(), font11)[2].area, juce::Rectangle<int> (0 - widthOf (font11, "-60") / 2, -21, widthOf (font11, "-60"), 11));

    // Offsets: one for all labels, one per label (missing entries count as none).
    scale.m_labelOffset = juce::Point<int> (3, -2);
    // Label 0 gets both m_labelOffset (3, -2) and its own (1, 1), a shift of (4, -1). Label 1 has
    // no entry of its own, so it moves by (3, -2) alone.
    scale.setLabelOffsets ({ juce::Point<int> (1, 1) });
    labels = scale.layoutLabels (horizontal(), font11);
    EXPECT_EQ (labels[0].area.getPosition(), juce::Point<int> (50 - widthOf (font11, "-30") / 2 + 4, -21 - 1));
    EXPECT_EQ (labels[1].area.getPosition(), juce::Point<int> (100 - widthOf (font11, "0") / 2 + 3, -21 - 2));
}

TEST_F (MeterScaleTest, VerticalLabelsTooCloseToTheLastOneAreLeftOut)
{
    struct Case { const char* what; juce::Array<int> values; std::vector<std::string> shown; };
    const Case cases[] = {
        { "every 6 from the top: 10 rows apart",  { 0, -6, -12, -18, -24 }, { "0", "-6", "-12", "-18", "-24" } },
        { "every 3 from the top: 5 rows apart",   { 0, -3, -6, -9, -12 },   { "0", "-6", "-12" } },
        { "from the bottom up: only the first",   { -24, -18, -12, -6, 0 }, { "-24" } },
        { "outside the range: skipped",           { 6, 0, -66 },            { "0" } },
    };
    // With 5/3 rows per unit, labels 10 rows apart are all kept, while labels 5 rows apart keep
    // only every other one. Listing the same values from the bottom up keeps only the first, so
    // the rule depends on the order of the values. Values outside -60 .. 0 are skipped.
    for (const auto& c : cases)
    {
        scale.setLabelValues (c.values);
        EXPECT_EQ (texts (scale.layoutLabels (vertical(), font11)), c.shown) << c.what;
    }
}

TEST_F (MeterScaleTest, SignRulesOfTheSoftwareAndOpenGLForms)
{
    struct Case
    {
        const char* what;
        int value, offset;
        bool plus, keepMinus;
        const char* software;
        const char* openGL;
        int level;   // where the label is placed
    };
    const Case cases[] = {
        { "6",                               6,   0,   false, false, "+6",  "6",   6 },
        { "6 with the plus sign",            6,   0,   true,  false, "+6",  "+6",  6 },
        { "-12",                             -12, 0,   false, false, "-12", "12",  -12 },
        { "-12 keeping the minus",           -12, 0,   false, true,  "-12", "-12", -12 },
        { "0 placed at -18",                 0,   -18, true,  false, "0",   "0",   -18 },
        { "6 placed at -12",                 6,   -18, true,  false, "6",   "6",   -12 },
        { "-6 placed at +6",                 -6,  12,  true,  false, "+-6", "+-6", 6 },
    };
    // The label is placed at value + m_valueOffset, but its text shows the value. The plus sign
    // follows the placed level: 6 placed at -12 shows no plus, while -6 placed at +6 shows "+-6"
    // in both forms.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        scale.setLabelValues ({ c.value });
        scale.m_valueOffset = c.offset;
        scale.m_showPlusSign = c.plus;
        scale.m_keepMinusSign = c.keepMinus;
        // 128 rows over 64 units give 2 rows per unit, so a label at level L is centred on row 2
        // (6 - L). For example, 0 placed at -18 starts at 2 x 24 - 5 = 43.
        const Geometry g { 1, 20, 129, -58.0f, 6.0f };   // 2 rows a unit, exactly
        const auto software = scale.layoutLabels (g, font11);
        const auto openGL = scale.layoutLabelsOgl (g, font10);
        ASSERT_EQ (software.size(), 1);
        ASSERT_EQ (openGL.size(), 1);
        EXPECT_EQ (software[0].text, juce::String (c.software));
        EXPECT_EQ (openGL[0].text, juce::String (c.openGL));
        EXPECT_EQ (software[0].area.getY(), 2 * (6 - c.level) - 5) << "placed at its level";
    }
}

TEST_F (MeterScaleTest, SoftwareTicksEndFourPixelsBeforeTheLabels)
{
    // Distance 10 right of a vertical meter 20 wide: ticks cover x 23 to 25, labels start at 30.
    scale.setLabelValues ({ 0, -30 });
    scale.setTickValues ({ 0, -15, -30, -90 });
    // The software form maps over height - 1 = 99 rows, so -15 lands at 24.75 and its tick sits on
    // row 25. The ticks span x 23 to 25, which ends 4 pixels before the labels at x 30.
    const auto ticks = scale.getTicks (vertical (20, 100), false);
    ASSERT_EQ (ticks.size(), 3) << "-90 lies outside the range";
    EXPECT_EQ (ticks[0].area, juce::Rectangle<int> (23, 0, 3, 1));
    EXPECT_EQ (ticks[1].area, juce::Rectangle<int> (23, 25, 3, 1));
    EXPECT_EQ (ticks[2].area, juce::Rectangle<int> (23, 50, 3, 1));
    EXPECT_EQ (ticks[0].colour, juce::Colour (0xffffffff)) << "a label value: the full colour";
    EXPECT_EQ (ticks[1].colour, juce::Colour (0xffffffff).darker (0.9f)) << "the others darker";
    EXPECT_EQ (scale.layoutLabels (vertical (20, 100), font11)[0].area.getX(), 30);

    scale.m_labelsOnLeft = true;
    // On the left the ticks mirror to x -6 .. -4. m_labelsOnLeft is still set but leaves the
    // horizontal ticks below the meter at y 23, until m_labelsAbove moves them to -6.
    EXPECT_EQ (scale.getTicks (vertical (20, 100), false)[0].area, juce::Rectangle<int> (-6, 0, 3, 1));
    EXPECT_EQ (scale.getTicks (horizontal (100, 20), false)[1].area, juce::Rectangle<int> (75, 23, 1, 3));
    scale.m_labelsAbove = true;
    EXPECT_EQ (scale.getTicks (horizontal (100, 20), false)[1].area, juce::Rectangle<int> (75, -6, 1, 3));
}

TEST_F (MeterScaleTest, OpenGLTickRowsOffsetsAndColours)
{
    scale.setLabelValues ({ 0 });
    scale.setTickValues ({ 0, -30 });
    scale.setTickLength (5);
    scale.m_tickRowSpacing = 4;
    scale.m_tickOffsetLeftAbove = juce::Point<int> (0, 1);
    scale.m_tickOffsetRightBelow = juce::Point<int> (2, 0);
    scale.setTickOffsets ({ juce::Point<int>(), juce::Point<int> (10, 10) });
    // With all eight rows on, each tick value yields one rectangle per row. The rows are 4 pixels
    // apart, for example -8 then -12. The second value carries the per-tick offset (10, 10), so
    // its vertical rectangles sit at x 2 and -2 instead of -8 and -12.
    for (int row = 0; row < 8; ++row)
        scale.setTickRow (row, true);

    // OpenGL ticks that are not label values are darkened by 1.8, while the software form darkens
    // them by 0.9.
    const juce::Colour full (0xffffffff), dim = full.darker (1.8f);
    struct Case { Geometry geometry; std::vector<std::string> rects; };
    const Case cases[] = {
        { vertical (20, 101),    // y of -30: (0.5 - 1) x 100 = -50; rows 0, 4, 1, 5
          { "-8 1 5 1", "-12 1 5 1", "25 0 5 1", "29 0 5 1",
            "2 61 5 1", "-2 61 5 1", "35 60 5 1", "39 60 5 1" } },
        { horizontal (101, 20),  // x of -30: 50; rows 2, 6, 3, 7
          { "100 -7 1 5", "100 -11 1 5", "102 23 1 5", "102 27 1 5",
            "60 3 1 5", "60 -1 1 5", "62 33 1 5", "62 37 1 5" } },
    };
    for (const auto& c : cases)
    {
        const auto ticks = scale.getTicks (c.geometry, true);
        std::vector<std::string> rects;
        for (const auto& t : ticks)
            rects.push_back (rectText (t.area));
        EXPECT_EQ (rects, c.rects);
        ASSERT_EQ (ticks.size(), 8);
        EXPECT_EQ (ticks[0].colour, full) << "a tick that is also a label";
        EXPECT_EQ (ticks[4].colour, dim);
    }

    // The meter draws ticks only when one of rows 0 .. 3 is on: an outer row alone draws none.
    for (int row = 0; row < 8; ++row)
        scale.setTickRow (row, row == 4);
    EXPECT_FALSE (scale.hasTickRows());
    scale.setTickRow (3, true);
    EXPECT_TRUE (scale.hasTickRows());
}

TEST_F (MeterScaleTest, ScalesWithoutALengthDrawNothing)
{
    scale.setLabelValues ({ 0, -30 });
    scale.setTickValues ({ 0, -30 });
    scale.setTickRow (1, true);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Cases: an empty range, a reversed range, a NaN bound, an infinite bound and orientation 2.
    // For each, both label layouts and both tick forms must come out empty.
    const Geometry cases[] = { { 1, 20, 100, -30.0f, -30.0f }, { 1, 20, 100, 0.0f, -60.0f }, { 1, 20, 100, nan, 0.0f },
                               { 0, 100, 20, -60.0f, std::numeric_limits<float>::infinity() }, { 2, 20, 100, -60.0f, 0.0f } };
    for (const auto& g : cases)
    {
        EXPECT_TRUE (scale.layoutLabels (g, font11).isEmpty());
        EXPECT_TRUE (scale.layoutLabelsOgl (g, font10).isEmpty());
        EXPECT_TRUE (scale.getTicks (g, false).isEmpty());
        EXPECT_TRUE (scale.getTicks (g, true).isEmpty());
    }
}

TEST_F (MeterScaleTest, AFittedMetersScaleInAnImageWithAnOffsetOrigin)
{
    // A fitted meter of 20 x 200 at (60, 20) of a 160 x 240 image: its labels right of it, its
    // ticks between; every pixel drawn outside the meter lies in a label or a tick.
    TaJuceFittedMeter meter ("scaled");
    meter.setBounds (0, 0, 20, 200);
    meter.m_noGaps = true;
    meter.m_showScaleLabels = true;
    meter.m_labelColour = juce::Colour (0xffffffff);
    meter.setLabelValues ({ 0, -12, -24, -36, -48, -60 });
    meter.setTickValues ({ 0, -6, -12, -18, -24, -30, -36, -42, -48, -54, -60, -66 });
    meter.setTickRow (1, true);
    auto observer = levelObserver (-30.0f);
    meter.setObserver (observer.get());

    const int ox = 60, oy = 20;
    // The meter is drawn with its origin at (60, 20), so each area from the layout is translated
    // by (ox, oy) before its pixels are probed.
    const auto image = renderSoftware (meter, 160, 240, ox, oy);

    // A 1 x 1 image only supplies a Graphics whose current font, set to height 11, lays out the
    // labels compared against the drawn image.
    juce::Image probe (juce::Image::RGB, 1, 1, true, juce::SoftwareImageType());
    juce::Graphics g (probe);
    g.setFont (g.getCurrentFont().withHeight (11.0f));
    const auto geometry = meter.getScaleGeometry();
    const auto labels = meter.layoutLabels (geometry, g.getCurrentFont());
    const auto ticks = meter.getTicks (geometry, false);
    ASSERT_EQ (labels.size(), 6);
    ASSERT_EQ (ticks.size(), 12);

    // Each label area gets one pixel of slack on every side, while tick areas are taken exactly.
    auto inLabelOrTick = [&] (int x, int y)
    {
        for (const auto& l : labels)
            if (l.area.expanded (1).translated (ox, oy).contains (x, y))
                return true;
        for (const auto& t : ticks)
            if (t.area.translated (ox, oy).contains (x, y))
                return true;
        return false;
    };
    int outside = 0, stray = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 160; ++x)
        {
            // Pixels inside the meter's 20 x 200 rectangle and black pixels are skipped. Any other
            // pixel counts as drawn outside the meter, and it is a stray unless it lies in a label
            // or a tick.
            if (juce::Rectangle<int> (ox, oy, 20, 200).contains (x, y) || image.getPixelAt (x, y).getBrightness() == 0.0f)
                continue;
            ++outside;
            stray += inLabelOrTick (x, y) ? 0 : 1;
        }
    // Requiring some outside pixels keeps the stray check from passing on an image where nothing
    // was drawn outside the meter.
    EXPECT_GT (outside, 0);
    EXPECT_EQ (stray, 0) << "pixels outside the meter, labels and ticks";

    for (const auto& l : labels)
    {
        int lit = 0;
        for (int y = l.area.getY(); y < l.area.getBottom(); ++y)
            for (int x = l.area.getX(); x < l.area.getRight(); ++x)
                lit += image.getPixelAt (x + ox, y + oy).getBrightness() > 0.5f ? 1 : 0;
        EXPECT_GT (lit, 3) << "text of " << l.text;
        // x must be at least 30, the meter width of 20 plus the label distance of 10.
        EXPECT_GE (l.area.getX(), 20 + 10) << "right of the meter";
    }
    // The top-left pixel of each tick rectangle must be lit, which proves that every laid-out tick
    // was drawn.
    for (const auto& t : ticks)
        EXPECT_GT (image.getPixelAt (t.area.getX() + ox, t.area.getY() + oy).getBrightness(), 0.0f) << rectText (t.area);
}
