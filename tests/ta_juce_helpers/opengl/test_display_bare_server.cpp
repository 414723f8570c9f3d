// A surface's window on an X server where no window manager has ever run, as headless hosts,
// render and test machines have: a fresh Xvfb of the test's own (-noreset, nothing made on it
// before), one per child process, so that JUCE opens its display there as a plug-in does. The
// child keeps Xlib's default X error handler, as a host that installs none: the first X error
// on any connection prints itself and ends the process with status 1. JUCE 7 looks the window
// manager's atoms up without making them, once, as it opens its display; a window of its then
// sends atom 0 (BadAtom on X_ChangeProperty as it is made, on X_GetProperty as JUCE asks
// whether it is minimised) unless the surface had them made first.
#include "DisplayTestSupport.h"

#include "support/PrivateXServer.h"
#include "support/ProcessEndChildren.h"
#include "support/XlibTestSetUp.h"

#include <X11/Xlib.h>

#include <memory>

namespace
{
struct FirstWindow
{
    const char* name;
    /** JUCE opens its display before the editor is made: a plug-in's wrapper does as the
        first instance is made, long before an editor. Otherwise JUCE opens it as the editor's
        components are made (a program's own first window). */
    bool windowSystemFirst;
};

const FirstWindow firstWindows[] = {
    { "display opened before the editor", true },
    { "display opened as the editor is made", false },
};

/** In the child: the editor shown, drawn and closed on the bare server, every request of JUCE's
    connection answered on the way, then the process ends. */
[[noreturn]] void showEditorOnBareServer (const FirstWindow& point)
{
    tatest::removeScratchHomeAtExit();
    XSetErrorHandler (nullptr);   // Xlib's own: prints the error, exit (1)

    if (point.windowSystemFirst)
        juce::Desktop::getInstance().getDisplays();

    void* display = nullptr;   // JUCE's connection, as the surface's context noted it
    {
        LambdaChild child;
        child.setBounds (0, 0, 40, 40);
        ShownEditor shown;
        shown.show (child);
        if (! shown.waitForFrames (3) || ! shown.waitForWindowEvents())
            tatest::giveUpProcessEnd ("the editor drew no frames on the bare server");
        display = shown.editor.m_surface.getEventLoopWake().getDisplay();

        // JUCE reads the window manager's state of the window (WM_STATE) whenever it asks
        // whether the window shows.
        if (auto* peer = shown.editor.getPeer())
            (void) peer->isMinimised();
    }

    ta_test::syncDisplay (display);   // the window's end answered too (JUCE keeps its display open)
    tatest::endProcessNow();
}
} // namespace

TEST (OglBareXServer, AnEditorsWindowRaisesNoXErrorWhereNoWindowManagerRan)
{
    if (const int child = tatest::processEndChildIndex(); child >= 0)
    {
        if (child >= (int) std::size (firstWindows))
            tatest::giveUpProcessEnd ("no such case");
        showEditorOnBareServer (firstWindows[child]);
    }

    std::vector<std::unique_ptr<tatest::PrivateXServer>> servers;
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> childEnv;
    for (const auto& point : firstWindows)
    {
        servers.push_back (std::make_unique<tatest::PrivateXServer> ("640x480x24"));
        ASSERT_TRUE (servers.back()->display().has_value()) << "Xvfb did not start (bash tools/setup_deps.sh installs it)";
        names.push_back (point.name);
        childEnv.push_back ({ "DISPLAY=" + *servers.back()->display() });
    }

    for (const auto& run : tatest::runProcessEnds (names, tatest::processend::endBoundMs, 120000, childEnv))
        tatest::expectEndedCleanly (run);
}
