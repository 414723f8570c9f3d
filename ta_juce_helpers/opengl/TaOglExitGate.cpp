#include "ta_juce_helpers/opengl/TaOglExitGate.h"

#include "ta_juce_helpers/opengl/TaOglComponent.h"
#include "ta_juce_helpers/opengl/TaOglDriverWarmUp.h"
#include "ta_juce_helpers/opengl/TaOglLoadedDriver.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

namespace
{
/** Where the gate stands. */
enum class Phase
{
    open,           // frames are drawn
    closing,        // the process ends: surfaces are being detached, callbacks draw nothing
    detached,       // every surface was detached (a callback still to come draws nothing)
    stopping        // the render thread stops for good at its next callback
};

/** With exit() on another thread: the message thread's detach of every surface. */
enum class PostedDetach { none, posted, begun, done, abandoned };

/** The gate's state. Never destroyed: the render thread, the message thread and the exit
    handler read it while exit() destroys the static objects. */
struct GateState
{
    struct Surface
    {
        TaOglComponent* surface;
        bool contextMade = false;       // made, and no detach has begun to take it away
        bool ourDetach = false;         // our detach is under way
        bool firstFrameDue = false;     // a new context: the handler is registered after its first frame
    };

    std::mutex lock;
    std::condition_variable changed;        // a callback ended, a thread stopped, a detach ended
    std::vector<Surface> surfaces;          // under lock
    int running = 0;                        // callbacks under way, under lock
    int firstFramesDue = 0;                 // surfaces whose new context has drawn no frame yet, under lock
    bool stopped = false;                   // the render thread stopped for good, under lock
    Phase phase = Phase::open;              // under lock
    PostedDetach posted = PostedDetach::none;   // under lock
    bool warmingUp = false;                 // the driver's first use runs on the message thread, under lock
    std::atomic<bool> closed { false };     // written under lock
    std::atomic<juce::int64> lastBlankMs { 0 };

    // The driver's first use: the message thread only, one at a time.
    std::mutex warmUpLock;
    bool warmed = false;
    void* warmedDisplay = nullptr;
    TaOglLoadedDriver warmedDriver;

