/*
 * Draws and measures text with a texture font. All widths come from the metrics advance table;
 * without metrics everything measures 0 and nothing is drawn. drawString, drawStringHighlighted,
 * drawText and drawMultiLineText all end in drawGlyphs. drawGlyphs saves GL state, places the
 * string by justification and binds the sheet, then emits one quad per code point and restores the
 * state. splitIntoLines and truncateToWidth only measure, so they need no surface.
 */
#include "ta_juce_helpers/opengl/fonts/TaJuceOglFont.h"

#include "ta_juce_helpers/opengl/TaOglComponent.h"
#include "ta_juce_helpers/opengl/gl/TaOglGL.h"

using namespace juce::gl;

TaJuceOglFont::TaJuceOglFont()
{
    texture.name = "<font>";
}

void TaJuceOglFont::load (const char* resourceName, const TaJuceOglFontMetrics* fontMetrics, TaOglComponent* surface)
{
    if (surface != nullptr)
        setOwner (surface->m_editor.get());

    metrics = fontMetrics;
    // Without metrics no sheet is loaded and the font stays inert.
    if (metrics != nullptr)
        texture.loadImageResource (resourceName);
}

int TaJuceOglFont::getHeight() const noexcept
{
    return metrics != nullptr ? metrics->height : 0;
}

int TaJuceOglFont::getStringWidth (const juce::String& text) const noexcept
{
    if (metrics == nullptr)
        return 0;

    int width = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        width += metrics->getAdvance ((int) p.getAndAdvance());
    return width;
}

int TaJuceOglFont::getJustifiedX (const juce::Rectangle<int>& area, int width, int justification) noexcept
{
    // With area x 10, width 100 and a string 40 wide: 0 gives 10, 2 gives 40 and any other value
    // gives 70.
    if (justification == 0)
        return area.getX();
    if (justification == 2)
        return area.getX() + (area.getWidth() - width) / 2;
    return area.getX() + area.getWidth() - width;
}

void TaJuceOglFont::drawString (const juce::Rectangle<int>& area, const juce::String& text, int justification,
                                const juce::String& alignText)
{
    drawGlyphs (area, text, justification, alignText, nullptr);
}

void TaJuceOglFont::drawStringHighlighted (const juce::Rectangle<int>& area, const juce::String& text, int justification,
                                           const juce::String& alignText, const TaJuceOglHighlightInfo& highlight)
{
    drawGlyphs (area, text, justification, alignText, &highlight);
}

void TaJuceOglFont::drawGlyphs (const juce::Rectangle<int>& area, const juce::String& text, int justification,
                                const juce::String& alignText, const TaJuceOglHighlightInfo* highlight)
{
    auto* surface = m_oglComponent.get();
    if (metrics == nullptr || surface == nullptr)
        return;

    surface->saveGLState();

    // Left alignment needs no width; alignText lets different strings start at the x of a common
    // template.
    const int measured = justification != 0 ? getStringWidth (alignText.isNotEmpty() ? alignText : text) : 0;
    float x = (float) getJustifiedX (area, measured, justification);

    // A font without a sheet draws its glyph boxes as filled rectangles.
    texture.bind (surface);
    // A texture id of 0 after binding means there is no sheet, so the quads are drawn as plain
    // filled rectangles.
    if (texture.textureId == 0)
        setCapability (GL_TEXTURE_2D, false);
    // Scale factors from sheet pixels to texture coordinates.
    const float u = texture.pixelU, v = texture.pixelV;
    const int h = metrics->height;
    // Integer centring: area y 0, height 20 and font height 14 give y 3.
    const float y = (float) ((area.getHeight() - h) / 2 + area.getY());
    const float bottom = y + (float) h;

    applyGLState();
    TaOglGL::glBegin (GL_QUADS);

    size_t index = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++index)
    {
        const auto c = (int) p.getAndAdvance();
        const auto* glyph = metrics->getGlyph (c);
        // A code point outside the table becomes a zero-width quad, so x does not move.
        const TaJuceOglGlyphRect g = glyph != nullptr ? *glyph : TaJuceOglGlyphRect { 0, 0, 0, 0 };
        const float a = (float) (g.right - g.left);

        if (highlight != nullptr)
            setColour (index < highlight->bits.size() && highlight->bits[index] ? highlight->highlightColour
                                                                                 : highlight->normalColour);

        // Corners in order top-left, bottom-left, bottom-right, top-right, with texture corners to
        // match.
        TaOglGL::glTexCoord2f ((float) g.left * u, (float) g.top * v);     addVertex (x, y);
        TaOglGL::glTexCoord2f ((float) g.left * u, (float) g.bottom * v);  addVertex (x, bottom);
        TaOglGL::glTexCoord2f ((float) g.right * u, (float) g.bottom * v); addVertex (x + a, bottom);
        TaOglGL::glTexCoord2f ((float) g.right * u, (float) g.top * v);    addVertex (x + a, y);
        x += a;
    }

    TaOglGL::glEnd();
    surface->restoreGLState();
}

