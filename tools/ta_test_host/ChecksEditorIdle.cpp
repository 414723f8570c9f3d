// What open editors cost while nothing happens: the host stops, no audio comes, the user only
// looks. The plug-in draws no frame while nothing changes, so its process stays nearly idle
// (continuous drawing kept it above a whole core).
#include "CheckHelpers.h"

#include "EditorRack.h"
#include "ScreenCapture.h"
#include "XTestDriver.h"

#include <sys/resource.h>

namespace juce
{
// JUCE's Linux message loop: one event, waiting for it (declared by JUCE only inside its module).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace tahost
{

namespace
{
constexpr double settleSeconds = 2.0;
constexpr double measureSeconds = 4.0;

double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec * 1.0e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

/** The message loop as a host runs it while the user does nothing: waiting for the next event
    (pumpMessages polls every millisecond, a cost of its own). */
void idleFor (double seconds)
{
    const double end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
}

/** Opens n mono instances of one group with their editors, stops the host and measures the
    process's share of a core while it idles; the screen must not change meanwhile. */
void measureIdleEditors (CheckContext& ctx, XDisplay& display, int n, double maxPercent)
{
    EditorRack rack (ctx, display);
    RackOptions options;
    options.numInstances = n;
    options.numChannels = 1;

    if (! rack.open (options))
        return;

    rack.getPlayback().stop();   // the host stops: no audio, no blocks
    idleFor (settleSeconds);     // what the opening asked for is drawn, the fades end

    const auto before = captureScreen (display, rack.getArea());
    const double cpu0 = processCpuSeconds();
    const double wall0 = juce::Time::getMillisecondCounterHiRes();
    idleFor (measureSeconds);
    const double wall = (juce::Time::getMillisecondCounterHiRes() - wall0) / 1000.0;
    const double percent = 100.0 * (processCpuSeconds() - cpu0) / wall;
    const auto after = captureScreen (display, rack.getArea());

    const auto what = juce::String (n) + (n == 1 ? " idle editor" : " idle editors");
    ctx.note (what + ": " + juce::String (percent, 1) + " % of a core (host and plug-in, every thread)");
    ctx.saveScreenshot (after, juce::String (n) + "-idle");

    if (percent > maxPercent)
        ctx.fail (what + " kept the process at " + juce::String (percent, 1) + " % of a core (at most "
                  + juce::String (maxPercent, 0) + " % expected)");

    if (const int changed = countDifferentPixels (before, after); changed != 0)
        ctx.fail (what + ": " + juce::String (changed) + " pixels changed while nothing happened");

    rack.close();
}
} // namespace

//==============================================================================
void checkEditorIdle (CheckContext& ctx)
{
    juce::String error;
    auto display = XDisplay::open (error);

    if (display == nullptr)
        return ctx.fail (error);

    XTestDriver input (*display);
    input.parkPointer();

    // Generous limits: a plain JUCE window alone costs a few per cent under Xvfb (its peer's
    // own timer), the host's windows come on top; continuous drawing cost more than a core.
    measureIdleEditors (ctx, *display, 1, 15.0);
    measureIdleEditors (ctx, *display, 4, 25.0);
}

} // namespace tahost
