/*
 * Drives a button that fills itself with a colour parameter's colour and pops up a colour picker
 * bound to that parameter. createPicker builds the picker once, on first need. showPicker places
 * it from the stored placement, binds it and shows it with a close button. When an opacity
 * parameter was set, it also shows an opacity label and drag control under the grid. The button
 * listens to the picker, so a chosen cell recolours the button and closes the popup. Bounds are
 * set under the editor's render lock because frames read them on the render thread.
 */
#include "ta_juce_helpers/controls/picker/TaJuceColourPickerTriggerButton.h"

#include "ta_juce_helpers/controls/TaJuceEditorBase.h"
#include "ta_juce_helpers/controls/picker/TaJucePickerColours.h"
#include "ta_juce_helpers/core/TaJuceNumberText.h"
#include "ta_juce_helpers/opengl/TaOglScopedRenderLock.h"
#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"

#include <limits>

using namespace juce::gl;

TaJuceColourPickerTriggerButton::TaJuceColourPickerTriggerButton (int colourParameterIndex, int columns, int rows,
                                                                  const juce::String& componentName)
    : juce::Component (componentName),
      TaJucePopUpTriggerButton (componentName),
      m_colourParameterIndex (colourParameterIndex),
      m_columns (columns),
      m_rows (rows)
{
}

TaJuceColourPickerTriggerButton::~TaJuceColourPickerTriggerButton()
{
    // The listener and the drawn-tree entry are removed before the picker is destroyed, so neither
    // keeps a pointer to it.
    if (m_picker != nullptr)
    {
        m_picker->removeListener (this);
        removeFromDrawnTree (*m_picker);
        m_picker.reset();
    }
    removeFromDrawnTree (m_opacityControl);
    removeFromDrawnTree (m_opacityLabel);
}

float TaJuceColourPickerTriggerButton::parseOpacityText (const juce::String& text)
{
    double value = 0.0;
    return ta::parseXmlNumber (text.trim(), value) == TaXmlNumber::ok ? (float) value : std::numeric_limits<float>::quiet_NaN();
}

void TaJuceColourPickerTriggerButton::setOpacityParameter (int parameterIndex)
{
    m_opacityParameterIndex = parameterIndex;
    m_opacityOption = parameterIndex >= 0;
}

//==============================================================================
void TaJuceColourPickerTriggerButton::createPicker()
{
    if (m_picker != nullptr)
        return;
    // The picker is built outside the render lock and only the pointer move is locked, keeping the
    // render thread's wait short.
    auto picker = std::make_unique<TaJuceColourPicker> (m_columns, m_rows);
    {
        const TaOglScopedRenderLock lock (*this);   // frames of this button look at the picker
        m_picker = std::move (picker);
    }
    // The opacity setting is copied once, so a later setOpacityParameter call does not reach a
    // picker already built.
    m_picker->m_opacityRow = m_opacityOption;
    m_picker->setOwner (m_editor.get());
}

void TaJuceColourPickerTriggerButton::setPopupPlacement (int kind, int x, int y, int width, int height)
{
    m_placementKind = kind;
    m_placementX = x;
    m_placementY = y;
    m_placementWidth = width;
    m_placementHeight = height;

    // Without an owning editor the panel opens at x 0. With an 800-pixel editor and width 220:
    // kind 0 with x 10 gives 10, kind 1 gives 800 - 10 - 220 = 570, kind 2 gives 400 - 110 = 290,
    // any other kind 0.
    auto* editor = getOwningEditor();
    int panelX = 0;
    if (editor != nullptr)
    {
        // The editor sits at (0, 0) of its surface: positions are taken in the surface's frame.
        if (kind == 0)
            panelX = x;
        else if (kind == 1)
            panelX = editor->getWidth() - x - width;
        else if (kind == 2)
            panelX = editor->getWidth() / 2 - width / 2;
    }
    m_panelPosition = { panelX, y };
    m_panel.setBounds (panelX, y, width, height);

    if (m_picker != nullptr)
    {
        m_picker->setBounds (m_panel.getBounds());
        const auto p = m_picker->getBounds();
        // The close button sits in the panel's bottom 20 pixels, 5 pixels in from its right edge.
        m_popupCloseButton.setBounds (p.getRight() - 55, p.getBottom() - 20, 50, 20);
    }
}

void TaJuceColourPickerTriggerButton::reapplyPlacement()
{
    setPopupPlacement (m_placementKind, m_placementX, m_placementY, m_placementWidth, m_placementHeight);
}

