// The GL driver's first use and the X errors on JUCE's connection, under Xvfb (Mesa's software
// driver). Xlib has one error handler per process, the host's: a GTK host ends the process on
// any X error it did not ask for. Each test stands in for that handler with one that records
// what reaches it. Run through ctest every test is a process of its own, so the surface test
// opens its process's first surface and the driver's first use with it.
#include "DisplayTestSupport.h"

#include "ta_juce_helpers/opengl/TaOglDriverWarmUp.h"
#include "ta_juce_helpers/opengl/TaOglXErrorTrap.h"
#include "support/TaLogCapture.h"

// Xlib after JUCE: its macros must not reach JUCE's headers.
#include "support/HostXErrorHandler.h"

#include <X11/Xproto.h>

namespace
{
using tatest::HostXErrorHandler;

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
    HostXErrorHandler host;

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

    const auto reached = HostXErrorHandler::reached();
    ASSERT_EQ (reached.size(), 3u) << HostXErrorHandler::describe();
    EXPECT_EQ (reached[0].display, trapped.display);
    EXPECT_EQ (reached[1].display, other.display);
    EXPECT_EQ (reached[2].display, trapped.display);
}

TEST (OglDriverWarmUp, TheDriversFirstUseDrawsAndRaisesNoXError)
{
    HostXErrorHandler host;
    juce::Desktop::getInstance().getDisplays();   // JUCE's X connection, no window yet
    auto* display = TaOglDriverWarmUp::getJuceDisplay();
    ASSERT_NE (display, nullptr);

    tatest::LogCapture log;
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        EXPECT_EQ (TaOglDriverWarmUp::run (display), TaOglDriverWarmUp::Availability::available);
    }
    EXPECT_TRUE (HostXErrorHandler::reached().empty()) << HostXErrorHandler::describe();
    EXPECT_FALSE (log.contains ("X error")) << log.all();   // none caught by the trap either
}

TEST (OglDriverWarmUp, TheFirstSurfaceOfAProcessReachesTheHostWithNoXError)
{
    HostXErrorHandler host;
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
    EXPECT_TRUE (HostXErrorHandler::reached().empty()) << HostXErrorHandler::describe();
}
