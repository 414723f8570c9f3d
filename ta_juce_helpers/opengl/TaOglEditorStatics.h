#pragma once

/** JUCE's static objects that an editor's open makes on first use, made beforehand.

    The process's exit order (core/TaJuceExitOrder) runs make() as its preparation, once per
    process, as the first window of the plug-in's own opens (an editor's surface is made, or the
    plug-in's own message box is about to show), and registers its exit handler after them:
    exit() then finds them made before the handler, whatever the moment of the open, and does
    not destroy them under the thread that goes on with it. The exit order is registered again
    after each step, so that an exit() during the preparation finds most of it covered too.

    The desktop is made meanwhile on a thread of the plug-in's own (TaOglDesktopMaker: its
    making starts child processes), and waited for at the end.
*/
class TaOglEditorStatics
{
public:
    /** Makes them (where JUCE has its display: also the desktop and a cursor); returns when
        everything is made. */
    static void make();
};
