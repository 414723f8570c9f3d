#pragma once

/** How this library meets the process's end (exit()): what a thread of ours, a thread our code
    starts (JUCE's too) and a host's call into our code may rely on, what runs, in which order,
    and how long it may take. docs/architecture.md says the same in prose.

    A host may call exit() at any moment, on any thread, while its other threads and ours run
    on (the message thread, JUCE's render thread, the audio threads, a calculation). exit() runs
    the exiting thread's thread_local destructors, then the C library's exit list in the reverse
    order of registration (functions registered with atexit and the destructors of static
    objects, of every library), then the libraries' finalisers, and ends the process.

    1. No static object of this library is ever destroyed. The library is never unloaded (every
       library that links ta_core is linked with -z nodelete), so its static objects (ours, and
       JUCE's, which is compiled in) would go only at exit(), under the threads that still read
       them, and their going buys nothing there. Every binary that links ta_core routes the registration of a
       static object's destructor (__cxa_atexit with an object) here (-Wl,--wrap=__cxa_atexit)
       and it is dropped. Functions registered with atexit (no object: a sanitizer's report, a
       test's check) reach the C library as ever, and so does the C++ library's stream set-up
       (std::ios_base::Init: its last end flushes std::cout).
       So any thread may read any static object of this library at any moment, exit() included.

    2. No thread of ours, nor any of JUCE's that our code starts, begins once the handler below
       has begun: this library's calls of pthread_create (JUCE's threads and ours) are routed
       here (-Wl,--wrap=pthread_create) and refused with EAGAIN from then on, and JUCE's render
       thread, which starts as a context is attached, is started inside a ThreadStart. Our code
       starts no std::thread (libstdc++ starts those, out of the routing's reach).

    3. One handler runs what must happen as the process ends, each step by name, in this order:
       Step::drawing, JUCE's render thread and the GL driver's first use leave the driver
       (TaOglExitGate), whose exit code runs later, and JUCE's plug-in message thread's
       start-up opens JUCE's X connection before libX11's own end (TaOglMessageThreadStart;
       what is left: a start-up that a loaded machine holds past TaOglExitGate::loopBeginMs);
       Step::fetch, the update check's fetch ends (TaJuceFetchWorker; OpenSSL under it is set
       up without its exit code, TaJuceHttpTransfer, or, where a host set it up first, the
       fetch ends before that code). Nothing else needs to: the logs write each line as it
       comes, the settings store replaces a file whole.

    4. The handler runs before the exit code of every library that a thread of ours uses on:
       it is registered (atexit) as this library is loaded, again after the first use of a
       library with exit code of its own (registerAgain: libcurl's set-up, the GL driver's first
       use, after which the driver stays loaded for good), and again every quarter of a
       millisecond while the driver's first use runs (KeptLatest, from its making on, before
       the first use opens its X connection: libXau's exit code, registered as JUCE opened its
       own, frees what that opening writes; every 10 ms past its first
       10 s, at most 2 minutes: the driver and LLVM register exit code deep inside that use, and
       tear down under it what they registered last). It runs once; the run of another
       registration returns at once. On the process's main thread it runs before anything else
       at exit(), from a thread_local object of that thread's (runFirstOnTheMainThread: the
       drawing layer's, as an editor is shown there).
       What is left: exit() on another thread during the GL driver's first use (once per
       process) runs what the driver registered in the last quarter millisecond before the
       handler (the last 10 ms, past its first 10 s; anything, past 2 minutes).

    5. Bounds: the handler's beginning waits at most threadStartWaitMs for a thread start under
       way, and Step::drawing takes at most drawingStepMs: longestMs in all, whatever a host's
       thread does. Work of ours under way as exit() comes is waited for on top of that, as the
       library it is in must not be torn down under it: the GL driver's first use (once per
       process: its step in the driver, the load or the first compile, at most
       TaOglExitGate::firstUseWaitMs), and the update check's fetch (its cancel reaches it
       within 50 ms, its end takes longer on a loaded machine: at most fetchStepMs). Nothing
       else is waited for: no step calls the dynamic loader (dlopen, dlsym), whose lock a
       library's load on another thread holds throughout (the GL driver's, in a first use that
       outlasted its wait). The release build and the address sanitizer's keep these bounds
       alike (the same waits; the thread sanitizer's runs no process end). What exit() does
       after the handler is bounded by nothing of ours: the rest of the exit list, then the C
       library's end of the libraries (_dl_fini), which takes that loader's lock and so waits
       for such a load to end. The copies of this library in one process (a host that loads
       both formats) each run their own handler, one after another.

    Threads: any. Nothing here is ever destroyed.
*/
class TaJuceProcessEnd
{
public:
    /** What the handler runs, in this order. */
    enum class Step
    {
        drawing,    // JUCE's render thread and the GL driver's first use leave the driver
        fetch,      // the update check's fetch ends (libcurl, OpenSSL)
        numSteps
    };

    using Function = void (*)();

    /** Names the function of a step (the last one named runs). */
    static void setStep (Step step, Function function) noexcept;

    /** Registers the handler again: after the first use of a library whose exit code must come
        after it. A new entry of the C library's exit list each time: called a handful of times
        in a process (KeptLatest aside). */
    static void registerAgain();

    /** When called on the process's main thread: from now on exit() there runs the handler
        before anything else, from that thread's thread_local objects' end. Cheap once done.
        (The library then stays loaded until the main thread ends.) */
    static void runFirstOnTheMainThread();

    /** The bounds of point 5. */
    static constexpr int threadStartWaitMs = 500, drawingStepMs = 2500, fetchStepMs = 5000;
    static constexpr int longestMs = threadStartWaitMs + drawingStepMs;

    /** While it lives, a thread of ours or JUCE's may be started: the handler's beginning
        waits for it (at most threadStartWaitMs). Ask isAllowed() first: false once the
        handler has begun. Takes nothing else; any thread, also inside another. */
    class ThreadStart
    {
    public:
        ThreadStart() noexcept;
        ~ThreadStart();
        bool isAllowed() const noexcept    { return m_allowed; }

        ThreadStart (const ThreadStart&) = delete;
        ThreadStart& operator= (const ThreadStart&) = delete;

    private:
        bool m_locked = false, m_allowed = false;
    };

    /** While it lives, the handler is registered again: as it is made (so that it comes
        before every library's exit code registered until then, whatever the moment of exit()),
        then on a thread of its own, every keepLatestUs for its first keepLatestMs, then every
        keepLaterUs, for at most keepForMs in all (then it stays where it is), so that it comes
        before what a library's first use registers meanwhile (all but the last moment's). For
        the GL driver's first use, once per process: some 4,000 registrations of 32 bytes a
        second of it (a second or less on a quiet machine), 100 a second past its first 10 s (a
        first use that a loaded machine holds up): at most 1.6 MB. */
    class KeptLatest
    {
    public:
        KeptLatest();
        ~KeptLatest();

        static constexpr int keepLatestUs = 250, keepLatestMs = 10000, keepLaterUs = 10000, keepForMs = 120000;

        KeptLatest (const KeptLatest&) = delete;
        KeptLatest& operator= (const KeptLatest&) = delete;

    private:
        struct Keeper;
        Keeper* m_keeper = nullptr;
    };

    /** How many times the handler was registered (diagnostics, tests). */
    static unsigned long long getRegistrationCount() noexcept;
};
