/*
 * Builds a rack of plug-in instances, plays audio through them on a PlaybackThread, and opens
 * their editors in HostEditorWindows on the X display. It then checks on screen that each
 * plug-in's own window covers its editor's area and has drawn into it. open creates and prepares
 * every instance and registers it with the playback thread before starting the audio. Only then
 * does it create windows, either at the explicit placements or in rows. windows, editorInstances
 * and editorTopLefts are parallel vectors indexed by editor number. closeEditor nulls a window
 * slot but keeps the other two entries, so reopenEditor can rebuild the editor at the same place.
 * close tears down in the order editors, audio, then instances.
 */
#include "EditorRack.h"

#include "AudioStream.h"
#include "ScreenCapture.h"

namespace tahost
{

EditorRack::EditorRack (CheckContext& c, XDisplay& d) : ctx (c), display (d) {}

EditorRack::~EditorRack()
{
    // Failures are recorded in the check context and the result is dropped here. After an explicit
    // close, this second close finds empty vectors and a null playback.
    close();
}

bool EditorRack::open (const RackOptions& o)
{
    // A second open is allowed only after close has emptied instances.
    jassert (instances.empty());
    options = o;
    // compareRecentOutputs reads playback index i as instance i, which holds because instances are
    // added to the thread and pushed to the vector in the same order.
    playback = std::make_unique<PlaybackThread> (options.sampleRate, options.blockSize, options.recordSeconds);

    for (int i = 0; i < options.numInstances; ++i)
    {
        // A null instance makes open return false without recording a failure in this method.
        auto instance = ctx.createInstance();

        if (instance == nullptr)
            return false;

        // Input and output get the same count: 2 asks for stereo in and stereo out. A refusal is
        // reported with layoutText's wording.
        if (! setMainLayout (*instance, options.numChannels, options.numChannels))
        {
            ctx.fail ("instance " + juce::String (i) + ": " + layoutText (options.numChannels, options.numChannels) + " refused");
            return false;
        }

        // Each instance is prepared before it is added and before the thread starts, so the audio
        // thread gets only prepared instances.
        instance->prepareToPlay (options.sampleRate, options.blockSize);
        playback->addInstance (*instance);
        instances.push_back (std::move (instance));
    }

    // With no input source set, the thread keeps its own default input.
    if (options.input)
        playback->setInputSource (options.input);

    playback->setSpeed (options.speed);
    // The audio is already running when the first editor opens.
    playback->start();

    // Where the options place them, in their order...
    if (! options.editors.empty())
    {
        // Each placement adds one window, so editor numbers follow the order of options.editors,
        // not instance indexes.
        for (const auto& placement : options.editors)
        {
            if (! juce::isPositiveAndBelow (placement.instance, (int) instances.size()))
            {
                ctx.fail ("no instance " + juce::String (placement.instance) + " to open an editor of");
                return false;
            }
            // getNumEditors() - 1 is the window that createEditorWindow has just pushed. With
            // waitUntilShown false, nothing waits for it to show.
            if (! createEditorWindow (placement.instance, placement.topLeft)
                 || (options.waitUntilShown && ! waitUntilShowing (getNumEditors() - 1)))
                return false;
        }
        // The placed path ends here and skips the row layout below.
        return true;
    }

    // ...or side by side from the origin; a window that would leave the screen starts a new row.
    const auto screen = display.getScreenBounds();
    // next is the top-left for the coming window. rowBottom only grows, so a new row starts below
    // the tallest window so far.
    auto next = options.origin;
    int rowBottom = next.y;

    for (int i = 0; i < (int) instances.size(); ++i)
    {
        if (! createEditorWindow (i, next))
            return false;

        auto bounds = getEditorScreenBounds (i);

        // A window wraps only when it passes the screen's right edge and is not already first in
        // its row. A window wider than the screen therefore stays at the row start. Example:
        // screen right 1920, gap 10, editors 800 wide. Editor 2 at x 1620 would end at 2420, so it
        // moves to x = origin.x.
        if (bounds.getRight() > screen.getRight() && next.x > options.origin.x)
        {
            // Too wide for this row: the same window moves to the start of the next one.
            next = { options.origin.x, rowBottom + options.gap };
            // The stored top-left is updated too, so reopenEditor puts the editor back at its
            // wrapped place. Bounds are read again after the move.
            windows[(size_t) i]->setTopLeftPosition (next);
            editorTopLefts[(size_t) i] = next;
            bounds = getEditorScreenBounds (i);
        }

        // Each editor must show before the next one is created.
        if (! waitUntilShowing (i))
            return false;

        rowBottom = juce::jmax (rowBottom, bounds.getBottom());
        // The next window shares this one's actual top and starts gap pixels to its right.
        next = { bounds.getRight() + options.gap, bounds.getY() };
    }

    return true;
}

bool EditorRack::createEditorWindow (int instanceIndex, juce::Point<int> topLeft)
{
    // instanceIndex must be in range; open checks placements before calling this.
    auto& instance = *instances[(size_t) instanceIndex];

    if (! instance.hasEditor())
    {
        ctx.fail ("instance " + juce::String (instanceIndex) + " says it has no editor");
        return false;
    }

    // The hook runs only here, not in reopenEditor.
    if (options.beforeEditorOpens)
        options.beforeEditorOpens (instance);
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());

