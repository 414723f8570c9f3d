/*
 * Copies the host's transport into the owning processor once per block: seconds and sample
 * position, block length, and the host's frame rate, which replaces the stored timecode index when
 * known. Each update predicts where the next block should start (nextPositionSeconds), and the
 * next call compares the host's position with that prediction to flag a jump. updatePlayingState
 * only refreshes the cached playing flag. updateAudioSuite derives the position from the processed
 * sample count plus a start offset instead of asking the playhead.
 */
#include "ta_juce_helpers/processor/TaJuceTransport.h"
#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"

#include <cmath>

TaJuceTransport::TaJuceTransport (TaJuceProcessorBase& owner)
    : m_owner (owner)
{
}

int TaJuceTransport::frameRateIndexOf (const juce::AudioPlayHead::FrameRate& rate) noexcept
{
    using FPS = juce::AudioPlayHead::FrameRateType;

    switch (rate.getType())
    {
        case FPS::fps24:       return 1;
        case FPS::fps25:       return 2;
        case FPS::fps2997:     return 4;
        case FPS::fps30:       return 6;
        case FPS::fps2997drop: return 3;
        case FPS::fps30drop:   return 5;
        // Any other host rate gives -1, which update treats as unknown and leaves the stored index
        // alone.
        default:               return -1;
    }
}

void TaJuceTransport::update (juce::AudioBuffer<float>* buffer)
{
    auto& p = m_owner;
    auto* head = p.getPlayHead();
    juce::Optional<juce::AudioPlayHead::PositionInfo> pos;
    if (head != nullptr)
        pos = head->getPosition();

    // Stopping resets the prediction to 0, so a restart far from time 0 is flagged as a jump.
    if (! pos.hasValue() || ! pos->getIsPlaying())
    {
        p.positionSeconds = 0.0;
        p.nextPositionSeconds = 0.0;
        p.hostGivesSamplePosition = false;
        return;
    }

    // Read before positionSeconds is overwritten, since the comparison needs the previous block's
    // prediction.
    const double expected = p.nextPositionSeconds;
    p.positionSeconds = pos->getTimeInSeconds().orFallback (0.0);
    p.positionSamples = pos->getTimeInSamples().orFallback (0);
    p.hostGivesSamplePosition = pos->getTimeInSamples().hasValue();
    p.blockLength = buffer != nullptr ? buffer->getNumSamples() : 0;

    int mapped = -1;
    if (auto fr = pos->getFrameRate())
        mapped = frameRateIndexOf (*fr);

    // The current index (an invalid stored index is repaired here); only a known host rate
    // is followed.
    const int current = p.getTimecodeFrameRateIndex();
    p.hostFrameRateKnown = (mapped >= 0);
    if (mapped >= 0 && mapped != current)
        p.setTimecodeFrameRateIndex (mapped);

    // positionJumped is only ever set here, never cleared.
    if (std::abs (expected - (double) p.positionSeconds) > 0.01)
        p.positionJumped = true;

    const double sr = p.getSampleRate();
    // Example: 512 samples at 48000 Hz from 10.0 s predicts 10.010667 s; a sample rate of 0
    // predicts no advance.
    p.nextPositionSeconds = (sr > 0.0 ? (double) p.blockLength / sr : 0.0) + (double) p.positionSeconds;
}

bool TaJuceTransport::updatePlayingState()
{
    auto& p = m_owner;

    // Without a playhead or position, the previous cached value is returned unchanged.
    if (auto* head = p.getPlayHead())
        if (auto pos = head->getPosition())
            p.isPlayingCached = pos->getIsPlaying();
    return p.isPlayingCached;
}

void TaJuceTransport::updateAudioSuite (juce::AudioBuffer<float>* buffer)
{
    auto& p = m_owner;
    const double sr = p.getSampleRate();
    p.blockLength = buffer != nullptr ? buffer->getNumSamples() : 0;
    p.positionSamples = p.processedSamples.load();
    // Example: 96000 processed samples at 48000 Hz with a start of 2.0 s gives 4.0 s.
    p.positionSeconds = (sr > 0.0 ? (double) p.processedSamples.load() / sr : 0.0) + (double) p.audioSuiteStartSeconds;
    p.nextPositionSeconds = (sr > 0.0 ? (double) p.blockLength / sr : 0.0) + (double) p.positionSeconds;
}
