// The editor where the display offers no OpenGL (an X server without the GLX extension, as in
// a remote or VNC session; a driver that makes no context): it opens, shows what was missing,
// closes and opens again while the audio plays on, the plug-in's OpenGL warning box comes once
// (and closes from its button), and the host ends as usual. Run on an X server of its own (tools/xvfb_session.sh --own-server);
// X errors that reach the host's handler fail the run (Main.cpp).
#include "CheckHelpers.h"

#include "AudioStream.h"
#include "EditorRack.h"
#include "ScreenCapture.h"
#include "XTestDriver.h"

namespace tahost
{

namespace
{
/** The title of the plug-in's OpenGL warning box (TaOglDriverCheck::warningTitle). */
constexpr const char* warningTitle = "Open GL Warning";

/** Waits until the instance's every output channel has played its input, delayed by its
    latency, over the last blocks processed from now on. Returns the last difference found. */
juce::String waitForPassThrough (EditorRack& rack)
{
    auto& playback = rack.getPlayback();
    auto& instance = rack.getInstance (0);
    const int latency = instance.getLatencySamples();
    const int length = 4 * playback.getBlockSize() + latency;
    const auto from = playback.getBlockCount() + 8;
    juce::String difference = "no audio was played";

    waitUntil ([&]
    {
        if (playback.getBlockCount() < from)
            return false;

        for (int channel = 0; channel < instance.getTotalNumOutputChannels(); ++channel)
        {
            juce::int64 inputStart = -1, outputStart = -2;
            const auto in = playback.getRecent (0, false, channel, length, &inputStart);
            const auto out = playback.getRecent (0, true, channel, length, &outputStart);

            // A block may land between the two reads: try again.
            if (inputStart != outputStart || (int) out.size() < length)
                return false;

            difference = compareDelayed (in, out, latency, latency, length);
            if (difference.isNotEmpty())
            {
                difference = "channel " + juce::String (channel + 1) + ": " + difference;
                return false;
            }
        }
        return true;
    });

    return difference;
}
} // namespace

void checkEditorWithoutOpenGL (CheckContext& ctx)
{
    auto display = openDisplay (ctx);

    if (display == nullptr)
        return;

    XTestDriver input (*display);
    input.parkPointer();

    // One stereo instance, its editor open while the audio plays: the editor shows (the
    // plug-in's own window over it, something drawn in it: the notice, painted in software).
    EditorRack rack (ctx, *display);
    RackOptions options;
    options.numInstances = 1;

    if (! rack.open (options))
        return;

    ctx.saveScreenshot (captureScreen (*display, rack.getArea()), "opened");

    const auto countBoxes = [&] { return (int) display->findTopLevelWindowsNamed (warningTitle).size(); };

    if (! waitUntil ([&] { return countBoxes() > 0; }))
        ctx.fail ("the plug-in showed no OpenGL warning box");
    if (auto d = waitForPassThrough (rack); d.isNotEmpty())
        ctx.fail ("audio with the editor open: " + d);

    // Closed and opened again, twice: the same notice, and no second box.
    for (int round = 1; round <= 2; ++round)
    {
        if (! rack.closeEditor (0) || ! rack.reopenEditor (0))
            return;

        pumpMessages (300);   // a box asked for again would come meanwhile

        if (auto d = waitForPassThrough (rack); d.isNotEmpty())
            ctx.fail ("audio after the editor opened again (" + juce::String (round) + "): " + d);
    }

    ctx.saveScreenshot (captureScreen (*display), "reopened");

    const auto boxes = display->findTopLevelWindowsNamed (warningTitle);

    if (boxes.size() != 1)
    {
        ctx.fail ("the plug-in showed " + juce::String ((int) boxes.size()) + " OpenGL warning boxes, expected one");
    }
    else
    {
        // The box closes from its OK button. JUCE puts an alert box's buttons with their bottom
        // at 95 % of its height, centred.
        const auto box = display->getWindowScreenBounds (boxes.front());
        input.click ({ box.getCentreX(), box.getY() + box.getHeight() * 95 / 100 - 8 });
        input.parkPointer();

        if (! waitUntil ([&] { return countBoxes() == 0; }))
            ctx.fail ("the OpenGL warning box did not close from its OK button");
    }

    rack.close();
}

} // namespace tahost
