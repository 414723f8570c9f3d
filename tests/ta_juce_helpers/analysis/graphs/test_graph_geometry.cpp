// The frequency graphs' geometry as tables, before anything is drawn: the size fade, the
// logarithmic axis and the zoom and pan arithmetic of the axis drags, note names, the frequency
// grid (decades and semitones), its labels and the strip highlight, the level grid and its
// labels, and the band-edge tables.

#include "ta_juce_helpers/analysis/graphs/FreqBandEdges.h"
#include "ta_juce_helpers/analysis/graphs/FreqGraphAxis.h"
#include "ta_juce_helpers/analysis/graphs/FreqGraphNotes.h"
#include "ta_juce_helpers/analysis/graphs/FrequencyGrid.h"
#include "ta_juce_helpers/analysis/graphs/FrequencyLabels.h"
#include "ta_juce_helpers/analysis/graphs/LevelGrid.h"
#include "ta_juce_helpers/analysis/graphs/TaComponentFadeEffect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

std::vector<FrequencyGridLine> grid (float fmin, float fmax, int width, bool notes, int left = 0, int capacity = 1000)
{
    std::vector<FrequencyGridLine> lines ((size_t) capacity);
    const FreqGraphLogAxis axis { fmin, fmax, left, width - left };
    lines.resize ((size_t) FrequencyGrid::compute (axis, width, notes, lines.data(), capacity));
    return lines;
}

std::vector<float> frequencies (const std::vector<FrequencyGridLine>& lines)
{
    std::vector<float> f;
    for (const auto& l : lines)
        f.push_back (l.frequency);
    return f;
}
} // namespace

//==============================================================================
TEST (GraphGeometry, SizeFadeIsLinearBetweenTheThresholdsAndTheSmallerOfTheTwo)
{
    struct Case { int w, h; float fade; };
    const Case cases[] = {
        { 400, 300, 1.0f }, { 500, 900, 1.0f },      // at or above full
        { 250, 300, 0.5f }, { 400, 150, 0.5f },      // half-way in one dimension
        { 250, 125, 0.25f },                         // the smaller
        { 100, 300, 0.0f }, { 50, 300, 0.0f },       // at or below zero
    };
    for (const auto& c : cases)
    {
        TaComponentFadeEffect fade;
        fade.m_fullWidth = 400; fade.m_zeroWidth = 100;
        fade.m_fullHeight = 200; fade.m_zeroHeight = 100;
        fade.setSize (c.w, c.h);
        EXPECT_FLOAT_EQ (fade.getFade(), c.fade) << c.w << " x " << c.h;
        EXPECT_EQ (fade.m_width, c.w);
    }

    // Thresholds less than a pixel apart leave everything as it was (no division by zero).
    TaComponentFadeEffect flat;
    flat.m_fullWidth = flat.m_zeroWidth = 100;
    flat.m_fullHeight = 200;
    flat.setSize (10, 10);
    EXPECT_EQ (flat.m_width, 0);
    EXPECT_FLOAT_EQ (flat.getFade(), 1.0f);
}

TEST (GraphGeometry, TheLogAxisMapsFrequenciesToColumnsAndBack)
{
    const FreqGraphLogAxis axis { 20.0f, 20000.0f, 35, 600 };
    ASSERT_TRUE (axis.isUsable());
    EXPECT_EQ (axis.xOf (20.0f), 35);
    EXPECT_EQ (axis.xOf (200.0f), 35 + 200);
    EXPECT_EQ (axis.xOf (2000.0f), 35 + 400);
    EXPECT_NEAR (axis.frequencyAt (35.0f), 20.0f, 1.0e-3f);
    EXPECT_NEAR (axis.frequencyAt (335.0f), 632.456f, 0.01f);   // the geometric middle
    EXPECT_NEAR (axis.frequencyAt (635.0f), 20000.0f, 0.1f);

    for (const auto& bad : { FreqGraphLogAxis { 0.0f, 100.0f, 0, 10 }, FreqGraphLogAxis { -5.0f, 100.0f, 0, 10 },
                             FreqGraphLogAxis { 100.0f, 100.0f, 0, 10 }, FreqGraphLogAxis { 200.0f, 100.0f, 0, 10 },
                             FreqGraphLogAxis { kNaN, 100.0f, 0, 10 }, FreqGraphLogAxis { 20.0f, kInf, 0, 10 },
                             FreqGraphLogAxis { 20.0f, 100.0f, 0, 0 } })
        EXPECT_FALSE (bad.isUsable()) << bad.freqMin << " .. " << bad.freqMax << " on " << bad.width;
}

