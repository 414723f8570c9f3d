// The editor of a group too wide for the screen: 32 stereo instances of one source in one group
// (64 channel strips, 4630 pixels at the editor's strip width), three of their editors open. Each is as
// wide as the screen and no wider; its strips scroll between the headings and Bypass All, and
// every strip is reached with the wheel, the thumb brings the view back. A double-click on
// Align with the host stopped changes nothing (the log says why); Align with the host playing
// aligns all 64 channels, and every editor shows every result while the outputs play in time
// and in phase. Everything through real X input; screenshots of the scrolled editors.
#include "CheckHelpers.h"

#include "AudioStream.h"
#include "EditorRack.h"
#include "EditorScreen.h"
#include "ExpectedParameters.h"
#include "ScreenCapture.h"
#include "SourceStrips.h"
#include "XTestDriver.h"

#include <map>

namespace tahost
{

namespace
{
constexpr int numInstances = 32;
constexpr int numStrips = 2 * numInstances;
constexpr unsigned long long rightChannels = 0xaaaaaaaaaaaaaaaaull;   // every second strip

using SourceStrips::isInverted;
int expectedDelay (int k)           { return SourceStrips::expectedDelay (k, numStrips); }

/** How long the pointer rests over an editor before the wheel turns (a hand takes longer). */
constexpr int handAtRestMs = 50;

using EditorColours::accent;
using EditorColours::switchOff;
const juce::Colour thumbColour (0xff858585), trackColour (0xff555555);

juce::String stripDelayText (EditorRack& rack, int k)
{
    return rack.getParameterText (k / 2, k % 2 == 0 ? delayAmountLIndex : delayAmountRIndex);
}

/** One editor's strips at its current scroll offset, which the check keeps in step with what
    it did (the editor's own arithmetic is the layout header's). */
struct ScrolledEditor
{
    int editor = 0;
    int width = 0;
    int offset = 0;

