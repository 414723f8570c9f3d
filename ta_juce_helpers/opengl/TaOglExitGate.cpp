#include "ta_juce_helpers/opengl/TaOglExitGate.h"

#include "ta_juce_helpers/core/TaJuceProcessEnd.h"
#include "ta_juce_helpers/opengl/TaOglComponent.h"
#include "ta_juce_helpers/opengl/TaOglMessageThreadStart.h"
#include "ta_juce_helpers/opengl/TaOglXLockWatch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

/** Where the gate stands: open; the process ends (callbacks draw nothing); the render thread
    stops for good at its next callback. */
enum class Phase { open, closed, stopping };

/** With exit() on another thread: the message thread's detach of every surface. */
enum class PostedDetach { none, posted, begun, done, abandoned };

/** The driver's first use: due, under way, done (for `server`), or failed for now (its
    connection was refused: made again for the next editor). */
enum class WarmUp { due, running, done, failed };

struct GateState
{
    struct Surface
    {
        TaOglComponent* surface;
        bool attachPending = false;     // attached, its context not made yet
        bool contextMade = false;       // made, and no detach has begun to take it away
        bool ourDetach = false;         // our detach is under way
        bool onWindow = false;          // it has been on a window: a new editor no more
    };

    std::mutex lock;
    std::condition_variable changed;
    std::vector<Surface> surfaces;
    int running = 0;                        // callbacks under way
    bool stopped = false;                   // the render thread stopped for good
    Phase phase = Phase::open;
    PostedDetach posted = PostedDetach::none;
    TaOglExitGate::ExitReport report;
    std::atomic<bool> closed { false };     // written under the lock
    std::atomic<pid_t> renderThread { 0 };  // kernel id of the thread of the latest callback, while a surface lives

    WarmUp warmUp = WarmUp::due;
    pthread_t warmUpThread {};
    std::string server;                     // the X server of the latest first use
    std::atomic<TaOglDriverWarmUp::Availability> availability { TaOglDriverWarmUp::Availability::available };

    Surface* find (const TaOglComponent& s)
    {
        for (auto& entry : surfaces)
            if (entry.surface == &s)
                return &entry;
        return nullptr;
    }
};

GateState& gate()
{
    static GateState state;
    return state;
}

/** The calling thread is inside a surface callback (exit() from a frame). */
thread_local bool insideSurfaceCallback = false;

/** This library's copy of JUCE's render thread: the thread of the latest surface callback,
    known by its kernel id (never by its name: every copy of JUCE in a process names its render
    thread alike). */
bool isRenderThread()
{
    const auto known = gate().renderThread.load();
    return insideSurfaceCallback || (known != 0 && known == ::gettid());
}

/** The render thread once the gate stops it: it goes no further. */
[[noreturn]] void stopForGood (std::unique_lock<std::mutex>& held)
{
    auto& g = gate();
    g.stopped = true;
    g.report.renderThreadStopped = true;
    held.unlock();
    g.changed.notify_all();
    for (;;)
        std::this_thread::sleep_for (std::chrono::hours (1));
}

Clock::time_point within (int ms, Clock::time_point deadline)
{
    return std::min (deadline, Clock::now() + std::chrono::milliseconds (ms));
}

/** The render thread stops for good at its next callback: every context that was made and that
    no detach is taking away is asked for a frame, so that the thread comes to one whether idle
    or drawing; waited for, at most callbackWaitMs. */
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
    g.report.askedForFrames = asked;

    g.changed.wait_until (held, within (TaOglExitGate::callbackWaitMs, deadline), [&g, asked]
    {
        const bool settingUp = std::any_of (g.surfaces.begin(), g.surfaces.end(),
                                            [] (const GateState::Surface& s) { return s.ourDetach || s.attachPending; });
        return g.stopped || (asked == 0 && g.running == 0 && ! settingUp);
    });
}

/** Message thread: once the callbacks under way have returned (they draw nothing now), every
    surface's context is detached. */
void detachEverySurface (Clock::time_point deadline)
{
    auto& g = gate();
    std::vector<TaOglComponent*> surfaces;
    {
        std::unique_lock<std::mutex> lock (g.lock);
        if (! g.changed.wait_until (lock, within (TaOglExitGate::callbackWaitMs, deadline), [&g] { return g.running == 0; }))
        {
            stopTheRenderThread (lock, deadline);   // JUCE's detach would wait for that callback
            return;
        }
        for (const auto& entry : g.surfaces)
            surfaces.push_back (entry.surface);
    }

    for (auto* surface : surfaces)
        surface->detachForProcessEnd();
}

