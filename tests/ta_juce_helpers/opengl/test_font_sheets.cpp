// The committed outputs of the font sheet generator (tools/font_sheets): the five sheets and
// the nine metric tables keep the invariants the texture fonts rely on.
#include "ta_juce_helpers/opengl/fonts/TaJuceOglFontMetrics.h"
#include "resources/TaJuceResources.h"

#include <juce_graphics/juce_graphics.h>
#include <gtest/gtest.h>

#include <cstring>

namespace
{
// One row per font size: the metric table under test, the name of its embedded sheet, and the
// exact rectangles expected for ' ', 'A' and 'a', each given as left, top, right, bottom.
struct FontCase
{
    int size;
    const TaJuceOglFontMetrics* metrics;
    const char* sheet;                   // null: this size has no embedded sheet
    TaJuceOglGlyphRect space, upperA, lowerA;
};

// Sizes 20 to 28 have no sheet, so only the table tests check them; the PNG test skips them.
const FontCase fonts[] = {
    { 10, &fontMetrics10, "FONT_FontText10_png", { 118, 120, 121, 131 }, { 159, 1, 166, 12 }, { 0, 1, 6, 12 } },
    { 11, &fontMetrics11, "FONT_FontText11_png", { 232, 115, 235, 127 }, { 177, 1, 184, 13 }, { 0, 1, 6, 13 } },
    { 12, &fontMetrics12, "FONT_FontText12_png", { 73, 138, 76, 151 }, { 186, 1, 194, 14 }, { 0, 1, 7, 14 } },
    { 14, &fontMetrics14, "FONT_FontText14_png", { 188, 173, 192, 188 }, { 210, 1, 219, 16 }, { 0, 1, 8, 16 } },
    { 18, &fontMetrics18, "FONT_FontText18_png", { 385, 271, 390, 290 }, { 257, 1, 269, 20 }, { 0, 1, 10, 20 } },
    { 20, &fontMetrics20, nullptr, { 477, 163, 483, 184 }, { 273, 1, 286, 22 }, { 0, 1, 11, 22 } },
    { 22, &fontMetrics22, nullptr, { 108, 204, 114, 227 }, { 297, 1, 312, 24 }, { 0, 1, 12, 24 } },
    { 24, &fontMetrics24, nullptr, { 739, 218, 746, 243 }, { 335, 1, 350, 26 }, { 0, 1, 13, 26 } },
    { 28, &fontMetrics28, nullptr, { 0, 316, 8, 345 }, { 379, 1, 398, 30 }, { 0, 1, 15, 30 } },
};

// A code point the tables must hold a glyph for. Backtick (96) and 255 fall between the ranges, so
// those two must be empty with zero advance.
bool isCovered (int c)
{
    return c == 10 || (c >= 32 && c <= 95) || (c >= 97 && c <= 126) || (c >= 161 && c <= 254)
        || (c >= 256 && c <= 591) || (c >= 1024 && c <= 1279);
}

bool same (const TaJuceOglGlyphRect& a, const TaJuceOglGlyphRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

::testing::AssertionResult sameRect (const TaJuceOglGlyphRect* a, const TaJuceOglGlyphRect& b)
{
    // A null rectangle fails, and its fields print as -1 so the message still shows four numbers.
    if (a != nullptr && same (*a, b))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "glyph rect (" << (a ? a->left : -1) << ", " << (a ? a->top : -1) << ", "
                                         << (a ? a->right : -1) << ", " << (a ? a->bottom : -1) << ")";
}
}

TEST (OglFontSheets, TablesCoverTheRangesWithGlyphsOfFontHeight)
{
    for (const auto& f : fonts)
    {
        SCOPED_TRACE (f.size);
        const auto& m = *f.metrics;
        EXPECT_EQ (m.firstChar, 10);
        EXPECT_EQ (m.lastChar, 2048);
        // The line height is one pixel above the size. For size 10 that is 11, which matches 'A'
        // spanning top 1 to bottom 12.
        EXPECT_EQ (m.height, f.size + 1);

        int glyphs = 0;
        for (int c = m.firstChar; c <= m.lastChar; ++c)
        {
            // Dereferenced unchecked: getGlyph must return a rectangle for every code point from
            // 10 to 2048, covered or not.
            const auto& g = *m.getGlyph (c);
            if (! isCovered (c))
            {
                EXPECT_TRUE (g.isEmpty()) << "code point " << c;
                EXPECT_EQ (m.getAdvance (c), 0) << "code point " << c;
                continue;
            }
            ++glyphs;
            ASSERT_FALSE (g.isEmpty()) << "code point " << c;
            EXPECT_EQ (g.bottom - g.top, f.size + 1) << "code point " << c;
            // The advance is exactly the glyph width. For size 10 'A' that is 166 - 159 = 7.
            EXPECT_EQ (m.getAdvance (c), g.right - g.left);
            EXPECT_GE (g.left, 0);
            EXPECT_GE (g.top, 0);
            EXPECT_LE (g.right, m.sheetWidth) << "code point " << c;
            EXPECT_LE (g.bottom, m.sheetHeight) << "code point " << c;
            // Line feed is exempt from the width check, so it may have zero width and therefore
            // zero advance.
            if (c != 10)
            {
                EXPECT_GT (g.right - g.left, 0) << "code point " << c;
            }
        }
        EXPECT_EQ (glyphs, 781);   // line feed + 64 + 30 + 94 + 336 + 256
        // 9 lies below firstChar, and 96 lies inside the range but is uncovered; both must read
        // zero advance.
        EXPECT_EQ (m.getAdvance (96), 0);
        EXPECT_EQ (m.getAdvance (9), 0);
    }
}

TEST (OglFontSheets, PublishedRectanglesAreExact)
{
    for (const auto& f : fonts)
    {
        SCOPED_TRACE (f.size);
        EXPECT_TRUE (sameRect (f.metrics->getGlyph (' '), f.space));
        EXPECT_TRUE (sameRect (f.metrics->getGlyph ('A'), f.upperA));
        EXPECT_TRUE (sameRect (f.metrics->getGlyph ('a'), f.lowerA));
    }
}

TEST (OglFontSheets, RectanglesNeitherOverlapNorTouch)
{
    for (const auto& f : fonts)
    {
        SCOPED_TRACE (f.size);
        const auto& m = *f.metrics;
        std::vector<TaJuceOglGlyphRect> rects;
        for (int c = m.firstChar; c <= m.lastChar; ++c)
            if (! m.getGlyph (c)->isEmpty() && m.getAdvance (c) > 0)
                rects.push_back (*m.getGlyph (c));

        // With a one-pixel gutter, rectangles grown by one pixel to the right and below never
        // meet another rectangle.
        for (size_t i = 0; i < rects.size(); ++i)
            for (size_t j = i + 1; j < rects.size(); ++j)
            {
                const auto& a = rects[i];
                const auto& b = rects[j];
                // If a.right is 10, b.left at 11 leaves a one-pixel gap and passes (11 < 11 is
                // false), while b.left at 10 touches and counts as meeting.
                const bool meet = a.left < b.right + 1 && b.left < a.right + 1 && a.top < b.bottom + 1 && b.top < a.bottom + 1;
                ASSERT_FALSE (meet) << "(" << a.left << "," << a.top << ") and (" << b.left << "," << b.top << ")";
            }
    }
}

TEST (OglFontSheets, SheetsAreWhiteOnTransparentWithInkInEveryPrintableGlyph)
{
    for (const auto& f : fonts)
    {
        // Only sizes with an embedded sheet have pixels to check.
        if (f.sheet == nullptr)
            continue;
        SCOPED_TRACE (f.sheet);

        int size = 0;
        const auto* data = reinterpret_cast<const juce::uint8*> (TaJuceResources::getNamedResource (f.sheet, size));
        ASSERT_NE (data, nullptr);
        // The header reads go up to byte 25. 33 bytes is the 8-byte signature plus the whole
        // 25-byte IHDR chunk, so the file must also hold something after that chunk.
        ASSERT_GT (size, 33);
        // PNG signature, then IHDR: width, height, bit depth 8, colour type 6 (RGBA).
        ASSERT_EQ (std::memcmp (data, "\x89PNG\r\n\x1a\n", 8), 0);
        ASSERT_EQ (std::memcmp (data + 12, "IHDR", 4), 0);
        // IHDR stores width at offset 16 and height at 20, both big-endian, and they must match
        // the table's sheet size.
        EXPECT_EQ ((int) juce::ByteOrder::bigEndianInt (data + 16), f.metrics->sheetWidth);
        EXPECT_EQ ((int) juce::ByteOrder::bigEndianInt (data + 20), f.metrics->sheetHeight);
        EXPECT_EQ (data[24], 8);
        EXPECT_EQ (data[25], 6);

        // Converting to ARGB lets the raw pixel pointer below be read as PixelARGB whatever format
        // the decoder produced.
        const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size).convertedToFormat (juce::Image::ARGB);
        ASSERT_TRUE (image.isValid());
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

        // Inked pixels are white and lie inside a glyph.
        std::vector<bool> inGlyph ((size_t) (image.getWidth() * image.getHeight()), false);
        const auto& m = *f.metrics;
        for (int c = m.firstChar; c <= m.lastChar; ++c)
        {
            const auto& g = *m.getGlyph (c);
            // Every glyph area is marked before empty glyphs are skipped; an empty rectangle
            // simply marks nothing.
            for (int y = g.top; y < g.bottom; ++y)
                for (int x = g.left; x < g.right; ++x)
                    inGlyph[(size_t) (y * image.getWidth() + x)] = true;

            if (g.isEmpty())
                continue;

            int opaque = 0, inked = 0;
            for (int y = g.top; y < g.bottom; ++y)
                for (int x = g.left; x < g.right; ++x)
                {
                    const auto a = pixels.getPixelColour (x, y).getAlpha();
                    opaque += a == 255 ? 1 : 0;
                    inked += a != 0 ? 1 : 0;
                }
            // Line feed and space must carry no ink at all, while every other covered glyph needs
            // at least one fully opaque pixel.
            if (c == 10 || c == 32)
                EXPECT_EQ (inked, 0) << "code point " << c;
            else
                EXPECT_GT (opaque, 0) << "code point " << c;
        }

        int stray = 0, tinted = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                // JUCE keeps premultiplied pixels: white at alpha a reads (a, a, a, a), less the
                // rounding of its premultiplication (a few steps).
                const auto& p = *reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (x, y));
                const int a = p.getAlpha();
                if (a == 0)
                    continue;
                // Any visible pixel outside every glyph rectangle is stray and could bleed into a
                // neighbouring glyph when sampled.
                stray += inGlyph[(size_t) (y * image.getWidth() + x)] ? 0 : 1;
                // A channel is tinted if it is above a or more than 4 below it. At a = 128, a red
                // of 125 passes but 123 fails.
                const auto off = [a] (int v) { return v > a || v < a - 4; };
                tinted += (off (p.getRed()) || off (p.getGreen()) || off (p.getBlue())) ? 1 : 0;
            }
        EXPECT_EQ (stray, 0);
        EXPECT_EQ (tinted, 0);
    }
}
