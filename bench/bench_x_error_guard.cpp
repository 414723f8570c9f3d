// What the guard on JUCE's X connection costs (ta_juce_helpers/platform/TaJuceXErrorGuard): its
// install on JUCE's display, its calls when nothing new was caught (every instance's tick and
// every surface's blank make one), and an X error it catches against one that reaches the
// process's handler on a connection it does not guard (each a failing request and a round trip,
// XSync), with the log lines the caught ones cost. Needs a display:
//
//   bash tools/xvfb_session.sh build/release/bench/bench_x_error_guard
#include "ta_juce_helpers/platform/TaJuceXErrorGuard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>

namespace
{
using Clock = std::chrono::steady_clock;

double microsecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::micro> (Clock::now() - start).count();
}

std::atomic<int> reachedTheHandler { 0 };

int countingHandler (Display*, XErrorEvent*)
{
    ++reachedTheHandler;
    return 0;
}

/** Counts the lines written to the log. */
struct CountingLog : public juce::Logger
{
    std::atomic<int> lines { 0 };
    void logMessage (const juce::String&) override { ++lines; }
};

constexpr Window noSuchWindow = (Window) 0x7ffffff0;
constexpr int numErrors = 2000, numCalls = 1000000;

/** Microseconds per failing request and its round trip on `display`. */
double raiseErrors (Display* display)
{
    const auto start = Clock::now();
    for (int i = 0; i < numErrors; ++i)
    {
        XMapWindow (display, noSuchWindow);
        XSync (display, False);
    }
    return microsecondsSince (start) / numErrors;
}
} // namespace

int main()
{
    if (! XInitThreads())
        return 1;
    const juce::ScopedJuceInitialiser_GUI gui;
    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* display = windowSystem != nullptr && windowSystem->isX11Available() ? windowSystem->getDisplay() : nullptr;
    Display* other = XOpenDisplay (nullptr);
    if (display == nullptr || other == nullptr)
    {
        std::fprintf (stderr, "ERROR: no X display (run inside tools/xvfb_session.sh)\n");
        return 1;
    }
    XSetErrorHandler (countingHandler);
    CountingLog log;
    juce::Logger::setCurrentLogger (&log);

    auto start = Clock::now();
    TaJuceXErrorGuard::guardJucesDisplay();
    const double install = microsecondsSince (start);

    start = Clock::now();
    for (int i = 0; i < numCalls; ++i)
        TaJuceXErrorGuard::guardJucesDisplay();
    const double guardedAlready = microsecondsSince (start) * 1000.0 / numCalls;

    start = Clock::now();
    for (int i = 0; i < numCalls; ++i)
        TaJuceXErrorGuard::logCaughtErrors();
    const double nothingToLog = microsecondsSince (start) * 1000.0 / numCalls;

    const auto caughtBefore = TaJuceXErrorGuard::getCaughtCount();
    const double caught = raiseErrors (display);
    const auto caughtCount = (int) (TaJuceXErrorGuard::getCaughtCount() - caughtBefore);
    start = Clock::now();
    TaJuceXErrorGuard::logCaughtErrors();
    const double firstLine = microsecondsSince (start);
    const int reachedWhileGuarded = reachedTheHandler.load();
    const double handled = raiseErrors (other);

    std::printf ("install on JUCE's display (255 error hooks, a close hook): %8.1f us\n", install);
    std::printf ("guardJucesDisplay once guarded:                           %8.1f ns/call\n", guardedAlready);
    std::printf ("logCaughtErrors with nothing new caught:                  %8.1f ns/call\n", nothingToLog);
    std::printf ("failing request + XSync, caught by the guard:             %8.1f us (%d caught, %d reached the handler)\n",
                 caught, caughtCount, reachedWhileGuarded);
    std::printf ("failing request + XSync, to the process's handler:        %8.1f us (%d reached it)\n", handled,
                 reachedTheHandler.load() - reachedWhileGuarded);
    std::printf ("the log line for %d errors of one kind:                 %8.1f us (%d line)\n", numErrors, firstLine, log.lines.load());

    juce::Logger::setCurrentLogger (nullptr);
    XCloseDisplay (other);
    return 0;
}