void TaJuceColourPickerTriggerButton::showPicker()
{
    m_shown = true;
    toFront (false);
    createPicker();
    auto* editor = getOwningEditor();
    if (m_picker == nullptr || editor == nullptr)
        return;

    {
        const juce::ScopedLock lock (editor->m_oglComponent.m_renderLock);
        reapplyPlacement();
        m_picker->setBounds (m_panel.getBounds());
    }
    // The next picker layout keeps 15 more pixels free under the cells; after that layout the flag
    // clears.
    m_picker->m_reserveOnce = true;
    // Listening here routes the picker's value change to controlValueChanged.
    m_picker->addListener (this);
    m_picker->attachToParameter (m_colourParameterIndex, editor);
    editor->addAndShowOglChild (m_picker.get());

    m_popupCloseButton.setStateColour (juce::Colour ((juce::uint8) 85, (juce::uint8) 85, (juce::uint8) 85), 4);
    {
        const juce::ScopedLock lock (editor->m_oglComponent.m_renderLock);
        const auto p = m_picker->getBounds();
        m_popupCloseButton.setBounds (p.getRight() - 55, p.getBottom() - 20, 50, 20);
    }
    editor->addAndShowOglChild (&m_popupCloseButton);

    if (m_opacityOption)
        showOpacityRow();
}

void TaJuceColourPickerTriggerButton::showOpacityRow()
{
    auto* editor = getOwningEditor();
    if (m_opacityParameterIndex < 0 || editor == nullptr || m_picker == nullptr)
        return;

    const auto p = m_picker->getBounds();
    // Label and control share a band 25 pixels above the panel's bottom, the control starting at
    // the label's right edge.
    m_opacityLabel.setBounds (p.getX() + 10, p.getBottom() - 25, 50, 20);
    m_opacityLabel.setText ("Opacity", 4);
    m_opacityLabel.setFont (editor->m_oglComponent.getFont (1));
    m_opacityLabel.setStateColour (juce::Colours::transparentBlack, 4);
    editor->addAndShowOglChild (&m_opacityLabel);

    m_opacityControl.attachToParameter (m_opacityParameterIndex, editor);
    m_opacityControl.setFont (editor->m_oglComponent.getFont (0));
    m_opacityControl.setBackgroundColour (juce::Colour ((juce::uint8) 50, (juce::uint8) 50, (juce::uint8) 50));
    m_opacityControl.setBounds (m_opacityLabel.getRight(), p.getBottom() - 25, 50, 20);
    m_opacityControl.setConvertStringToParam (&parseOpacityText);
    editor->addAndShowOglChild (&m_opacityControl);
}

void TaJuceColourPickerTriggerButton::hidePicker()
{
    if (m_picker != nullptr)
        m_picker->setVisible (false);
    if (m_opacityOption)
    {
        m_opacityControl.setVisible (false);
        m_opacityLabel.setVisible (false);
    }
    m_shown = false;
}

void TaJuceColourPickerTriggerButton::controlValueChanged (TaJuceControl* control)
{
    // Only the picker's own change recolours the button, while the popup closes on any change
    // reported here.
    if (m_picker != nullptr && control == m_picker.get())
        setStateColour (ta::colourPickerValueColour (m_picker->getValue()), 4);

    hidePopup();
}

//==============================================================================
juce::Colour TaJuceColourPickerTriggerButton::currentColour() const
{
    auto* processor = getProcessor();
    // getProcessor must not be null here; both paint paths check it before calling.
    auto colour = ta::colourPickerValueColour (processor->getParamRecord (m_colourParameterIndex).value.load());
    // The opacity value sets the alpha only while the picker is shown and visible; otherwise the
    // colour is used as the parameter gives it.
    if (m_opacityOption && m_shown.load() && m_picker != nullptr && m_picker->isVisibleForFrames())
        colour = colour.withAlpha (m_opacityControl.getValue());
    return colour;
}

void TaJuceColourPickerTriggerButton::paintOgl (juce::uint32)
{
    const juce::ScopedLock lock (m_paintLock);
    if (m_editor.get() == nullptr || getProcessor() == nullptr)
    {
        // Without an editor or a processor there is no colour to show, so a pulsing frame is drawn
        // instead.
        drawPulsingFrame();
        return;
    }

    const auto colour = currentColour();
    setCapability (GL_TEXTURE_2D, false);
    // Blending is on so an opacity below 1 lets what lies beneath show through.
    setCapability (GL_BLEND, true);
    fillRectColour (getLocalBoundsAtOrigin(), colour);
    renderBorder();
}

void TaJuceColourPickerTriggerButton::paint (juce::Graphics& g)
{
    if (getProcessor() == nullptr)
        return;
    g.fillAll (currentColour());
    paintBorder (g);
}
