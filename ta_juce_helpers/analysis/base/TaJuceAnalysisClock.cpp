/*
 * Routes every analysis time reading through one atomic function pointer: a test's clock when one
 * is set, else the JUCE wall clock.
 */
#include "ta_juce_helpers/analysis/base/TaJuceAnalysisClock.h"

#include <atomic>

namespace
{
std::atomic<juce::Time (*)() noexcept> clockOverride { nullptr };
}

juce::Time ta::analysisClockNow() noexcept
{
    if (auto* clock = clockOverride.load (std::memory_order_acquire))
        return clock();
    return juce::Time::getCurrentTime();
}

void ta::setAnalysisClockForTesting (juce::Time (*clock)() noexcept) noexcept
{
    // The release store pairs with the acquire load in analysisClockNow.
    clockOverride.store (clock, std::memory_order_release);
}
