#pragma once

/** Code that must run as the process ends (exit()) before the static objects it relies on are
    destroyed.

    exit() runs the exit handlers and destroys the static objects in the reverse order of their
    registration, so an exit handler registered early runs after everything made later (a
    function-local static made on first use, a library's objects as it is loaded). A host may call
    exit() at any moment, on any thread, while plug-in code still runs on its other threads (its
    GUI thread opening an editor, the render thread drawing). The functions added here run from an
    exit handler that refresh() registers again: called after the steps that may make static
    objects (an instance made, its first preparation, an editor made or shown, the GL driver
    loaded), it puts them ahead of every static object made until then.

    An added function may run more than once (at a library's unload, then at exit(); or when a
    refresh comes while exit() runs): it must do its work once and return at once afterwards.
    Functions run in the order they were added, after the other copies of the framework in the
    process have been told that the process ends (TaJuceProcessEndPeers: their ends begin beside
    this one) and a host's calls under way on other threads have ended (TaJuceHostCall, at most
    5 s).

    A static object is still made on first use: one that an editor's open would make is made by
    a preparation instead (addPreparation), once per process, as the first window of the
    plug-in's own opens (prepare: an editor's surface is made, a message box is about to show),
    so that an exit() during the rest of the open finds it made before the latest registration.
    A process that never opens one (a plug-in scan, a host without editors) never prepares.

    Threads: add, addPreparation and refresh on any thread; prepare on the thread that opens
    the window (JUCE's message thread, or a host's thread holding the message manager's lock).
    Nothing here is ever destroyed (it is read while exit() runs).
*/
class TaJuceExitOrder
{
public:
    using Function = void (*)();

    /** Adds a function (once; a function added again is ignored). */
    static void add (Function function);

    /** Registers the exit handler that runs the added functions again, after everything
        registered so far. The process keeps one registration however often this is called
        (glibc: the previous one is retired as the next is made; elsewhere std::atexit each
        time), so a refresh may be made as often as needed without growing the exit list. */
    static void refresh();

    /** How many refreshes were made so far (diagnostics, tests). */
    static unsigned long long getRefreshCount();

    /** Adds a preparation: it makes static objects that the added functions' waits protect
        (run by prepare, once per process). */
    static void addPreparation (Function preparation);

    /** Before a window of the plug-in's own opens: runs the preparations not run yet (once per
        process, one caller at a time), then refresh(). */
    static void prepare();
};
