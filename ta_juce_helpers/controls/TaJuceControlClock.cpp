/*
 * Keeps an optional replacement clock in an atomic function pointer; controlClockMs calls it when
 * set, else reads the system time in milliseconds.
 */
#include "ta_juce_helpers/controls/TaJuceControlClock.h"

#include <atomic>

namespace
{
std::atomic<juce::int64 (*)() noexcept> clockOverride { nullptr };
}

juce::int64 ta::controlClockMs() noexcept
{
    if (auto* clock = clockOverride.load (std::memory_order_acquire))
        return clock();
    return juce::Time::currentTimeMillis();
}

void ta::setControlClockForTesting (juce::int64 (*clock)() noexcept) noexcept
{
    clockOverride.store (clock, std::memory_order_release);
}