    if (editor == nullptr)
    {
        ctx.fail ("instance " + juce::String (instanceIndex) + " made no editor");
        return false;
    }

    // The three vectors grow together, and the new window's position in them is its editor number.
    windows.push_back (std::make_unique<HostEditorWindow> (std::move (editor), topLeft));
    editorInstances.push_back (instanceIndex);
    editorTopLefts.push_back (topLeft);
    return true;
}

bool EditorRack::closeEditor (int index)
{
    // A closed slot is null, so closing the same editor twice records a failure.
    if (! juce::isPositiveAndBelow (index, (int) windows.size()) || windows[(size_t) index] == nullptr)
    {
        ctx.fail ("no open editor " + juce::String (index) + " to close");
        return false;
    }

    bool ok = true;
    // The area and X window are taken before the reset. Afterwards getEditorScreenBounds returns
    // an empty rectangle.
    const auto area = getEditorScreenBounds (index);
    const auto host = windows[(size_t) index]->getXWindow();
    // The slot stays in the vector as null so reopenEditor can reuse its index.
    windows[(size_t) index].reset();

    // The editor counts as gone when the root window, or a window sharing an owner with the former
    // host window, lies at the old centre.
    const bool gone = waitUntil ([&]
    {
        const auto under = display.getWindowAt (area.getCentre());
        return under == display.getRootWindow() || (host != 0 && display.haveSameOwner (under, host));
    }, options.timeoutMs);

    if (! gone)
    {
        ctx.fail ("a window of editor " + juce::String (index) + " stayed on the screen after it closed");
        ok = false;
    }

    // editorInstances keeps its entry after close, so the owning instance can still be found.
    const int instance = editorInstances[(size_t) index];
    if (instances[(size_t) instance]->getActiveEditor() != nullptr)
    {
        ctx.fail ("instance " + juce::String (instance) + " still has an active editor after it closed");
        ok = false;
    }
    return ok;
}

bool EditorRack::reopenEditor (int index)
{
    // Only an in-range slot that is null, meaning closed, can be reopened.
    if (! juce::isPositiveAndBelow (index, (int) windows.size()) || windows[(size_t) index] != nullptr)
    {
        ctx.fail ("no closed editor " + juce::String (index) + " to open again");
        return false;
    }

    auto& instance = *instances[(size_t) editorInstances[(size_t) index]];
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());

    if (editor == nullptr)
    {
        ctx.fail ("instance " + juce::String (editorInstances[(size_t) index]) + " made no editor the second time");
        return false;
    }

    // The window goes to the stored top-left. The wait happens whatever waitUntilShown says.
    windows[(size_t) index] = std::make_unique<HostEditorWindow> (std::move (editor), editorTopLefts[(size_t) index]);
    return waitUntilShowing (index);
}

bool EditorRack::waitUntilShowing (int index)
{
    if (! waitUntil ([&] { return isEditorShowing (index); }, options.timeoutMs))
    {
        ctx.fail ("editor " + juce::String (index) + " did not show its own window over "
                  + getEditorScreenBounds (index).toString() + " within " + juce::String (options.timeoutMs) + " ms");
        return false;
    }

    return true;
}

bool EditorRack::isPluginWindowAt (int index, juce::Point<int> p) const
{
    // No range check here: index must name an open window.
    const auto host = windows[(size_t) index]->getXWindow();
    const auto under = display.getWindowAt (p);

    // The window at the point must not be the host window itself and must lie inside it. It must
    // also have a different owner, which rules out the host's own child windows.
    return host != 0 && under != host && display.isInside (under, host) && ! display.haveSameOwner (under, host);
}

