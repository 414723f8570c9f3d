/*
 * Draws strings through a font object, taking a default font from the component's surface on first
 * use. Each draw calls ensureFont, then holds m_textLock while it hands the string, area and
 * justification to m_activeFont; with empty text or no font nothing is drawn. parseHighlightMarkup
 * turns '#'-marked text into the displayed string plus one highlight bit per displayed character
 * in m_highlight.
 */
#include "ta_juce_helpers/opengl/fonts/TaJuceOglFontUser.h"

#include "ta_juce_helpers/opengl/TaOglComponent.h"
#include "ta_juce_helpers/opengl/fonts/TaJuceOglFont.h"

void TaJuceOglFontUser::ensureFont()
{
    auto* surface = m_oglComponent.get();
    // A font is taken only while both pointers are null and a surface exists. Without a surface,
    // the next draw tries again, and fontAssigned fires only when a font is taken here.
    if (m_font == nullptr && m_activeFont == nullptr && surface != nullptr)
    {
        m_font = surface->getFont (3);
        fontAssigned();
    }
    // Runs on every call, so m_activeFont always ends equal to m_font.
    m_activeFont = m_font;
}

void TaJuceOglFontUser::drawTextJustified (const juce::Rectangle<int>& area, const juce::String& text,
                                           const juce::Colour& colour, int justification, const juce::String& alignText)
{
    ensureFont();
    const juce::ScopedLock lock (m_textLock);
    if (text.isEmpty() || m_activeFont == nullptr)
        return;

    setColour (colour);
    m_activeFont->drawString (area, text, justification, alignText);
}

void TaJuceOglFontUser::drawText (const juce::String& text, const juce::Rectangle<int>& area, const juce::Colour* colour)
{
    const juce::ScopedLock lock (m_textLock);
    drawTextJustified (area, text, colour != nullptr ? *colour : m_textColour, m_justification, m_alignText);
}

void TaJuceOglFontUser::drawHighlighted (const juce::Rectangle<int>& area, const juce::String& text, int justification,
                                         const juce::String& alignText, const TaJuceOglHighlightInfo& highlightInfo)
{
    ensureFont();
    const juce::ScopedLock lock (m_textLock);
    // The colour is set even for empty text, unlike drawTextJustified, which returns before
    // setColour.
    setColour (m_textColour);
    if (text.isNotEmpty() && m_activeFont != nullptr)
        m_activeFont->drawStringHighlighted (area, text, justification, alignText, highlightInfo);
}

void TaJuceOglFontUser::drawHighlightedText (const juce::String& text, const juce::Rectangle<int>& area,
                                             const TaJuceOglHighlightInfo& highlightInfo)
{
    drawHighlighted (area, text, m_justification, m_alignText, highlightInfo);
}

void TaJuceOglFontUser::drawMultiLineText (const juce::Rectangle<int>& area, const juce::String& text, juce::Colour colour,
                                           int verticalJustification)
{
    ensureFont();
    const juce::ScopedLock lock (m_textLock);
    if (text.isNotEmpty() && m_activeFont != nullptr)
        m_activeFont->drawMultiLineText (area, text, colour, verticalJustification);
}

juce::String TaJuceOglFontUser::parseHighlightMarkup (const juce::String& text)
{
    if (! m_markupEnabled)
        return text;

    const auto displayed = text.removeCharacters (m_highlight.marker);
    m_highlight.bits.assign ((size_t) displayed.length(), false);

    // k walks the source text and i walks the displayed characters. For "a#bc" the displayed text
    // is "abc": i=0 reads 'a' (k to 1), i=1 reads '#' and sets bit 1 (k to 3), i=2 reads 'c',
    // giving bits {false, true, false}.
    int k = 0;
    const int length = text.length();
    for (size_t i = 0; i < m_highlight.bits.size() && k < length; ++i)
    {
        const bool marked = text[k] == '#';
        m_highlight.bits[i] = marked;
        k += marked ? 2 : 1;
    }
    return displayed;
}

void TaJuceOglFontUser::setHighlightMarkup (const juce::String& marker, juce::Colour normalColour, juce::Colour highlightColour)
{
    m_highlight.marker = marker;
    m_highlight.normalColour = normalColour;
    m_highlight.highlightColour = highlightColour;
}
