#pragma once

#include "ta_juce_helpers/opengl/TaOglComponentUser.h"
#include "ta_juce_helpers/opengl/fonts/TaJuceOglFontMetrics.h"
#include "ta_juce_helpers/opengl/fonts/TaJuceOglHighlightInfo.h"
#include "ta_juce_helpers/opengl/textures/TaOglComponentTexture.h"

/** A texture font: one embedded sheet of pre-rendered glyphs of one pixel size, uploaded as a
    texture, and the static metric table that gives each glyph's rectangle on the sheet.

    A string is drawn as one textured quad per code point, left to right, each glyph's width
    being its advance (no kerning), tinted by the wanted colour. A font whose sheet is not
    embedded draws its quads untextured: filled rectangles of the glyph widths and the font
    height. Widths come from the table only (no texture or image access); the measuring and
    line-breaking operations need no GL context.

    Threads: load on the message thread; drawing on the render thread inside a frame.
*/
class TaJuceOglFont : public TaOglComponentUser
{
public:
    TaJuceOglFont();
    ~TaJuceOglFont() override = default;

    /** With a surface the font takes the surface's editor as owner; keeps the metrics and, when
        there are metrics, loads the named sheet into its texture. */
    void load (const char* resourceName, const TaJuceOglFontMetrics* fontMetrics, TaOglComponent* surface);

    /** The font height in pixels, 0 without metrics. */
    int getHeight() const noexcept;

    /** The sum of the advances of the text's code points (0 for those outside the table); 0
        without metrics. */
    int getStringWidth (const juce::String& text) const noexcept;

    /** Draws the text centred vertically in the area: justification 0 left, 2 centred, any other
        value right, placed by the width of alignText when that is not empty. No clipping. */
    void drawString (const juce::Rectangle<int>& area, const juce::String& text, int justification,
                     const juce::String& alignText);

    /** As drawString, each character in the highlight or the normal colour by its bit (a
        character without bit counts as not highlighted). */
    void drawStringHighlighted (const juce::Rectangle<int>& area, const juce::String& text, int justification,
                                const juce::String& alignText, const TaJuceOglHighlightInfo& highlight);

    /** Breaks the text into lines that fit the area's width (at spaces and line feeds) and draws
        each centred: verticalJustification 0 (and any value but 1 and 2) from the top, 1 centred,
        2 ending at the bottom. */
    void drawMultiLineText (const juce::Rectangle<int>& area, const juce::String& text, juce::Colour colour,
                            int verticalJustification);

    /** Sets the wanted colour and draws the string. */
    void drawText (const juce::Rectangle<int>& area, const juce::String& text, juce::Colour colour, int justification);

    /** The text, or its beginning followed by "...", at most maxWidth wide; empty when "..."
        alone does not fit. */
    juce::String truncateToWidth (const juce::String& text, int maxWidth) const;

    /** The lines drawMultiLineText draws for an area of this width. */
    juce::StringArray splitIntoLines (const juce::String& text, int width) const;

    /** The x at which a string of this width starts in the area. */
    static int getJustifiedX (const juce::Rectangle<int>& area, int width, int justification) noexcept;

    const TaJuceOglFontMetrics* metrics = nullptr;
    TaOglComponentTexture texture;

private:
    void drawGlyphs (const juce::Rectangle<int>& area, const juce::String& text, int justification,
                     const juce::String& alignText, const TaJuceOglHighlightInfo* highlight);

    JUCE_DECLARE_NON_COPYABLE (TaJuceOglFont)
};