TEST (GraphGeometry, FrequencyDragsZoomAroundThePointerPanSidewaysAndKeepTheLimits)
{
    using namespace FreqGraphZoom;
    const FrequencyRange limits { 10.0f, 24000.0f };
    const FrequencyRange range { 100.0f, 10000.0f };

    struct Case { const char* what; FrequencyRange current; int x, y, lastX, lastY; float fine; FrequencyRange expected; };
    const float ln2 = std::log (2.0f), ln10 = std::log (10.0f), e = std::exp (1.0f), e01 = std::exp (0.1f);
    const Case cases[] = {
        // 100 pixels down widens by e around the pointer's frequency (1 kHz at x 300 of 600),
        // with shift by e^0.1, as do 10 pixels without.
        { "down 100", { 500.0f, 2000.0f }, 300, 110, 300, 10, 1.0f, { 1000.0f * std::exp (-ln2 * e), 1000.0f * std::exp (ln2 * e) } },
        { "down 100, fine", range, 300, 110, 300, 10, 0.1f, { 1000.0f * std::exp (-ln10 * e01), 1000.0f * std::exp (ln10 * e01) } },
        { "down 10", range, 300, 20, 300, 10, 1.0f, { 1000.0f * std::exp (-ln10 * e01), 1000.0f * std::exp (ln10 * e01) } },
        // 60 pixels right pans down by a tenth of the range's logarithm.
        { "right 60", range, 360, 10, 300, 10, 1.0f, { 100.0f / std::pow (100.0f, 0.1f), 10000.0f / std::pow (100.0f, 0.1f) } },
        // Up narrows, but not a span of 10 Hz or less.
        { "up 10", range, 300, 0, 300, 10, 1.0f, { 1000.0f * std::exp (-ln10 / e01), 1000.0f * std::exp (ln10 / e01) } },
        { "up, 10 Hz", { 1000.0f, 1010.0f }, 300, 0, 300, 10, 1.0f, { 1000.0f, 1010.0f } },
        // Far to the left: the low limit holds and the maximum keeps 10 Hz from it.
        { "pan past the limit", { 12.0f, 30.0f }, 600, 10, 0, 10, 1.0f, { 10.0f, 20.0f } },
        // Far out: both limits hold.
        { "down 300", range, 300, 310, 300, 10, 1.0f, { 10.0f, 24000.0f } },
    };
    for (const auto& c : cases)
    {
        FrequencyRange result {};
        ASSERT_TRUE (dragFrequency (c.current, limits, c.x, c.y, c.lastX, c.lastY, 600, c.fine, result)) << c.what;
        EXPECT_NEAR (result.min, c.expected.min, c.expected.min * 2.0e-4f) << c.what;
        EXPECT_NEAR (result.max, c.expected.max, c.expected.max * 2.0e-4f) << c.what;
        EXPECT_GE (result.min, limits.min) << c.what;
        EXPECT_LE (result.max, limits.max) << c.what;
    }

    // An unmoved pointer, a strip without width and ranges that are not positive change nothing.
    FrequencyRange untouched { -1.0f, -1.0f };
    EXPECT_FALSE (dragFrequency (range, limits, 300, 10, 300, 10, 600, 1.0f, untouched));
    EXPECT_FALSE (dragFrequency (range, limits, 300, 50, 300, 10, 0, 1.0f, untouched));
    EXPECT_FALSE (dragFrequency ({ 0.0f, 100.0f }, limits, 300, 50, 300, 10, 600, 1.0f, untouched));
    EXPECT_FALSE (dragFrequency ({ kNaN, 100.0f }, limits, 300, 50, 300, 10, 600, 1.0f, untouched));
    EXPECT_EQ (untouched.min, -1.0f);
}