bool EditorRack::isEditorShowing (int index) const
{
    // A closed or out-of-range editor gives an empty area and counts as not showing.
    const auto area = getEditorScreenBounds (index);

    if (area.isEmpty())
        return false;

    // The plug-in's own window covers the editor (its middle and each corner)...
    const auto inner = area.reduced (2);

    for (auto p : { area.getCentre(), inner.getTopLeft(), inner.getTopRight() - juce::Point<int> (1, 0),
                    inner.getBottomLeft() - juce::Point<int> (0, 1), inner.getBottomRight() - juce::Point<int> (1, 1) })
        if (! isPluginWindowAt (index, p))
            return false;

    // ...and has drawn something: a window nothing drew into yet is one flat colour.
    return countColours (captureScreen (display, area), 3) >= 3;
}

juce::Rectangle<int> EditorRack::getEditorScreenBounds (int index) const
{
    if (! juce::isPositiveAndBelow (index, (int) windows.size()) || windows[(size_t) index] == nullptr)
        return {};

    return windows[(size_t) index]->getEditorScreenBounds();
}

juce::Point<int> EditorRack::toScreen (int index, juce::Point<int> editorPoint) const
{
    // For a closed editor the bounds are empty at (0,0), so the point comes back unchanged.
    return getEditorScreenBounds (index).getPosition() + editorPoint;
}

juce::Rectangle<int> EditorRack::getArea() const
{
    // Closed editors give empty bounds; with no open editor the result is empty.
    juce::Rectangle<int> area;

    for (int i = 0; i < (int) windows.size(); ++i)
        area = area.isEmpty() ? getEditorScreenBounds (i) : area.getUnion (getEditorScreenBounds (i));

    return area;
}

float EditorRack::getParameterValue (int index, int parameterIndex) const
{
    auto& params = instances[(size_t) index]->getParameters();

    // -1 lies outside the normalised 0..1 range and marks an out-of-range parameter.
    if (! juce::isPositiveAndBelow (parameterIndex, params.size()))
        return -1.0f;

    return params[parameterIndex]->getValue();
}

juce::String EditorRack::getParameterText (int index, int parameterIndex) const
{
    auto& params = instances[(size_t) index]->getParameters();
    return juce::isPositiveAndBelow (parameterIndex, params.size()) ? params[parameterIndex]->getCurrentValueAsText()
                                                                    : juce::String();
}

juce::String EditorRack::compareRecentOutputs (int numSamples) const
{
    juce::int64 start0 = -1;
    // Instance 0, channel 0 is the reference. start0 records where its read began.
    const auto first = playback->getRecent (0, true, 0, numSamples, &start0);

    for (int i = 0; i < (int) instances.size(); ++i)
        for (int c = 0; c < instances[(size_t) i]->getTotalNumOutputChannels(); ++c)
        {
            // start begins at a value different from start0's initial value, so an unset start
            // cannot match.
            juce::int64 start = -2;
            const auto other = playback->getRecent (i, true, c, numSamples, &start);
            // Equal starts mean both reads cover the same samples. A block processed between reads
            // shifts the start, and the comparison is abandoned rather than made out of line.
            if (start != start0 || (int) other.size() < numSamples)
                return "a block landed between the reads";
            // Delays of 0 and 0 compare sample for sample. Channels are numbered from 1 in the
            // message.
            if (auto d = compareDelayed (first, other, 0, 0, numSamples); d.isNotEmpty())
                return "output " + juce::String (c + 1) + " of instance " + juce::String (i + 1) + " against the first: " + d;
        }
    return {};
}

bool EditorRack::close()
{
    bool ok = true;

    // Editors first, each waited for until no window of the plug-in is left where it was.
    for (int i = (int) windows.size(); --i >= 0;)
        if (windows[(size_t) i] != nullptr)
            ok = closeEditor (i) && ok;

    // The vectors are cleared only after the loop, so closeEditor's indexes stay valid while it
    // runs.
    windows.clear();
    editorInstances.clear();
    editorTopLefts.clear();

    if (playback != nullptr)
    {
        // The audio stops before the finiteness check and before releaseResources, so no block is
        // processed while instances release.
        playback->stop();

        if (! playback->isOutputFinite())
        {
            ctx.fail ("an instance produced non-finite samples while its editor was open");
            ok = false;
        }
    }

    for (auto& instance : instances)
        instance->releaseResources();

    instances.clear();
    playback.reset();
    // Lets pending message-thread work run after the windows and instances are gone.
    pumpMessages (50);
    return ok;
}

} // namespace tahost
