#pragma once

#include "ta_juce_helpers/controls/ModalTextEditor.h"
#include "ta_juce_helpers/controls/TaJuceClickPairing.h"
#include "ta_juce_helpers/controls/TaJuceControlWithHelpers.h"

/** A value control changed by dragging (vertically or horizontally), by the wheel, or by typing
    a number after a double-click. It shows one frame of a vertical image strip chosen by its
    value or, in text mode, the bound parameter's text.

    Continuous mode: the value is continuous and the frame is value x frames. Discrete mode: the
    value stands for a step of the 1/1000 grid, the maximum is (frames - 1) / 1000 and drags move
    0.004 of the continuous amount. Values past the maximum wrap or stop there; an optional
    range clamp applies to notifying sets.

    Threads: message thread, except paintOgl (render thread), which in text mode asks the
    processor for the parameter's text.
*/
class TaJuceDragControl : public TaJuceControlWithHelpers,
                          public ModalTextEditorUser
{
public:
    using ConvertStringToParam = float (*) (const juce::String&);

    explicit TaJuceDragControl (const juce::String& componentName);
    ~TaJuceDragControl() override;

    //==============================================================================
    /** m_sensitivity = s x 0.005. */
    virtual void setSensitivity (float s);
    /** 1 while a gesture runs and state image 1 exists, else 0. */
    virtual int getImageState();
    virtual juce::String getEditText();
    virtual void setConvertStringToParam (ConvertStringToParam converter);
    /** 1 when continuous, else min (frames - 1, 1000) / 1000. */
    virtual float getMaximumValue();

    //==============================================================================
    /** The value a drag step sets before the limits: the larger of dx and -dy (dx on a tie)
        x sensitivity x speed factor x (1 or 0.004) added to the start value (pure). */
    static float dragStepValue (float startValue, int dx, int dy, float sensitivity, bool continuous, float speedFactor) noexcept;
    /** The value a wheel move sets before the limits (pure). */
    static float wheelStepValue (float value, float deltaX, float deltaY, float sensitivity, bool continuous, float speedFactor) noexcept;
    /** The frame a value shows (pure). */
    static int frameIndexForValue (float value, int numFrames, bool continuous) noexcept;

    //==============================================================================
    void paintOgl (juce::uint32 elapsedMs) override;
    juce::String getTypeName() override         { return "TaJuceDragControl"; }
    void setValue (float value, bool notify) override;
    void beginGesture() override;
    void endGesture() override;
    void valueChanged() override                { updateAppearance(); }
    void updateAppearance() override;
    void selectImage (int state) override;
    void setUpModalTextEditor() override;
    void modalTextEditorFinished (const juce::String& text) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;

    //==============================================================================
    int m_numFrames = 1;
    bool m_continuous = true;
    bool m_wrapAround = false;
    float m_dragStartValue = 0.0f;
    int m_lastMouseX = 0, m_lastMouseY = 0;
    float m_sensitivity = 0.005f;
    TaRelaxed<bool> m_showParameterText { false };
    bool m_doubleClickDisabled = true;
    bool m_dragEnabled = true;
    juce::Colour m_editorBackgroundColour { (juce::uint8) 20, (juce::uint8) 20, (juce::uint8) 20 };
    juce::String m_editText;
    ConvertStringToParam m_fnpConvertStringToParam = nullptr;
    TaRelaxed<bool> m_useImageTint { false };
    TaJuceAtomicColour m_imageTint;
    float m_maxLimit = 100.0f;
    float m_minLimit = -100.0f;
    bool m_limitEnabled = false;

private:
    TaJuceClickPairing m_clickPairing;   // double-clicks that JUCE counted as two clicks
    int m_shownFrame = -1;          // frame and strip the main texture holds (message thread)
    juce::Image m_shownStrip;

    JUCE_DECLARE_NON_COPYABLE (TaJuceDragControl)
};
