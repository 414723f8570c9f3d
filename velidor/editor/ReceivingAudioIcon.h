#pragma once

#include "ta_juce_helpers/controls/TaJuceControl.h"
#include "ta_juce_helpers/opengl/TaJuceDynamicDisplay.h"

/** The lamp of a channel strip: a filled circle in the accent colour while the channel is loud,
    fading quadratically to dark grey as its level falls to -40 dB; invisible without an
    observer. It reads the level of the channel's level observer on every frame. The audio
    thread feeds the observer without telling anyone, so the lamp is polled on the editor's
    ticks: it wants a frame when a frame would now show another colour (read without taking
    the observer's data) and when its observer was attached, replaced or taken away; while its
    colour moves it asks for its next frames itself. A lamp whose colour holds (silence, or a
    host that sends no blocks and leaves the last peak held) asks for nothing. */
class ReceivingAudioIcon : public TaJuceControl,
                           public TaJuceDynamicDisplay
{
public:
    ReceivingAudioIcon();
    ~ReceivingAudioIcon() override;

    void paintOgl (juce::uint32 elapsedMs) override;
    bool hasNewContent() override;

    /** The lamp's colour at a level in dB: accent at 0 dB and above, dark grey at -40 dB and
        below (and for a level that is not a number), between them by ((|L| / 40) squared). */
    static juce::Colour colourForLevel (float levelDb);

private:
    std::atomic<const TaJuceObserver*> m_drawnObserver { nullptr };   // what the last frame showed...
    std::atomic<juce::uint32> m_drawnColour { 0 };                     // ...and in which colour

    JUCE_DECLARE_NON_COPYABLE (ReceivingAudioIcon)
};
