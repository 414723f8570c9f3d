// Colour palettes: the table's telling cells and structure, step lookups inside and outside
// the table, blends along a scale.

#include "ta_juce_helpers/analysis/base/TaJucePalette.h"
#include "ta_juce_helpers/analysis/base/TaJucePaletteTable.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace
{
juce::uint32 argb (juce::Colour c) { return c.getARGB(); }
}

TEST (Palette, TellingCellsAreOpaqueAndExact)
{
    struct Case { int step; juce::uint32 col0, col7, col16; };
    const Case cases[] = {
        { 0, 0xC2C7FF, 0x0000FF, 0x000042 },   // blue
        { 6, 0xC5FFFA, 0x00F2F6, 0x001355 },   // cyan
        { 12, 0xBEFFC0, 0x00FF00, 0x003200 },  // green
        { 18, 0xFFFCB2, 0xFFFF00, 0x350F00 },  // yellow
        { 24, 0xFFB8BB, 0xFF0000, 0x350300 },  // red
        { 29, 0xFFC3FB, 0xFF00FF, 0x370037 },  // magenta
        { 34, 0xD3BEFF, 0x4700FF, 0x060040 },  // violet
        { 35, 0xFDFDFD, 0x565656, 0x030303 },  // greys
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (argb (getPaletteStepColour (c.step, 0)), 0xFF000000u | c.col0) << "step " << c.step;
        EXPECT_EQ (argb (getPaletteStepColour (c.step, 7)), 0xFF000000u | c.col7) << "step " << c.step;
        EXPECT_EQ (argb (getPaletteStepColour (c.step, 16)), 0xFF000000u | c.col16) << "step " << c.step;
    }
}

TEST (Palette, TableKeepsItsStructure)
{
    for (int i = 0; i < paletteSteps * paletteScales; ++i)
        ASSERT_EQ (paletteTable[i] >> 24, 0u) << "cell " << i << ": the top byte is 0";

    // Rows 0..34: the saturated column has a channel at 0 and one near full; column 0 is a pale
    // tint, column 16 a deep shade, and every column is darker (sum of channels) than the one
    // before it.
    const auto sum = [] (juce::Colour c) { return c.getRed() + c.getGreen() + c.getBlue(); };
    float lastTurn = -1.0f;
    for (int step = 0; step < 35; ++step)
    {
        const auto full = getPaletteStepColour (step, 7);
        EXPECT_EQ (juce::jmin (full.getRed(), full.getGreen(), full.getBlue()), 0) << "step " << step;
        EXPECT_GE (juce::jmax (full.getRed(), full.getGreen(), full.getBlue()), 0xF2) << "step " << step;
        const auto pale = getPaletteStepColour (step, 0), deep = getPaletteStepColour (step, 16);
        EXPECT_GE (juce::jmin (pale.getRed(), pale.getGreen(), pale.getBlue()), 0xB0) << "step " << step;
        EXPECT_LE (juce::jmax (deep.getRed(), deep.getGreen(), deep.getBlue()), 0x60) << "step " << step;
        for (int scale = 1; scale < 17; ++scale)
            EXPECT_GT (sum (getPaletteStepColour (step, scale - 1)), sum (getPaletteStepColour (step, scale)))
                << "step " << step << ", scale " << scale;

        // The hue turns one way from blue through cyan, green, yellow, red and magenta to violet.
        const float turn = std::fmod (2.0f / 3.0f - full.getHue() + 1.0f, 1.0f);
        EXPECT_GE (turn, lastTurn) << "step " << step;
        lastTurn = turn;
    }
    EXPECT_GT (lastTurn, 0.9f) << "the sweep ends at violet";

    // Row 35: greys from near white to near black.
    for (int scale = 0; scale < 17; ++scale)
    {
        const auto c = getPaletteStepColour (35, scale);
        EXPECT_TRUE (c.getRed() == c.getGreen() && c.getGreen() == c.getBlue()) << "scale " << scale;
        if (scale > 0)
        {
            EXPECT_LT (c.getRed(), getPaletteStepColour (35, scale - 1).getRed()) << "scale " << scale;
        }
    }
}