    Layout::ChannelColumns columns() const   { return Layout::channelColumns (numStrips, rightChannels, width, offset); }
};

/** Waits until the editor's scroll bar shows its thumb where the offset puts it: the thumb's
    middle, and the track on either side of it where the track goes on. */
bool waitForThumb (EditorRack& rack, const XDisplay& display, const ScrolledEditor& s)
{
    const auto c = s.columns();
    const auto thumb = Layout::scrollThumb (c), track = Layout::scrollTrack (c);
    const auto trackAt = [&] (int x) { return waitForPixel (display, rack.toScreen (s.editor, { x, thumb.centreY() }), trackColour, 3); };
    return waitForPixel (display, centreOnScreen (rack, s.editor, thumb), thumbColour, 3)
        && (thumb.x - 3 <= track.x || trackAt (thumb.x - 3))
        && (thumb.x + thumb.w + 3 >= track.x + track.w || trackAt (thumb.x + thumb.w + 2));
}

/** Scrolls the editor with the wheel over its strips, `notches` towards the end (> 0). */
bool scrollBy (XTestDriver& input, EditorRack& rack, ScrolledEditor& s, int notches)
{
    const auto area = Layout::scrollArea (s.columns());
    const juce::Point<int> over { area.centreX(), Layout::channelRowTop (0) + Layout::channelRowHeight (0) / 2 };
    // The wheel alone, as a user turns it over whichever editor the pointer is on: most often
    // not the one last clicked, which JUCE keeps in front of the others. As a hand does, the
    // pointer comes to rest before the wheel turns, and leaves once the strips have moved.
    input.moveTo (rack.toScreen (s.editor, over));
    pumpMessages (handAtRestMs);
    input.scroll (rack.toScreen (s.editor, over), -notches);
    s.offset = s.columns().scrollRange().offsetAfterNotches (notches, Layout::scrollStep);
    const bool scrolled = waitForThumb (rack, input.getDisplay(), s);
    input.parkPointer();
    return scrolled;
}

/** Visits every strip of the editor: from the start, the wheel a view's worth of strips at a
    time, `visit` for each strip wholly in view (once). Then the thumb dragged back to the
    start. Returns an empty string or what went wrong. The first strip that `visit` finds wrong
    ends the visit (its failure recorded): strips shown elsewhere than the offset puts them
    would each wait out their time-outs, and the check its time limit. */
juce::String visitEveryStrip (XTestDriver& input, EditorRack& rack, ScrolledEditor& s,
                              const std::function<void (int strip, const Layout::ChannelColumns&)>& visit,
                              const std::function<void (int stop)>& atStop = {})
{
    std::vector<bool> seen ((size_t) numStrips, false);
    const int notchesPerView = s.columns().areaWidth / Layout::scrollStep - 1;

    for (int stop = 0;; ++stop)
    {
        const auto c = s.columns();
        for (int k = 0; k < numStrips; ++k)
            if (! seen[(size_t) k] && Layout::stripInView (c, k))
            {
                const int failuresBefore = rack.getCheckContext().getFailures().size();
                visit (k, c);
                seen[(size_t) k] = true;
                if (rack.getCheckContext().getFailures().size() > failuresBefore)
                {
                    rack.getCheckContext().saveScreenshot (captureScreen (input.getDisplay(), rack.getEditorScreenBounds (s.editor)),
                                                           "strip-" + juce::String (k) + "-wrong");
                    return "editor " + juce::String (s.editor) + " at offset " + juce::String (s.offset)
                           + ": strip " + juce::String (k) + " is not shown as it should be";
                }
            }
        if (atStop)
            atStop (stop);

        if (s.offset >= c.scrollRange().maxOffset())
            break;
        if (! scrollBy (input, rack, s, notchesPerView))
        {
            rack.getCheckContext().saveScreenshot (captureScreen (input.getDisplay(), rack.getEditorScreenBounds (s.editor)),
                                                   "not-scrolled");
            return "the wheel did not scroll editor " + juce::String (s.editor) + " to " + juce::String (s.offset);
        }
    }

    for (int k = 0; k < numStrips; ++k)
        if (! seen[(size_t) k])
            return "editor " + juce::String (s.editor) + " never showed strip " + juce::String (k);

    // Back to the start: the thumb dragged to the track's left end.
    const auto c = s.columns();
    const auto thumb = Layout::scrollThumb (c), track = Layout::scrollTrack (c);
    input.drag (centreOnScreen (rack, s.editor, thumb), rack.toScreen (s.editor, { track.x, track.centreY() }), 12);
    input.parkPointer();
    s.offset = 0;
    if (! waitForThumb (rack, input.getDisplay(), s))
        return "dragging editor " + juce::String (s.editor) + "'s thumb did not bring its strips back to the start";
    return {};
}

/** A point inside a strip's switch (its left part: the middle holds the polarity symbol). */
juce::Point<int> insideSwitch (const EditorRack& rack, int editor, const Layout::Rect& r)
{
    return onScreen (rack, editor, r).getPosition() + juce::Point<int> (4, 12);
}
} // namespace

//==============================================================================
void checkEditorScroll (CheckContext& ctx)
{
    auto display = openDisplay (ctx);

    if (display == nullptr)
        return;

    XTestDriver input (*display);
    input.parkPointer();

    static const SourceTable source;

    // Three editors of 1280 x 350 on a 1024-row screen: the last instance's at the bottom, the
    // middle one's above it and the first one's at the top, each opened over the top 13 rows of
    // the one below (part of its top row), so that every scroll bar stays in sight.
    const auto screen = display->getScreenBounds();
    const int rowStep = (screen.getHeight() - Layout::defaultHeight) / 2;
    RackOptions options;
    options.numInstances = numInstances;
    options.numChannels = 2;
    options.recordSeconds = 2.0;
    options.editors = { { numInstances - 1, { 0, 2 * rowStep } }, { numInstances / 2 - 1, { 0, rowStep } }, { 0, { 0, 0 } } };
    options.input = SourceStrips::stereoInput (source);

    EditorRack rack (ctx, *display);
    if (! rack.open (options))
        return;

    const int numEditors = rack.getNumEditors();
    const int top = numEditors - 1;

    // 1. Never wider than the screen, as wide as it allows: the strips scroll.
    std::vector<ScrolledEditor> editors;
    for (int e = 0; e < numEditors; ++e)
    {
        const int width = rack.getEditorScreenBounds (e).getWidth();
        if (width > screen.getWidth() || width != Layout::editorWidthFor (numStrips, screen.getWidth()))
            return ctx.fail ("editor " + juce::String (e) + " is " + juce::String (width) + " pixels wide on a screen of "
                             + juce::String (screen.getWidth()));
        editors.push_back ({ e, width, 0 });
    }
    if (! Layout::stripsScroll (numStrips, editors[0].width))
        return ctx.fail ("64 strips fit the screen: nothing to scroll");

    for (auto& s : editors)
        if (! waitForThumb (rack, *display, s))
            return ctx.fail ("editor " + juce::String (s.editor) + " shows no scroll bar at the start of its strips");
    ctx.saveScreenshot (captureScreen (*display, rack.getArea()), "opened");

    // 2. Every strip of every editor reached with the wheel: switches off, readouts at 0.
    const auto zeroReadout = captureScreen (*display, readoutText (rack, top, editors[(size_t) top].columns(), 0));
    for (auto& s : editors)
    {
        const auto problem = visitEveryStrip (input, rack, s, [&] (int k, const Layout::ChannelColumns& c)
        {
            if (! waitForPixel (*display, insideSwitch (rack, s.editor, Layout::polarityButton (c, k)), switchOff, 4, 2000)
                || ! waitForPixel (*display, insideSwitch (rack, s.editor, Layout::bypassButton (c, k)), switchOff, 4, 2000))
                ctx.fail ("editor " + juce::String (s.editor) + " shows strip " + juce::String (k) + "'s switches wrongly");
            if (countDifferentPixels (captureScreen (*display, readoutText (rack, s.editor, c, k)), zeroReadout) != 0)
                ctx.fail ("editor " + juce::String (s.editor) + " shows strip " + juce::String (k) + "'s delay as not 0");
        }, [&] (int stop)
        {
            if (s.editor == top && (stop == 2 || s.offset >= s.columns().scrollRange().maxOffset()))
                ctx.saveScreenshot (captureScreen (*display, rack.getEditorScreenBounds (s.editor)),
                                    "scrolled-" + juce::String (s.offset));
        });
        if (problem.isNotEmpty())
            return ctx.fail (problem);
    }

    // 3. A double-click on Align with the host stopped: nothing is captured, so nothing is
    //    calculated; the delays stay and no report shows, and the log says why.
    auto& playback = rack.getPlayback();
    playback.setPlaying (false);
    const auto logFile = getLogFile();
    const auto logBefore = logFile.existsAsFile() ? logFile.loadFileAsString().length() : 0;
    input.doubleClick (centreOnScreen (rack, top, Layout::alignButton (editors[(size_t) top].width)));
    input.parkPointer();

    const auto newLog = [&] { return logFile.existsAsFile() ? logFile.loadFileAsString().substring (logBefore) : juce::String(); };
    if (! waitUntil ([&] { return newLog().contains ("WARNING: the capture of"); }))
        ctx.fail ("after Align double-clicked with the host stopped the log does not say why nothing was calculated");

    const auto panel = Layout::reportPanel (editors[0].width);
    const juce::Point<int> panelPoint { panel.x + 5, panel.y + panel.h - 10 };
    pumpMessages (500);
    for (int e = 0; e < numEditors; ++e)
        if (pixelAt (*display, rack.toScreen (e, panelPoint)).getRed() > 150)
            ctx.fail ("editor " + juce::String (e) + " shows a report after Align was double-clicked with the host stopped");
    for (int k = 0; k < numStrips; ++k)
        if (stripDelayText (rack, k) != "0")
            ctx.fail ("strip " + juce::String (k) + " got a delay of " + stripDelayText (rack, k) + " from a capture of nothing");
    playback.setPlaying (true);

    // 4. Align in the middle editor with the host playing: all 64 channels aligned.
    input.click (centreOnScreen (rack, 1, Layout::alignButton (editors[1].width)));
    input.parkPointer();

    const bool aligned = waitUntil ([&]
    {
        for (int k = 0; k < numStrips; ++k)
            if (stripDelayText (rack, k) != juce::String (expectedDelay (k)))
                return false;
        return true;
    }, 90000);

    if (! aligned)
    {
        juce::StringArray wrong;
        for (int k = 0; k < numStrips && wrong.size() < 6; ++k)
            if (stripDelayText (rack, k) != juce::String (expectedDelay (k)))
                wrong.add ("strip " + juce::String (k) + ": " + stripDelayText (rack, k) + " for " + juce::String (expectedDelay (k)));
        return ctx.fail ("the alignment gave other delays: " + wrong.joinIntoString (", "));
    }
    for (int k = 0; k < numStrips; ++k)
    {
        const int index = k % 2 == 0 ? polarityLIndex : polarityRIndex;
        if (rack.getParameterValue (k / 2, index) != (isInverted (k) ? 1.0f : 0.0f))
            ctx.fail ("strip " + juce::String (k) + "'s polarity is " + valueText (rack.getParameterValue (k / 2, index)));
    }

    // 5. Every editor shows every result: the polarity switches, and readouts that read alike
    //    in every editor and differ from 0 exactly where the delay does.
    std::map<int, juce::Image> readouts;   // the top editor's, by strip
    for (int pass = 0; pass < numEditors; ++pass)
    {
        auto& s = editors[(size_t) (top - pass)];   // the top editor first
        const auto problem = visitEveryStrip (input, rack, s, [&] (int k, const Layout::ChannelColumns& c)
        {
            const auto where = readoutText (rack, s.editor, c, k);
            if (! waitForPixel (*display, insideSwitch (rack, s.editor, Layout::polarityButton (c, k)),
                                isInverted (k) ? accent : switchOff, 4))
                ctx.fail ("editor " + juce::String (s.editor) + " shows strip " + juce::String (k) + "'s polarity wrongly");

            if (s.editor == top)
            {
                const bool zero = expectedDelay (k) == 0;
                if (! waitUntil ([&] { return (countDifferentPixels (captureScreen (*display, where), zeroReadout, 8) > 10) != zero; }))
                    ctx.fail ("editor " + juce::String (s.editor) + " shows strip " + juce::String (k) + "'s delay "
                              + (zero ? "as not 0" : "as 0"));
                readouts[k] = captureScreen (*display, where);
            }
            else if (! waitUntil ([&] { return countDifferentPixels (captureScreen (*display, where), readouts[k]) == 0; }))
            {
                ctx.fail ("editor " + juce::String (s.editor) + " shows strip " + juce::String (k) + "'s delay unlike the top editor");
            }
        }, [&] (int stop)
        {
            if (stop == 1)
                ctx.saveScreenshot (captureScreen (*display, rack.getEditorScreenBounds (s.editor)),
                                    "after-align-editor-" + juce::String (s.editor));
        });
        if (problem.isNotEmpty())
            return ctx.fail (problem);
    }

    // The outputs, once the delays have faded in: in time and in phase.
    juce::String difference;
    if (! waitUntil ([&] { difference = rack.compareRecentOutputs (8 * playback.getBlockSize()); return difference.isEmpty(); }, 20000))
        ctx.fail ("the aligned outputs differ: " + difference);

    ctx.saveScreenshot (captureScreen (*display, rack.getArea()), "after-align");
    rack.close();
}

} // namespace tahost
