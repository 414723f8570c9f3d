#pragma once

#include <cstdint>

/** Every X error of a guarded X connection stops on that connection, for as long as it is open:
    JUCE's own, and the GL driver's first use's (TaOglDriverWarmUp).

    Xlib has one error handler per process, and the host owns it: Xlib's default handler and a
    GTK host's end the process on any error they did not ask for, whichever connection it came
    from. Requests of the plug-in's copy of JUCE and of the GL driver on JUCE's connection fail
    when a window goes under an open editor (the host destroys the window that holds it before
    it closes the editor, another client destroys the editor's window): BadWindow from JUCE's
    event handling and teardown, BadDrawable from its software paints, GLXBadDrawable from the
    render thread's swaps; on any thread, at any moment until the editor has closed, and after.

    The guard hooks a connection's own error handling for every error code (Xlib's
    wire-to-error hook, XESetWireToError, which Xlib asks before the process's handler, and
    which drops an error it refuses). It never touches the process's handler, which the host
    may set at any moment, on any thread. It goes on JUCE's display as soon as our code meets it
    (an instance made, a surface made, every tick of an instance), on another connection when
    told, and stays until the connection closes (XESetCloseDisplay): a display opened anew is
    guarded anew. A hook that was there before the guard's (another library's) is asked first;
    one set on top of it hands on to it. It calls libX11's own functions, not JUCE's table of
    them: a connection of ours may outlive JUCE's window system.

    One error goes on to the process's handler as ever: a failed MIT-SHM attach (JUCE's and
    Mesa's software driver's test whether the server reaches their shared memory: a handler of
    their own set around the attach and a sync, which must see that error).

    Xlib calls the hook with the connection locked, on whichever thread read the error (the
    render thread's too), possibly while the process ends: there it only counts, in storage that
    is never freed, without a lock, an allocation or a log line. Each connection counts its own
    errors (getErrors). JUCE's display's also count per kind (error code and request) and in the
    process's totals, which logCaughtErrors writes to the log from the message thread, at most
    one line per kind and second, and which the surfaces' window watch reads; another
    connection's are its owner's to log, and name no surface's window.
*/
class TaJuceXErrorGuard
{
public:
    /** Puts the guard on JUCE's display when JUCE's window system has one that is not guarded
        yet. Any thread but inside an Xlib hook; cheap once the display is guarded. */
    static void guardJucesDisplay();

    /** Puts the guard on `display` (a Display*, open) until it closes, unless it is on already;
        JUCE's window system need not exist. Any thread but inside an Xlib hook. */
    static void guardConnection (void* display);

    /** What the guard caught on one connection since it went on there. */
    struct ConnectionErrors
    {
        std::uint64_t caught = 0;
        int firstErrorCode = 0, firstRequestCode = 0;       // of the first caught, or 0
    };

    /** The errors caught on `display` (a Display*) once every request sent on it has been
        answered (a round trip), none while it is not guarded. A thread that may wait for the
        server. */
    static ConnectionErrors getErrors (void* display);

    /** Writes the errors caught on JUCE's display since the last line of their kind, at most
        one line per kind (error code, request) and second; a kind whose last line is younger
        waits for a later call. Message thread (JUCE's display is closed there; the names come
        from it). */
    static void logCaughtErrors();

    /** The errors caught on JUCE's displays since the process began. Any thread. */
    static std::uint64_t getCaughtCount() noexcept;

    /** Of those, the ones that name a window or drawable the server does not have (BadWindow,
        BadDrawable, GLXBadDrawable, GLXBadWindow, GLXBadCurrentWindow, GLXBadCurrentDrawable):
        a window of ours may have gone. Any thread. */
    static std::uint64_t getMissingWindowCount() noexcept;

    /** True while the guard is on `display` (a Display*). Any thread. */
    static bool isGuarding (void* display) noexcept;
};
