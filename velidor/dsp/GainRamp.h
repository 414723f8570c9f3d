#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

/** The polarity gain of one channel: moves from its current gain toward a target over
    rampLength samples, block by block.

    setTarget() may be called from any thread; apply()/processChannel() run on the audio
    thread; reset() prepares the ramp before audio runs.

    Each block ramps from the current gain toward the fraction e / rampLength of the distance
    still to go (e = position after the block, in single precision), so over several blocks
    the gain follows a curve that reaches the target when the position reaches rampLength.
*/
class GainRamp
{
public:
    static constexpr int defaultRampLength = 500;

    GainRamp() = default;

    /** New target gain; the ramp restarts from position 0. Non-finite gains are ignored. */
    void setTarget (float gain) noexcept;

    /** rampLength = 500, current and target gain = gain. */
    void reset (float gain) noexcept;

    /** Applies the gain to one channel of buffer, all its samples. */
    void apply (juce::AudioBuffer<float>& buffer, int channel) noexcept;

    /** The same on a bare channel of numSamples samples. */
    void processChannel (float* data, int numSamples) noexcept;

    float getCurrentGain() const noexcept  { return currentGain; }
    float getTargetGain() const noexcept   { return targetGain.load (std::memory_order_relaxed); }
    int getRampPosition() const noexcept   { return rampPosition.load (std::memory_order_relaxed); }
    int getRampLength() const noexcept     { return rampLength; }

private:
    int rampLength = 1024;
    std::atomic<int> rampPosition { 0 };
    float currentGain = 0.0f;
    std::atomic<float> targetGain { 0.0f };

    JUCE_DECLARE_NON_COPYABLE (GainRamp)
};
