#include "ta_juce_helpers/opengl/TaOglExitGate.h"
#include "ta_juce_helpers/core/TaNeverDestroyed.h"

#include "ta_juce_helpers/opengl/TaOglComponent.h"

#include "ta_juce_helpers/core/TaJuceExitOrder.h"
#include "ta_juce_helpers/core/TaJuceLibraryHold.h"
#include "ta_juce_helpers/core/TaJuceHostCall.h"
#include "ta_juce_helpers/core/TaJuceProcessEndPeers.h"
#include "ta_juce_helpers/core/TaJuceThreadCpuTime.h"
#include "ta_juce_helpers/core/TaJuceWorkWait.h"
#include "ta_juce_helpers/opengl/TaOglDriverWarmUp.h"
#include "ta_juce_helpers/opengl/TaOglEditorStatics.h"
#include "ta_juce_helpers/opengl/TaOglXLockWatch.h"
#include "ta_juce_helpers/opengl/TaOglLoadedDriver.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <link.h>
#include <pthread.h>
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

/** The driver's first use for the current driver and display: due, its driver work under way
    on its thread, that work over (what it found and the driver loaded to be noted on the
    message thread, through Xlib on JUCE's connection), done; or failed for now (its connection
    to the X server could not be opened: tried again as the next editor is shown). */
enum class WarmUp { due, running, ended, done, failed };

/** The gate's state. Never destroyed: the render thread, the message thread, the warm-up's
    thread and the exit handler read it while exit() destroys the static objects. */
struct GateState
{
    struct Surface
    {
        TaOglComponent* surface;
        bool attachPending = false;     // attached, its context not made yet (the render thread sets it up)
        bool contextMade = false;       // made, and no detach has begun to take it away
        bool ourDetach = false;         // our detach is under way
        bool firstFrameDue = false;     // a new context: the handler is registered after its first frame
    };

    std::mutex lock;
    std::condition_variable changed;        // a callback ended, a thread stopped, a detach ended, ...
    std::vector<Surface> surfaces;          // under lock
    int running = 0;                        // callbacks under way, under lock
    int firstFramesDue = 0;                 // surfaces whose new context has drawn no frame yet, under lock
    bool stopped = false;                   // the render thread stopped for good, under lock
    Phase phase = Phase::open;              // under lock
    PostedDetach posted = PostedDetach::none;   // under lock
    std::atomic<bool> closed { false };     // written under lock
    std::atomic<juce::int64> lastBlankMs { 0 };
    std::atomic<pid_t> renderThread { 0 };      // kernel id of the thread of the latest surface callback, while a surface lives
    std::atomic<pid_t> messageThread { 0 };     // its kernel id, once the gate has run on it
    TaOglExitGate::ExitReport report;       // under lock
    bool closeEnded = false;                // the close has ended (whoever ran it), under lock

    // The driver's first use, on a thread of its own (detached: it ends by itself, holding
    // this library loaded until it has left its code): under lock.
    WarmUp warmUp = WarmUp::due;
    pthread_t warmUpThreadId = 0;
    std::atomic<pid_t> warmUpKernelId { 0 };    // its kernel id, once it runs
    void* warmedDisplay = nullptr;          // JUCE's connection when the latest first use began
    TaOglDriverWarmUp::Availability warmUpFound = TaOglDriverWarmUp::Availability::available;  // once ended
    TaOglLoadedDriver warmedDriver;         // what the driver's latest first use found loaded
    // What the last first use found: whether surfaces may attach a context. Any thread.
    std::atomic<TaOglDriverWarmUp::Availability> openGLAvailability { TaOglDriverWarmUp::Availability::available };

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
    static TaNeverDestroyed<GateState> state;
    return *state;
}

juce::int64 nowMs()
{
    return (juce::int64) std::chrono::duration_cast<std::chrono::milliseconds> (
        std::chrono::steady_clock::now().time_since_epoch()).count();
}

/** The calling thread is this library's copy of JUCE's shared render thread: the one that ran
    the latest surface callback, known by its kernel id (a thread's id is not given to another
    while the process lives on for long; a pthread handle is, at once). Never by its name: every
    copy of JUCE in the process (a host's, another plug-in's, this plug-in's other format) names
    its render thread alike. Before its first callback the thread runs only JUCE's set-up of the
    context, where an exit() comes from a host's X error handler, which holds the lock of JUCE's
    connection (TaOglXLockWatch). Forgotten as the last surface goes: the thread ends with the
    last of this copy's contexts. */
