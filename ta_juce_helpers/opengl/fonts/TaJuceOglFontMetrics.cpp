/*
 * Fills in a font's height and advance table from its glyph rectangles when each static metrics
 * table is constructed.
 */
#include "ta_juce_helpers/opengl/fonts/TaJuceOglFontMetrics.h"

TaJuceOglFontMetrics::TaJuceOglFontMetrics (const TaJuceOglGlyphRect* glyphTable, int sheetW, int sheetH) noexcept
    : glyphs (glyphTable), sheetWidth (sheetW), sheetHeight (sheetH)
{
    const auto& first = glyphs[0];
    height = first.bottom - first.top;

    for (int c = firstChar; c <= lastChar; ++c)
    {
        const auto& g = glyphs[c - firstChar];
        advance[c] = g.right - g.left;
    }
}
