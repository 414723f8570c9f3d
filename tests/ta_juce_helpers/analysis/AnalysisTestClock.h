#pragma once

// The analysis toolkit's clock, stepped by hand: a test clock for one object (PeakHold::clock)
// or, while a ManualAnalysisClock lives, for the whole process (ta::setAnalysisClockForTesting).

#include "ta_juce_helpers/analysis/base/TaJuceAnalysisClock.h"

#include <atomic>

namespace anatest
{
class ManualAnalysisClock
{
public:
    explicit ManualAnalysisClock (juce::int64 startMs = 1700000000000)
    {
        now().store (startMs);
        ta::setAnalysisClockForTesting (&read);
    }
    ~ManualAnalysisClock()                      { ta::setAnalysisClockForTesting (nullptr); }

    void set (juce::int64 ms)                   { now().store (ms); }
    void advance (juce::int64 ms)               { now().fetch_add (ms); }
    juce::int64 get() const                     { return now().load(); }

    /** The clock function itself, for PeakHold::clock. */
    static juce::Time read() noexcept           { return juce::Time (now().load()); }

private:
    static std::atomic<juce::int64>& now()      { static std::atomic<juce::int64> t { 0 }; return t; }
};
} // namespace anatest
