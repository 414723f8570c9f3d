#pragma once

// Display test programs link XlibTestSetUp.cpp: before JUCE opens its display, Xlib is made
// thread-safe (JUCE's render thread shares the display) and X errors are reported instead of
// ending the process (JUCE installs its own handler only in applications).

namespace ta_test
{
/** Moves the real pointer to the far corner of the screen, away from every test window, so
    that no real motion reaches a window that a test drives through its peer. */
void parkPointerAwayFromWindows();

/** On JUCE's own connection (a Display*), locked as JUCE locks it: a round trip, after which
    the server has handled every request made so far and the events it sent back wait in
    Xlib's queue. */
void syncDisplay (void* display);

/** The events waiting in Xlib's queue of that connection (nothing read, nothing flushed). */
int countQueuedEvents (void* display);

/** The connection's socket. */
int connectionNumber (void* display);
} // namespace ta_test
