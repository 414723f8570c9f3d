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

    An added function runs each time one of those registrations runs: it must do its work once
    and return at once afterwards. Functions run in the order they were added, after the other
    copies of the framework in the process have been told that the process ends
    (TaJuceProcessEndPeers: their ends begin beside this one) and a host's calls under way on
    other threads have ended (TaJuceHostCall, at most 5 s).

    A static object is still made on first use: one that an editor's open would make is made by
    a preparation instead (addPreparation), once per process, when the first instance is made
    (prepare), so that an exit() during the open finds it made before the latest registration.

    Threads: add, addPreparation and refresh on any thread; prepare on the message thread.
    Nothing here is ever destroyed (it is read while exit() runs).
*/
class TaJuceExitOrder
{
public:
    using Function = void (*)();

    /** Adds a function (once; a function added again is ignored). */
    static void add (Function function);

    /** Registers the exit handler that runs the added functions again (std::atexit), after
        everything registered so far. */
    static void refresh();

    /** Adds a preparation: it makes static objects that the added functions' waits protect
        (run by prepare, once per process). */
    static void addPreparation (Function preparation);

    /** Message thread: runs the preparations not run yet, then refresh(). */
    static void prepare();
};
