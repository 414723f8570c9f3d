#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

class TaJuceProcessorBase;

/** Reads the host's transport into the processor's transport members on the audio thread:
    position, playing state, position jumps and the host's frame rate (which the processor's
    frame-rate setting follows), and the position of an offline AudioSuite pass.
*/
class TaJuceTransport
{
public:
    explicit TaJuceTransport (TaJuceProcessorBase& owner);

    /** One block's transport (without a buffer: a block length of 0). */
    void update (juce::AudioBuffer<float>* buffer);
    /** Reads the playing state from the play head; the last one known without a play head. */
    bool updatePlayingState();
    /** The position of an offline pass: the samples processed so far after its start. */
    void updateAudioSuite (juce::AudioBuffer<float>* buffer);

    /** The framework's frame-rate index of a host frame rate, -1 for a rate it does not map. */
    static int frameRateIndexOf (const juce::AudioPlayHead::FrameRate& rate) noexcept;

private:
    TaJuceProcessorBase& m_owner;

    JUCE_DECLARE_NON_COPYABLE (TaJuceTransport)
};
