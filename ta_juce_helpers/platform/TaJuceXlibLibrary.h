#pragma once

// X11 after JUCE: its macros (None, Status, Bool, ...) must not reach JUCE's headers.
#include <X11/Xlib.h>

/** The few Xlib functions the framework calls on JUCE's own X connection, loaded at run time
    (dlopen of libX11.so.6, which JUCE loads the same way) once per process, so that the
    plug-in does not link the X libraries itself.

    get() is safe on any thread; the library stays loaded for the process.
*/
struct TaJuceXlibLibrary
{
    decltype (&::XLockDisplay) lockDisplay = nullptr;
    decltype (&::XUnlockDisplay) unlockDisplay = nullptr;
    decltype (&::XEventsQueued) eventsQueued = nullptr;

    /** Every function above was found. */
    bool loaded = false;

    /** The process's copy (loaded on first use). */
    static const TaJuceXlibLibrary& get();

private:
    TaJuceXlibLibrary();
};
