// Surfaces where the display offers no OpenGL: an X server without the GLX extension (a remote
// session, some VNC servers), and a driver that makes no context (Mesa told to render
// indirectly, which Xvfb refuses; no DRI driver found, which falls back to that). JUCE's
// context counts itself made without a configuration (its render thread then crashed on the
// null one) and tries a context again at every frame (each try an X error that reached the
// host's handler). Each display is an X server of the test's own, each case a child process on
// it that ends with exit() while an editor is open, as a host may end.
#include "DisplayTestSupport.h"

#include "support/PrivateXServer.h"
#include "support/ProcessEndChildren.h"
#include "support/TaLogCapture.h"
#include "support/XlibTestSetUp.h"
#include "ta_juce_helpers/opengl/TaOglDriverCheck.h"
#include "ta_juce_helpers/opengl/TaOglDriverWarmUp.h"

// Xlib after JUCE: its macros must not reach JUCE's headers.
#include "support/HostXErrorHandler.h"

#include <X11/Xutil.h>

#include <dirent.h>
#include <fstream>
#include <memory>

namespace
{
using Availability = TaOglDriverWarmUp::Availability;

struct DisplayWithoutOpenGL
{
    const char* name;
    std::vector<std::string> serverOptions;
    std::vector<std::string> environment;   // the child's, besides DISPLAY
    Availability found;
};

const DisplayWithoutOpenGL displaysWithoutOpenGL[] = {
    { "an X server without GLX", { "-extension", "GLX" }, {}, Availability::noGlxExtension },
    { "indirect rendering, which the server refuses", {}, { "LIBGL_ALWAYS_INDIRECT=1" }, Availability::noContext },
    { "no DRI driver found", {}, { "LIBGL_DRIVERS_PATH=/nonexistent" }, Availability::noContext },
};

/** The screen's pixels of `area`, as the X server holds them (what a user sees). */
juce::Image grabScreen (juce::Rectangle<int> area)
{
    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return image;

    if (auto* shot = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap))
    {
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                image.setPixelAt (x, y, juce::Colour ((juce::uint32) (0xff000000u | (XGetPixel (shot, x, y) & 0xffffffu))));
        XDestroyImage (shot);
    }
    XCloseDisplay (display);
    return image;
}

/** The OpenGL warning boxes on the screen. */
int countWarningBoxes()
{
    int boxes = 0;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            boxes += box->isVisible() && box->getName() == TaOglDriverCheck::warningTitle ? 1 : 0;
    return boxes;
}

/** Threads of this process with that name (as the system shows it: 15 characters at most). */
int countThreadsNamed (const std::string& name)
{
    int count = 0;
    if (auto* tasks = ::opendir ("/proc/self/task"))
    {
        while (auto* entry = ::readdir (tasks))
        {
            std::ifstream comm (std::string ("/proc/self/task/") + entry->d_name + "/comm");
            std::string threadName;
            if (std::getline (comm, threadName) && threadName == name)
                ++count;
        }
        ::closedir (tasks);
    }
    return count;
}

int countLinesWith (const tatest::LogCapture& log, const juce::String& text)
{
    int n = 0;
    for (auto& line : log.lines())
        n += line.contains (text) ? 1 : 0;
    return n;
}

/** The child's part on its display: an editor opened, closed and opened again, then the
    process ends with the third one open. */
void openEditorsWithoutOpenGL (const DisplayWithoutOpenGL& display)
{
    tatest::removeScratchHomeAtExit();
    tatest::HostXErrorHandler host;
    tatest::LogCapture log;

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round == 0 ? "the process's first editor" : "an editor opened again");
        ShownEditor shown (200, 150);
        LambdaChild child ([] (LambdaChild& c) { c.fillRectColour ({ 2, 2, 20, 20 }, juce::Colour (0xffff8000)); });
        child.setBounds (0, 0, 40, 40);
        shown.show (child);
        auto& surface = shown.editor.m_surface;

        ASSERT_TRUE (waitUntil ([&] { return surface.isWithoutOpenGL(); }, 20000));
        EXPECT_FALSE (surface.getContext().isAttached());

        // The notice, painted in software, is what the screen shows: its background and its text.
        juce::Image screen;
        EXPECT_TRUE (waitUntil ([&]
        {
            screen = grabScreen ({ 0, 0, 200, 150 });
            return pixelIs (screen, 3, 3, TaOglComponent::withoutOpenGLBackground)
                && tatest::hasBrightPixel (screen, { 0, 0, 200, 150 }, 200);
        }, 10000));

        EXPECT_TRUE (waitUntil ([] { return countWarningBoxes() == 1; }, 10000));
        EXPECT_EQ (surface.getNumRenderedFrames(), 0u);
    }

    // One box for the process, one line for what was missing, and no render thread.
    tatest::waitUntil ([] { return countWarningBoxes() > 1; }, 300);
    EXPECT_EQ (countWarningBoxes(), 1);
    EXPECT_EQ (countLinesWith (log, "WARNING: OpenGL is not available: " + juce::String (TaOglDriverWarmUp::describe (display.found))), 1)
        << log.all();
    EXPECT_EQ (countLinesWith (log, "OpenGL incompatibility detected"), 1) << log.all();
    EXPECT_EQ (countThreadsNamed ("OpenGL Renderer"), 0);

    ta_test::syncDisplay (TaOglDriverWarmUp::getJuceDisplay());
    EXPECT_TRUE (tatest::HostXErrorHandler::reached().empty()) << tatest::HostXErrorHandler::describe();

    // The process ends with an editor open, as a host may end.
    auto* last = new ShownEditor (200, 150);
    EXPECT_TRUE (waitUntil ([&] { return last->editor.m_surface.isWithoutOpenGL(); }, 20000));
    if (::testing::Test::HasFailure())
        tatest::giveUpProcessEnd ("the checks above failed");
    tatest::endProcessNow();
}
} // namespace

TEST (OglDisplayWithoutOpenGL, EditorsOpenWithANoticeAndTheWarningOnceAndTheProcessEndsCleanly)
{
    if (const int child = tatest::processEndChildIndex(); child >= 0)
    {
        if (child >= (int) std::size (displaysWithoutOpenGL))
            tatest::giveUpProcessEnd ("no such display");
        openEditorsWithoutOpenGL (displaysWithoutOpenGL[child]);
        tatest::giveUpProcessEnd ("its part returned without ending the process");
    }

    std::vector<std::unique_ptr<tatest::PrivateXServer>> servers;
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> environments;
    for (const auto& display : displaysWithoutOpenGL)
    {
        servers.push_back (std::make_unique<tatest::PrivateXServer> ("1280x1024x24", display.serverOptions));
        ASSERT_TRUE (servers.back()->display().has_value()) << "Xvfb did not start (bash tools/setup_deps.sh installs it)";
        names.push_back (display.name);
        environments.push_back (display.environment);
        environments.back().push_back ("DISPLAY=" + *servers.back()->display());
    }

    for (const auto& run : tatest::runProcessEnds (names, tatest::processend::endBoundMs, 120000, environments))
        tatest::expectEndedCleanly (run);
}
