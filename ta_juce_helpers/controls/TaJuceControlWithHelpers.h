#pragma once

#include "ta_juce_helpers/controls/TaJuceAtomicColour.h"
#include "ta_juce_helpers/controls/TaJuceColourFade.h"
#include "ta_juce_helpers/controls/TaJuceControl.h"
#include "ta_juce_helpers/opengl/TaOglStepClock.h"
#include "ta_juce_helpers/opengl/fonts/TaJuceOglFontUser.h"
#include "ta_juce_helpers/opengl/textures/TaOglComponentTexture.h"

#include <vector>

class TaJuceOglFont;

/** The drawing layer that almost every control shares: four state images and three textures
    (the selected image, the hover overlays for off and on), text through the texture fonts, a
    one-pixel border with a fading colour, a hover fade and linked highlighting of buttons.

    Fades move by time, never by frames: the hover level steps 60 times a second of the control
    clock (stepLevel), colour fades go by the control clock (currentColourOf); while either moves
    the control asks for its next frame.

    Threads: setters run on the message thread, the render operations on the render thread.
    Whatever a frame reads that is not an atomic (images, texts, the overlay area) changes under
    m_paintLock, which paintOgl of every subclass holds while it draws. Never wait for the render
    thread while holding m_paintLock. The font is chosen under the surface's render lock.
*/
class TaJuceControlWithHelpers : public TaJuceControl,
                                 public TaJuceOglFontUser
{
public:
    explicit TaJuceControlWithHelpers (const juce::String& componentName = {});
    ~TaJuceControlWithHelpers() override;

    //==============================================================================
    /** State 0-3: the image of that state, then updateAppearance; 4: each state; else nothing. */
    virtual void setImage (const juce::Image& image, int state);
    virtual void setBackgroundColour (juce::Colour colour);
    /** Steps the hover fade by the time since its last frame (render thread) and draws the
        overlay image of the state. */
    virtual void renderHoverOverlay (bool buttonIsOff);
    virtual void paintHoverOverlay (bool buttonIsOff, juce::Graphics& g);
    /** The main texture shows the state's image, or image 0 when the state has none. */
    virtual void selectImage (int state);
    /** The overlay textures take images 2 and 3 when the state has an image; otherwise the main
        texture takes image 0. */
    virtual void selectOverlayImages (int state);
    /** Draws text in the local bounds (inset, offset and dimmed as configured); a null colour
        means the text colour. Render thread. */
    virtual void renderText (const juce::String& text, const juce::Colour* colour);
    virtual void paintText (juce::Graphics& g, const juce::String& text, juce::Colour colour);

    //==============================================================================
    /** The outline of the local bounds in the border fade's colour (render thread). */
    void renderBorder();
    void paintBorder (juce::Graphics& g);
    void swapImages01();
    void swapImages23();
    /** Sets the linked-highlight flag of every linked button. */
    void setLinkedHighlight (bool highlighted);

    /** Chooses the font (null: the surface's 14 px font at the next owner), under the render
        lock, then fontAssigned. */
    void setFont (TaJuceOglFont* font);
    TaJuceOglFont* getFont() const noexcept         { return m_font; }
    /** The text colour (under the text lock). */
    void setTextColourOfFont (juce::Colour colour);
    juce::Colour getTextColourOfFont() const;
    void setJustification (int justification);

    /** Takes the surface's 14 px font when none is chosen yet (message thread). */
    void setOwner (TaOglEditorInterface* owner) override;

    /** A level (0..1) stepped towards up or down by 'step' 60 times a second of the control
        clock: the frame after the direction changed starts the move. Asks for the next frame
        while the level moves (render thread). */
    struct SteppedLevel
    {
        float level = 0.0f;
        bool rising = false;
        TaOglStepClock clock;
    };
    void stepLevel (SteppedLevel& l, bool rise, float upStep, float downStep);

    /** A fade's colour now; asks for the next frame while it moves (render thread). */
    juce::Colour currentColourOf (const TaJuceColourFade& fade);

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    //==============================================================================
    TaRelaxed<bool> m_drawBorder { false };
    bool m_dimTextWhenLinked = false;
    bool m_noHoverHighlight = false;
    TaRelaxed<bool> m_hovering { false };
    float m_hoverLevel = 0.0f;                           // render thread (m_hoverFade's level)
    juce::Rectangle<int> m_hoverOverlayArea;             // under m_paintLock
    float m_hoverFadeOutStep = 0.1f, m_hoverFadeInStep = 0.1f;
    TaJuceAtomicColour m_backgroundColour { juce::Colours::transparentBlack };
    TaOglComponentTexture m_mainTexture;
    juce::Image m_images[4];                             // under m_paintLock
    TaOglComponentTexture m_overlayOffTexture, m_overlayOnTexture;
    TaJuceColourFade m_borderFade;
    TaJuceAtomicColour m_borderColour { juce::Colour ((juce::uint8) 128, (juce::uint8) 128, (juce::uint8) 128, (juce::uint8) 255) };
    TaJuceAtomicColour m_borderHoverColour { juce::Colours::white };
    TaRelaxed<bool> m_insetTextArea { false };
    struct TextOffset { TaRelaxed<int> x { 0 }, y { 1 }; } m_textOffset;
    std::vector<TaJuceControlWithHelpers*> m_linkedControls;

    /** Held by paintOgl while a frame draws the control, and by the setters of what it reads. */
    juce::CriticalSection m_paintLock;

protected:
    /** Steps the hover fade (render thread); true while its level is above 0. */
    bool stepHoverFade();

private:
    SteppedLevel m_hoverFade;                            // render thread
    JUCE_DECLARE_NON_COPYABLE (TaJuceControlWithHelpers)
};
