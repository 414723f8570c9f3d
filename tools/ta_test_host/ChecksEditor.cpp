// The quick check of the plug-in's editor, driven as a user drives it: real mouse and key
// events through the X server (XTest) on the plug-in's own windows, results read on the host's
// side (parameters, saved state, audio) and on the screen (the other editor follows).
#include "CheckHelpers.h"

#include "AudioStream.h"
#include "EditorRack.h"
#include "EditorScreen.h"
#include "ExpectedParameters.h"
#include "ScreenCapture.h"
#include "XTestDriver.h"

namespace tahost
{

namespace
{

juce::String valueOf (EditorRack& rack, int instance, int parameterIndex)
{
    return valueText (rack.getParameterValue (instance, parameterIndex));
}

/** Waits until an instance's output on `channel` is its input delayed by its latency plus
    `delay` samples, over the most recent blocks. Returns the last difference found. */
juce::String waitForOutput (EditorRack& rack, int instance, int channel, int delay)
{
    auto& playback = rack.getPlayback();
    const int totalDelay = rack.getInstance (instance).getLatencySamples() + delay;
    const int length = 4 * playback.getBlockSize() + totalDelay;
    juce::String difference = "no audio was played";

    waitUntil ([&]
    {
        juce::int64 inputStart = -1, outputStart = -2;
        const auto in = playback.getRecent (instance, false, channel, length, &inputStart);
        const auto out = playback.getRecent (instance, true, channel, length, &outputStart);

        // A block may land between the two reads: try again.
        if (inputStart != outputStart || (int) out.size() < length)
            return false;

        difference = compareDelayed (in, out, totalDelay, totalDelay, length);
        return difference.isEmpty();
    });

    return difference;
}

} // namespace

//==============================================================================
void checkEditorSmoke (CheckContext& ctx)
{
    auto display = openDisplay (ctx);

    if (display == nullptr)
        return;

    XTestDriver input (*display);
    input.parkPointer();

    // Two stereo instances of one group: every editor shows four channels, the first two of
    // instance 0 and the last two of instance 1.
    EditorRack rack (ctx, *display);
    RackOptions options;
    options.numInstances = 2;

    if (! rack.open (options))
        return;

    ctx.saveScreenshot (captureScreen (*display, rack.getArea()), "opened");

    const auto columns = Layout::channelColumns (4, 0b1010);
    const juce::Colour switchOff (0xff555555), switchOn (0xfff76514);

    for (int e = 0; e < 2; ++e)
    {
        if (rack.getEditorScreenBounds (e).getWidth() != Layout::defaultWidth)
            return ctx.fail ("editor " + juce::String (e) + " is " + rack.getEditorScreenBounds (e).toString()
                             + ", expected the alignment editor, " + juce::String (Layout::defaultWidth) + " wide");

        for (int i = 0; i < 4; ++i)
            if (! waitForPixel (*display, onScreen (rack, e, Layout::bypassButton (columns, i)).getPosition() + juce::Point<int> (3, 12), switchOff))
                return ctx.fail ("editor " + juce::String (e) + " shows no bypass switch of channel " + juce::String (i)
                                 + " where the layout puts it (the group's four channels)");
    }

    auto& params1 = rack.getInstance (1).getParameters();

    // 1. A typed delay: a double-click on instance 1's right readout in editor 0, 1200 and
    //    Return. Instance 1's right channel then comes out 1200 samples later, its left as it
    //    was, and editor 1 shows the new readout.
    {
        const auto readout = Layout::delayReadout (columns, 3);
        const auto otherReadout = captureScreen (*display, onScreen (rack, 1, readout));
        const auto at = centreOnScreen (rack, 0, readout);
        // The first press after the pointer enters a freshly opened VST3 view: JUCE 7.0.5 places
        // it in another editor's frame on the screen (760 instead of 320 here) and does not
        // pair it with the next press; the control pairs them itself (TaJuceClickPairing).
        input.doubleClick (at);

        if (auto problem = typeIntoTextEntry (input, rack, 0, at, "1200", [&]
            { return std::abs (rack.getParameterValue (1, delayAmountRIndex) - 1200.0f / delayParameterScale) < 1.0e-7f; });
            problem.isNotEmpty())
        {
            ctx.saveScreenshot (captureScreen (*display), "typed-delay-failed");
            ctx.fail ("typed delay: " + problem + " (the host sees " + valueOf (rack, 1, delayAmountRIndex) + ")");
        }

        const auto text = params1[delayAmountRIndex]->getCurrentValueAsText();
        if (text != "1200")
            ctx.fail ("the typed delay reads '" + text + "' on the host's side");
        if (auto d = waitForOutput (rack, 1, 1, 1200); d.isNotEmpty())
            ctx.fail ("right channel delayed by 1200 samples: " + d);
        if (auto d = waitForOutput (rack, 1, 0, 0); d.isNotEmpty())
            ctx.fail ("left channel after delaying the right: " + d);
        if (! waitForChange (*display, onScreen (rack, 1, readout), otherReadout))
            ctx.fail ("editor 1 does not show the delay typed in editor 0");
    }

    // 2. Polarity of instance 0's left channel, switched in editor 1: the host sees it and
    //    editor 0 shows it on.
    {
        input.click (centreOnScreen (rack, 1, Layout::polarityButton (columns, 0)));
        input.parkPointer();

        if (! waitUntil ([&] { return rack.getParameterValue (0, polarityLIndex) == 1.0f; }))
            ctx.fail ("polarity switched in the other instance's editor: the host sees " + valueOf (rack, 0, polarityLIndex));
        if (! waitForPixel (*display, onScreen (rack, 0, Layout::polarityButton (columns, 0)).getPosition() + juce::Point<int> (4, 12), switchOn))
            ctx.fail ("editor 0 does not show the polarity switched in editor 1");
    }

    // 3. Bypass of instance 1's left channel in editor 0, followed by editor 1.
    {
        input.click (centreOnScreen (rack, 0, Layout::bypassButton (columns, 2)));
        input.parkPointer();

        if (! waitUntil ([&] { return rack.getParameterValue (1, bypassLIndex) == 1.0f; }))
            ctx.fail ("channel bypass: the host sees " + valueOf (rack, 1, bypassLIndex));
        if (rack.getParameterValue (1, bypassRIndex) != 0.0f || rack.getParameterValue (0, bypassLIndex) != 0.0f)
            ctx.fail ("one channel's bypass changed another channel");
        if (! waitForPixel (*display, onScreen (rack, 1, Layout::bypassButton (columns, 2)).getPosition() + juce::Point<int> (3, 12), switchOn))
            ctx.fail ("editor 1 does not show the bypass set in editor 0");
    }

    // 4. Bypass All in editor 1: every channel of both instances, then none.
    for (const float wanted : { 1.0f, 0.0f })
    {
        input.click (centreOnScreen (rack, 1, Layout::bypassAllButton (columns)));
        input.parkPointer();

        const bool all = waitUntil ([&]
        {
            for (int i = 0; i < 2; ++i)
                for (int p : { bypassLIndex, bypassRIndex })
                    if (rack.getParameterValue (i, p) != wanted)
                        return false;
            return true;
        });

        if (! all)
            ctx.fail ("Bypass All " + juce::String (wanted != 0.0f ? "on" : "off") + ": the host sees "
                      + valueOf (rack, 0, bypassLIndex) + ", " + valueOf (rack, 0, bypassRIndex) + ", "
                      + valueOf (rack, 1, bypassLIndex) + ", " + valueOf (rack, 1, bypassRIndex));
    }

    ctx.saveScreenshot (captureScreen (*display, rack.getArea()), "after-switches");

    // 5. The group renamed in editor 0: pencil, the name typed, pencil again; the first
    //    instance saves the name and editor 1's selector shows it.
    {
        const auto selector = onScreen (rack, 1, Layout::groupSelector());
        const auto before = captureScreen (*display, selector);
        input.click (centreOnScreen (rack, 0, Layout::renameButton()));
        const auto entry = centreOnScreen (rack, 0, Layout::groupNameEntry());
        input.click (entry);

        if (auto problem = typeIntoTextEntry (input, rack, 0, entry, "Drums", [&]
            { return savedProductAttribute (rack.getInstance (0), ctx.host.getKind(), "GroupNames0") == "Drums"; });
            problem.isNotEmpty())
            ctx.fail ("group name: " + problem + " (saved as '"
                      + savedProductAttribute (rack.getInstance (0), ctx.host.getKind(), "GroupNames0") + "')");

        input.click (centreOnScreen (rack, 0, Layout::renameButton()));
        input.parkPointer();
        if (! waitForChange (*display, selector, before))
            ctx.fail ("editor 1's group selector does not show the new group name");
    }

    // 6. Instance 1's track renamed in editor 1 on its left strip: both of its strips in editor 0
    //    follow, and the instance saves the name without the "[L]".
    {
        const auto names = onScreen (rack, 0, Layout::trackName (columns, 2)).getUnion (onScreen (rack, 0, Layout::trackName (columns, 3)));
        const auto before = captureScreen (*display, names);
        const auto entry = centreOnScreen (rack, 1, Layout::trackName (columns, 2));
        input.click (entry);

        if (auto problem = typeIntoTextEntry (input, rack, 1, entry, "Snare", [&]
            { return savedProductAttribute (rack.getInstance (1), ctx.host.getKind(), "TrackName") == "Snare"; });
            problem.isNotEmpty())
            ctx.fail ("track name: " + problem + " (saved as '"
                      + savedProductAttribute (rack.getInstance (1), ctx.host.getKind(), "TrackName") + "')");

        input.parkPointer();
        if (! waitForChange (*display, names, before, 20))
            ctx.fail ("editor 0 does not show the track renamed in editor 1");
    }

    ctx.saveScreenshot (captureScreen (*display, rack.getArea()), "after-edits");

    if (rack.getPlayback().getPosition() <= 0)
        ctx.fail ("the play head did not move while the editors were open");

    const auto area = rack.getArea();
    rack.close();
    ctx.saveScreenshot (captureScreen (*display, area), "closed");
}

} // namespace tahost
