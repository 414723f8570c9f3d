#pragma once

/** X errors on one connection caught while it lives, instead of reaching the process's handler.

    Xlib has one error handler per process, and the host owns it: a GTK host's (Ardour's) ends
    the process on any X error it did not ask for, so an error that the GL driver raises on
    JUCE's connection while we drive it would end the host. The host may set its handler at any
    moment, on any thread, and other libraries save and put back the handler around requests of
    their own: a trap never touches the process's handler. It hooks the trapped connection's
    own error handling instead (Xlib asks a connection's hook for an error code before the
    process's handler, XESetWireToError), for every error code: the connection's errors are
    counted there and go no further, every other connection's reach the process's handler as
    ever. Its destructor waits for the replies of everything sent so far (XSync), then puts back
    exactly the hooks it replaced, under the connection's lock. A hook that another library set
    on top of the trap's while it lived keeps working: the trap's stays below it, handing every
    error on, until the connection closes.

    One exception: a failed MIT-SHM attach goes on to the process's handler. Mesa's software
    driver and JUCE test whether the server can reach their shared memory that way (their own
    handler set around the attach and a sync), and draw without it when it cannot.

    JUCE's own connection has a guard of its own for the connection's life (TaJuceXErrorGuard);
    a trap set on it goes on top of the guard and puts the guard's hook back as it ends. The
    GL driver's first use traps its own connection, counting what the driver raised there.

    One trap at a time in the process (a second one waits), on the thread that sends the
    trapped requests; the connection's other threads (JUCE's render thread) go on, their
    errors on it caught too while it lives.
*/
class TaOglXErrorTrap
{
public:
    /** `display`: a Display*, or null. It calls Xlib through JUCE's loaded functions: without
        JUCE's window system (which loads them) nothing is trapped. */
    explicit TaOglXErrorTrap (void* display);
    ~TaOglXErrorTrap();

    /** The errors of the trapped connection so far, once every request sent has been answered. */
    int getErrorCount();

    /** The error code (Xlib's) and request code of the first error caught, or 0. */
    int getFirstErrorCode() const;
    int getFirstRequestCode() const;

    TaOglXErrorTrap (const TaOglXErrorTrap&) = delete;
    TaOglXErrorTrap& operator= (const TaOglXErrorTrap&) = delete;

private:
    void* m_display;
    int m_slot = -1;
};