TEST (GraphGeometry, LevelDragsZoomSidewaysPanVerticallyAndKeepFiveDecibels)
{
    using namespace FreqGraphZoom;
    const LevelRange limits { -120.0f, 20.0f };
    struct Case { const char* what; LevelRange current; int x, y, lastX, lastY; LevelRange expected; };
    const Case cases[] = {
        // The pointer at the middle (-50 dB of -100 .. 0 on 200 px): 20 px left widens by
        // e^0.2 around it, 100 px right narrows by e; 100 px left reaches both limits.
        { "left 20", { -100.0f, 0.0f }, 180, 100, 200, 100, { -50.0f - 50.0f * std::exp (0.2f), -50.0f + 50.0f * std::exp (0.2f) } },
        { "left 100", { -100.0f, 0.0f }, 100, 100, 200, 100, { -120.0f, 20.0f } },
        { "right 100", { -100.0f, 0.0f }, 300, 100, 200, 100, { -50.0f - 50.0f * std::exp (-1.0f), -50.0f + 50.0f * std::exp (-1.0f) } },
        // The scale follows the pointer: 20 px up shows levels 10 dB lower.
        { "up 20", { -100.0f, 0.0f }, 200, 80, 200, 100, { -110.0f, -10.0f } },
        // A span of 5 dB does not narrow; a pan past the top keeps 5 dB below the limit.
        { "narrow 5 dB", { -10.0f, -5.0f }, 300, 100, 200, 100, { -10.0f, -5.0f } },
        { "pan past the top", { -20.0f, 15.0f }, 200, 200, 200, 0, { 15.0f, 20.0f } },
    };
    for (const auto& c : cases)
    {
        LevelRange result {};
        ASSERT_TRUE (dragLevel (c.current, limits, c.x, c.y, c.lastX, c.lastY, 200, 1.0f, result)) << c.what;
        EXPECT_NEAR (result.bottom, c.expected.bottom, 1.0e-3f) << c.what;
        EXPECT_NEAR (result.top, c.expected.top, 1.0e-3f) << c.what;
    }
    LevelRange untouched {};
    EXPECT_FALSE (dragLevel ({ -100.0f, 0.0f }, limits, 5, 5, 5, 5, 200, 1.0f, untouched));
    EXPECT_FALSE (dragLevel ({ -100.0f, 0.0f }, limits, 5, 9, 5, 5, 0, 1.0f, untouched));
}

