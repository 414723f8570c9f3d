#pragma once

#include "ta_juce_helpers/controls/TaJuceButton.h"

/** A button drawn as a rounded rectangle (a corner image from the shared cache stretched as a
    nine-patch) in a background colour that fades between off, on and their hover variants, with
    an optional state image centred in a fading foreground colour and the caption in a colour
    that contrasts with the background.

    Threads: see TaJuceButton; the fades are read and advanced by frames and set by the
    message thread (TaJuceColourFade is safe for both).
*/
class TaJuceRoundedButton : public TaJuceButton
{
public:
    enum FlatSides { flatLeft = 1, flatRight = 2, flatTop = 4, flatBottom = 8 };

    TaJuceRoundedButton (const juce::String& componentName, int cornerRadius, int flatSides);
    ~TaJuceRoundedButton() override;

    //==============================================================================
    /** Takes the corner image for the radius and flat sides when it is marked dirty. */
    virtual void updateCornerImage();
    /** The caption of the state in the given colour. */
    virtual void renderStateText (const juce::Colour* colour);
    /** On for the rounded button's own colours and images: value != 0. */
    virtual int isValueOn() const;

    void setBackgroundColours (juce::Colour off, juce::Colour on, juce::Colour offHover, juce::Colour onHover);
    /** Hover variants lightened (ta::lightenColour) or equal to off and on. */
    void setBackgroundColours (juce::Colour off, juce::Colour on, bool lightenHover);
    void setForegroundColours (juce::Colour off, juce::Colour on, juce::Colour offHover, juce::Colour onHover);
    void setForegroundColour (juce::Colour colour);
    void setImages (const juce::Image& off, const juce::Image& on, const juce::Image& hoverOff, const juce::Image& hoverOn);
    void setImages (const juce::Image& off, const juce::Image& on);
    void setImages (const juce::Image& image);

    /** Fades background and foreground to the colours of the value and hover state over
        100 ms, or at once. */
    void updateColours (bool immediate);

    /** The caption colour on a background: (200, 200, 200) when red + green + blue < 300,
        else opaque black. */
    static juce::Colour getContrastColour (juce::Colour background) noexcept;

    //==============================================================================
    void paintOgl (juce::uint32 elapsedMs) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    //==============================================================================
    int cornerRadius;
    int flatSides;
    bool m_cornerImageDirty = true;          // render thread after construction
    TaRelaxed<bool> m_roundedHover { false };
    TaOglComponentTexture m_cornerTexture;
    TaJuceAtomicColour m_backgroundOff, m_backgroundOn, m_backgroundOffHover, m_backgroundOnHover;
    TaJuceAtomicColour m_foregroundOff, m_foregroundOn, m_foregroundOffHover, m_foregroundOnHover;
    TaOglComponentTexture m_offTexture, m_onTexture, m_offHoverTexture, m_onHoverTexture;
    TaJuceColourFade m_backgroundFade { juce::Colours::white };
    TaJuceColourFade m_foregroundFade { juce::Colours::white };

private:
    JUCE_DECLARE_NON_COPYABLE (TaJuceRoundedButton)
};
