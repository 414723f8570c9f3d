// An editor whose window goes while it is open, in a host that keeps Xlib's default X error
// handler: the first X error that reaches the process's handler, from any connection (the
// host's own or the plug-in's), prints itself and ends the process with status 1. The check
// runs this program again as a child per case, one after another: each child hosts one
// instance and its editor as a plain host does (no JUCE on the host's side: PlainEditorHost,
// its own Xlib connection and window, the plug-in's interfaces called directly), so that the
// host itself never makes a request on a window that is gone. The host plays noise through
// the instance and moves the pointer over the editor, so that the editor draws, then its
// window goes: the host destroys its own window before it closes the editor (some hosts do as
// the window manager closes that window), or after it (the usual order), or another client
// destroys the editor's OpenGL window and then the editor's window (as xdotool's windowclose
// does) and the host closes the editor later. Each child must end with status 0 once it has
// closed the editor and deleted the instance, and the plug-in's log must tell of the X errors
// its connection caught (and, where the window went under an open editor's drawing, that its
// drawing ended).
#include "CheckChildren.h"
#include "CheckHelpers.h"

#include "PlainEditorHost.h"

#include "support/ProcessEndWatch.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <iterator>

#include <signal.h>
#include <sys/prctl.h>

namespace tahost
{

namespace
{
struct WindowGoneCase
{
    enum class Steps { hostWindowThenClose, closeThenHostWindow, pluginWindowsByAnotherClient };