TEST (GraphGeometry, BoundParametersNormaliseTheAudibleRangeAndTheLevelScale)
{
    struct Case { float value, expected; bool frequency; };
    const Case cases[] = {
        { 20.0f, 0.0f, true }, { 22000.0f, 1.0f, true }, { 11010.0f, 0.5f, true },
        { -100.0f, 0.0f, false }, { 0.0f, 1.0f, false }, { -25.0f, 0.75f, false },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (c.frequency ? FreqGraphZoom::normalisedFrequency (c.value) : FreqGraphZoom::normalisedLevel (c.value), c.expected)
            << c.value;
}

//==============================================================================
TEST (GraphGeometry, NoteNamesOfPianoKeys)
{
    struct Case { int key; const char* name; bool isC; };
    const Case cases[] = {
        { 1, "A0", false }, { 2, "A#0", false }, { 3, "B0", false }, { 4, "C1", true },
        { 40, "C4", true }, { 49, "A4", false }, { 52, "C5", true }, { 300, "G#25", false },
        { 301, "", false }, { 0, "", false }, { -7, "", false },
    };
    for (const auto& c : cases)
    {
        char text[8] = "x";
        EXPECT_EQ (FreqGraphNotes::noteName (text, sizeof (text), c.key), c.isC) << c.key;
        EXPECT_STREQ (text, c.name) << c.key;
    }

    // The buffer's size bounds what is written.
    char small[3] = { 'x', 'x', 'x' };
    FreqGraphNotes::noteName (small, sizeof (small), 2);
    EXPECT_STREQ (small, "A#");
    EXPECT_FALSE (FreqGraphNotes::noteName (nullptr, 8, 4));
}

TEST (GraphGeometry, NearestKeysAndNoteFrequencies)
{
    struct Case { float frequency; int key; float note; };
    const Case cases[] = {
        { 440.0f, 49, 440.0f }, { 450.0f, 49, 440.0f }, { 455.0f, 50, 466.1638f },
        { 261.6f, 40, 261.6256f }, { 27.5f, 1, 27.5f }, { 10.0f, -16, 10.3008f },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (FreqGraphNotes::nearestKey (c.frequency), c.key) << c.frequency;
        EXPECT_NEAR (FreqGraphNotes::nearestNoteFrequency (c.frequency), c.note, c.note * 1.0e-4f) << c.frequency;
    }
    // Nothing to take a logarithm of: no key, and the frequency stays.
    for (float bad : { 0.0f, -3.0f, kNaN, kInf })
    {
        EXPECT_EQ (FreqGraphNotes::nearestKey (bad), -FreqGraphNotes::keyLimit) << bad;
        if (! std::isnan (bad))
        {
            EXPECT_EQ (FreqGraphNotes::nearestNoteFrequency (bad), bad);
        }
    }
}

//==============================================================================
TEST (GraphGeometry, DecadeGridOfTheAudibleRangeOnSixHundredPixels)
{
    const auto lines = grid (20.0f, 20000.0f, 600, false);

    // 20 .. 90, then each decade's 1 .. 9: the stop rule at the width leaves out 20000 (its
    // column is the width itself), so the last line is 10000.
    std::vector<float> expected;
    for (float decade : { 10.0f, 100.0f, 1000.0f })
        for (int i = decade == 10.0f ? 2 : 1; i <= 9; ++i)
            expected.push_back (decade * (float) i);
    expected.push_back (10000.0f);
    EXPECT_EQ (frequencies (lines), expected);

    const float ppn = 600.0f / std::log (1000.0f);
    for (const auto& line : lines)
    {
        const bool decade = line.frequency == 100.0f || line.frequency == 1000.0f || line.frequency == 10000.0f;
        EXPECT_EQ (line.major, decade) << line.frequency;
        EXPECT_EQ (line.x, (int) (std::log (line.frequency / 20.0f) * ppn)) << line.frequency;
        EXPECT_EQ (line.lineX, line.x);
        EXPECT_STREQ (line.text, "");
    }
    EXPECT_EQ (lines.front().x, 0);
    EXPECT_EQ (lines.back().x, 539);

    // With a left margin the plot's columns shift and the stop rule still uses the width.
    const auto shifted = grid (20.0f, 20000.0f, 635, false, 35);
    EXPECT_EQ (frequencies (shifted), expected);
    EXPECT_EQ (shifted.front().x, 35);
}

TEST (GraphGeometry, NoteGridFromAHundredHertz)
{
    const auto lines = grid (100.0f, 1000.0f, 600, true);
    ASSERT_GT (lines.size(), 40u);

    // The first line lies half-way between the semitone below 100 Hz (G2, 98 Hz) and the next
    // (G#2, 103.8 Hz), where it is recorded.
    const float ppn = 600.0f / std::log (10.0f);
    const int below = (int) (std::log (97.99886f / 100.0f) * ppn), first = (int) (std::log (103.8262f / 100.0f) * ppn);
    EXPECT_EQ (lines[0].lineX, (first + below) / 2);
    EXPECT_EQ (lines[0].x, first);
    EXPECT_NEAR (lines[0].frequency, 103.826f, 0.01f);
    EXPECT_STREQ (lines[0].text, "G#2");

    bool sawA4 = false, sawC4 = false;
    for (const auto& line : lines)
    {
        if (std::abs (line.frequency - 440.0f) < 0.01f)
        {
            sawA4 = true;
            EXPECT_STREQ (line.text, "A4");
            EXPECT_FALSE (line.major);
        }
        if (std::abs (line.frequency - 261.6f) < 0.1f)
        {
            sawC4 = true;
            EXPECT_STREQ (line.text, "C4");
            EXPECT_TRUE (line.major);
        }
    }
    EXPECT_TRUE (sawA4);
    EXPECT_TRUE (sawC4);
    // Up to a semitone above the maximum.
    EXPECT_GT (lines.back().frequency, 1000.0f);
    EXPECT_LT (lines.back().frequency, 1000.0f * FrequencyGrid::semitoneRatio);

    // Below A0 the grid starts at A0 (the first key).
    const auto low = grid (20.0f, 40.0f, 300, true);
    ASSERT_GE (low.size(), 3u);
    EXPECT_STREQ (low[0].text, "A0");
    EXPECT_NEAR (low[0].frequency, 27.5f, 0.01f);
}

TEST (GraphGeometry, DegenerateFrequencyRangesAndWidthsGiveNoGrid)
{
    struct Case { const char* what; float fmin, fmax; int width; };
    const Case cases[] = {
        { "minimum below 1 Hz", 0.5f, 20000.0f, 600 }, { "minimum 0", 0.0f, 20000.0f, 600 },
        { "negative", -20.0f, 20000.0f, 600 }, { "equal", 1000.0f, 1000.0f, 600 },
        { "reversed", 20000.0f, 20.0f, 600 }, { "NaN", kNaN, 20000.0f, 600 }, { "infinite", 20.0f, kInf, 600 },
        { "width 0", 20.0f, 20000.0f, 0 }, { "negative width", 20.0f, 20000.0f, -5 },
    };
    for (const auto& c : cases)
        for (bool notes : { false, true })
            EXPECT_TRUE (grid (c.fmin, c.fmax, c.width, notes).empty()) << c.what << (notes ? ", notes" : "");
}

TEST (GraphGeometry, HugeRangesEndWithinTheTable)
{
    // Thirty decades on a narrow strip: every loop ends, the table holds at most its capacity.
    for (bool notes : { false, true })
    {
        const auto lines = grid (1.0f, 1.0e30f, 2000, notes, 0, 1000);
        EXPECT_LE (lines.size(), 1000u);
        EXPECT_GT (lines.size(), 0u);
    }
    EXPECT_EQ (grid (20.0f, 20000.0f, 600, false, 0, 5).size(), 5u);
}

//==============================================================================
TEST (GraphGeometry, LabelsOfTheDecadeGridKeepTheirDistance)
{
    auto lines = grid (20.0f, 20000.0f, 600, false);
    std::vector<FrequencyLabel> labels (lines.size());
    const int n = FrequencyLabels::update (lines.data(), (int) lines.size(), false, labels.data());
    ASSERT_EQ (n, (int) lines.size() - 1);   // the last record has no label

    std::vector<std::string> shown;
    int lastX = 0;
    for (int i = 0; i < n; ++i)
    {
        const auto& label = labels[(size_t) i];
        EXPECT_EQ (label.x, lines[(size_t) i].x);
        if (label.state == FrequencyLabel::State::shown)
        {
            EXPECT_GE (label.x - lastX, FrequencyLabels::minSpacing) << label.text;
            lastX = label.x;
            shown.push_back (label.text);
        }
        // Shown labels start to fade in, hidden ones stay out.
        EXPECT_FLOAT_EQ (lines[(size_t) i].labelAlpha, label.state == FrequencyLabel::State::hidden ? 0.0f : 0.1f);
    }
    // The first label needs 35 pixels from the left edge; each decade line comes within 35
    // pixels of the label at 8 x its decade below (no record just before a major one is
    // eligible here, so none gives way).
    const std::vector<std::string> expected { "30", "50", "80", "200", "300", "500", "800", "2.00k", "3.00k", "5.00k", "8.00k" };
    EXPECT_EQ (shown, expected);
    EXPECT_STREQ (labels[20].text, "4.0k");     // hidden, in another hundred than the last shown (3 kHz)
    EXPECT_STREQ (labels[5].text, "70");

    // Labels fade in by a tenth per frame, to 1 after the tenth frame, and out again.
    for (int frame = 2; frame <= 10; ++frame)
        FrequencyLabels::update (lines.data(), (int) lines.size(), false, labels.data());
    EXPECT_FLOAT_EQ (lines[1].labelAlpha, 1.0f);
    lines[2].labelAlpha = 0.35f;
    lines[2].x = lines[1].x + 10;    // too close to the shown 30 Hz label: hidden
    FrequencyLabels::update (lines.data(), (int) lines.size(), false, labels.data());
    EXPECT_NEAR (lines[2].labelAlpha, 0.25f, 1.0e-6f);
    lines[2].labelAlpha = 0.1f;
    FrequencyLabels::update (lines.data(), (int) lines.size(), false, labels.data());
    EXPECT_FLOAT_EQ (lines[2].labelAlpha, 0.0f);
}

TEST (GraphGeometry, ALabelGivesWayToTheMajorLineRightAfterIt)
{
    struct Record { int x; float frequency; bool major; };
    struct Case { const char* what; std::vector<Record> records; std::vector<FrequencyLabel::State> states; };
    using S = FrequencyLabel::State;
    const Case cases[] = {
        // 80 could be shown, but the major line 20 px right of it takes the label.
        { "major close after", { { 40, 500, false }, { 80, 800, false }, { 100, 1000, true }, { 200, 2000, false } },
          { S::shown, S::skipped, S::shown } },
        // 40 px away the major line has room of its own.
        { "major with room", { { 40, 500, false }, { 80, 800, false }, { 120, 1000, true }, { 200, 2000, false } },
          { S::shown, S::shown, S::shown } },
        // Only a major line makes a label give way.
        { "minor close after", { { 40, 500, false }, { 80, 800, false }, { 100, 900, false }, { 200, 2000, false } },
          { S::shown, S::shown, S::hidden } },
    };
    for (const auto& c : cases)
    {
        std::vector<FrequencyGridLine> lines (c.records.size());
        for (size_t i = 0; i < lines.size(); ++i)
        {
            lines[i].x = c.records[i].x;
            lines[i].frequency = c.records[i].frequency;
            lines[i].major = c.records[i].major;
        }
        std::vector<FrequencyLabel> labels (lines.size());
        const int n = FrequencyLabels::update (lines.data(), (int) lines.size(), false, labels.data());
        ASSERT_EQ (n, (int) c.states.size()) << c.what;
        for (int i = 0; i < n; ++i)
            EXPECT_EQ (labels[(size_t) i].state, c.states[(size_t) i]) << c.what << ", label " << i;
        // A skipped label fades in all the same.
        if (c.states[1] == S::skipped)
        {
            EXPECT_FLOAT_EQ (lines[1].labelAlpha, 0.1f);
        }
    }
}

TEST (GraphGeometry, LabelsOfTheNoteGridShowNoteNames)
{
    auto lines = grid (100.0f, 1000.0f, 600, true);
    std::vector<FrequencyLabel> labels (lines.size());
    const int n = FrequencyLabels::update (lines.data(), (int) lines.size(), true, labels.data());
    for (int i = 0; i < n; ++i)
        EXPECT_STREQ (labels[(size_t) i].text, lines[(size_t) i].text);
    EXPECT_NE (std::find_if (labels.begin(), labels.begin() + n,
                             [] (const FrequencyLabel& l) { return l.state == FrequencyLabel::State::shown; }),
               labels.begin() + n);
    EXPECT_EQ (FrequencyLabels::update (lines.data(), 1, true, labels.data()), 0);
    EXPECT_EQ (FrequencyLabels::update (lines.data(), 0, true, labels.data()), 0);
}

TEST (GraphGeometry, TheStripHighlightFadesInOverTheStripAndCoversTheMovingPart)
{
    struct Case { float fade; int mode; float expected; };
    const Case cases[] = {
        { 0.0f, 1, 0.02f }, { 0.0f, 3, 0.02f }, { 0.24f, 1, 0.25f }, { 0.25f, 3, 0.25f },
        { 0.1f, 0, 0.09f }, { 0.1f, 2, 0.09f }, { 0.1f, 4, 0.09f }, { 0.005f, 0, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (FrequencyLabels::stepStripFade (c.fade, c.mode), c.expected, 1.0e-6f) << c.fade << " mode " << c.mode;

    struct Area { bool anchors; int anchor; juce::Rectangle<int> expected; };
    const Area areas[] = {
        { false, 0, { 0, 188, 400, 12 } }, { true, 0, { 0, 188, 100, 12 } },
        { true, 1, { 100, 188, 200, 12 } }, { true, 2, { 300, 188, 100, 12 } },
    };
    for (const auto& a : areas)
        EXPECT_EQ (FrequencyLabels::stripArea (400, 188, a.anchors, a.anchor), a.expected) << a.anchor;
}

//==============================================================================
TEST (GraphGeometry, LevelGridOfOneAndOfTwoMirroredPanes)
{
    struct Case { const char* what; float top, bottom; int paneHeight, panes; std::vector<float> levels; std::vector<int> ys; };
    const Case cases[] = {
        // 5 pixels per dB: 1 and 2 dB give 5 and 10 px, so the step is 5 dB; -60 dB, the bottom,
        // gets no line.
        { "one pane", 0.0f, -60.0f, 300, 1,
          { -5, -10, -15, -20, -25, -30, -35, -40, -45, -50, -55 },
          { 25, 50, 75, 100, 125, 150, 175, 200, 225, 250, 275 } },
        { "two panes", 0.0f, -60.0f, 150, 2, { -5, -10, -15, -20, -25 }, { 25, 50, 75, 100, 125 } },
        // 2 px per dB: 10 dB steps; the first line at least 10 px below a top off the steps.
        { "top off the steps", -3.0f, -53.0f, 100, 1, { -10, -20, -30, -40, -50 }, { 14, 34, 54, 74, 94 } },
        { "negative top", -7.0f, -47.0f, 200, 1, { -10, -15, -20, -25, -30, -35, -40, -45 }, { 15, 40, 65, 90, 115, 140, 165, 190 } },
    };
    for (const auto& c : cases)
    {
        LevelGridLine lines[100];
        const int n = LevelGrid::compute (c.top, c.bottom, c.paneHeight, c.panes, lines, 100);
        std::vector<float> levels;
        std::vector<int> ys;
        for (int i = 0; i < n; ++i)
        {
            levels.push_back (lines[i].level);
            ys.push_back (lines[i].y);
        }
        EXPECT_EQ (levels, c.levels) << c.what;
        EXPECT_EQ (ys, c.ys) << c.what;
    }

    // No step fits, or nothing to divide: no lines.
    LevelGridLine lines[100];
    struct Bad { const char* what; float top, bottom; int paneHeight, panes; };
    const Bad bad[] = {
        { "1000 dB on 20 px", 0.0f, -1000.0f, 20, 1 }, { "top = bottom", -10.0f, -10.0f, 300, 1 },
        { "top below bottom", -60.0f, 0.0f, 300, 1 }, { "no height", 0.0f, -60.0f, 0, 1 },
        { "no panes", 0.0f, -60.0f, 300, 0 }, { "NaN", kNaN, -60.0f, 300, 1 },
    };
    for (const auto& b : bad)
        EXPECT_EQ (LevelGrid::compute (b.top, b.bottom, b.paneHeight, b.panes, lines, 100), 0) << b.what;
    EXPECT_EQ (LevelGrid::compute (0.0f, -60.0f, 300, 1, lines, 3), 3);
}

TEST (GraphGeometry, LevelLabelTextsAndPlaces)
{
    struct Case { float level; const char* text; };
    const Case cases[] = { { -12.0f, "-12dB" }, { 0.0f, "0dB" }, { -2.5f, "-2.5dB" }, { 10.0f, "10dB" }, { -0.25f, "-0.25dB" } };
    for (const auto& c : cases)
        EXPECT_EQ (LevelGrid::labelText (c.level), c.text);

    struct Place { int side, x, justification; };
    const Place places[] = { { 1, 360, 1 }, { 0, 0, 0 }, { 2, 0, 2 }, { -1, 0, 2 } };
    for (const auto& p : places)
    {
        const auto placement = LevelGrid::labelPlacement (p.side, 400);
        EXPECT_EQ (placement.x, p.x) << p.side;
        EXPECT_EQ (placement.justification, p.justification) << p.side;
    }
}

//==============================================================================
TEST (GraphGeometry, BandEdgeTablesOfTheScales)
{
    struct Case { int scale; int edges; float first, last; };
    const Case cases[] = { { 5, 25, 100.0f, 20500.0f }, { 6, 77, 28.0616f, 19339.1f }, { 7, 32, 51.7204f, 20101.3f },
                           { 8, 95, 31.8552f, 20101.3f } };
    for (const auto& c : cases)
    {
        int n = 0;
        const float* table = FreqBandSequence::getTable (c.scale, n);
        ASSERT_NE (table, nullptr);
        ASSERT_EQ (n, c.edges + 2) << c.scale;   // two sentinel edges end every table
        EXPECT_LE (n, 100);
        EXPECT_EQ (table[0], c.first);
        EXPECT_EQ (table[c.edges - 1], c.last);
        EXPECT_EQ (table[c.edges], FreqBandSequence::sentinelEdge);
        EXPECT_EQ (table[c.edges + 1], FreqBandSequence::sentinelEdge);
        for (int i = 1; i < c.edges; ++i)
            EXPECT_LT (table[i - 1], table[i]) << "scale " << c.scale << " edge " << i;
    }

    // Scale 8 is scale 7 with two edges between each pair and one below.
    int n7 = 0, n8 = 0;
    const float* t7 = FreqBandSequence::getTable (7, n7);
    const float* t8 = FreqBandSequence::getTable (8, n8);
    for (int i = 0; i < n7 - 2; ++i)
        EXPECT_EQ (t8[1 + 3 * i], t7[i]) << i;
    for (float listed : { 83.9736f, 118.458f, 145.186f, 177.945f, 211.069f, 242.293f, 18632.4f, 19346.0f })
        EXPECT_NE (std::find (t8, t8 + n8, listed), t8 + n8) << listed;

    for (int scale : { -1, 0, 1, 4, 9 })
    {
        int count = -1;
        EXPECT_EQ (FreqBandSequence::getTable (scale, count), nullptr);
        EXPECT_EQ (count, 0);
        EXPECT_FALSE (FreqBandSequence::fromTable (scale).isValid());
    }
    const float references[] = { 1000.0f, 440.0f, 440.0f, 440.0f, 440.0f, 1000.0f, 1000.0f, 1000.0f, 1000.0f };
    for (int scale = 0; scale < 9; ++scale)
        EXPECT_EQ (FreqBandSequence::referenceFrequency (scale), references[scale]);
}

TEST (GraphGeometry, BandSequencesWalkTablesAndRatiosAndAlwaysEnd)
{
    auto table = FreqBandSequence::fromTable (5);
    ASSERT_TRUE (table.isValid());
    EXPECT_EQ (table.lower(), 100.0f);
    EXPECT_EQ (table.upper(), 200.0f);
    int bands = 1;
    while (table.next() && table.lower() < FreqBandSequence::sentinelEdge)
        ++bands;
    EXPECT_EQ (bands, 25);
    EXPECT_FALSE (table.next());   // the sentinels end it

    // Geometric bands: the first contains the low frequency; each is the ratio wider.
    auto third = FreqBandSequence::geometric (std::pow (2.0f, 1.0f / 3.0f), 1000.0f, 100.0f);
    ASSERT_TRUE (third.isValid());
    EXPECT_LE (third.lower(), 100.0f);
    EXPECT_GT (third.upper(), 100.0f);
    const float lower = third.lower();
    ASSERT_TRUE (third.next());
    EXPECT_NEAR (third.lower(), lower * std::pow (2.0f, 1.0f / 3.0f), 1.0e-3f);

    // Ratios that would never grow are refused; one barely above 1 ends after maxBands.
    for (float ratio : { 1.0f, 0.5f, 0.0f, -1.0f, kNaN, kInf })
        EXPECT_FALSE (FreqBandSequence::geometric (ratio, 1000.0f, 20.0f).isValid()) << ratio;
    EXPECT_FALSE (FreqBandSequence::geometric (2.0f, 1000.0f, 0.0f).isValid());
    auto slow = FreqBandSequence::geometric (1.0000001f, 1000.0f, 20.0f);
    ASSERT_TRUE (slow.isValid());
    int steps = 0;
    while (slow.next())
        ++steps;
    EXPECT_EQ (steps, FreqBandSequence::maxBands - 1);
}
