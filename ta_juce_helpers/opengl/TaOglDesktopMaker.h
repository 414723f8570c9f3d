#pragma once

/** JUCE's desktop, made on a thread of the plug-in's own before a window of the plug-in's needs
    it.

    JUCE makes its desktop on first use, and its making asks the desktop's theme, and on a server
    with screens of their own their scale, of child processes (gsettings, dconf) wherever no
    settings manager runs (a bare X server): up to 200 ms each, a fork of the host's whole
    process each. A window's open runs on a host's thread (VST2 effEditOpen, VST3 createView),
    so the desktop is made here first, on a thread of its own, while the opening thread waits.
    JUCE deletes its desktop when it shuts down (every instance of the plug-in gone) and makes it
    again at the next use: it is made here again then.

    Nothing else makes or reads the desktop meanwhile: the opening thread is JUCE's message
    thread (a VST2 host's thread during its call, JUCE's own loop stopped meanwhile) or holds the
    message manager's lock (JUCE's VST3 wrapper, around the editor's making), and no window of
    the plug-in's is open while the desktop is not made. Makers on other threads wait for one
    under way.
*/
class TaOglDesktopMaker
{
public:
    /** Where JUCE has its display and its desktop has not been made since JUCE last started,
        makes it on a thread of its own; returns once it is made (at once when it was). Where no
        thread may start (the process ends), JUCE makes it at its first use as ever. */
    static void makeDesktop();
};
