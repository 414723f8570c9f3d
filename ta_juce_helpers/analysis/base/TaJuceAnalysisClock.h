#pragma once

#include <juce_core/juce_core.h>

namespace ta
{
/** The wall clock of the analysis toolkit's timed behaviour (peak holds, ballistics, blink
    phases): juce::Time::getCurrentTime unless a test has replaced it. Any thread. */
juce::Time analysisClockNow() noexcept;

/** Replaces the clock (tests step it by hand); null restores the wall clock. The function may
    be called from the message and the render thread at once, so it must be thread-safe. */
void setAnalysisClockForTesting (juce::Time (*clock)() noexcept) noexcept;
} // namespace ta
