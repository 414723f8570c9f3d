// What open editors cost while nothing happens: the host stops, no audio comes, the user only
// looks. The plug-in draws no frame while nothing changes, so its process stays nearly idle
// (continuous drawing kept it above a whole core).
#include "CheckHelpers.h"

#include "EditorRack.h"
#include "ScreenCapture.h"
#include "XTestDriver.h"
#include "support/ProcessIdle.h"

namespace tahost
{

namespace
{
constexpr double settleSeconds = 2.0;
constexpr double measureSeconds = 4.0;

using tatest::processCpuSeconds;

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
    tatest::runMessageLoopFor (settleSeconds);     // what the opening asked for is drawn, the fades end

    const auto before = captureScreen (display, rack.getArea());
    const double cpu0 = processCpuSeconds();
    const double wall0 = juce::Time::getMillisecondCounterHiRes();
    tatest::runMessageLoopFor (measureSeconds);
    const double wall = (juce::Time::getMillisecondCounterHiRes() - wall0) / 1000.0;
    const double percent = 100.0 * (processCpuSeconds() - cpu0) / wall;
    const auto after = captureScreen (display, rack.getArea());

    const auto what = juce::String (n) + (n == 1 ? " idle editor" : " idle editors");
    ctx.note (what + ": " + juce::String (percent, 1) + " % of a core (host and plug-in, every thread)");
    ctx.saveScreenshot (after, juce::String (n) + "-idle");

    if (percent > maxPercent)
        ctx.fail (what + " kept the process at " + juce::String (percent, 1) + " % of a core (at most "
                  + juce::String (maxPercent, 0) + " % expected: do frames come without end?)");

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

    // A guard against editors that draw without end (they kept more than a core busy), far
    // above what idle editors cost on a loaded machine: a plain JUCE window alone costs a few
    // per cent under Xvfb (its peer's own timer), the host's windows come on top. The goals
    // themselves are figures of bench/bench_idle_editors.
    constexpr double endlessDrawing = 50.0;
    measureIdleEditors (ctx, *display, 1, endlessDrawing);
    measureIdleEditors (ctx, *display, 4, endlessDrawing);
}

} // namespace tahost