TEST (Palette, IndicesOutsideTheTableGiveTransparentBlack)
{
    const std::pair<int, int> outside[] = { { -1, 0 }, { 36, 0 }, { 0, -1 }, { 0, 17 }, { 35, 17 },
                                            { 36, 16 }, { INT_MIN, 0 }, { 0, INT_MAX }, { INT_MAX, INT_MIN } };
    for (const auto& [step, scale] : outside)
        EXPECT_EQ (argb (getPaletteStepColour (step, scale)), 0u) << step << "/" << scale;

    // The corners of the table are still inside.
    EXPECT_EQ (argb (getPaletteStepColour (0, 0)), 0xFFC2C7FFu);
    EXPECT_EQ (argb (getPaletteStepColour (35, 16)), 0xFF030303u);

    // A blend along a scale outside the table is transparent too.
    for (const int scale : { -1, 17, INT_MAX })
        for (const float position : { 0.0f, 0.5f, 1.0f })
            EXPECT_EQ (argb (getPaletteColour (position, scale)), 0u) << scale << " at " << position;
}

TEST (Palette, BlendsAlongAScale)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case { float position; int scale; int loStep, hiStep; juce::uint32 expected; };
    const Case cases[] = {
        { 0.0f, 7, 0, 0, 0xFF0000FF },               // position 0: step 0 exactly
        { -0.5f, 3, 0, 0, 0 },                       // negative: step 0
        { -inf, 16, 0, 0, 0 },
        { 1.0f, 7, 34, 34, 0xFF4700FF },             // 1 and anything from 34/35 up: step 34
        { 34.0f / 35.0f, 0, 34, 34, 0 },
        { 0.99f, 12, 34, 34, 0 },
        { 7.5f, 16, 34, 34, 0 },
        { inf, 5, 34, 34, 0 },
        { std::numeric_limits<float>::quiet_NaN(), 7, 34, 34, 0 },   // NaN: step 34, never outside
        { 0.5f, 7, 17, 18, 0xFFEAFF00 },             // step 17.5: half-way between D5FF00 and FFFF00
        { 0.1f, 0, 3, 4, 0 },                        // step 3.5 (float)
        { 12.0f / 35.0f, 7, 12, 12, 0xFF00FF00 },    // a position on a step: that step (green)
    };
    for (const auto& c : cases)
    {
        const auto lo = getPaletteStepColour (c.loStep, c.scale), hi = getPaletteStepColour (c.hiStep, c.scale);
        const float p = juce::jlimit (0.0f, 34.0f, c.position * 35.0f);
        const auto expected = c.expected != 0 ? juce::Colour (c.expected)
                                              : lo.interpolatedWith (hi, std::isnan (p) ? 0.0f : p - std::floor (p));
        const auto got = getPaletteColour (c.position, c.scale);
        EXPECT_EQ (argb (got), argb (expected)) << "position " << c.position << ", scale " << c.scale;
        EXPECT_EQ (got.getAlpha(), 255) << "position " << c.position;
    }

    // The blend lies between its two steps, channel by channel.
    const auto mid = getPaletteColour (0.1f, 0);
    const auto a = getPaletteStepColour (3, 0), b = getPaletteStepColour (4, 0);
    EXPECT_NE (argb (mid), argb (a));
    EXPECT_NE (argb (mid), argb (b));
    EXPECT_TRUE (juce::isPositiveAndNotGreaterThan (mid.getRed() - juce::jmin (a.getRed(), b.getRed()),
                                                    std::abs (a.getRed() - b.getRed())));
    EXPECT_TRUE (juce::isPositiveAndNotGreaterThan (mid.getGreen() - juce::jmin (a.getGreen(), b.getGreen()),
                                                    std::abs (a.getGreen() - b.getGreen())));
}
