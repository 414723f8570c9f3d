#pragma once

// The display that the drawing benchmarks open their windows on (tools/xvfb_session.sh gives
// one): Xlib set up for JUCE's threads before anything opens it.

#include <juce_core/juce_core.h>

#include <X11/Xlib.h>

#include <cstdio>

namespace benchdisplay
{
inline int ignoreXError (Display*, XErrorEvent*) { return 0; }

/** Xlib threads on and X errors ignored; false (and a message) without a display. */
inline bool prepare()
{
    XInitThreads();
    XSetErrorHandler (ignoreXError);
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        std::fprintf (stderr, "ERROR: no display (run it through tools/xvfb_session.sh)\n");
        return false;
    }
    return true;
}
} // namespace benchdisplay