void TaJuceOglFont::drawText (const juce::Rectangle<int>& area, const juce::String& text, juce::Colour colour, int justification)
{
    setColour (colour);
    drawString (area, text, justification, {});
}

juce::StringArray TaJuceOglFont::splitIntoLines (const juce::String& text, int width) const
{
    juce::StringArray raw;
    // Carriage returns are dropped first, so "a\r\nb c" becomes the tokens "a\nb" and "c".
    raw.addTokens (text.removeCharacters ("\r"), " ", "");
    raw.removeEmptyStrings (false);   // (a lone line feed is a token, not an empty one)

    // Every line feed becomes a token of its own.
    juce::StringArray tokens;
    for (int i = 0; i < raw.size(); ++i)
    {
        juce::String token = raw[i];
        // A lone "\n" is left whole; "a\nb" splits into "a", "\n", "b", and "\na" into "\n", "a".
        while (token.length() >= 2 && token.containsChar ('\n'))
        {
            const int at = token.indexOfChar ('\n');
            if (at > 0)
                tokens.add (token.substring (0, at));
            tokens.add ("\n");
            token = token.substring (at + 1);
        }
        if (token.isNotEmpty())
            tokens.add (token);
    }

    juce::StringArray lines;
    for (int i = 0; i < tokens.size();)
    {
        // A line feed at the start of a line gives an empty line, so "a\n\nb" gives "a", "", "b".
        if (tokens[i] == "\n")
        {
            lines.add ({});
            ++i;
            continue;
        }

        // The first word is always taken even when it is wider than the area, so each pass makes
        // progress.
        juce::String line = tokens[i++];
        while (i < tokens.size())
        {
            if (tokens[i] == "\n")
            {
                ++i;
                break;
            }
            const auto candidate = line + " " + tokens[i];
            // The word that would overflow starts the next line.
            if (getStringWidth (candidate) > width)
                break;
            line = candidate;
            ++i;
        }
        lines.add (line);
    }
    return lines;
}

void TaJuceOglFont::drawMultiLineText (const juce::Rectangle<int>& area, const juce::String& text, juce::Colour colour,
                                       int verticalJustification)
{
    const auto lines = splitIntoLines (text, area.getWidth());
    const int h = getHeight(), n = lines.size();

    int top = area.getY();
    // Centred example: area height 100, font height 14 and 3 lines give top = y + 29.
    if (verticalJustification == 1)
        top = (area.getHeight() - h * n) / 2 + area.getY();
    else if (verticalJustification == 2)
        top = area.getY() + area.getHeight() - h * n;

    for (const auto& line : lines)
    {
        setColour (colour);
        // Each line is centred horizontally and is exactly one font height tall.
        drawString ({ area.getX(), top, area.getWidth(), h }, line, 2, {});
        top += h;
    }
}

juce::String TaJuceOglFont::truncateToWidth (const juce::String& text, int maxWidth) const
{
    if (text.isEmpty() || getStringWidth (text) <= maxWidth)
        return text;

    // Without room for the ellipsis nothing is shown.
    if (getStringWidth ("...") > maxWidth)
        return {};

    // One more trailing character is dropped on each try; at n equal to the length only "..." is
    // left, which fits by the check above.
    for (int n = 1; n <= text.length(); ++n)
    {
        const auto candidate = text.dropLastCharacters (n) + "...";
        if (getStringWidth (candidate) <= maxWidth)
            return candidate;
    }
    return "...";
}
