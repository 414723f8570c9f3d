#pragma once

#include "ta_juce_helpers/controls/TaJuceButton.h"
#include "ta_juce_helpers/controls/TaJuceScalableButton.h"
#include "ta_juce_helpers/controls/TaJuceTextEdit.h"

/** A value with an optional label above or below it and two small items in the lower corners,
    on two backgrounds that cover the whole readout; every part is a button of the readout's
    own (its children), drawn by itself. The readout tells listeners of its own when the
    pointer enters and leaves it. Message thread; the parts draw on the render thread. */
class TaJuceReadout : public TaJuceControl
{
public:
    /** Told when the pointer enters a readout and when it leaves one. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void readoutEntered() {}
        virtual void readoutLeft (TaJuceReadout*) {}
    };

    explicit TaJuceReadout (const juce::String& componentName = {});
    ~TaJuceReadout() override;

    /** Text colours of the value: state 0 off, state 1 on. */
    virtual void setValueTextColours (const juce::Colour& on, const juce::Colour& off);
    /** Text colours of a corner item: 0 lower left, 1 lower right, others nothing. */
    virtual void setCornerTextColours (int which, const juce::Colour& on, const juce::Colour& off);
    /** The value's drawing alphas. */
    virtual void setValueAlphas (float normal, float dimmed);

    void addReadoutListener (Listener* listener);
    void removeReadoutListener (Listener* listener);

    /** The bounds of the parts for a size (pure): backgrounds, label, value, lower left, lower
        right. The label and the value keep 'current' bounds where the layout does not move
        them. */
    struct Layout { juce::Rectangle<int> background, label, value, lowerLeft, lowerRight; };
    static Layout computeLayout (int width, int height, int margin, int orientation, bool hasLabelOrCorners,
                                 juce::Rectangle<int> currentLabel, juce::Rectangle<int> currentValue) noexcept;

    //==============================================================================
    void paintOgl (juce::uint32) override       {}
    void paint (juce::Graphics&) override       {}
    juce::String getTypeName() override         { return "TaJuceReadout"; }
    void setOwner (TaOglEditorInterface* owner) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void resized() override;

    //==============================================================================
    TaJuceScalableButton m_background1 { ".m_background1" }, m_background2 { ".m_background2" };
    TaJuceButton m_label { ".m_label" }, m_valueButton { ".m_valueButton" };
    TaJuceButton m_lowerLeft { ".m_lowerLeft" }, m_lowerRight { ".m_lowerRight" };
    int m_margin = 2;
    int m_orientation = 0;                       // 0 label on top, 1 value on top

protected:
    juce::Array<Listener*> m_readoutListeners;

private:
    JUCE_DECLARE_NON_COPYABLE (TaJuceReadout)
};

/** A readout whose value can be typed: a text edit lies over the value. */
class TaJuceReadoutEdit : public TaJuceReadout
{
public:
    explicit TaJuceReadoutEdit (const juce::String& componentName = {});
    ~TaJuceReadoutEdit() override;

    void setValueTextColours (const juce::Colour& on, const juce::Colour& off) override;
    void setOwner (TaOglEditorInterface* owner) override;
    void resized() override;

    TaJuceTextEdit m_textEdit;

private:
    JUCE_DECLARE_NON_COPYABLE (TaJuceReadoutEdit)
};
