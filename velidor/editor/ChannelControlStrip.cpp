/*
 * Builds and holds one channel's controls: reference selector, polarity switch, delay readout,
 * bypass switch, track name and audio lamp. Each control is styled, sized and given the editor as
 * owner and listener. Five of them are placed in cells of the strip's own one-column grid. getInfo
 * reads the controls' present values back into a ChannelStripInfo row, together with the owner
 * pointer, serial and channel number the strip holds. The destructor empties the cells before the
 * members are destroyed.
 */
#include "velidor/editor/ChannelControlStrip.h"

#include "resources/TaJuceResources.h"
#include "ta_juce_helpers/controls/TaJuceEditorBase.h"
#include "velidor/editor/VelidorEditorLayout.h"
#include "velidor/editor/VelidorTheme.h"

using namespace VelidorTheme;

ChannelControlStrip::ChannelControlStrip (TaJuceEditorBase* editor, VelidorProcessor* owner, juce::uint64 ownerSerial)
    : juce::Component (juce::String()),
      m_btnReference ("Reference Radio Button", accentColour, accentColourLight),
      m_pOwner (owner),
      m_ownerSerial (ownerSerial)
{
    // buildControls dereferences editor straight away, so it must not be null.
    jassert (editor != nullptr);
    buildControls (editor);
}

ChannelControlStrip::~ChannelControlStrip()
{
    // The cells let go of the controls before the controls go (the grid takes its locks).
    clearAllCells();
}

juce::Image ChannelControlStrip::getPolarityImage()
{
    int size = 0;
    // An embedded resource that is missing or empty gives an empty image rather than a failed
    // decode.
    if (const auto* data = TaJuceResources::getNamedResource ("Phase_png", size); data != nullptr && size > 0)
        return juce::ImageFileFormat::loadFrom (data, (size_t) size);
    return {};
}

void ChannelControlStrip::buildControls (TaJuceEditorBase* editor)
{
    setOwner (editor);
    // The fonts of the readout, Bypass and the track name come from this surface, by index.
    auto* surface = editor->getOglComponent();

    setNumRows (VelidorLayout::channelRows);
    setNumColumns (1);

    m_btnReference.setSize (VelidorLayout::referenceButtonSize, VelidorLayout::referenceButtonSize);
    m_btnReference.setValue (0.0f, true);
    m_btnReference.setOwner (editor);
    m_btnReference.addListener (editor);

    // updateColours runs once after the background colours and again after the foreground colours,
    // so each set takes effect.
    m_btnPolarity.setBackgroundColours (themeGrey, accentColour, themeGreyLight, accentColourLight);
    m_btnPolarity.updateColours (true);
    const auto polarity = getPolarityImage();
    m_btnPolarity.setImages (polarity, polarity, polarity, polarity);
    m_btnPolarity.setForegroundColours (themeWhite, themeWhite, themeWhite, themeWhite);
    m_btnPolarity.updateColours (true);
    m_btnPolarity.setSize (40, VelidorLayout::stripControlHeight);
    m_btnPolarity.setOwner (editor);
    m_btnPolarity.addListener (editor);

    m_dragDelay.m_doubleClickDisabled = false;
    m_dragDelay.m_numFrames = 1;
    m_dragDelay.m_continuous = true;
    m_dragDelay.setFont (surface->getFont (0));
    m_dragDelay.setTextColourOfFont (themeWhite);
    // Typed text in the readout is turned into a value by delayTextToValue.
    m_dragDelay.setConvertStringToParam (&delayTextToValue);
    m_dragDelay.setSensitivity (0.001f);
    m_dragDelay.m_drawBorder = true;
    m_dragDelay.m_borderColour = themeGrey;
    m_dragDelay.m_borderFade.fadeTo (themeGrey, 100);
    m_dragDelay.setSize (40, VelidorLayout::stripControlHeight);
    m_dragDelay.setOwner (editor);
    m_dragDelay.addListener (editor);

    m_btnBypass.setFont (surface->getFont (1));
    m_btnBypass.setBackgroundColours (themeGrey, accentColour, themeGreyLight, accentColourLight);
    m_btnBypass.updateColours (true);
    m_btnBypass.setText ("Bypass", 4);
    m_btnBypass.setSize (40, VelidorLayout::stripControlHeight);
    m_btnBypass.setOwner (editor);
    m_btnBypass.addListener (editor);

    m_txtTrackName.m_textColour = themeWhiteDim;
    m_txtTrackName.setFont (surface->getFont (2));
    m_txtTrackName.setText ("temp name");
    // Typed names are limited to trackNameMaxLength characters.
    m_txtTrackName.setInputMode (TaJuceTextEdit::textInput, VelidorLayout::trackNameMaxLength);
    m_txtTrackName.m_fieldColour = themeClear;
    m_txtTrackName.setSize (80, VelidorLayout::stripControlHeight);
    m_txtTrackName.setOwner (editor);
    m_txtTrackName.addListener (editor);

    // The lamp is sized, named and owned here but put into no cell.
    m_audioIcon.setSize (VelidorLayout::audioIconSize, VelidorLayout::audioIconSize);
    m_audioIcon.setName ("Audio Icon");
    m_audioIcon.setOwner (editor);

    // The reference selector, polarity, delay, bypass and name controls fill cells 0 to 4 in that
    // order.
    setCellComponent (0, 0, &m_btnReference);
    setCellComponent (0, 1, &m_btnPolarity);
    setCellComponent (0, 2, &m_dragDelay);
    setCellComponent (0, 3, &m_btnBypass);
    setCellComponent (0, 4, &m_txtTrackName);
}

ChannelStripInfo ChannelControlStrip::getInfo() const
{
    // A value that is not a number counts as set.
    ChannelStripInfo row;
    // Each flag is set for any non-zero value, not only for 1.
    row.isReference = m_btnReference.getValue() != 0.0f;
    row.delayAmount = m_dragDelay.getValue();
    row.polarity = m_btnPolarity.getValue() != 0.0f;
    row.bypass = m_btnBypass.getValue() != 0.0f;
    row.owner = m_pOwner;
    row.ownerSerial = m_ownerSerial;
    // The channel is whatever m_nChannel holds: 0 unless it is set from outside.
    row.channel = m_nChannel;
    // The name is copied as the edit currently shows it, untrimmed.
    row.trackName = m_txtTrackName.getText();
    return row;
}