    const char* name;               // the child's --window-gone
    const char* description;
    Steps steps;
    int openMsAfterGone;            // the editor left open after its window went
    bool caughtErrorsLogged;        // the plug-in's log tells of errors its connection caught
    bool drawingEndLogged;          // and that the editor's drawing ended
};

using Steps = WindowGoneCase::Steps;

const WindowGoneCase windowGoneCases[] =
{
    { "host-window-first",        "the host destroys its window, then closes the editor at once",
                                  Steps::hostWindowThenClose, 0, true, false },
    { "host-window-first-later",  "the host destroys its window and closes the editor a second later",
                                  Steps::hostWindowThenClose, 1000, true, false },
    { "editor-closed-first",      "the host closes the editor, then destroys its window (the usual order)",
                                  Steps::closeThenHostWindow, 0, false, false },
    { "plugin-windows-destroyed", "another client destroys the editor's OpenGL window, then the editor's window, while it draws; the host closes the editor later",
                                  Steps::pluginWindowsByAnotherClient, 1000, true, true },
};

constexpr const char* caughtLine = "X error caught on JUCE's X connection";
constexpr const char* drawingEndsLine = "its drawing ends";

// Bounds, as tests/host/CMakeLists.txt counts them for the check's limit.
constexpr long long childStartLimitMs = 60000;      // to its end mark, on a loaded machine
constexpr long long childEndBoundMs = tatest::processend::endBoundMs;
constexpr long long checksOwnMs = 120000;           // the host started, the plug-in found

/** How long a child waits, at most, for the editor's OpenGL window: far above a driver's first
    use on a loaded machine (seconds), below the child's start limit. */
constexpr int glWindowWaitMs = 30000;

/** The child's steps. Returns only when it could not get through them. */
int runCase (const WindowGoneCase& c, PlainEditorHost& host)
{
    std::string error;
    if (! host.open (error) || ! host.openEditor (error))
    {
        std::printf ("ERROR: %s: %s\n", c.name, error.c_str());
        return 3;
    }

    // The editor draws: its first frames, then hover states under the moving pointer, the
    // audio's lamps.
    host.idleFor (1500);
    host.movePointerAcrossEditor();

    switch (c.steps)
    {
        case Steps::hostWindowThenClose:
            host.destroyHostWindow();
            std::printf ("the host destroyed its window\n");
            host.idleFor (c.openMsAfterGone);
            host.closeEditor();
            break;

        case Steps::closeThenHostWindow:
            host.closeEditor();
            host.destroyHostWindow();
            std::printf ("the host destroyed its window\n");
            break;

        case Steps::pluginWindowsByAnotherClient:
        {
            // The OpenGL window comes once the driver's first use has ended and the context is
            // attached at a blank: seconds after the open on a loaded machine.
            auto windows = host.findPluginWindows();
            for (int waitedMs = 0; windows.size() < 2 && waitedMs < glWindowWaitMs; waitedMs += 100)
            {
                host.idleFor (100);
                windows = host.findPluginWindows();
            }
            if (windows.size() < 2)
            {
                std::printf ("ERROR: %s: the editor's window and its OpenGL window were not found (%d windows)\n",
                             c.name, (int) windows.size());
                return 3;
            }
            // The windows inside the editor's window first (the OpenGL context's), then it.
            for (auto i = windows.size(); --i > 0;)
                destroyWindowAsAnotherClient (windows[i]);
            std::printf ("another client destroyed the editor's OpenGL window\n");
            host.movePointerAcrossEditor();
            host.idleFor (c.openMsAfterGone);

            destroyWindowAsAnotherClient (windows.front());
            std::printf ("another client destroyed the editor's window\n");
            host.movePointerAcrossEditor();
            host.idleFor (c.openMsAfterGone);
            host.closeEditor();
            break;
        }
    }

    // The instance's ticks write what its connection caught to the log.
    host.idleFor (1500);
    host.deleteInstance();
    std::printf ("the editor closed and the instance deleted\n");
    std::fflush (stdout);
    tatest::endProcessNow();
}

/** What is wrong with a child's end, or empty. */
juce::String judge (const WindowGoneCase& c, const tatest::ProcessEndRun& run, const juce::String& log)
{
    const juce::String output (run.output);
    if (output.contains ("X Error of failed request"))
        return "an X error reached the host's handler (Xlib's default: the host ended with status 1)";
    if (run.killed)
        return "it did not end (killed)";
    if (! WIFEXITED (run.status))
        return "it crashed (signal " + juce::String (WTERMSIG (run.status)) + ")";
    if (WEXITSTATUS (run.status) != 0)
        return "it ended with status " + juce::String (WEXITSTATUS (run.status));
    if (run.endAt == 0)
        return "it ended before closing the editor and deleting the instance";

    const bool caught = log.contains (caughtLine);
    if (c.caughtErrorsLogged && ! caught)
        return "the plug-in's log tells of no X error caught on its connection";
    if (! c.caughtErrorsLogged && caught)
        return "X errors were caught on the plug-in's connection in the usual order";
    if (c.drawingEndLogged && ! log.contains (drawingEndsLine))
        return "the plug-in's log does not say that the editor's drawing ended";
    return {};
}
} // namespace

void checkEditorWindowGone (CheckContext& ctx)
{
    std::vector<ChildCase> children;
    for (const auto& c : windowGoneCases)
        children.push_back ({ c.name, { "--window-gone", c.name } });

    runChildrenOneAfterAnother (ctx, children, { childStartLimitMs, childEndBoundMs, checksOwnMs },
                                [&ctx] (size_t index, const EndedChild& child)
    {
        const auto& c = windowGoneCases[index];
        const auto& run = child.run;
        if (const auto problem = judge (c, run, child.log); problem.isNotEmpty())
        {
            ctx.fail (juce::String (c.description) + ": " + problem);
            for (const auto& line : juce::StringArray::fromLines (juce::String (run.output).trimEnd()))
                ctx.note ("  " + line);
            for (const auto& line : juce::StringArray::fromLines (child.log.trimEnd()))
                ctx.note ("  log: " + line);
            return;
        }

        int caughtLines = 0;
        for (const auto& line : juce::StringArray::fromLines (child.log))
            caughtLines += line.contains (caughtLine) ? 1 : 0;
        ctx.note (juce::String (c.description) + ": status 0, " + juce::String (caughtLines)
                  + " log line(s) of X errors caught, ended " + juce::String (run.endedAfterMs) + " ms after its end began");
    });
}

int runWindowGoneChild (const juce::File& plugin, PluginFormatKind format, const juce::String& caseName)
{
    // The check kills a child that outlives its bound; should the check itself end first, the
    // child goes with it.
    ::prctl (PR_SET_PDEATHSIG, SIGKILL);

    for (const auto& c : windowGoneCases)
    {
        if (caseName != c.name)
            continue;

        // Xlib's own handler from here on, as a host that installs none: the first X error
        // that reaches it, on any connection, prints itself and ends the process (status 1).
        XSetErrorHandler (nullptr);
        PlainEditorHost host (format, plugin.getFullPathName().toStdString());
        return runCase (c, host);
    }

    juce::StringArray known;
    for (const auto& c : windowGoneCases)
        known.add (c.name);
    std::printf ("ERROR: unknown --window-gone case '%s' (known: %s)\n", caseName.toRawUTF8(), known.joinIntoString (", ").toRawUTF8());
    return 2;
}

} // namespace tahost
