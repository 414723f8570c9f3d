#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace ta { class DetachedProcessEnd; }

/** Watches an opener that a menu page started (xdg-open with the manual or a web address) for
    a failure, on the message thread, without waiting: a timer reads the watch's report
    (ta::DetachedProcessEnd) every 25 ms. When the opener ended with a failure within its watch
    (ta::openerWatchMilliseconds after its start), a WARNING line names it and the failure, and
    'onFailure' runs, once. The timer stops when the outcome is decided, or a second after the
    watch should have ended (a watcher stopped by someone). Destroying it ends the watch.
    Message thread.
*/
class TaJuceOpenerWatch : private juce::Timer
{
public:
    /** 'what' names the opened thing in the WARNING line. */
    TaJuceOpenerWatch (std::unique_ptr<ta::DetachedProcessEnd> end, const juce::String& what, std::function<void()> onFailure);
    ~TaJuceOpenerWatch() override;

    /** True until the outcome is decided (or the watch gave up). */
    bool isWatching() const noexcept    { return isTimerRunning(); }

private:
    void timerCallback() override;

    std::unique_ptr<ta::DetachedProcessEnd> m_end;
    const juce::String m_what;
    std::function<void()> m_onFailure;
    const juce::uint32 m_started;

    JUCE_DECLARE_NON_COPYABLE (TaJuceOpenerWatch)
};
