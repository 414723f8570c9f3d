#pragma once

/** One glyph's rectangle on a font sheet, in sheet pixels; right and bottom are exclusive.
    All zero means that the code point has no glyph. */
struct TaJuceOglGlyphRect
{
    int left, top, right, bottom;

    bool isEmpty() const noexcept   { return left == 0 && top == 0 && right == 0 && bottom == 0; }
};

/** The metric table of one texture font: the glyph rectangles of the code points firstChar
    to lastChar on the font's sheet, and the height and advances computed from them when the
    library loads.

    The tables are made by the font sheet generator (tools/font_sheets) together with the
    sheets; sheetWidth and sheetHeight give the size of the sheet the rectangles refer to
    (for the sizes that have no embedded sheet, the size the generator laid them out in).
*/
struct TaJuceOglFontMetrics
{
    static constexpr int tableFirstChar = 10;
    static constexpr int tableLastChar  = 2048;
    static constexpr int numEntries     = tableLastChar - tableFirstChar + 1;   // 2039

    /** Computes height and advances from the table (static initialisation of each table). */
    TaJuceOglFontMetrics (const TaJuceOglGlyphRect* glyphTable, int sheetW, int sheetH) noexcept;

    /** The glyph of a code point, or null outside firstChar..lastChar. */
    const TaJuceOglGlyphRect* getGlyph (int codePoint) const noexcept
    {
        return (codePoint >= firstChar && codePoint <= lastChar) ? glyphs + (codePoint - firstChar) : nullptr;
    }

    /** The advance of a code point, 0 outside the table. */
    int getAdvance (int codePoint) const noexcept
    {
        return (codePoint >= 0 && codePoint <= lastChar) ? advance[codePoint] : 0;
    }

    const TaJuceOglGlyphRect* glyphs;
    int firstChar = tableFirstChar;
    int lastChar  = tableLastChar;
    int height = 0;                          // bottom - top of the glyph of firstChar
    int advance[tableLastChar + 1] {};       // right - left, 0 below firstChar
    int sheetWidth = 0, sheetHeight = 0;
};

// The nine tables, in the order of the surface's font slots (10, 11, 12, 14, 18, 20, 22, 24
// and 28 pixels).
extern const TaJuceOglFontMetrics fontMetrics10;
extern const TaJuceOglFontMetrics fontMetrics11;
extern const TaJuceOglFontMetrics fontMetrics12;
extern const TaJuceOglFontMetrics fontMetrics14;
extern const TaJuceOglFontMetrics fontMetrics18;
extern const TaJuceOglFontMetrics fontMetrics20;
extern const TaJuceOglFontMetrics fontMetrics22;
extern const TaJuceOglFontMetrics fontMetrics24;
extern const TaJuceOglFontMetrics fontMetrics28;
