#pragma once

/** X errors on one connection caught while it lives, instead of reaching the process's handler.

    Xlib has one error handler per process, and the host owns it: a GTK host's (Ardour's) ends
    the process on any X error it did not ask for, so an error that the GL driver raises on
    JUCE's connection while we drive it would end the host. A trap installs a handler of its
    own that counts the errors of its connection and hands every other connection's errors on
    to the handler that was there before; its destructor waits for the replies of everything
    sent so far (XSync) and puts that handler back.

    One trap at a time in the process (the driver's first use makes it, under its own lock),
    on the thread that sends the trapped requests, with JUCE's X lock held as JUCE holds it.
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
    void* m_previousHandler = nullptr;
};