/** exit() on another thread: the detach is posted to the message thread and waited for. True
    when it ran; false when the loop did not begin it within loopBeginMs, or it did not end by
    the deadline. */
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
                return;     // the close stopped waiting for it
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

    if (posted)
    {
        g.changed.wait_until (held, within (TaOglExitGate::loopBeginMs, deadline), [&g] { return g.posted != PostedDetach::posted; });
        g.changed.wait_until (held, deadline, [&g] { return g.posted != PostedDetach::begun; });
    }
    if (g.posted == PostedDetach::done)
        return true;
    if (g.posted == PostedDetach::posted)
        g.posted = PostedDetach::abandoned;
    return false;
}

/** The process end's drawing step (TaJuceProcessEnd::Step::drawing): see TaOglExitGate. */
void closeTheGate()
{
    auto& g = gate();
    std::unique_lock<std::mutex> lock (g.lock);
    g.phase = Phase::closed;
    g.closed = true;
    g.report.surfaces = (int) g.surfaces.size();

    if (isRenderThread())
    {
        g.phase = Phase::stopping;
        return;
    }

    // The driver's first use leaves out what it has not begun; what it is doing ends first.
    const auto self = ::pthread_self();
    const auto firstUseOver = [&g, self] { return g.warmUp != WarmUp::running || ::pthread_equal (g.warmUpThread, self); };
    g.changed.wait_for (lock, std::chrono::milliseconds (TaOglExitGate::firstUseWaitMs), firstUseOver);
    const auto deadline = Clock::now() + std::chrono::milliseconds (TaJuceProcessEnd::drawingStepMs);

    if (TaOglXLockWatch::isHeldByThisThread())
    {
        g.phase = Phase::stopping;
        g.changed.wait_until (lock, within (TaOglExitGate::callbackWaitMs, deadline), [&g] { return g.running == 0 || g.stopped; });
        return;
    }

    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (g.surfaces.empty() && g.running == 0)
    {
        // Nothing draws. The host's first instance may be in the making, JUCE's plug-in message
        // thread opening JUCE's X connection: that ends before libX11's own end frees Xlib's
        // locks under it (no surface can exist before it has: nothing else to do).
        lock.unlock();
        if (messageManager == nullptr || ! messageManager->isThisTheMessageThread())
            TaOglMessageThreadStart::waitUntilOver ((int) std::chrono::duration_cast<std::chrono::milliseconds> (
                within (TaOglExitGate::loopBeginMs, deadline) - Clock::now()).count());
        return;
    }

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

[[maybe_unused]] const bool stepNamed = (TaJuceProcessEnd::setStep (TaJuceProcessEnd::Step::drawing, closeTheGate), true);

//==============================================================================
/** The driver's first use, on a thread of its own and a connection of its own to `server`:
    the handler kept the latest registration meanwhile, and registered again after it. */
void* runWarmUp (void* argument)
{
    const std::unique_ptr<std::string> server (static_cast<std::string*> (argument));
    juce::Thread::setCurrentThreadName ("GL warm-up");

    TaOglDriverWarmUp::Availability found;
    {
        const TaJuceProcessEnd::KeptLatest keptLatest;
        found = TaOglDriverWarmUp::runOn (*server, TaOglDriverWarmUp::PixelFormat(), [] { return gate().closed.load(); });
    }
    TaJuceProcessEnd::registerAgain();

    auto& g = gate();
    {
        const std::lock_guard<std::mutex> lock (g.lock);
        g.warmUp = found == TaOglDriverWarmUp::Availability::noConnection ? WarmUp::failed : WarmUp::done;
        g.availability = found;
    }
    g.changed.notify_all();
    return nullptr;
}

/** Message thread: the driver's first use begins when it is due (none made yet for JUCE's X
    server, or one that failed for now and a new editor comes). */
void startWarmUpIfDue (bool newEditor)
{
    auto* display = TaOglDriverWarmUp::getJuceDisplay();
    if (display == nullptr)
        return;
    auto server = TaOglDriverWarmUp::getDisplayName (display);

    auto& g = gate();
    {
        const std::lock_guard<std::mutex> lock (g.lock);
        if (g.closed.load() || g.warmUp == WarmUp::running || (g.warmUp == WarmUp::failed && ! newEditor)
            || (g.warmUp == WarmUp::done && g.server == server))
            return;
        g.warmUp = WarmUp::running;
        g.server = server;
    }

    auto* job = new std::string (std::move (server));
    pthread_attr_t attributes;
    ::pthread_attr_init (&attributes);
    ::pthread_attr_setdetachstate (&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread {};
    const bool started = ::pthread_create (&thread, &attributes, runWarmUp, job) == 0;
    ::pthread_attr_destroy (&attributes);

    const std::lock_guard<std::mutex> lock (g.lock);
    if (started)
    {
        g.warmUpThread = thread;
        return;
    }
    delete job;
    g.warmUp = WarmUp::failed;
    g.availability = TaOglDriverWarmUp::Availability::noConnection;
    if (! g.closed.load())
        juce::Logger::writeToLog ("WARNING: OpenGL: the driver's first use could not start its thread; tried again at the next editor");
}
} // namespace

//==============================================================================
void TaOglExitGate::surfaceMade (TaOglComponent& surface)
{
    TaOglXLockWatch::install();
    auto& g = gate();
    const std::lock_guard<std::mutex> lock (g.lock);
    g.surfaces.push_back ({ &surface });
}

void TaOglExitGate::surfaceGoing (TaOglComponent& surface)
{
    auto& g = gate();
    {
        const std::lock_guard<std::mutex> lock (g.lock);
        g.surfaces.erase (std::remove_if (g.surfaces.begin(), g.surfaces.end(),
                                          [&surface] (const GateState::Surface& s) { return s.surface == &surface; }),
                          g.surfaces.end());
        if (g.surfaces.empty())
            g.renderThread = 0;     // this copy's render thread ends with its last context
    }
    g.changed.notify_all();
}

void TaOglExitGate::surfaceOnWindow (TaOglComponent& surface)
{
    TaOglXLockWatch::install();
    TaJuceProcessEnd::runFirstOnTheMainThread();

    // A surface counts as a new editor at its first window only: its window's own changes of
    // hierarchy as it is shown do not make a failed first use again for it.
    bool newEditor = false;
    {
        auto& g = gate();
        const std::lock_guard<std::mutex> lock (g.lock);
        if (auto* entry = g.find (surface))
        {
            newEditor = ! entry->onWindow;
            entry->onWindow = true;
        }
    }
    startWarmUpIfDue (newEditor);
}

TaOglExitGate::Readiness TaOglExitGate::readyForContext()
{
    startWarmUpIfDue (false);

    auto& g = gate();
    const std::lock_guard<std::mutex> lock (g.lock);
    if (g.closed.load())
        return Readiness::never;
    if (g.warmUp == WarmUp::failed)
        return Readiness::unavailable;
    if (g.warmUp != WarmUp::done)
        return Readiness::notYet;
    return g.availability.load() == TaOglDriverWarmUp::Availability::available ? Readiness::ready : Readiness::unavailable;
}

TaOglDriverWarmUp::Availability TaOglExitGate::getOpenGLAvailability() noexcept
{
    return gate().availability.load();
}

void TaOglExitGate::contextAttaching (TaOglComponent& surface)
{
    auto& g = gate();
    const std::lock_guard<std::mutex> lock (g.lock);
    if (auto* entry = g.find (surface))
        entry->attachPending = true;
}

void TaOglExitGate::contextGoing (TaOglComponent& surface, bool ours)
{
    auto& g = gate();
    const std::lock_guard<std::mutex> lock (g.lock);
    if (auto* entry = g.find (surface))
    {
        entry->attachPending = false;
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

bool TaOglExitGate::isClosed() noexcept
{
    return gate().closed.load();
}

TaOglExitGate::ExitReport TaOglExitGate::getExitReport() noexcept
{
    auto& g = gate();
    const std::lock_guard<std::mutex> lock (g.lock);
    return g.report;
}

//==============================================================================
TaOglExitGate::Callback::Callback (TaOglComponent& surface, bool contextMade)
{
    auto& g = gate();
    std::unique_lock<std::mutex> lock (g.lock);
    if (g.phase == Phase::stopping)
        stopForGood (lock);

    ++g.running;
    insideSurfaceCallback = true;
    g.renderThread = ::gettid();
    m_skips = g.phase != Phase::open;
    if (contextMade && ! m_skips)
        if (auto* entry = g.find (surface))
        {
            entry->attachPending = false;
            entry->contextMade = true;
        }
}

TaOglExitGate::Callback::~Callback()
{
    auto& g = gate();
    {
        std::unique_lock<std::mutex> lock (g.lock);
        --g.running;
        insideSurfaceCallback = false;
        if (g.phase == Phase::stopping)
            stopForGood (lock);
    }
    g.changed.notify_all();
}