    Surface* find (const TaOglComponent& s)
    {
        for (auto& entry : surfaces)
            if (entry.surface == &s)
                return &entry;
        return nullptr;
    }
};

/** The calling thread is inside a surface callback (exit() from a frame). */
thread_local bool insideSurfaceCallback = false;

GateState& gate()
{
    static auto* const state = new GateState();
    return *state;
}

juce::int64 nowMs()
{
    return (juce::int64) std::chrono::duration_cast<std::chrono::milliseconds> (
        std::chrono::steady_clock::now().time_since_epoch()).count();
}

/** The render thread once the gate stops it: it goes no further. */
[[noreturn]] void stopForGood (std::unique_lock<std::mutex>& held)
{
    auto& g = gate();
    g.stopped = true;
    held.unlock();
    g.changed.notify_all();

    for (;;)
        std::this_thread::sleep_for (std::chrono::hours (1));
}

using Clock = std::chrono::steady_clock;

/** The earlier of `deadline` and maxWaitMs from now. */
Clock::time_point nextWaitEnd (Clock::time_point deadline)
{
    return std::min (deadline, Clock::now() + std::chrono::milliseconds (TaOglExitGate::maxWaitMs));
}

/** The last case: the render thread stops for good at its next callback. Every context that
    was made and that no detach is taking away is asked for a frame, so that the thread comes
    to a callback whether it is idle or drawing; waits for that, at most maxWaitMs (and not
    past the deadline). */
void stopTheRenderThread (std::unique_lock<std::mutex>& held, Clock::time_point deadline)
{
    auto& g = gate();
    g.phase = Phase::stopping;

    int asked = 0;
    for (auto& entry : g.surfaces)
        if (entry.contextMade && ! entry.ourDetach)
        {
            entry.surface->getContext().triggerRepaint();
            ++asked;
        }

    // Nothing asked for and nothing under way: JUCE's thread has nothing of ours to draw.
    g.changed.wait_until (held, nextWaitEnd (deadline), [&g, asked]
    {
        const bool detaching = std::any_of (g.surfaces.begin(), g.surfaces.end(),
                                            [] (const GateState::Surface& s) { return s.ourDetach; });
        return g.stopped || (asked == 0 && g.running == 0 && ! detaching);
    });
}

/** Message thread: once the callbacks under way have returned (they draw nothing now), every
    surface's context is detached, JUCE's render thread left with nothing to draw. */
void detachEverySurface (Clock::time_point deadline)
{
    auto& g = gate();
    std::vector<TaOglComponent*> surfaces;
    {
        std::unique_lock<std::mutex> lock (g.lock);
        if (! g.changed.wait_until (lock, nextWaitEnd (deadline), [&g] { return g.running == 0; }))
        {
            // A callback that does not end: JUCE's detach would wait for it.
            stopTheRenderThread (lock, deadline);
            return;
        }
        for (const auto& entry : g.surfaces)
            surfaces.push_back (entry.surface);
    }

    for (auto* surface : surfaces)
        surface->detachForProcessEnd();

    const std::lock_guard<std::mutex> lock (g.lock);
    if (g.phase == Phase::closing)
        g.phase = Phase::detached;
}

/** exit() on another thread: the message thread detaches, asked through its loop. True when
    it did; false when the loop did not take it (the caller then stops the render thread). */
bool askTheMessageThread (std::unique_lock<std::mutex>& held, Clock::time_point deadline)
{
    auto& g = gate();
    g.posted = PostedDetach::posted;
    held.unlock();

    const bool posted = juce::MessageManager::callAsync ([deadline]
    {
        auto& gs = gate();
        {
            const std::lock_guard<std::mutex> lock (gs.lock);
            if (gs.posted != PostedDetach::posted)
                return;         // the gate stopped waiting for it
            gs.posted = PostedDetach::begun;
        }
        gs.changed.notify_all();

        detachEverySurface (deadline);

        {
            const std::lock_guard<std::mutex> lock (gs.lock);
            gs.posted = PostedDetach::done;
        }
        gs.changed.notify_all();
    });

    held.lock();
    const auto start = nowMs();
    while (posted && g.posted != PostedDetach::done)
    {
        const auto now = nowMs();
        if (g.posted == PostedDetach::begun || g.warmingUp)
        {
            // The detach, or the driver's first use (GLX calls under JUCE's X lock, which the
            // driver's own exit code would wait for), is under way: it ends by itself.
            if (Clock::now() >= deadline)
                break;
        }
        else
        {
            // Not begun yet: the loop runs while its blanks come; it is given maxWaitMs.
            const auto quietSince = std::max (start, g.lastBlankMs.load());
            if (now - quietSince >= TaOglExitGate::loopQuietMs || now - start >= TaOglExitGate::maxWaitMs)
                break;
        }
        g.changed.wait_for (held, std::chrono::milliseconds (10));
    }

    if (g.posted == PostedDetach::done)
        return true;
    if (g.posted == PostedDetach::posted || ! posted)
        g.posted = PostedDetach::abandoned;
    return false;
}

/** Closes the gate (the exit handler, or the main thread's end): see TaOglExitGate. */
void closeGate()
{
    auto& g = gate();
    std::unique_lock<std::mutex> lock (g.lock);
    if (g.phase != Phase::open)
        return;         // closed before: a handler registered more than once, or the main thread's end

    g.phase = Phase::closing;
    g.closed = true;
    // Every wait of the gate's, together, ends within twice maxWaitMs.
    const auto deadline = Clock::now() + std::chrono::milliseconds (2 * TaOglExitGate::maxWaitMs);

    // exit() from a frame: the thread cannot wait for itself. It stops at its next callback.
    if (insideSurfaceCallback)
    {
        g.phase = Phase::stopping;
        return;
    }

    if (g.surfaces.empty() && g.running == 0)
    {
        g.phase = Phase::detached;
        return;
    }

    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager != nullptr && messageManager->isThisTheMessageThread())
    {
        lock.unlock();
        detachEverySurface (deadline);
        return;
    }

    if (messageManager != nullptr && askTheMessageThread (lock, deadline))
        return;

    stopTheRenderThread (lock, deadline);
}

/** Lives on the process's main thread: exit() there destroys it before any exit handler runs. */
struct MainThreadEnd
{
    ~MainThreadEnd()    { closeGate(); }
};

void armMainThreadEnd()
{
    if ((pid_t) ::syscall (SYS_gettid) != ::getpid())
        return;

    static thread_local MainThreadEnd end;
    (void) end;
}
} // namespace

