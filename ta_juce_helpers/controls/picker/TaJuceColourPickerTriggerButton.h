#pragma once

#include "ta_juce_helpers/controls/TaJuceDragControl.h"
#include "ta_juce_helpers/controls/picker/TaJuceColourParamUser.h"
#include "ta_juce_helpers/controls/picker/TaJuceColourPicker.h"
#include "ta_juce_helpers/controls/popup/TaJucePopUpTriggerButton.h"

#include <memory>

/** A button that shows a colour parameter's colour and, when clicked, opens a colour picker
    panel bound to that parameter; choosing a cell sets the parameter and closes the panel.
    An optional opacity row under the grid edits a second parameter with a drag control.
    Message thread; paintOgl on the render thread. */
class TaJuceColourPickerTriggerButton : public TaJucePopUpTriggerButton,
                                        public TaJuceColourParamUser
{
public:
    TaJuceColourPickerTriggerButton (int colourParameterIndex, int columns, int rows,
                                     const juce::String& componentName = "TaJuceColourPickerTriggerButton");
    ~TaJuceColourPickerTriggerButton() override;

    //==============================================================================
    void showPopupContent() override              { showPicker(); }
    void hidePopupContent() override              { hidePicker(); }
    void createPopupContent() override            { createPicker(); }

    void showPicker();
    void hidePicker();
    void createPicker();
    virtual bool isPickerShown() const            { return m_shown.load(); }
    /** Where the panel opens: kind 0 at x, 1 at x from the editor's right edge, 2 centred. */
    virtual void setPopupPlacement (int kind, int x, int y, int width, int height);
    void reapplyPlacement();
    /** Turns the opacity row on for a parameter (-1: off). */
    void setOpacityParameter (int parameterIndex);

    /** The opacity a typed text stands for (a decimal number; NaN, which changes nothing, for
        anything else). */
    static float parseOpacityText (const juce::String& text);

    TaJuceColourPicker* getPicker() const noexcept { return m_picker.get(); }

    //==============================================================================
    void paintOgl (juce::uint32 elapsedMs) override;
    void paint (juce::Graphics& g) override;
    void controlValueChanged (TaJuceControl* control) override;
    int getParameterIndex() const override        { return m_colourParameterIndex; }
    juce::String getTypeName() override           { return "TaJuceColourPickerTriggerButton"; }

    TaJuceButton m_opacityLabel { ".m_opacityLabel" };
    TaJuceDragControl m_opacityControl { ".m_opacityControl" };

private:
    void showOpacityRow();
    juce::Colour currentColour() const;

    std::unique_ptr<TaJuceColourPicker> m_picker;
    int m_colourParameterIndex;
    int m_placementKind = 2, m_placementX = 0, m_placementY = 0, m_placementWidth = 220, m_placementHeight = 200;
    juce::Point<int> m_panelPosition;
    TaRelaxed<bool> m_shown { false };
    int m_columns, m_rows;
    bool m_opacityOption = false;
    int m_opacityParameterIndex = -1;

    JUCE_DECLARE_NON_COPYABLE (TaJuceColourPickerTriggerButton)
};
