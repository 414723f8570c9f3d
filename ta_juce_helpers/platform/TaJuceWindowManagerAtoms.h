#pragma once

/** The window manager's atoms that JUCE's windows use, made on an X server where no window
    manager has run, before JUCE's first window there.

    JUCE 7's X window system looks nine atoms up only if they exist (it never makes them), once,
    as it opens its display (XWindowSystemUtilities::Atoms): WM_PROTOCOLS, WM_TAKE_FOCUS,
    WM_DELETE_WINDOW, _NET_WM_PING, WM_CHANGE_STATE, WM_STATE, _NET_WM_WINDOW_TYPE,
    _NET_WM_STATE and _NET_WM_STATE_HIDDEN. A window manager makes them; on a server where none
    ever ran (a bare Xvfb, as headless hosts, render and test machines have) JUCE keeps None (0)
    for them, and every window of its then sends atom 0: X_ChangeProperty as the window is made
    (WM_PROTOCOLS), X_GetProperty whenever JUCE asks whether it is minimised (WM_STATE). Each is
    a BadAtom error on JUCE's connection, which the process's X error handler, the host's, may
    end the process for (Xlib's default handler and GTK's do).

    Making the atoms later is not enough: a plug-in's JUCE opens its display as its first
    instance is made (the wrapper's message thread), long before an editor, and keeps what it
    looked up then. So makeSureTheyExist() makes them on JUCE's own connection and then has
    JUCE look its atoms up again (JUCE's own lookup, put in place of the copy that holds None).
    JUCE's other window-manager atoms (decorations, allowed actions, frame extents, work area)
    are looked up at each use and left out when they do not exist: they stay as they are.

    Threads: the message thread (JUCE's window system reads its atoms there only).
*/
class TaJuceWindowManagerAtoms
{
public:
    /** Before JUCE's first window on its display (the surface's constructor calls it). Takes
        JUCE's window system (made here if JUCE has not made it yet, as the window would); when
        its atoms above hold None, makes them and has JUCE look them up again, with a log line.
        Nothing without an X display, nor when every one of them was there (no request to the
        server then: the usual case, a desktop with a window manager). */
    static void makeSureTheyExist();
};