bool isRenderThread()
{
    const auto known = gate().renderThread.load();
    return known != 0 && known == TaJuceThreadCpuTime::currentThreadId();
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

    // Only a context that was made and that no detach is taking away: JUCE's own state of one
    // being detached goes as the message thread detaches it, and one never made has no frame.
    int asked = 0;
    for (auto& entry : g.surfaces)
        if (entry.contextMade && ! entry.ourDetach)
        {
            entry.surface->getContext().triggerRepaint();
            ++asked;
        }
    g.report.askedForFrames = asked;

    // Nothing asked for, nothing under way and no context being set up (the render thread
    // comes to its first callback once it is): JUCE's thread has nothing of ours to draw.
    g.changed.wait_until (held, nextWaitEnd (deadline), [&g, asked]
    {
        const bool busy = std::any_of (g.surfaces.begin(), g.surfaces.end(), [] (const GateState::Surface& s)
                                       { return s.ourDetach || s.attachPending; });
        return g.stopped || (asked == 0 && g.running == 0 && ! busy);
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
    g.report.detached = true;
    if (g.phase == Phase::closing)
        g.phase = Phase::detached;
}

/** exit() on another thread: the message thread detaches, asked through its loop. True when
    it did; false when the loop did not take it (the caller then stops the render thread). */
bool askTheMessageThread (std::unique_lock<std::mutex>& held, Clock::time_point deadline, TaJuceWorkWait work)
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
        if (g.posted == PostedDetach::begun)
        {
            // The detach is under way: it ends by itself (JUCE's detach waits for a frame or a
            // context's set-up in progress, which a loaded machine may make long).
            if (const pid_t messageThread = g.messageThread.load(); ! work.goesOn (&messageThread, 1))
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

/** Notes the message thread (its kernel id), when the caller is on it. */
void noteTheMessageThread()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        gate().messageThread = TaJuceThreadCpuTime::currentThreadId();
}

/** Posts the probe of the message loop: `ran` is set (under the gate's lock) once it runs.
    False when the loop takes no more messages. (It asks nothing of JUCE's threads: their
    thread-local record is among the static objects that the process's end destroys.) */
bool postLoopProbe (std::shared_ptr<bool> ran)
{
    return juce::MessageManager::callAsync ([ran]
    {
        auto& gs = gate();
        {
            const std::lock_guard<std::mutex> lock (gs.lock);
            *ran = true;
        }
        gs.changed.notify_all();
    });
}

/** Whether a host's call on the threads that run the plug-in's GUI code is still at work: the
    message thread the gate saw last (read again at each look: the one that builds an editor
    notes itself), and the process's main thread (a host's GUI thread, which JUCE's VST2 wrapper
    on Linux makes the message thread only for the length of each call); never the calling
    thread (TaJuceThreadsAtWork leaves it out). */
std::array<pid_t, 2> guiThreads()
{
    return { gate().messageThread.load(), ::getpid() };
}

/** exit() on another thread: the message thread may be inside a host's call that runs the
    plug-in's code (an editor being built and shown), which the static objects must outlive. A
    message posted now runs once that call has returned to the loop: waited for maxWaitMs (not
    past the deadline), and on while a thread that runs the plug-in's GUI code is seen at work
    (guiThreads, TaJuceWorkWait: a call that is slow on a loaded machine, not
    a thread that waits), until the at-work deadline. Once the call has returned, the deadline of
    the waits after it is moved to maxWaitMs from then, if later, and so is the work deadline. */
void waitForTheMessageLoop (std::unique_lock<std::mutex>& held, Clock::time_point& deadline,
                            Clock::time_point& workDeadline, Clock::time_point atWorkDeadline)
{
    auto& g = gate();
    auto ran = std::make_shared<bool> (false);      // under the gate's lock
    held.unlock();
    const bool posted = postLoopProbe (ran);
    held.lock();
    if (! posted)
        return;

    TaJuceWorkWait work (nextWaitEnd (deadline), atWorkDeadline);
    while (! *ran)
    {
        const auto threads = guiThreads();
        if (! work.goesOn (threads.data(), (int) threads.size()))
            break;
        g.changed.wait_for (held, std::chrono::milliseconds (TaJuceWorkWait::lookMs), [&ran] { return *ran; });
    }

    g.report.messageLoopWaitedFor = *ran;
    if (*ran)
    {
        deadline = std::max (deadline, Clock::now() + std::chrono::milliseconds (TaOglExitGate::maxWaitMs));
        workDeadline = std::max (workDeadline, deadline);
    }
}

/** A host's calls under way on other threads end first (TaJuceHostCall: VST3 makes an editor in
    createView, on the host's thread, which is not yet JUCE's message thread, so the loop's probe
    does not wait for it): its surfaces are detached only once it is made. Waited for until the
    work deadline, and on while its thread is seen at work, until the at-work deadline; once one
    has ended, the deadline of the waits after it is moved to maxWaitMs from then, if later. */
void waitForTheHostsCalls (std::unique_lock<std::mutex>& held, Clock::time_point& deadline, Clock::time_point workDeadline,
                           Clock::time_point atWorkDeadline)
{
    if (TaJuceHostCall::waitForTheOthers (0))
        return;

    const auto msLeft = [] (Clock::time_point end)
    {
        return (int) std::max<long long> (0, std::chrono::duration_cast<std::chrono::milliseconds> (end - Clock::now()).count());
    };
    const int workMs = msLeft (workDeadline), atWorkMs = msLeft (atWorkDeadline);
    held.unlock();
    const bool ended = TaJuceHostCall::waitForTheOthers (workMs, atWorkMs);
    held.lock();
    if (ended)
        deadline = std::max (deadline, Clock::now() + std::chrono::milliseconds (TaOglExitGate::maxWaitMs));
}

/** The driver's first use (its thread uses the driver and LLVM, whose exit code the handler
    comes before) ends first: it goes on by itself (on a connection of its own, leaving its frame
    out once the process ends), waited for as work (TaJuceWorkWait), unless it runs on the calling
    thread. */
void waitForTheWarmUp (std::unique_lock<std::mutex>& held, TaJuceWorkWait work)
{
    auto& g = gate();
    const auto self = ::pthread_self();
    const auto ended = [&g, self] { return g.warmUp != WarmUp::running || ::pthread_equal (g.warmUpThreadId, self); };
    while (! ended())
    {
        const pid_t warmUpThread = g.warmUpKernelId.load();
        if (! work.goesOn (&warmUpThread, 1))
            return;
        g.changed.wait_for (held, std::chrono::milliseconds (TaJuceWorkWait::lookMs), ended);
    }
}

/** How long a close begun elsewhere is waited for, at most: above the close's own waits (the
    at-work deadline, then a loop's detach and the render thread's stop). */
constexpr int closeEndWaitMs = TaOglExitGate::atWorkWaitMs + 3 * TaOglExitGate::maxWaitMs;

/** Closes the gate, when nobody has begun to: see TaOglExitGate. False when it was begun
    before (a handler registered more than once, the main thread's end, another copy's end). */
bool runTheClose()
{
    auto& g = gate();
    std::unique_lock<std::mutex> lock (g.lock);
    if (g.phase != Phase::open)
        return false;

    g.phase = Phase::closing;
    g.closed = true;
    g.report.surfaces = (int) g.surfaces.size();
    // Every wait of the gate's, together, ends within twice maxWaitMs, unless a host's call on
    // the message thread is still at work: then within maxWaitMs of its return (at most the
    // at-work deadline), and that is waited for once more.
    auto deadline = Clock::now() + std::chrono::milliseconds (2 * TaOglExitGate::maxWaitMs);
    auto workDeadline = Clock::now() + std::chrono::milliseconds (TaOglExitGate::workWaitMs);
    const auto atWorkDeadline = Clock::now() + std::chrono::milliseconds (TaOglExitGate::atWorkWaitMs);

    // exit() on the render thread (from a frame, from a job of JUCE's, from an X error handler
    // called in JUCE's GLX calls): the thread cannot wait for itself, and the message thread
    // would wait for it in JUCE's detach. It stops at its next callback, if ever it comes to one.
    if (insideSurfaceCallback || isRenderThread())
    {
        g.report.onRenderThread = true;
        g.phase = Phase::stopping;
        return true;
    }

    // exit() on a thread that holds the lock of JUCE's X connection (a host's X error handler,
    // which Xlib calls holding it): no other thread's Xlib call on it returns any more, JUCE's
    // render thread's and the warm-up's included, and JUCE's detach would wait for the render
    // thread. Nothing is detached; the render thread stops for good at its next callback, and a
    // callback under way is waited for (it draws nothing now), at most maxWaitMs with the
    // driver's first use, which is waited for too.
    if (TaOglXLockWatch::isHeldByThisThread())
    {
        g.report.heldXLock = true;
        g.phase = Phase::stopping;
        g.changed.wait_until (lock, nextWaitEnd (deadline), [&g] { return g.running == 0 || g.stopped; });
        waitForTheWarmUp (lock, TaJuceWorkWait (workDeadline, atWorkDeadline));
        return true;
    }

    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    const bool onMessageThread = messageManager != nullptr && messageManager->isThisTheMessageThread();
    if (messageManager != nullptr && ! onMessageThread && ! messageManager->currentThreadHasLockedMessageManager())
        waitForTheMessageLoop (lock, deadline, workDeadline, atWorkDeadline);
    waitForTheHostsCalls (lock, deadline, workDeadline, atWorkDeadline);
    waitForTheWarmUp (lock, TaJuceWorkWait (workDeadline, atWorkDeadline));

    if (g.surfaces.empty() && g.running == 0)
    {
        g.phase = Phase::detached;
        return true;
    }

    if (onMessageThread)
    {
        lock.unlock();
        detachEverySurface (deadline);
        return true;
    }

    if (messageManager != nullptr && askTheMessageThread (lock, deadline, TaJuceWorkWait (workDeadline, atWorkDeadline)))
        return true;

    stopTheRenderThread (lock, deadline);
    return true;
}

/** Closes the gate (the exit handler, the main thread's end, or a thread of its own that another
    copy's end began: closeBeside); when the close was begun elsewhere, waits for its end (at most
    closeEndWaitMs), as the static objects must outlast what it waits for. */
void closeGate()
{
    auto& g = gate();
    if (! runTheClose())
    {
        std::unique_lock<std::mutex> lock (g.lock);
        g.changed.wait_for (lock, std::chrono::milliseconds (closeEndWaitMs), [&g] { return g.closeEnded; });
        return;
    }

    {
        const std::lock_guard<std::mutex> lock (g.lock);
        g.closeEnded = true;
    }
    g.changed.notify_all();
}

/** Another copy of the framework began the process's end (TaJuceProcessEndPeers, on the ending
    thread): this gate closes beside it, on a thread of its own, when the ending thread is an
    ordinary one here (its close on another thread is the same); this copy's own handler comes
    later and waits for that close. Where the ending thread is this copy's render thread or its
    driver's first use, inside its callbacks or editor builds, holding JUCE's X lock, or its
    message thread (or holding its lock), the close is left to that handler, on the ending
    thread itself (those cases end quickly). */
void closeBeside()
{
    auto& g = gate();
    {
        const std::lock_guard<std::mutex> lock (g.lock);
        if (g.phase != Phase::open || insideSurfaceCallback || TaJuceHostCall::isUnderWayOnThisThread()
            || (g.warmUp == WarmUp::running && ::pthread_equal (g.warmUpThreadId, ::pthread_self())))
            return;
    }
    if (isRenderThread() || TaOglXLockWatch::isHeldByThisThread())
        return;
    if (auto* messageManager = juce::MessageManager::getInstanceWithoutCreating())
        if (messageManager->isThisTheMessageThread() || messageManager->currentThreadHasLockedMessageManager())
            return;

    try
    {
        std::thread ([] { closeGate(); }).detach();
    }
    catch (const std::system_error&)
    {
        // No thread to be had: this copy's own handler closes the gate, after the others.
    }
}

[[maybe_unused]] const bool besideAdded = (TaJuceProcessEndPeers::addBeginning (closeBeside), true);

/** Lives on the process's main thread: exit() there destroys it before any exit handler runs. */
struct MainThreadEnd
{
    ~MainThreadEnd()
    {
        TaJuceProcessEndPeers::tellOthersTheProcessEnds();
        closeGate();
    }
};

void armMainThreadEnd()
{
    if (TaJuceThreadCpuTime::currentThreadId() != ::getpid())
        return;

    static thread_local MainThreadEnd end;
    (void) end;
}

/** The exit handler. */
void processEnds()
{
    closeGate();
}

/** The exit handler runs from the process's exit order (TaJuceExitOrder), registered again
    after what the driver or JUCE may just have registered. */
[[maybe_unused]] const bool handlerAdded = (TaJuceExitOrder::add (processEnds), true);

void registerTheHandler()
{
    TaJuceExitOrder::refresh();
}

/** JUCE's static objects that the rest of an editor's open would make on first use are made
    first, before the handler is registered after them: exit() destroys a static object made later
    before the handler runs, while the host's thread goes on building the editor with it. */
[[maybe_unused]] const bool preparationAdded = (TaJuceExitOrder::addPreparation (TaOglEditorStatics::make), true);

/** The driver's first use on its own thread (started by startWarmUpIfDue), on a connection of
    its own to the X server named `displayName`: it touches nothing of JUCE's window system,
    which may go meanwhile (every editor closed). */
void runWarmUp (const std::string& displayName)
{
    juce::Thread::setCurrentThreadName ("GL warm-up");

    // While the driver compiles its first shaders, LLVM and the driver make static objects of
    // their own on first use, deep inside their calls (LLVM's tables of value types as its
    // first instruction selection begins): an exit() then would destroy those first, under the
    // compiling thread, before the handler could wait for it. The handler is registered again
    // every quarter of a millisecond meanwhile, so that it is almost always the latest (what
    // was made in the last moment aside), and then waits for this thread. The exit order keeps
    // one registration however often it is refreshed.
    std::atomic<bool> workDone { false };
    std::thread keepLatest ([&workDone]
    {
        while (! workDone.load() && ! gate().closed.load())
        {
            registerTheHandler();
            std::this_thread::sleep_for (std::chrono::microseconds (TaOglExitGate::warmUpRegisterUs));
        }
    });

    const auto found = TaOglDriverWarmUp::runOn (displayName, TaOglDriverWarmUp::PixelFormat(),
                                                 [] { registerTheHandler(); },           // the driver is loaded
                                                 [] { return gate().closed.load(); });   // the process ends
    workDone = true;
    keepLatest.join();

    // What the driver registered for its first context, texture and shaders, before the
    // handler. The driver's work is over: what the process's end waits for. What it found is
    // noted by the message thread (the driver loaded, through Xlib on JUCE's connection).
    registerTheHandler();
    auto& g = gate();
    {
        const std::lock_guard<std::mutex> lock (g.lock);
        g.warmUp = WarmUp::ended;
        g.warmUpFound = found;
    }
    g.changed.notify_all();
}

/** What a first use's thread is given: where to connect, and a hold on this library. */
struct WarmUpJob
{
    std::string displayName;
    void* library;
};

void* warmUpThreadMain (void* argument)
{
    {
        const std::unique_ptr<WarmUpJob> job (static_cast<WarmUpJob*> (argument));
        gate().warmUpKernelId = TaJuceThreadCpuTime::currentThreadId();
        TaJuceLibraryHold::handOver (job->library);     // given up as the thread ends, out of this code
        runWarmUp (job->displayName);
    }
    return nullptr;
}

/** Message thread: when the driver may be new to the process (the first time, or JUCE's
    connection closed since, or the driver's libraries are others), its first use begins on a
    thread of its own, so that the host's call that shows the editor does not wait for it. One
    that failed for now begins again only for a new editor (`newEditor`). The thread is
    detached: nobody waits for its end but the process's end (TaOglExitGate). */
void startWarmUpIfDue (bool newEditor)
{
    auto& g = gate();
    auto* display = TaOglDriverWarmUp::getJuceDisplay();
    if (display == nullptr)
        return;

    {
        const std::lock_guard<std::mutex> lock (g.lock);
        if (g.closed.load())
            return;
        switch (g.warmUp)
        {
            case WarmUp::running:
            case WarmUp::ended:     return;
            case WarmUp::failed:    if (! newEditor) return; break;
            case WarmUp::done:      if (g.warmedDriver.isStillLoaded()) return; break;
            case WarmUp::due:       break;
        }
        g.warmUp = WarmUp::running;
        g.warmedDisplay = display;
    }

    auto* job = new WarmUpJob { TaOglDriverWarmUp::getDisplayName (display), TaJuceLibraryHold::take() };
    pthread_attr_t attributes;
    ::pthread_attr_init (&attributes);
    ::pthread_attr_setdetachstate (&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread {};
    const bool started = ::pthread_create (&thread, &attributes, warmUpThreadMain, job) == 0;
    ::pthread_attr_destroy (&attributes);

    const std::lock_guard<std::mutex> lock (g.lock);
    if (started)
    {
        g.warmUpThreadId = thread;
        return;
    }

    TaJuceLibraryHold::giveBack (job->library);
    delete job;
    g.warmUp = WarmUp::failed;
    g.warmUpFound = TaOglDriverWarmUp::Availability::noConnection;
    juce::Logger::writeToLog ("WARNING: OpenGL: the driver's first use could not start its thread; tried again at the next editor");
}

/** Message thread: a first use that has ended is noted (the driver it loaded, taken on JUCE's
    connection); one that could not connect counts as failed for now. */
void noteAnEndedWarmUp()
{
    auto& g = gate();
    void* display = nullptr;
    {
        const std::lock_guard<std::mutex> lock (g.lock);
        if (g.warmUp != WarmUp::ended)
            return;
        display = g.warmedDisplay;
    }

    // JUCE's connection is the one the first use was made for (else it is due again).
    auto* juceDisplay = TaOglDriverWarmUp::getJuceDisplay();
    auto loaded = juceDisplay == display ? TaOglLoadedDriver::now (display) : TaOglLoadedDriver();

    const std::lock_guard<std::mutex> lock (g.lock);
    if (g.warmUp != WarmUp::ended)
        return;
    if (g.warmUpFound == TaOglDriverWarmUp::Availability::noConnection)
    {
        g.warmUp = WarmUp::failed;
        g.openGLAvailability = g.warmUpFound;
        return;
    }
    g.warmUp = WarmUp::done;
    g.openGLAvailability = g.warmUpFound;
    g.warmedDriver = std::move (loaded);
}
} // namespace

//==============================================================================
void TaOglExitGate::surfaceMade (TaOglComponent& surface)
{
    armMainThreadEnd();
    noteTheMessageThread();
    TaOglXLockWatch::install();

    {
        auto& g = gate();
        const std::lock_guard<std::mutex> lock (g.lock);
        g.surfaces.push_back ({ &surface });
    }

    // The host's call that made the surface goes on (the editor being built): the handler comes
    // before everything that call uses (made when the first instance was made, or now).
    TaJuceExitOrder::prepare();
}

void TaOglExitGate::surfaceGoing (TaOglComponent& surface)
{
    // A driver's first use under way goes on by itself (on its own connection, this library
    // held by its thread): the host's call that closes the editor does not wait for it.
    auto& g = gate();
    {
        const std::lock_guard<std::mutex> lock (g.lock);
        if (auto* entry = g.find (surface); entry != nullptr && entry->firstFrameDue)
            --g.firstFramesDue;
        g.surfaces.erase (std::remove_if (g.surfaces.begin(), g.surfaces.end(),
                                          [&surface] (const GateState::Surface& s) { return s.surface == &surface; }),
                          g.surfaces.end());
        if (g.surfaces.empty())
            g.renderThread = 0;     // this copy's render thread ended with its last context
    }
    g.changed.notify_all();
}

void TaOglExitGate::surfaceOnWindow()
{
    auto& g = gate();
    if (g.closed.load())
        return;

    TaOglXLockWatch::install();
    startWarmUpIfDue (true);
    registerTheHandler();
}

TaOglExitGate::Readiness TaOglExitGate::readyForContext()
{
    auto& g = gate();
    if (g.closed.load())
        return Readiness::never;

    noteAnEndedWarmUp();
    startWarmUpIfDue (false);

    const std::lock_guard<std::mutex> lock (g.lock);
    if (g.closed.load())
        return Readiness::never;
    if (g.warmUp == WarmUp::failed)
        return Readiness::unavailable;
    if (g.warmUp != WarmUp::done)
        return Readiness::notYet;
    return g.openGLAvailability.load() == TaOglDriverWarmUp::Availability::available ? Readiness::ready
                                                                                    : Readiness::unavailable;
}

bool TaOglExitGate::isWarmUpRunning()
{
    auto& g = gate();
    const std::lock_guard<std::mutex> lock (g.lock);
    return g.warmUp == WarmUp::running;
}

bool TaOglExitGate::waitForWarmUp (int timeoutMs)
{
    auto& g = gate();
    std::unique_lock<std::mutex> lock (g.lock);
    return g.changed.wait_for (lock, std::chrono::milliseconds (timeoutMs),
                               [&g] { return g.warmUp != WarmUp::running; });
}

TaOglDriverWarmUp::Availability TaOglExitGate::getOpenGLAvailability() noexcept
{
    return gate().openGLAvailability.load();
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

void TaOglExitGate::loopTicked() noexcept
{
    gate().lastBlankMs = nowMs();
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
        g.renderThread = TaJuceThreadCpuTime::currentThreadId();
        if (g.phase != Phase::open)
        {
            m_skips = true;
            return;
        }

        if (contextMade)
            if (auto* entry = g.find (surface))
            {
                entry->attachPending = false;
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
        // the warm-up's thread) registered its exit code by now; the handler registered after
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
    {
        registerTheHandler();
        // The contexts hold the driver now: the warm-up's hold on it goes.
        TaOglDriverWarmUp::letTheDriverGo();
    }
}
