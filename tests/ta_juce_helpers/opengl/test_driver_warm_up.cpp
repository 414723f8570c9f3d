// The GL driver's first use and the X errors on JUCE's connection, under Xvfb (Mesa's software
// driver). Xlib has one error handler per process, the host's: a GTK host ends the process on
// any X error it did not ask for. Each test stands in for that handler with one that records
// what reaches it. Run through ctest every test is a process of its own, so the surface test
// opens its process's first surface and the driver's first use with it.
#include "DisplayTestSupport.h"

#include "ta_juce_helpers/opengl/TaOglDriverWarmUp.h"
#include "ta_juce_helpers/opengl/TaOglXErrorTrap.h"
#include "support/TaLogCapture.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <mutex>
#include <vector>

namespace
{
struct ReachedError
{
    Display* display;
    int errorCode, requestCode;
};

/** Stands in for the host's X error handler while it lives: records every error that reaches it. */
class HostErrorHandler
{
public:
    HostErrorHandler()  { previous = XSetErrorHandler (record); }
    ~HostErrorHandler() { XSetErrorHandler (previous); }

    static std::vector<ReachedError> reached()
    {
        const std::lock_guard<std::mutex> lock (mutex());
        return errors();
    }

    static std::string describe()
    {
        std::string text;
        for (const auto& e : reached())
            text += "X error " + std::to_string (e.errorCode) + " (request " + std::to_string (e.requestCode) + ")\n";
        return text;
    }

private:
    static int record (Display* display, XErrorEvent* event)
    {
        const std::lock_guard<std::mutex> lock (mutex());
        errors().push_back ({ display, (int) event->error_code, (int) event->request_code });
        return 0;
    }

    static std::mutex& mutex()                     { static std::mutex m; return m; }
    static std::vector<ReachedError>& errors()     { static std::vector<ReachedError> e; return e; }

    XErrorHandler previous;
};

/** Asks the server to map a window that does not exist: a BadWindow error. */
void raiseBadWindow (Display* display)
{
    XMapWindow (display, (Window) 0x7ffffff0);
}

struct Connection
{
    Connection() : display (XOpenDisplay (nullptr)) {}
    ~Connection() { if (display != nullptr) XCloseDisplay (display); }
    Display* display;
};
}

TEST (OglXErrorTrap, CatchesItsConnectionsErrorsAndHandsTheOthersToTheHostsHandler)
{
    juce::Desktop::getInstance().getDisplays();   // JUCE's window system: Xlib loaded as JUCE loads it
    Connection trapped, other;
    ASSERT_NE (trapped.display, nullptr);
    ASSERT_NE (other.display, nullptr);
    HostErrorHandler host;

    raiseBadWindow (trapped.display);   // before the trap: not the trap's
    {
        TaOglXErrorTrap trap (trapped.display);
        EXPECT_EQ (trap.getErrorCount(), 0);

        raiseBadWindow (trapped.display);
        raiseBadWindow (trapped.display);
        raiseBadWindow (other.display);
        XSync (other.display, False);

        EXPECT_EQ (trap.getErrorCount(), 2);
        EXPECT_EQ (trap.getFirstErrorCode(), BadWindow);
        EXPECT_EQ (trap.getFirstRequestCode(), X_MapWindow);
    }
    raiseBadWindow (trapped.display);   // after the trap: the host's again
    XSync (trapped.display, False);

    const auto reached = HostErrorHandler::reached();
    ASSERT_EQ (reached.size(), 3u) << HostErrorHandler::describe();
    EXPECT_EQ (reached[0].display, trapped.display);
    EXPECT_EQ (reached[1].display, other.display);
    EXPECT_EQ (reached[2].display, trapped.display);
}

TEST (OglDriverWarmUp, TheDriversFirstUseDrawsAndRaisesNoXError)
{
    HostErrorHandler host;
    juce::Desktop::getInstance().getDisplays();   // JUCE's X connection, no window yet
    auto* display = TaOglDriverWarmUp::getJuceDisplay();
    ASSERT_NE (display, nullptr);

    tatest::LogCapture log;
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        EXPECT_EQ (TaOglDriverWarmUp::run (display), TaOglDriverWarmUp::Availability::available);
    }
    EXPECT_TRUE (HostErrorHandler::reached().empty()) << HostErrorHandler::describe();
    EXPECT_FALSE (log.contains ("X error")) << log.all();   // none caught by the trap either
}

TEST (OglDriverWarmUp, TheFirstSurfaceOfAProcessReachesTheHostWithNoXError)
{
    HostErrorHandler host;
    {
        ShownEditor shown (80, 60);
        LambdaChild child ([] (LambdaChild& c) { c.fillRectColour ({ 2, 2, 20, 20 }, juce::Colour (0xffff8000)); });
        child.setBounds (0, 0, 40, 40);
        shown.show (child);
        EXPECT_TRUE (pixelIs (shown.capture(), 10, 10, 0xffff8000));
        EXPECT_TRUE (shown.waitForWindowEvents());
    }
    if (auto* display = TaOglDriverWarmUp::getJuceDisplay())
        XSync (static_cast<Display*> (display), False);
    EXPECT_TRUE (HostErrorHandler::reached().empty()) << HostErrorHandler::describe();
}