//==============================================================================
void TaOglExitGate::surfaceMade (TaOglComponent& surface)
{
    armMainThreadEnd();

    auto& g = gate();
    const std::lock_guard<std::mutex> lock (g.lock);
    g.surfaces.push_back ({ &surface });
}

void TaOglExitGate::surfaceGoing (TaOglComponent& surface)
{
    auto& g = gate();
    {
        const std::lock_guard<std::mutex> lock (g.lock);
        if (auto* entry = g.find (surface); entry != nullptr && entry->firstFrameDue)
            --g.firstFramesDue;
        g.surfaces.erase (std::remove_if (g.surfaces.begin(), g.surfaces.end(),
                                          [&surface] (const GateState::Surface& s) { return s.surface == &surface; }),
                          g.surfaces.end());
    }
    g.changed.notify_all();
}

bool TaOglExitGate::beforeFirstContext()
{
    auto& g = gate();
    if (g.closed.load())
        return false;

    const std::lock_guard<std::mutex> warmUp (g.warmUpLock);
    auto* display = TaOglDriverWarmUp::getJuceDisplay();
    if (g.warmed && display == g.warmedDisplay && g.warmedDriver.isStillLoaded())
        return ! g.closed.load();

    // The driver may be new to the process: its first use here, then the handler after it.
    {
        const std::lock_guard<std::mutex> lock (g.lock);
        g.warmingUp = true;
    }
    TaOglDriverWarmUp::run (display);
    {
        const std::lock_guard<std::mutex> lock (g.lock);
        g.warmingUp = false;
        g.lastBlankMs = nowMs();
    }

    g.warmed = true;
    g.warmedDisplay = display;
    g.warmedDriver = TaOglLoadedDriver::now (display);
    std::atexit (processEnds);
    return ! g.closed.load();
}

void TaOglExitGate::contextGoing (TaOglComponent& surface, bool ours)
{
    auto& g = gate();
    const std::lock_guard<std::mutex> lock (g.lock);
    if (auto* entry = g.find (surface))
    {
        entry->contextMade = false;
        entry->ourDetach = entry->ourDetach || ours;
    }
}

void TaOglExitGate::contextGone (TaOglComponent& surface)
{
    auto& g = gate();
    {
        const std::lock_guard<std::mutex> lock (g.lock);
        if (auto* entry = g.find (surface))
            entry->ourDetach = false;
    }
    g.changed.notify_all();
}

void TaOglExitGate::loopTicked() noexcept
{
    gate().lastBlankMs = nowMs();
}

bool TaOglExitGate::isClosed() noexcept
{
    return gate().closed.load();
}

void TaOglExitGate::processEnds()
{
    closeGate();
}

//==============================================================================
TaOglExitGate::Callback::Callback (TaOglComponent& surface, const juce::OpenGLContext& context, bool contextMade)
    : m_surface (surface)
{
    auto& g = gate();
    {
        std::unique_lock<std::mutex> lock (g.lock);
        if (g.phase == Phase::stopping)
            stopForGood (lock);

        ++g.running;
        insideSurfaceCallback = true;
        if (g.phase != Phase::open)
        {
            m_skips = true;
            return;
        }

        if (contextMade)
            if (auto* entry = g.find (surface))
            {
                entry->contextMade = true;
                if (! entry->firstFrameDue)
                {
                    entry->firstFrameDue = true;
                    ++g.firstFramesDue;
                }
            }
    }

    m_current = context.getRawContext() != nullptr && juce::OpenGLContext::getCurrentContext() == &context;
}

TaOglExitGate::Callback::~Callback()
{
    auto& g = gate();
    bool registers = false;
    {
        std::unique_lock<std::mutex> lock (g.lock);
        --g.running;
        insideSurfaceCallback = false;
        if (g.phase == Phase::stopping)
            stopForGood (lock);

        // A new context's first frame: what the driver set up for it (beyond its first use on
        // the message thread) registered its exit code by now; the handler registered after
        // it runs first.
        if (m_current && m_drawn && g.phase == Phase::open && g.firstFramesDue > 0)
            if (auto* entry = g.find (m_surface); entry != nullptr && entry->firstFrameDue)
            {
                entry->firstFrameDue = false;
                --g.firstFramesDue;
                registers = true;
            }
    }
    g.changed.notify_all();

    if (registers)
        std::atexit (processEnds);
}
