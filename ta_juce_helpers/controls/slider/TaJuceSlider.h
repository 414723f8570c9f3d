#pragma once

#include "ta_juce_helpers/controls/TaJuceControlWithHelpers.h"

/** A horizontal or vertical slider: a thumb image (image 0) that travels along a track area,
    the control's bounds being the track widened by half the thumb at both ends. The value
    follows the pointer (finer with the fine-drag modifier) and the wheel; an optional filled
    bar and a background shade show the value; the thumb fades in while the pointer is over the
    slider and fades out after it leaves (full for 50 ms, then over 200 ms, by the control
    clock). A slider that is not bound itself may name a second parameter whose default the
    reset modifier restores and which the editor shows on hover.
    Message thread; paintOgl on the render thread under m_paintLock. */
class TaJuceSlider : public TaJuceControlWithHelpers
{
public:
    explicit TaJuceSlider (const juce::String& componentName = {});
    ~TaJuceSlider() override;

    /** Sets the value from the pointer's position and runs the reset check. */
    virtual void setValueFromPointer (const juce::MouseEvent& e);

    /** The value a pointer position gives (pure): horizontal (pos - thumb/2) / track width,
        vertical 1 - (pos - thumb/2) / track height, with pos = press + (pointer - press) x f;
        NaN for a track without extent (the value stays). */
    static float valueForPointer (int orientation, juce::Point<int> press, juce::Point<int> pointer, float speedFactor,
                                  int thumbWidth, int thumbHeight, juce::Rectangle<int> track) noexcept;
    /** The value after a wheel step (pure); unchanged for a track without extent. */
    static float valueForWheel (int orientation, float value, float speedFactor, float deltaX, float deltaY,
                                juce::Rectangle<int> track) noexcept;
    /** The bar that shows a value inside the track (local coordinates; pure). */
    static juce::Rectangle<int> fillArea (int orientation, float value, bool inverted, bool centreMode,
                                          juce::Rectangle<int> track) noexcept;
    /** The thumb's top left corner for a value (pure). */
    static juce::Point<int> thumbPosition (int orientation, float value, juce::Rectangle<int> track, juce::Point<int> offset) noexcept;
    /** The thumb's fade level t ms after the last interaction: 1 for 50 ms, then to 0 over
        200 ms (pure). */
    static float thumbLevel (juce::int64 msSinceInteraction) noexcept;

    /** Places the slider around a track (widened by half the thumb at both ends); with
        takeOrientation, vertical when the track is at least as high as wide. */
    void setTrack (juce::Rectangle<int> track, bool takeOrientation);
    juce::Rectangle<int> getTrackArea() const;

    /** The process-wide layout debugging switch: bounds, track and thumb centre marked. */
    static void setLayoutDebugging (bool on) noexcept;

    //==============================================================================
    void paintOgl (juce::uint32 elapsedMs) override;
    juce::String getTypeName() override          { return "TaJuceSlider"; }
    void resized() override;
    /** The thumb texture shows image 0. */
    void updateAppearance() override             { selectImage (0); }
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    //==============================================================================
    int m_orientation = 0;                            // 0 horizontal, 1 vertical
    int m_secondParameterIndex = PARAMETER_INDEX_NONE;
    juce::int64 m_lastInteractionMs = 0;              // render thread
    float m_thumbAlphaMaximum = 1.0f, m_thumbAlphaMinimum = 0.5f;
    bool m_centreMode = false;
    bool m_showBackground = false;
    juce::Colour m_backgroundStart { juce::Colours::darkgrey }, m_backgroundEnd { juce::Colours::transparentBlack };
    bool m_showFill = false;
    juce::Colour m_fillColour { juce::Colours::orange };
    TaJuceColourFade m_fillFade;
    juce::Colour m_fillEndColour { juce::Colours::transparentBlack };
    TaRelaxed<bool> m_sliderHover { false };
    bool m_blendThumbColours = false;
    juce::Colour m_thumbColour { juce::Colours::white }, m_thumbColour2 { juce::Colours::white };
    juce::Point<int> m_thumbOffset;
    juce::Point<int> m_pressPosition;

private:
    juce::Point<int> thumbSize() const;
    void drawLayoutDebugging (juce::Rectangle<int> track, juce::Point<int> thumb, juce::Point<int> size);

    juce::Rectangle<int> m_trackArea;                 // under m_paintLock

    JUCE_DECLARE_NON_COPYABLE (TaJuceSlider)
};
