#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <limits>

/** The polarity gain of one channel: moves from its current gain toward a target over
    rampLength samples, block by block.

    setTarget() may be called from any thread; apply()/processChannel() run on the audio
    thread; reset() prepares the ramp before audio runs. A new target is a request that the
    audio thread takes whole, with an atomic exchange, at the start of its next block: target
    and ramp position change together there, so a request that arrives while a block runs is
    never half taken (its restart lost) and every ramp after a request runs its full length.
    Later requests replace one not yet taken.

    Each block ramps from the current gain toward the fraction e / rampLength of the distance
    still to go (e = position after the block, in single precision), so over several blocks
    the gain follows a curve that reaches the target when the position reaches rampLength.
*/
class GainRamp
{
public:
    static constexpr int defaultRampLength = 500;

    GainRamp() = default;

    /** New target gain (any thread); the ramp restarts from position 0 at the start of the
        next block. Non-finite gains are ignored. */
    void setTarget (float gain) noexcept;

    /** rampLength = 500, current and target gain = gain; a request not yet taken is dropped.
        Not while apply() runs. */
    void reset (float gain) noexcept;

    /** Applies the gain to one channel of buffer, all its samples. */
    void apply (juce::AudioBuffer<float>& buffer, int channel) noexcept;

    /** The same on a bare channel of numSamples samples. */
    void processChannel (float* data, int numSamples) noexcept;

    /** The gain reached (audio thread, or while it is stopped). */
    float getCurrentGain() const noexcept  { return currentGain; }
    /** The target, counting a request not yet taken (any thread). */
    float getTargetGain() const noexcept;
    /** The ramp position; 0 while a request waits to be taken (any thread). */
    int getRampPosition() const noexcept;
    int getRampLength() const noexcept     { return rampLength; }

private:
    /** Takes a waiting request (audio thread): new target, position 0. */
    void takeRequest() noexcept;

    static constexpr float noRequest = std::numeric_limits<float>::quiet_NaN();

    int rampLength = 1024;
    // Written by the audio thread only (and by reset); atomic so that other threads may read them.
    std::atomic<int> rampPosition { 0 };
    float currentGain = 0.0f;
    std::atomic<float> targetGain { 0.0f };
    // The request of another thread: a finite gain, or NaN for none.
    std::atomic<float> requestedTarget { noRequest };

    JUCE_DECLARE_NON_COPYABLE (GainRamp)
};
