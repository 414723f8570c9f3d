#pragma once

#include <juce_core/juce_core.h>

namespace ta
{
/** How a program started by ta::startDetachedProcess with a watch ended, as far as its watcher
    saw it: read from the watch's report without waiting. Owns the report's descriptor (closed
    when this goes; a watcher that still writes then is not hurt). One thread at a time. */
class DetachedProcessEnd
{
public:
    enum class Outcome
    {
        undecided,      // the program runs and the watch is not over yet
        failed,         // it ended within the watch with a status other than 0, or by a signal
        noFailureSeen   // it ended with 0, or still ran when the watch was over (or was not seen)
    };

    /** Takes the report's descriptor (-1: nothing to read, no failure seen). */
    explicit DetachedProcessEnd (int endReport) noexcept : m_report (endReport) {}
    ~DetachedProcessEnd();

    /** Reads what the watcher has written so far. Once decided, the outcome stays. */
    Outcome read();

    /** The failure in words ("exit status 3", "signal 9"); empty unless the outcome is failed. */
    juce::String describeFailure() const;

private:
    int m_report;
    Outcome m_outcome = Outcome::undecided;
    int m_status = 0;

    JUCE_DECLARE_NON_COPYABLE (DetachedProcessEnd)
};
} // namespace ta
