// Font sheet generator: rasterises DejaVu Sans (Debian's fonts-dejavu-core) with FreeType into
// the texture fonts' sheets and writes the nine metric tables that go with them.
//
//   ta_font_sheet_generator <font.ttf> <resources folder> <metrics folder>
//
// Run by hand (tools/make_font_sheets.sh); its outputs are committed. Each font of size S has
// glyphs S + 1 pixels high, white on transparent, laid out left to right in rows with a
// one-pixel transparent gutter; the rectangles of ' ', 'A' and 'a' are fixed (they are part of
// the fonts' published metrics), every other glyph is as wide as its advance.
#include <juce_graphics/juce_graphics.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
struct Rect { int left = 0, top = 0, right = 0, bottom = 0; };

struct FixedGlyph { int codePoint; Rect rect; };

struct SheetSpec
{
    int size;                        // nominal pixel size; glyphs are size + 1 high
    bool embedded;                   // a PNG is written and embedded
    int width, height;               // the sheet (for the others: the layout area)
    FixedGlyph fixed[3];             // ' ', 'A', 'a'
};

const SheetSpec sheets[] = {
    { 10, true,  512,  180, { { 32, { 118, 120, 121, 131 } }, { 65, { 159, 1, 166, 12 } }, { 97, { 0, 1, 6, 12 } } } },
    { 11, true,  480,  728, { { 32, { 232, 115, 235, 127 } }, { 65, { 177, 1, 184, 13 } }, { 97, { 0, 1, 6, 13 } } } },
    { 12, true,  480,  844, { { 32, { 73, 138, 76, 151 } },   { 65, { 186, 1, 194, 14 } }, { 97, { 0, 1, 7, 14 } } } },
    { 14, true,  480, 1092, { { 32, { 188, 173, 192, 188 } }, { 65, { 210, 1, 219, 16 } }, { 97, { 0, 1, 8, 16 } } } },
    { 18, true,  480,  892, { { 32, { 385, 271, 390, 290 } }, { 65, { 257, 1, 269, 20 } }, { 97, { 0, 1, 10, 20 } } } },
    { 20, false, 1024, 1024, { { 32, { 477, 163, 483, 184 } }, { 65, { 273, 1, 286, 22 } }, { 97, { 0, 1, 11, 22 } } } },
    { 22, false, 1024, 1024, { { 32, { 108, 204, 114, 227 } }, { 65, { 297, 1, 312, 24 } }, { 97, { 0, 1, 12, 24 } } } },
    { 24, false, 1024, 1024, { { 32, { 739, 218, 746, 243 } }, { 65, { 335, 1, 350, 26 } }, { 97, { 0, 1, 13, 26 } } } },
    { 28, false, 1024, 1024, { { 32, { 0, 316, 8, 345 } },     { 65, { 379, 1, 398, 30 } }, { 97, { 0, 1, 15, 30 } } } },
};

constexpr int firstChar = 10, lastChar = 2048;

/** The code points that have glyphs: line feed, 32-95, 97-126, 161-254, 256-591, 1024-1279. */
bool isCovered (int c)
{
    return c == 10 || (c >= 32 && c <= 95) || (c >= 97 && c <= 126) || (c >= 161 && c <= 254)
        || (c >= 256 && c <= 591) || (c >= 1024 && c <= 1279);
}

