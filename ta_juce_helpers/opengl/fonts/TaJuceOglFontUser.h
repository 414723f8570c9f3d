#pragma once

#include "ta_juce_helpers/opengl/TaOglComponentUser.h"
#include "ta_juce_helpers/opengl/fonts/TaJuceOglHighlightInfo.h"

class TaJuceOglFont;

/** Mix-in of the classes that draw text: picks a font (the surface's 14 px font unless one is
    chosen), holds the text colour, justification and alignment text, and adds per-character
    highlighting through a small markup ('#' in front of a character highlights it).

    Threads: the draw operations run on the render thread under m_textLock (recursive).
*/
class TaJuceOglFontUser : public virtual TaOglComponentUser
{
public:
    TaJuceOglFontUser() = default;
    ~TaJuceOglFontUser() override = default;

    /** Called when the default font has been taken (the text edit recomputes its display
        text). */
    virtual void fontAssigned() {}

    /** Takes the surface's 14 px font when none is chosen yet and the user has a surface; then
        the font of this draw is the chosen one. */
    void ensureFont();

    void drawTextJustified (const juce::Rectangle<int>& area, const juce::String& text, const juce::Colour& colour,
                            int justification, const juce::String& alignText);
    /** With m_justification and m_alignText; a null colour means m_textColour. */
    void drawText (const juce::String& text, const juce::Rectangle<int>& area, const juce::Colour* colour = nullptr);
    void drawHighlighted (const juce::Rectangle<int>& area, const juce::String& text, int justification,
                          const juce::String& alignText, const TaJuceOglHighlightInfo& highlightInfo);
    void drawHighlightedText (const juce::String& text, const juce::Rectangle<int>& area,
                              const TaJuceOglHighlightInfo& highlightInfo);
    void drawMultiLineText (const juce::Rectangle<int>& area, const juce::String& text, juce::Colour colour,
                            int verticalJustification);

    juce::Colour getTextColour() const noexcept   { return m_textColour; }

    /** With markup on: the text without the marker's characters, and one bit per remaining
        character, set for a character that followed a '#'. With markup off: the text. */
    juce::String parseHighlightMarkup (const juce::String& text);

    void setHighlightMarkup (const juce::String& marker, juce::Colour normalColour, juce::Colour highlightColour);

    juce::Colour m_textColour { 0xffffffff };
    TaJuceOglFont* m_activeFont = nullptr;
    TaJuceOglFont* m_font = nullptr;
    juce::CriticalSection m_textLock;
    bool m_markupEnabled = false;
    TaJuceOglHighlightInfo m_highlight;
    int m_justification = 2;
    juce::String m_alignText;
};
