#pragma once

#include "ta_juce_helpers/controls/TaJuceRoundedButton.h"
#include "ta_juce_helpers/opengl/grid/TaJuceOglGridComponent.h"
#include "velidor/editor/ReceivingAudioIcon.h"
#include "velidor/editor/VelidorDragControl.h"
#include "velidor/editor/VelidorHollowRoundButton.h"
#include "velidor/editor/VelidorLabel.h"
#include "velidor/editor/VelidorNameEdit.h"
#include "velidor/registry/VelidorInstanceRegistry.h"

class TaJuceEditorBase;
class VelidorProcessor;

/** The controls of one channel of the editor's group: reference selector, polarity switch,
    delay readout in samples, bypass switch, track name and audio lamp, plus two separator
    labels and the small grid of the name row.

    The strip is a holder, never part of the drawn tree itself: the editor places its controls
    into its channel table (its own grid only records a one-column arrangement until then),
    sets their values from the channel's row and hands getInfo's row to the processor's setters.
    Message thread, except the controls' drawing.
*/
class ChannelControlStrip : public TaJuceOglGridComponent
{
public:
    /** editor: the owner and listener of every control (not null); owner and ownerSerial: the
        instance whose channel this is (never dereferenced here). */
    ChannelControlStrip (TaJuceEditorBase* editor, VelidorProcessor* owner, juce::uint64 ownerSerial);
    ~ChannelControlStrip() override;

    /** The row of the strip's present state: flags from the buttons, the readout's value, the
        owner and channel, the name exactly as shown. */
    ChannelStripInfo getInfo() const;

    /** The polarity switch's picture: the embedded 12 x 12 ring with its diagonal stroke. */
    static juce::Image getPolarityImage();

    VelidorLabel m_lblSeparator1;
    VelidorLabel m_lblSeparator2;
    VelidorDragControl m_dragDelay;
    VelidorHollowRoundButton m_btnReference;
    TaJuceRoundedButton m_btnPolarity { "Polarity Button", 5, 0 };
    TaJuceRoundedButton m_btnBypass { "Bypass Button", 5, 0 };
    VelidorNameEdit m_txtTrackName;
    VelidorProcessor* const m_pOwner;
    const juce::uint64 m_ownerSerial;
    ReceivingAudioIcon m_audioIcon;
    TaJuceOglGridComponent m_gridBottom;
    int m_nChannel = 0;

private:
    void buildControls (TaJuceEditorBase* editor);

    JUCE_DECLARE_NON_COPYABLE (ChannelControlStrip)
};
