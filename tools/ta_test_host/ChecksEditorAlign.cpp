// The end-to-end editor check: four tracks of one source at different distances, one wired
// inverted, each instance's editor open; the user puts them in one group and chooses the
// reference through the editors, presses Align and lets the host play, watches the progress,
// and finds every editor showing the delays and polarities found while the outputs play in
// time and in phase; then a silent track brings up the report of channels without correlation
// in every editor, and Close dismisses it for the group. Everything through real X input.
#include "CheckHelpers.h"

#include "AudioStream.h"
#include "EditorRack.h"
#include "EditorScreen.h"
#include "ExpectedParameters.h"
#include "ScreenCapture.h"
#include "SourceTable.h"
#include "XTestDriver.h"

#include <atomic>

namespace tahost
{

namespace
{
constexpr int numTracks = 4;
constexpr int offsets[numTracks] = { 0, 300, 1200, 700 };      // samples after the source
constexpr float signs[numTracks] = { 1.0f, 1.0f, -1.0f, 1.0f }; // the third is wired inverted
constexpr int expectedDelays[numTracks] = { 1200, 900, 0, 500 };
constexpr int silentTrack = 3;

using EditorColours::accent;
using EditorColours::switchOff;

juce::String delayText (EditorRack& rack, int i)
{
    return rack.getParameterText (i, delayAmountLIndex);
}

} // namespace

//==============================================================================
void checkEditorAlign (CheckContext& ctx)
{
    auto display = openDisplay (ctx);

    if (display == nullptr)
        return;

    XTestDriver input (*display);
    input.parkPointer();

    static const SourceTable source;
    std::atomic<bool> lastIsSilent { false };

    RackOptions options;
    options.numInstances = numTracks;
    options.numChannels = 1;
    options.recordSeconds = 3.0;
    options.input = [&lastIsSilent] (int i, juce::int64 position, juce::AudioBuffer<float>& block)
    {
        const bool silent = i == silentTrack && lastIsSilent.load (std::memory_order_relaxed);
        for (int n = 0; n < block.getNumSamples(); ++n)
            block.setSample (0, n, silent ? 0.0f : signs[i] * source.at (position + n - offsets[i]));
    };

    EditorRack rack (ctx, *display);
    if (! rack.open (options))
        return;

    const auto columns = Layout::channelColumns (numTracks);
    const auto kind = ctx.host.getKind();

    // 1. The group: in every editor the group's list, and its second row ("Group B").
    for (int e = 0; e < numTracks; ++e)
    {
        const auto list = onScreen (rack, e, Layout::groupListRow (1));
        const auto before = captureScreen (*display, list);
        input.click (centreOnScreen (rack, e, Layout::groupSelector()));

        if (! waitForChange (*display, list, before))
            return ctx.fail ("editor " + juce::String (e) + ": the group's list did not open");

        input.click (centreOnScreen (rack, e, Layout::groupListRow (1)));

        if (! waitUntil ([&] { return savedProductAttribute (rack.getInstance (e), kind, "GroupID") == "1"; }))
            return ctx.fail ("editor " + juce::String (e) + ": choosing Group B left the instance in group "
                             + savedProductAttribute (rack.getInstance (e), kind, "GroupID"));
    }
    input.parkPointer();

    // Every editor shows the group's four channels.
    for (int e = 0; e < numTracks; ++e)
        if (! waitForPixel (*display, onScreen (rack, e, Layout::bypassButton (columns, 3)).getPosition() + juce::Point<int> (3, 12), switchOff))
            return ctx.fail ("editor " + juce::String (e) + " does not show the group's four channels");

    // 2. The reference: the second track's ring in the first editor; every editor shows its disc.
    input.click (centreOnScreen (rack, 0, Layout::referenceButton (columns, 1)));
    input.parkPointer();

    if (! waitUntil ([&] { return savedProductAttribute (rack.getInstance (1), kind, "GroupReference") == "1"
                                  && savedProductAttribute (rack.getInstance (0), kind, "GroupReference") == "0"; }))
        ctx.fail ("the reference chosen in editor 0 is not the second track's channel");

    const auto disc = Layout::referenceButton (columns, 1);
    if (! waitInEveryEditor (rack, *display, { disc.centreX(), disc.centreY() }, [] (juce::Colour c) { return isNear (c, accent, 4); }))
        ctx.fail ("not every editor shows the new reference");

    ctx.saveScreenshot (captureScreen (*display, rack.getArea()), "before-align");

    std::vector<juce::Image> idleAlign, idleBusy, readoutsBefore;
    for (int e = 0; e < numTracks; ++e)
    {
        idleAlign.push_back (captureScreen (*display, onScreen (rack, e, Layout::alignButton())));
        idleBusy.push_back (captureScreen (*display, onScreen (rack, e, Layout::busyIcon())));
    }
    for (int i = 0; i < numTracks; ++i)
        readoutsBefore.push_back (captureScreen (*display, readoutText (rack, 0, columns, i)));

    // 3. Align in the third editor while the host stands still: every editor lays its capture
    //    panel over the controls and waits.
    auto& playback = rack.getPlayback();
    playback.setPlaying (false);
    const auto channelArea = [&] (int e) { return onScreen (rack, e, Layout::Rect { 0, Layout::channelAreaTop, 60, 200 }); };
    std::vector<juce::Image> channelAreaBefore;
    for (int e = 0; e < numTracks; ++e)
        channelAreaBefore.push_back (captureScreen (*display, channelArea (e)));

    input.click (centreOnScreen (rack, 2, Layout::alignButton()));
    input.parkPointer();

    for (int e = 0; e < numTracks; ++e)
    {
        if (! waitForChange (*display, channelArea (e), channelAreaBefore[(size_t) e], 500))
            ctx.fail ("editor " + juce::String (e) + " lays no panel over its controls during the capture");
        if (! waitForChange (*display, onScreen (rack, e, Layout::alignButton()), idleAlign[(size_t) e]))
            ctx.fail ("editor " + juce::String (e) + "'s Align button shows no waiting state");
    }
    ctx.saveScreenshot (captureScreen (*display, rack.getArea()), "waiting");

    // 4. The host plays: the seconds stored, the calculation (busy icon), then the results.
    playback.setPlaying (true);
    const auto alignArea = onScreen (rack, 0, Layout::alignButton());
    juce::Array<juce::Image> captions;
    captions.add (captureScreen (*display, alignArea));
    bool busySeen = false, duringSaved = false;

    const bool aligned = waitUntil ([&]
    {
        // The busy icon first (it turns only while the calculation runs): any pixel off its
        // resting picture.
        for (int e = 0; e < numTracks && ! busySeen; ++e)
            busySeen = countDifferentPixels (captureScreen (*display, onScreen (rack, e, Layout::busyIcon())), idleBusy[(size_t) e]) > 0;

        const auto caption = captureScreen (*display, alignArea);
        if (countDifferentPixels (caption, captions.getLast(), 8) > 10)
            captions.add (caption);

        if (! duringSaved && (busySeen || captions.size() >= 6))
        {
            ctx.saveScreenshot (captureScreen (*display, rack.getArea()), "during-align");
            duringSaved = true;
        }

        for (int i = 0; i < numTracks; ++i)
            if (delayText (rack, i) != juce::String (expectedDelays[i]))
                return false;
        return true;
    }, 60000);

    if (! aligned)
        return ctx.fail ("the alignment gave delays " + delayText (rack, 0) + ", " + delayText (rack, 1) + ", "
                         + delayText (rack, 2) + ", " + delayText (rack, 3) + " samples, expected 1200, 900, 0, 500");

    if (captions.size() < 5)
        ctx.fail ("the Align button showed " + juce::String (captions.size())
                  + " different pictures during the alignment, expected waiting, the seconds and the calculation");
    // The busy icon fades in over half a second of elapsed time; a calculation that ends within
    // a few frames (four tracks on a fast machine) shows no more than its first, faint pictures.
    // The icon drawn while a calculation runs is checked pixel by pixel in the editor's display
    // tests (EditorPixels.BusyIconAndLockedAlignButtonWhileCalculating), where the calculation
    // lasts as long as the test wants; here it is reported.
    if (! busySeen)
        ctx.note ("no busy icon picture was caught (the calculation ended within its fade-in)");

    for (int i = 0; i < numTracks; ++i)
    {
        const float wanted = i == 2 ? 1.0f : 0.0f;
        if (! waitUntil ([&] { return rack.getParameterValue (i, polarityLIndex) == wanted; }))
            ctx.fail ("track " + juce::String (i + 1) + "'s polarity is " + valueText (rack.getParameterValue (i, polarityLIndex)));
    }

    // Every editor: the panel gone, Align as before, the polarities and the same readouts.
    const auto readoutIn = [&] (int e, int i) { return captureScreen (*display, readoutText (rack, e, columns, i)); };
    for (int e = 0; e < numTracks; ++e)
    {
        const auto area = onScreen (rack, e, Layout::alignButton());
        if (! waitUntil ([&] { return countDifferentPixels (captureScreen (*display, area), idleAlign[(size_t) e], 8) < 5; }))
            ctx.fail ("editor " + juce::String (e) + "'s Align button did not return after the alignment");

        for (int i = 0; i < numTracks; ++i)
        {
            const auto p = onScreen (rack, e, Layout::polarityButton (columns, i)).getPosition() + juce::Point<int> (4, 12);
            if (! waitForPixel (*display, p, i == 2 ? accent : switchOff, 4))
                ctx.fail ("editor " + juce::String (e) + " shows track " + juce::String (i + 1) + "'s polarity wrongly");

            if (! waitUntil ([&] { return countDifferentPixels (readoutIn (e, i), readoutIn (0, i)) == 0; }))
                ctx.fail ("editor " + juce::String (e) + " shows track " + juce::String (i + 1) + "'s delay unlike editor 0");
        }
    }
    for (int i = 0; i < numTracks; ++i)
    {
        const bool shouldChange = expectedDelays[i] != 0;
        const auto& before = readoutsBefore[(size_t) i];
        const bool asExpected = waitUntil ([&]
        {
            const int changed = countDifferentPixels (readoutIn (0, i), before, 8);
            return shouldChange ? changed > 10 : changed == 0;
        });
        if (! asExpected)
        {
            ctx.saveScreenshot (before, "readout-before-" + juce::String (i + 1));
            ctx.saveScreenshot (readoutIn (0, i), "readout-after-" + juce::String (i + 1));
            ctx.fail ("track " + juce::String (i + 1) + "'s readout " + (shouldChange ? "did not change" : "changed"));
        }
    }

    // The outputs, once the delays have faded in: in time and in phase.
    juce::String difference;
    if (! waitUntil ([&] { difference = rack.compareRecentOutputs (8 * rack.getPlayback().getBlockSize()); return difference.isEmpty(); }, 20000))
        ctx.fail ("the aligned outputs differ: " + difference);

    ctx.saveScreenshot (captureScreen (*display, rack.getArea()), "after-align");

    // 5. The fourth track goes silent and Align is pressed in the second editor: that track
    //    is reset to 0 and reported in every editor; Close in the third dismisses it for all.
    lastIsSilent = true;
    input.click (centreOnScreen (rack, 1, Layout::alignButton()));
    input.parkPointer();

    if (! waitUntil ([&] { return delayText (rack, silentTrack) == "0"; }, 60000))
        ctx.fail ("the silent track kept its delay of " + delayText (rack, silentTrack) + " samples");

    const auto panel = Layout::reportPanel();
    const juce::Point<int> panelPoint { panel.x + 5, panel.y + panel.h - 10 };
    if (! waitInEveryEditor (rack, *display, panelPoint, [] (juce::Colour c) { return c.getRed() > 150 && c.getBlue() > 150; }, 20000))
        ctx.fail ("not every editor shows the report of the track without correlation");
    ctx.saveScreenshot (captureScreen (*display, rack.getArea()), "report");

    for (int i = 0; i < silentTrack; ++i)
        if (delayText (rack, i) != juce::String (expectedDelays[i]))
            ctx.fail ("track " + juce::String (i + 1) + " was aligned to " + delayText (rack, i) + " beside the silent track");

    input.click (centreOnScreen (rack, 2, Layout::closeButton()));
    input.parkPointer();
    if (! waitInEveryEditor (rack, *display, panelPoint, [] (juce::Colour c) { return c.getRed() < 100; }))
        ctx.fail ("Close in one editor did not dismiss the report in every editor of the group");
    ctx.saveScreenshot (captureScreen (*display, rack.getArea()), "report-closed");

    const auto area = rack.getArea();
    rack.close();
    ctx.saveScreenshot (captureScreen (*display, area), "closed");
}

} // namespace tahost
