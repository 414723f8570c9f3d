#pragma once

#include <juce_core/juce_core.h>

namespace ta
{
/** The wall clock that the controls' timed behaviour reads (colour fades, blinking, the
    modal text editor's grace time): seconds since 1970 x 1000 + milliseconds. Any thread. */
juce::int64 controlClockMs() noexcept;

/** Replaces the clock (tests step it by hand); null restores the wall clock. The function is
    called from the message and the render thread, so it must be thread-safe. */
void setControlClockForTesting (juce::int64 (*clock)() noexcept) noexcept;
} // namespace ta
