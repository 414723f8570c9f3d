/*
 * Applies one channel's gain while ramping it toward a target set from another thread. setTarget
 * parks a finite gain in requestedTarget, where NaN means "no request". At the start of each block
 * apply() calls takeRequest, which moves that gain into targetGain and sets rampPosition to 0.
 * apply() then ramps from currentGain toward the fraction rampPosition / rampLength of the
 * remaining distance. processChannel wraps a bare pointer so that it runs the same path. reset
 * must run before audio starts.
 */
#include "velidor/dsp/GainRamp.h"

#include <cmath>

void GainRamp::setTarget (float gain) noexcept
{
    // NaN is the marker for "no request", so a non-finite gain is dropped here rather than stored.
    if (! std::isfinite (gain))
        return;

    requestedTarget.store (gain, std::memory_order_relaxed);
}

void GainRamp::takeRequest() noexcept
{
    // A plain load first lets the common case, with nothing waiting, skip the read-modify-write of
    // the exchange.
    if (std::isnan (requestedTarget.load (std::memory_order_relaxed)))
        return;

    // Taking the value and clearing it in one exchange means a request stored just after the load
    // is either taken now or left whole for the next block.
    const float requested = requestedTarget.exchange (noRequest, std::memory_order_relaxed);

    if (std::isfinite (requested))
    {
        targetGain.store (requested, std::memory_order_relaxed);
        // Every taken request restarts the ramp, even one equal to the current target.
        rampPosition.store (0, std::memory_order_relaxed);
    }
}

float GainRamp::getTargetGain() const noexcept
{
    const float requested = requestedTarget.load (std::memory_order_relaxed);
    // A request still waiting counts as the target, so other threads see their own setTarget at
    // once.
    return std::isfinite (requested) ? requested : targetGain.load (std::memory_order_relaxed);
}

int GainRamp::getRampPosition() const noexcept
{
    if (std::isfinite (requestedTarget.load (std::memory_order_relaxed)))
        return 0;
    return rampPosition.load (std::memory_order_relaxed);
}

void GainRamp::reset (float gain) noexcept
{
    if (! std::isfinite (gain))
        gain = 1.0f;

    requestedTarget.store (noRequest, std::memory_order_relaxed);
    rampLength = defaultRampLength;
    currentGain = gain;
    targetGain.store (gain, std::memory_order_relaxed);
}

void GainRamp::apply (juce::AudioBuffer<float>& buffer, int channel) noexcept
{
    const int n = buffer.getNumSamples();

    // An empty block moves nothing: the ramp waits for samples.
    if (n <= 0 || ! juce::isPositiveAndBelow (channel, buffer.getNumChannels()))
        return;

    takeRequest();

    const float a = currentGain;
    const float t = targetGain.load (std::memory_order_relaxed);
    const int d = rampLength;
    // Clamped to 0..rampLength, so a stale position can never give a fraction outside the ramp.
    const int c = juce::jlimit (0, d, rampPosition.load (std::memory_order_relaxed));
    const int e = c + n;

    if (a != t)
    {
        if (e == d)
        {
            buffer.applyGainRamp (channel, 0, n, a, t);
            currentGain = t;
        }
        else if (e < d)
        {
            // Example: a = 1, t = -1, d = 500, c = 0, n = 128 gives e = 128, fraction 0.256 and
            // partway 0.488. The next block starts from 0.488 with fraction 0.512, which traces
            // the curve.
            const float fraction = (float) e / (float) d;
            const float partway = fraction * (t - a) + a;
            buffer.applyGainRamp (channel, 0, n, a, partway);
            currentGain = partway;
        }
        else
        {
            // The block runs past the end of the ramp. For example, with d = 500, c = 448 and n =
            // 128, 52 samples ramp and the other 76 take t.
            const int rampSamples = d - c;

            if (rampSamples > 0)
                buffer.applyGainRamp (channel, 0, rampSamples, a, t);

            buffer.applyGain (channel, rampSamples, n - rampSamples, t);
            currentGain = t;
        }
    }
    else if (a == 0.0f)
    {
        // Gain 0 clears the samples instead of multiplying them, and is skipped when the buffer is
        // already flagged as cleared.
        if (! buffer.hasBeenCleared())
            buffer.clear (channel, 0, n);
    }
    else if (a != 1.0f)
    {
        buffer.applyGain (channel, 0, n, t);
    }

    // The position advances until the ramp ends and then rests at 0.
    rampPosition.store (e < d ? e : 0, std::memory_order_relaxed);
}

void GainRamp::processChannel (float* data, int numSamples) noexcept
{
    if (data == nullptr || numSamples <= 0)
        return;

    float* channels[] = { data };
    juce::AudioBuffer<float> view (channels, 1, numSamples);   // refers to data, allocates nothing
    apply (view, 0);
}
