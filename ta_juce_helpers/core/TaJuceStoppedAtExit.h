#pragma once

#include "ta_juce_helpers/core/TaJuceExitOrder.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

/** The owners of a kind of work that runs on threads of the framework's own (a busy icon's
    strips, the overlay's picture search) and reads what exit() destroys (JUCE's fonts, image
    formats and strings): as the process ends, before any static object goes, every run under way
    is asked to stop and waited for, at most waitMs, and no run starts any more.

    One object per kind, made once and never destroyed (TaNeverDestroyed) (the exit order and the runs
    read it while exit() runs). The owner adds itself while it lives; its work starts through
    startUnlessEnding and runs inside a Run, which says when the work is refused. askToStop is
    called under the lock for each live owner: it only asks (a flag, a thread's exit signal).
    An exit() on a thread inside a run does not wait for itself.

    Threads: any thread.
*/
template <typename Owner>
class TaJuceStoppedAtExit
{
public:
    using AskToStop = void (*) (Owner&);

    /** `stopForProcessEnd` is the kind's function added to the process's exit order (a plain
        function that calls this object's stopForProcessEnd). */
    TaJuceStoppedAtExit (AskToStop askToStop, int waitMs, TaJuceExitOrder::Function stopForProcessEnd)
        : m_askToStop (askToStop), m_waitMs (waitMs)
    {
        TaJuceExitOrder::add (stopForProcessEnd);
    }

    void add (Owner& owner)
    {
        const std::lock_guard<std::mutex> lock (m_lock);
        m_live.push_back (&owner);
        if (m_processEnds)
            m_askToStop (owner);
    }

    void remove (Owner& owner)
    {
        const std::lock_guard<std::mutex> lock (m_lock);
        m_live.erase (std::remove (m_live.begin(), m_live.end(), &owner), m_live.end());
    }

    /** Calls start (which starts a run) under the lock, unless the process ends; whether it
        did. A run started so is asked to stop by an end that comes after it. */
    template <typename Start>
    bool startUnlessEnding (Start&& start)
    {
        const std::lock_guard<std::mutex> lock (m_lock);
        if (m_processEnds)
            return false;
        start();
        return true;
    }

    /** The process ends: every live owner is asked to stop, and the runs under way (but one on
        the calling thread) are waited for, at most waitMs. */
    void stopForProcessEnd()
    {
        std::unique_lock<std::mutex> lock (m_lock);
        m_processEnds = true;
        for (auto* owner : m_live)
            m_askToStop (*owner);

        const int own = insideRun() > 0 ? 1 : 0;
        m_runEnded.wait_for (lock, std::chrono::milliseconds (m_waitMs), [this, own] { return m_running <= own; });
    }

    bool isProcessEnding()
    {
        const std::lock_guard<std::mutex> lock (m_lock);
        return m_processEnds;
    }

    /** A run under way on the calling thread, counted while it lives; refused (nothing to do)
        once the process ends. */
    class Run
    {
    public:
        explicit Run (TaJuceStoppedAtExit& kind) : m_kind (kind)
        {
            const std::lock_guard<std::mutex> lock (m_kind.m_lock);
            m_refused = m_kind.m_processEnds;
            if (! m_refused)
            {
                ++m_kind.m_running;
                ++insideRun();
            }
        }

        ~Run()
        {
            if (m_refused)
                return;
            {
                const std::lock_guard<std::mutex> lock (m_kind.m_lock);
                --m_kind.m_running;
                --insideRun();
            }
            m_kind.m_runEnded.notify_all();
        }

        bool isRefused() const noexcept     { return m_refused; }

        Run (const Run&) = delete;
        Run& operator= (const Run&) = delete;

    private:
        TaJuceStoppedAtExit& m_kind;
        bool m_refused = false;
    };

private:
    /** Runs of this kind on the calling thread (a plain int: nothing to destroy). */
    static int& insideRun()
    {
        static thread_local int depth = 0;
        return depth;
    }

    const AskToStop m_askToStop;
    const int m_waitMs;
    std::mutex m_lock;
    std::condition_variable m_runEnded;
    std::vector<Owner*> m_live;     // under m_lock
    int m_running = 0;              // under m_lock
    bool m_processEnds = false;     // under m_lock
};
