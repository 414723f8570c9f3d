#pragma once

// The one play head of the tests, the alignment demo and the test host: a transport that the
// caller drives by hand (playing, position, frame rate).

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace tatest
{
/** A play head under the caller's control. The transport (playing, position) may be changed
    on one thread while an audio thread reads it. */
class TestPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        const auto position = samplePosition.load();
        info.setIsPlaying (playing);
        if (giveSamples)
            info.setTimeInSamples (position);
        info.setTimeInSeconds (sampleRate > 0 ? (double) position / sampleRate : 0.0);
        if (giveEditOrigin)
            info.setEditOriginTime (0.0);   // JUCE's VST3 hosting passes a frame rate only with an origin
        if (hasFrameRate)
            info.setFrameRate (frameRate);
        return info;
    }

    void advance (int numSamples) { samplePosition += numSamples; }

    bool hasPosition = true;
    std::atomic<bool> playing { true };
    bool giveSamples = true;
    bool giveEditOrigin = false;
    bool hasFrameRate = false;
    FrameRate frameRate;
    std::atomic<juce::int64> samplePosition { 0 };
    double sampleRate = 48000.0;
};
} // namespace tatest
