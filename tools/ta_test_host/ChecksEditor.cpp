// Host checks of the plug-in's editor, driven as a user drives it: real mouse and key events
// through the X server (XTest) on the plug-in's own window, results read on the host's side.
#include "CheckHelpers.h"

#include "AudioStream.h"
#include "EditorRack.h"
#include "ExpectedParameters.h"
#include "ParameterWatch.h"
#include "ScreenCapture.h"
#include "XTestDriver.h"

namespace tahost
{

namespace
{

//==============================================================================
/** Where the controls of JUCE 7.0.5's generic editor lie (GenericAudioProcessorEditor): one
    row of 40 px per automatable parameter in a tree without a visible root, indented by 20 px
    (LookAndFeel_V3 and V4);
    in a row, the name takes 100 px on the left and the unit label 50 px on the right, the
    control the rest. A switch (two steps) is an "off" and an "on" button of 80 px each after an
    8 px margin; anything else is a slider beside an 80 px value label, after a 6 px margin. */
class GenericEditorLayout
{
public:
    static constexpr int rowHeight = 40, indent = 20, nameWidth = 100, unitWidth = 50;

    GenericEditorLayout (juce::AudioPluginInstance& instance, juce::Rectangle<int> editorBounds)
        : size (editorBounds.getWidth(), editorBounds.getHeight())
    {
        // The generic editor lists the automatable parameters of the plug-in itself: the
        // host's view of the first ones (after them, VST3 adds the wrapper's own).
        auto& params = instance.getParameters();

        for (int i = 0; i < juce::jmin (numExpectedParameters, params.size()); ++i)
            if (params[i]->isAutomatable())
                rows.add (i);
    }

    /** Whether the editor has the generic editor's height for these rows (the tree's hidden
        root item, 20 px, counts in the size the editor takes when it is made). */
    bool matches() const
    {
        return size.y == juce::jlimit (125, 400, 20 + rows.size() * rowHeight);
    }

    juce::String describe() const
    {
        return juce::String (size.x) + "x" + juce::String (size.y) + " with " + juce::String (rows.size())
             + " automatable parameters";
    }

    bool hasRow (int parameterIndex) const  { return rows.contains (parameterIndex); }

    /** The switch button of a two-step parameter: false is the "off" button. */
    juce::Point<int> switchButton (int parameterIndex, bool on) const
    {
        const auto control = controlArea (parameterIndex);
        return { control.getX() + 8 + (on ? 80 : 0) + 40, control.getCentreY() };
    }

    /** The point of a slider's track that stands for a normalised value. */
    juce::Point<int> sliderPoint (int parameterIndex, float value) const
    {
        const auto track = sliderTrack (parameterIndex);
        return { track.getX() + juce::roundToInt (value * (float) track.getWidth()), track.getCentreY() };
    }

private:
    juce::Rectangle<int> controlArea (int parameterIndex) const
    {
        const int rowWidth = size.x - indent;
        return { indent + nameWidth, rows.indexOf (parameterIndex) * rowHeight, rowWidth - nameWidth - unitWidth, rowHeight };
    }

    /** The part of a slider that maps 0..1: the slider less its thumb radius at each end
        (LookAndFeel_V4: half the height, at most 12). */
    juce::Rectangle<int> sliderTrack (int parameterIndex) const
    {
        auto slider = controlArea (parameterIndex).reduced (0, 10);
        slider.removeFromRight (80);
        slider.removeFromLeft (6);
        return slider.reduced (juce::jmin (12, slider.getHeight() / 2), 0);
    }