bool intersects (const Rect& a, const Rect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

/** One glyph rendered into a cell of the font height. */
struct Cell
{
    int width = 0;
    std::vector<uint8_t> alpha;      // width x height
};

class Rasteriser
{
public:
    Rasteriser (FT_Face f, int size) : face (f), height (size + 1)
    {
        // The em is chosen so that the face's ascender plus descender fills the cell.
        const double extent = (double) (face->ascender - face->descender) / face->units_per_EM;
        emPixels = height / extent;
        FT_Set_Char_Size (face, 0, (FT_F26Dot6) std::lround (emPixels * 64.0), 72, 72);
        baseline = (int) std::lround (emPixels * face->ascender / face->units_per_EM);
    }

    Cell render (int codePoint, int forcedWidth)
    {
        Cell cell;
        if (codePoint == 10)
        {
            cell.width = 0;   // a line feed takes no room
            return cell;
        }

        const FT_UInt index = FT_Get_Char_Index (face, (FT_ULong) codePoint);
        if (index == 0 || FT_Load_Glyph (face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0)
            return boxGlyph (forcedWidth);

        const auto* slot = face->glyph;
        const auto& bitmap = slot->bitmap;
        int natural = (int) ((slot->advance.x + 32) >> 6);
        int offsetX = slot->bitmap_left;

        if (natural <= 0)
        {
            // Combining marks have no advance of their own: give them the room of their ink.
            natural = std::max (1, (int) bitmap.width);
            offsetX = 0;
        }

        cell.width = forcedWidth > 0 ? forcedWidth : natural;
        offsetX += (cell.width - natural) / 2;

        // Ink that lies wholly outside the cell is moved in.
        if (bitmap.width > 0 && (offsetX + (int) bitmap.width <= 0 || offsetX >= cell.width))
            offsetX = std::max (0, (cell.width - (int) bitmap.width) / 2);

        cell.alpha.assign ((size_t) (cell.width * height), 0);
        const int offsetY = baseline - slot->bitmap_top;

        for (unsigned row = 0; row < bitmap.rows; ++row)
            for (unsigned col = 0; col < bitmap.width; ++col)
            {
                const int x = offsetX + (int) col, y = offsetY + (int) row;
                if (x >= 0 && x < cell.width && y >= 0 && y < height)
                {
                    const auto value = bitmap.buffer[row * (unsigned) bitmap.pitch + col];
                    auto& dest = cell.alpha[(size_t) (y * cell.width + x)];
                    dest = std::max (dest, value);
                }
            }

        if (codePoint == 32)
            return cell;

        // Every printable glyph shows at least one fully opaque pixel.
        const auto peak = *std::max_element (cell.alpha.begin(), cell.alpha.end());
        if (peak == 0)
            return boxGlyph (cell.width);
        if (peak < 255)
            for (auto& a : cell.alpha)
                a = (uint8_t) std::min (255, (a * 255 + peak / 2) / peak);

        return cell;
    }

private:
    /** An outlined box for code points the face lacks. */
    Cell boxGlyph (int forcedWidth)
    {
        Cell cell;
        cell.width = forcedWidth > 0 ? forcedWidth : std::max (3, (int) std::lround (emPixels * 0.6));
        cell.alpha.assign ((size_t) (cell.width * height), 0);
        const int top = std::max (0, baseline - (int) std::lround (emPixels * 0.73));
        const int bottom = std::min (height - 1, baseline - 1);
        const int left = cell.width > 3 ? 1 : 0, right = cell.width > 3 ? cell.width - 2 : cell.width - 1;

        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                if (y == top || y == bottom || x == left || x == right)
                    cell.alpha[(size_t) (y * cell.width + x)] = 255;
        return cell;
    }

    FT_Face face;
    int height;
    double emPixels = 0;
    int baseline = 0;
};

/** Places the glyphs in rows (one-pixel gutter between glyphs and rows, row 0 left free) around
    the fixed rectangles. */
bool layOut (const SheetSpec& spec, const std::vector<Cell>& cells, std::vector<Rect>& rects)
{
    const int height = spec.size + 1;
    std::vector<Rect> taken;
    rects.assign ((size_t) (lastChar - firstChar + 1), Rect{});

    for (const auto& f : spec.fixed)
    {
        rects[(size_t) (f.codePoint - firstChar)] = f.rect;
        taken.push_back (f.rect);
    }

    int x = 0, y = 1;
    for (int c = firstChar; c <= lastChar; ++c)
    {
        if (! isCovered (c) || c == 32 || c == 65 || c == 97)
            continue;

        const int w = cells[(size_t) (c - firstChar)].width;
        for (;;)
        {
            if (x + w > spec.width)
            {
                x = 0;
                y += height + 1;
            }
            if (y + height > spec.height)
                return false;

            const Rect candidate { x, y, x + w, y + height };
            const Rect withGutter { x - 1, y - 1, x + w + 1, y + height + 1 };
            const auto clash = std::find_if (taken.begin(), taken.end(),
                                             [&] (const Rect& t) { return intersects (withGutter, t)
                                                                       || (w == 0 && t.left <= x && x < t.right && t.top < y + height && y < t.bottom); });
            if (clash == taken.end())
            {
                rects[(size_t) (c - firstChar)] = candidate;
                taken.push_back (candidate);
                x += w + 1;
                break;
            }
            x = clash->right + 1;
        }
    }
    return true;
}

bool writeSheet (const SheetSpec& spec, const std::vector<Cell>& cells, const std::vector<Rect>& rects,
                 const juce::File& folder)
{
    juce::Image image (juce::Image::ARGB, spec.width, spec.height, true, juce::SoftwareImageType());
    {
        juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
        for (int c = firstChar; c <= lastChar; ++c)
        {
            const auto& r = rects[(size_t) (c - firstChar)];
            const auto& cell = cells[(size_t) (c - firstChar)];
            for (int y = 0; y < r.bottom - r.top; ++y)
                for (int x = 0; x < r.right - r.left; ++x)
                {
                    const auto a = cell.alpha[(size_t) (y * cell.width + x)];
                    data.setPixelColour (r.left + x, r.top + y, juce::Colour ((uint8_t) 255, (uint8_t) 255, (uint8_t) 255, a));
                }
        }
    }

    const auto file = folder.getChildFile ("FONT_FontText" + juce::String (spec.size) + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

bool writeMetrics (const SheetSpec& spec, const std::vector<Rect>& rects, const juce::File& folder)
{
    juce::String text;
    text << "// Generated by tools/font_sheets (tools/make_font_sheets.sh) from DejaVu Sans: do not edit.\n"
         << "// Glyph rectangles of the " << spec.size << "-pixel texture font on "
         << (spec.embedded ? "its sheet \"FONT_FontText" + juce::String (spec.size) + ".png\""
                           : juce::String ("a layout area (this size has no embedded sheet)"))
         << ", code points 10 to 2048.\n"
         << "#include \"ta_juce_helpers/opengl/fonts/TaJuceOglFontMetrics.h\"\n\n"
         << "namespace\n{\nconst TaJuceOglGlyphRect glyphs" << spec.size << "[TaJuceOglFontMetrics::numEntries] = {\n";

    for (int c = firstChar; c <= lastChar; ++c)
    {
        const auto& r = rects[(size_t) (c - firstChar)];
        text << "    { " << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << " },";
        if (isCovered (c))
            text << " // " << c;
        text << "\n";
    }

    text << "};\n}\n\nconst TaJuceOglFontMetrics fontMetrics" << spec.size << " (glyphs" << spec.size << ", "
         << spec.width << ", " << spec.height << ");\n";

    const auto file = folder.getChildFile ("TaJuceOglFontMetrics" + juce::String (spec.size) + ".cpp");
    return file.replaceWithText (text, false, false, "\n");
}
}

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: %s <font.ttf> <resources folder> <metrics folder>\n", argv[0]);
        return 2;
    }

    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType (&library) != 0 || FT_New_Face (library, argv[1], 0, &face) != 0)
    {
        std::fprintf (stderr, "ERROR: cannot open the font %s\n", argv[1]);
        return 1;
    }

    const juce::File resources (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    const juce::File metrics (juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]));
    int failures = 0;

    for (const auto& spec : sheets)
    {
        Rasteriser rasteriser (face, spec.size);
        std::vector<Cell> cells ((size_t) (lastChar - firstChar + 1));
        int numGlyphs = 0, numBoxes = 0;

        for (int c = firstChar; c <= lastChar; ++c)
        {
            if (! isCovered (c))
                continue;
            int forced = 0;
            for (const auto& f : spec.fixed)
                if (f.codePoint == c)
                    forced = f.rect.right - f.rect.left;
            cells[(size_t) (c - firstChar)] = rasteriser.render (c, forced);
            ++numGlyphs;
            if (c != 10 && c != 32 && FT_Get_Char_Index (face, (FT_ULong) c) == 0)
                ++numBoxes;
        }

        std::vector<Rect> rects;
        if (! layOut (spec, cells, rects))
        {
            std::fprintf (stderr, "ERROR: the %d px glyphs do not fit into %d x %d\n", spec.size, spec.width, spec.height);
            ++failures;
            continue;
        }

        int lowest = 0;
        for (const auto& r : rects)
            lowest = std::max (lowest, r.bottom);

        if (spec.embedded && ! writeSheet (spec, cells, rects, resources))
            ++failures;
        if (! writeMetrics (spec, rects, metrics))
            ++failures;

        std::printf ("%2d px: %d glyphs (%d boxes), rows used down to %d of %d\n",
                     spec.size, numGlyphs, numBoxes, lowest, spec.height);
    }

    FT_Done_Face (face);
    FT_Done_FreeType (library);
    return failures == 0 ? 0 : 1;
}
