#pragma once

#include "ta_juce_helpers/controls/TaJuceControl.h"
#include "ta_juce_helpers/opengl/TaJuceDynamicDisplay.h"

/** The lamp of a channel strip: a filled circle in the accent colour while the channel is loud,
    fading quadratically to dark grey as its level falls to -40 dB; invisible without an
    observer. It reads the level of the channel's level observer on every frame. */
class ReceivingAudioIcon : public TaJuceControl,
                           public TaJuceDynamicDisplay
{
public:
    ReceivingAudioIcon();
    ~ReceivingAudioIcon() override;

    void paintOgl (juce::uint32 elapsedMs) override;

    /** The lamp's colour at a level in dB: accent at 0 dB and above, dark grey at -40 dB and
        below (and for a level that is not a number), between them by ((|L| / 40) squared). */
    static juce::Colour colourForLevel (float levelDb);

private:
    JUCE_DECLARE_NON_COPYABLE (ReceivingAudioIcon)
};