    juce::Point<int> size;
    juce::Array<int> rows;
};

juce::String valueOf (EditorRack& rack, int instance, int parameterIndex)
{
    return valueText (rack.getParameterValue (instance, parameterIndex));
}

juce::String gestureText (const ParameterWatch& watch)
{
    return juce::String (watch.getGestureBegins()) + " gesture begins and " + juce::String (watch.getGestureEnds()) + " ends";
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
    juce::String error;
    auto display = XDisplay::open (error);

    if (display == nullptr)
        return ctx.fail (error);

    XTestDriver input (*display);
    input.parkPointer();

    EditorRack rack (ctx, *display);
    RackOptions options;
    options.numInstances = 2;

    if (! rack.open (options))
        return;

    ctx.saveScreenshot (captureScreen (*display, rack.getArea()), "opened");

    GenericEditorLayout layouts[] = { { rack.getInstance (0), rack.getEditorScreenBounds (0) },
                                      { rack.getInstance (1), rack.getEditorScreenBounds (1) } };

    if (! layouts[0].matches() || ! layouts[0].hasRow (polarityRIndex) || ! layouts[0].hasRow (delayAmountLIndex)
        || ! layouts[0].hasRow (delayAmountRIndex))
        return ctx.fail ("the editor is not JUCE's generic editor with the polarity and delay rows: "
                         + layouts[0].describe() + " (this check drives that editor's layout)");

    auto& params0 = rack.getInstance (0).getParameters();
    auto& params1 = rack.getInstance (1).getParameters();

    // 1. A click on instance 0's first delay slider at 5 %: the host sees the value the click
    //    stands for (within a pixel of the track) and one closed gesture; that channel's audio
    //    comes out later by the delay the plug-in reports, the other channel as it was; the
    //    other instance is untouched.
    {
        ParameterWatch watch (*params0[delayAmountLIndex]);
        constexpr float target = 0.05f;
        input.click (rack.toScreen (0, layouts[0].sliderPoint (delayAmountLIndex, target)));

        if (! waitUntil ([&] { return std::abs (rack.getParameterValue (0, delayAmountLIndex) - target) < 0.01f
                                      && watch.hasClosedGestures(); }))
            ctx.fail ("click on the delay slider at " + valueText (target) + ": the host sees "
                      + valueOf (rack, 0, delayAmountLIndex) + " with " + gestureText (watch));

        if (rack.getParameterValue (1, delayAmountLIndex) != 0.0f)
            ctx.fail ("click on instance 0's delay slider changed instance 1 to " + valueOf (rack, 1, delayAmountLIndex));

        const auto delay = params0[delayAmountLIndex]->getCurrentValueAsText().getIntValue();

        if (delay <= 0)
            ctx.fail ("the delay set by the click reads '" + params0[delayAmountLIndex]->getCurrentValueAsText() + "'");
        else if (auto d = waitForOutput (rack, 0, 0, delay); d.isNotEmpty())
            ctx.fail ("first channel delayed by " + juce::String (delay) + " samples: " + d);

        if (auto d = waitForOutput (rack, 0, 1, 0); d.isNotEmpty())
            ctx.fail ("second channel after delaying the first: " + d);
    }

    // 2. A drag along instance 1's second delay slider from 5 % to 30 %: the host follows the
    //    pointer (several values) and ends at the value of the release point, one gesture.
    {
        ParameterWatch watch (*params1[delayAmountRIndex]);
        constexpr float target = 0.3f;
        input.drag (rack.toScreen (1, layouts[1].sliderPoint (delayAmountRIndex, 0.05f)),
                    rack.toScreen (1, layouts[1].sliderPoint (delayAmountRIndex, target)));

        if (! waitUntil ([&] { return std::abs (rack.getParameterValue (1, delayAmountRIndex) - target) < 0.01f
                                      && watch.hasClosedGestures(); }))
            ctx.fail ("drag of the delay slider to " + valueText (target) + ": the host sees "
                      + valueOf (rack, 1, delayAmountRIndex) + " with " + gestureText (watch));

        if (watch.getChanges() < 3 || watch.getGestureBegins() != 1)
            ctx.fail ("drag of the delay slider: the host saw " + juce::String (watch.getChanges())
                      + " value changes in " + juce::String (watch.getGestureBegins())
                      + " gestures, expected the value to follow the pointer in one gesture");

        if (rack.getParameterValue (0, delayAmountRIndex) != 0.0f)
            ctx.fail ("drag on instance 1 changed instance 0's delay to " + valueOf (rack, 0, delayAmountRIndex));
    }

    ctx.saveScreenshot (captureScreen (*display, rack.getArea()), "after-click-and-drag");

    // 3. A double-click on that slider returns it to its default.
    {
        input.doubleClick (rack.toScreen (1, layouts[1].sliderPoint (delayAmountRIndex, 0.6f)));

        if (! waitUntil ([&] { return rack.getParameterValue (1, delayAmountRIndex) == 0.0f; }))
            ctx.fail ("double-click on the delay slider: the host sees " + valueOf (rack, 1, delayAmountRIndex)
                      + ", expected the default 0");
    }

    // 4. Keys: a click on instance 1's second polarity "off" button (already off: no edit)
    //    gives it the keyboard focus; Tab moves the focus to "on" and Return presses it, which
    //    the plug-in reports as one edit of that parameter. (The value a switch button sets
    //    goes through the plug-in's reading of its own texts, which the host's text checks
    //    cover; the edit shows that the keys reached the button with the focus. Modifiers and
    //    Escape are the driver's own business: xtest_driver.)
    {
        ParameterWatch watch (*params1[polarityRIndex]);
        input.click (rack.toScreen (1, layouts[1].switchButton (polarityRIndex, false)));

        if (watch.getGestureBegins() != 0)
            ctx.fail ("click on the 'off' button of a switch that is off reported an edit");

        input.key ("Tab");
        input.key ("Return");

        if (! waitUntil ([&] { return watch.hasClosedGestures(); }) || watch.getGestureBegins() != 1)
            ctx.fail ("Tab, Return on the polarity switch: the host saw " + gestureText (watch) + ", expected one edit");
    }

    input.parkPointer();
    ctx.saveScreenshot (captureScreen (*display, rack.getArea()), "after-keys");

    if (rack.getPlayback().getPosition() <= 0)
        ctx.fail ("the play head did not move while the editors were open");

    const auto area = rack.getArea();
    rack.close();
    ctx.saveScreenshot (captureScreen (*display, area), "closed");
}

} // namespace tahost
