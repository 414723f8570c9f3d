/*
 * Keeps a peak level. update takes stronger values and restarts the hold, reset starts decaying
 * from a far extreme, and getValue applies the hold and then a linear decay measured on the clock.
 */
#include "ta_juce_helpers/analysis/base/PeakHold.h"

void PeakHold::update (float x) noexcept
{
    if (direction * x > direction * value)
    {
        value = x;
        lastTime = clock();
        decaying = false;
    }
}

void PeakHold::reset() noexcept
{
    lastTime = clock();
    decaying = true;
    // The far starting level means the first real update almost always wins at once.
    value = direction == 1.0f ? -1000.0f : 1000.0f;
}

float PeakHold::getValue() noexcept
{
    const juce::Time now = clock();
    // Whole milliseconds, as the seconds between the two times x 1000 truncated toward zero.
    float elapsed = (float) (juce::int64) ((now - lastTime).inSeconds() * 1000.0);

    if (! decaying && holdSeconds != -1.0f)
    {
        const float holdMs = holdSeconds * 1000.0f;
        if (elapsed >= holdMs)
        {
            decaying = true;
            elapsed = elapsed - holdMs;
        }
    }

    if (decaying)
    {
        lastTime = now;
        value = value - elapsed * direction * decayRate / 1000.0f;
    }
    return value;
}
