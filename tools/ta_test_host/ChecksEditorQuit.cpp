// A host that quits in the middle of an alignment: it calls exit() (a quit or crash handler)
// without closing the editors or deleting the plug-ins, while the group captures or calculates.
// The check runs this program again as a child per moment, one after another (they share the
// screen): each child opens eight stereo tracks of one source in one group with four editors,
// at 192 kHz (five seconds of 16 channels: a calculation long enough to quit inside it also on
// a fast machine), presses Align through XTest as editor_align does and calls exit() at its
// moment, once it has found the plug-in where that moment says (capturing, calculating, or its
// results in the host); a child whose moment has passed gives up instead. Other children quit
// during the first frames of the process's first editor: one track playing, its editor opened,
// exit() 30 or 100 ms after the open (the plug-in's GL driver, shader compiler and render
// thread still setting up); and during the process's first editor's open itself: exit() on
// another thread 0 to 1000 ms after the host began its call that opens the editor (the
// plug-in's editor built, put on the host's window, the GL driver's first use under way), also
// after every instance had gone (an editor opened and closed and its instance deleted first:
// JUCE's display closed, the driver staying loaded). The check expects each child gone within
// the bound of tatest::processend::endBoundMs of that call (the process's end itself takes at
// most TaJuceProcessEnd::longestMs), with status 0 and nothing on its output or in the plug-in's
// log that tells of an unclean end; it kills a child still running then. Each child's time from
// exit() to its end is noted. The children run one after another, each within its start limit
// and end bound, so the check's ctest limit is set from their count and those bounds; a limit
// below them fails the check at its start. editor_quit_both does the same with the other
// format's build of the plug-in loaded beside it in the one process (--also-plugin): an editor
// of each, exit() from another thread 10 and 300 ms after the opens.
#include "CheckChildren.h"
#include "CheckHelpers.h"

#include "EditorRack.h"
#include "EditorScreen.h"
#include "ExpectedParameters.h"
#include "ScreenCapture.h"
#include "SourceStrips.h"
#include "Vst2Direct.h"
#include "XTestDriver.h"

#include "support/GLDriverLoaded.h"
#include "support/ProcessEndWatch.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/prctl.h>

namespace tahost
{

namespace
{
/** A moment at which a child calls exit(). */
struct QuitPoint
{
    enum class When { capturing, calculating, calculated, firstFrames, firstOpen, firstOpenReloaded, bothPlugins };

    const char* name;             // the child's --quit-at
    const char* description;
    When when;                    // seen on the screen (capturing, calculating) or by the host
    int msAfter;                  // after it was seen, the editors still running
    bool fromAnotherThread;       // exit() on a thread of its own, the audio playing on
};

const QuitPoint quitPoints[] =
{
    { "capturing",          "200 ms into the capture",                         QuitPoint::When::capturing,   200, false },
    { "calculating",        "as the editors show the calculation",             QuitPoint::When::calculating, 0,   false },
    { "calculating-later",  "30 ms after the editors showed the calculation",  QuitPoint::When::calculating, 30,  false },
    { "calculating-thread", "from another thread 15 ms after the editors showed the calculation, the audio playing on",
                                                                               QuitPoint::When::calculating, 15,  true },
    { "results",            "as the results arrive in the host",               QuitPoint::When::calculated,  0,   false },
    { "first-frames",       "30 ms after the process's first editor opened",   QuitPoint::When::firstFrames, 30,  false },
    { "first-frames-later", "100 ms after the process's first editor opened",  QuitPoint::When::firstFrames, 100, false },
    { "first-frames-thread", "from another thread 30 ms after the process's first editor opened, the audio playing on",
                                                                               QuitPoint::When::firstFrames, 30,  true },
    { "first-open-0",       "from another thread as the host begins to open the process's first editor",
                                                                               QuitPoint::When::firstOpen,   0,    true },
    { "first-open-10",      "from another thread 10 ms into the host's open of the process's first editor",
                                                                               QuitPoint::When::firstOpen,   10,   true },
    { "first-open-30",      "from another thread 30 ms into the host's open of the process's first editor",
                                                                               QuitPoint::When::firstOpen,   30,   true },
    { "first-open-100",     "from another thread 100 ms after the host began to open the process's first editor",
                                                                               QuitPoint::When::firstOpen,   100,  true },
    { "first-open-300",     "from another thread 300 ms after the host began to open the process's first editor",
                                                                               QuitPoint::When::firstOpen,   300,  true },
    { "first-open-1000",    "from another thread 1000 ms after the host began to open the process's first editor",
                                                                               QuitPoint::When::firstOpen,   1000, true },
    { "reload-open-10",     "from another thread 10 ms into an editor's open after every instance had gone (JUCE started anew)",
                                                                               QuitPoint::When::firstOpenReloaded, 10, true },
    { "reload-open-100",    "from another thread 100 ms after the host began an editor's open after every instance had gone",
                                                                               QuitPoint::When::firstOpenReloaded, 100, true },
};

/** editor_quit_both: the other format's build of the plug-in in the same process (two copies of
    its framework, each with its own exit handling, drawing and GL driver's first use), an editor
    of each opened; exit() from another thread soon after the opens (the driver's first use of
    each copy still under way) and later. */
const QuitPoint bothPluginsPoints[] =
{
    { "both-plugins-10",  "from another thread 10 ms after an editor of each plug-in opened",  QuitPoint::When::bothPlugins, 10,  true },
    { "both-plugins-300", "from another thread 300 ms after an editor of each plug-in opened", QuitPoint::When::bothPlugins, 300, true },
};

constexpr int quitInstances = 8;                  // stereo, in one group
constexpr double quitSampleRate = 192000.0;
constexpr int quitStrips = 2 * quitInstances;
constexpr int quitEditors = 4;

/** From a child's exit() to its end, at most. */
constexpr long long quitBoundMs = tatest::processend::endBoundMs;
/** From a child's start to its exit() call, at most (editors, capture and calculation on a
    loaded machine). */
constexpr long long reachLimitMs = 60000;
/** What the check does itself besides its children, at most: the host's start, the plug-in's
    load and the display's open before the first child. */
constexpr long long checksOwnMs = 120000;

/** The audio thread reads the source until the very end: made once and never destroyed, so that
    exit(), which destroys the static objects while the audio plays on, leaves it in place. */
const SourceTable& quitSource()
{
    static const auto* const source = new SourceTable();
    return *source;
}

/** The plug-in's alignment threads in this process at one moment. */
struct CalculationState
{
    bool calculating = false;     // its "Delay Calculations" thread runs (only while it calculates)
    int workersRunning = 0;       // correlation workers on a processor or ready for one
    int workers = 0;

    /** "calculating, n of m correlation workers running" */
    juce::String describe() const
    {
        return juce::String (calculating ? "calculating" : "not calculating") + ", " + juce::String (workersRunning)
             + " of " + juce::String (workers) + " correlation workers running";
    }
};

CalculationState readCalculationState()
{
    CalculationState state;

    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        // (A thread's name is cut to 15 bytes.)
        const auto name = task.getChildFile ("comm").loadFileAsString();
        state.calculating = state.calculating || name.startsWith ("Delay Calculati");

        if (! name.startsWith ("Correlation"))
            continue;

        ++state.workers;
        // stat: "tid (name) S ...": the state follows the name's closing parenthesis.
        const auto stat = task.getChildFile ("stat").loadFileAsString();
        state.workersRunning += stat.fromLastOccurrenceOf (")", false, false).trimStart().startsWithChar ('R') ? 1 : 0;
    }

    return state;
}

/** The strips that the alignment delays: all but the latest. */
constexpr int delayedStrips = quitStrips - 1;

/** How many of them show the delay the alignment finds for them (host side); -1 for a rack
    that does not align (a first editor's frames). */
int countDelaysFound (const EditorRack& rack)
{
    if (rack.getNumInstances() < quitInstances)
        return -1;

    int found = 0;
    for (int k = 0; k < quitStrips; ++k)
        if (const int delay = SourceStrips::expectedDelay (k, quitStrips); delay != 0)
            found += rack.getParameterText (k / 2, k % 2 == 0 ? delayAmountLIndex : delayAmountRIndex) == juce::String (delay) ? 1 : 0;
    return found;
}

/** Why the plug-in's state is not the one of the moment (its moment has passed, or has not
    come), or empty: capturing, nothing calculated yet; calculating, its results not in the host;
    its results in the host, nothing calculating. */
juce::String checkMoment (const QuitPoint& point, const CalculationState& state, int delaysFound)
{
    switch (point.when)
    {
        case QuitPoint::When::capturing:
            if (state.calculating || delaysFound > 0)
                return "the capture had ended: its calculation had begun";
            break;

        case QuitPoint::When::calculating:
            if (delaysFound > 0)
                return "the results were in the host already";
            if (! state.calculating)
                return "the calculation had ended";
            break;

        case QuitPoint::When::calculated:
            if (delaysFound != delayedStrips)
                return "not every delay was in the host";
            if (state.calculating)
                return "a calculation was running";
            break;

        case QuitPoint::When::firstFrames:
        case QuitPoint::When::firstOpen:
        case QuitPoint::When::firstOpenReloaded:
        case QuitPoint::When::bothPlugins:
            break;
    }
    return {};
}

/** The child cannot reach its moment: says why and ends with status 3. */
[[noreturn]] void giveUpQuit (const QuitPoint& point, const char* why)
{
    std::printf ("ERROR: %s never quit: %s\n", point.name, why);
    std::fflush (stdout);
    std::_Exit (3);
}

/** Notes the moment and the calculation's state, then exit (0); gives up instead (status 3)
    when the plug-in is not where the moment says. */
[[noreturn]] void quitNow (const QuitPoint& point, long long alignPressedAt, int delaysFound)
{
    if (point.when == QuitPoint::When::firstFrames || point.when == QuitPoint::When::bothPlugins)
    {
        std::printf ("quitting %s, %lld ms after the open\n", point.description,
                     tatest::processend::steadyMs() - alignPressedAt);
        tatest::endProcessNow();
    }

    const auto state = readCalculationState();
    const auto wrong = checkMoment (point, state, delaysFound);

    std::printf ("quitting %s, %lld ms after Align: %s, %d of %d delays in the host\n", point.description,
                 tatest::processend::steadyMs() - alignPressedAt, state.describe().toRawUTF8(),
                 delaysFound, delayedStrips);

    if (wrong.isNotEmpty())
    {
        std::printf ("ERROR: %s never quit: its moment had passed (%s)\n", point.name, wrong.toRawUTF8());
        std::fflush (stdout);
        std::_Exit (3);
    }

    tatest::endProcessNow();
}

/** At the moment's time after it was seen: exit() here, or from a thread of its own while the
    audio plays on (the delays found as the thread starts). The message thread dispatches (the
    instances' timers, the editors' ticks and frame requests) until that thread is about to
    call exit(), and then waits, dispatching nothing while exit() runs: the host's own JUCE
    does not survive its loop running on then (its window embedding reads a static list of
    windows that exit() destroys). The plug-in's timers running on during exit() are its unit
    tests' part (the process-end tests of the alignment, the settings store and the frames). */
[[noreturn]] void quitAfter (const QuitPoint& point, long long alignPressedAt, const EditorRack& rack)
{
    if (! point.fromAnotherThread)
    {
        pumpMessages (point.msAfter);
        quitNow (point, alignPressedAt, countDelaysFound (rack));
    }

    // 1: the message thread is to stop dispatching; 2: it has stopped.
    static std::atomic<int> stage { 0 };

    std::thread ([&point, alignPressedAt, found = countDelaysFound (rack)]
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (point.msAfter));
        stage = 1;
        while (stage.load() != 2)
            std::this_thread::yield();
        quitNow (point, alignPressedAt, found);
    }).detach();

    while (stage.load() == 0)
        pumpMessages (1);

    stage = 2;
    for (;;)
        std::this_thread::sleep_for (std::chrono::seconds (1));
}

/** The host's own call that opens an editor is under way (its message thread inside it). */
std::atomic<bool> hostOpenUnderWay { false };

/** The host's own exit code, registered before the plug-in is loaded (it runs after every exit
    handler and static object of the plug-in's): the host's objects stay until the host's own
    call that opens an editor has returned (at most ten seconds), as a host that quits from
    another thread keeps its own. What the plug-in must keep until then is its own part. */
void keepTheHostUntilItsOpenReturns()
{
    const auto giveUpAt = tatest::processend::steadyMs() + 10000;
    while (hostOpenUnderWay.load() && tatest::processend::steadyMs() < giveUpAt)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

/** exit() on a thread of its own at the moment's time after the host began its call that opens
    the process's first editor (also while that call runs on the message thread). Once the call
    has returned, the message thread dispatches until that thread is about to call exit(), and
    then waits (as quitAfter). */
[[noreturn]] void quitDuringTheOpen (CheckContext& ctx, XDisplay& display, const QuitPoint& point)
{
    // 1 the thread is about to call exit(); the message thread: 1 inside the open, 2 has stopped.
    static std::atomic<int> exiting { 0 }, messageThread { 0 };
    static std::atomic<long long> openBegan { 0 };

    if (point.when == QuitPoint::When::firstOpenReloaded)
    {
        // An editor opened and closed, its instance deleted: JUCE's display closed (the driver
        // stays loaded).
        {
            RackOptions options;
            options.numInstances = 1;
            options.editors.push_back ({ 0, { 0, 0 } });
            EditorRack rack (ctx, display);
            if (! rack.open (options))
                giveUpQuit (point, "the first editor did not open");
            pumpMessages (300);
        }
        pumpMessages (200);
        if (! tatest::isGLDriverLoaded())
            giveUpQuit (point, "the GL driver was unloaded once every instance had gone");
    }

    RackOptions options;
    options.numInstances = 1;
    options.editors.push_back ({ 0, { 0, 0 } });
    options.waitUntilShown = false;
    // The moment counts from the start of the host's call into the plug-in: with VST2, as its
    // first editor call (JUCE's hosting asks the size first) reaches the plug-in's dispatcher
    // (JUCE's VST2 wrapper on Linux then takes the message loop over from its own thread); with
    // VST3, as the host asks for the view.
    static const QuitPoint* const at = &point;
    static void (*const startTheQuit)() = []
    {
        openBegan = tatest::processend::steadyMs();
        std::thread ([]
        {
            const auto& quitPoint = *at;
            std::this_thread::sleep_until (std::chrono::steady_clock::time_point (
                std::chrono::milliseconds (openBegan.load() + quitPoint.msAfter)));
            exiting = 1;
            // The message thread stops dispatching first, unless it is inside the open.
            const auto giveUpAt = tatest::processend::steadyMs() + 100;
            while (messageThread.load() == 0 && tatest::processend::steadyMs() < giveUpAt)
                std::this_thread::yield();
            std::printf ("quitting %s, %lld ms after the open began (%s)\n", quitPoint.description,
                         tatest::processend::steadyMs() - openBegan.load(),
                         messageThread.load() == 1 ? "the open under way" : "the open returned");
            tatest::endProcessNow();
        }).detach();
    };
    options.beforeEditorOpens = [] (juce::AudioPluginInstance& instance)
    {
        messageThread = 1;
        if (auto* effect = getVst2Effect (instance))
            vst2NoteNextEditorCall (effect, startTheQuit);
        else
            startTheQuit();
    };

    EditorRack rack (ctx, display);
    hostOpenUnderWay = true;
    const bool opened = rack.open (options);
    hostOpenUnderWay = false;
    std::printf ("the open took %lld ms\n", tatest::processend::steadyMs() - openBegan.load());
    messageThread = 0;
    if (! opened)
        giveUpQuit (point, "the editor did not open");

    while (exiting.load() == 0)
        pumpMessages (1);
    messageThread = 2;
    for (;;)
        std::this_thread::sleep_for (std::chrono::seconds (1));
}

/** An editor of each plug-in (one instance each, the audio playing), then exit() from another
    thread at the moment's time after the second open returned (as quitAfter). */
[[noreturn]] void quitWithBothPlugins (CheckContext& ctx, XDisplay& display, const QuitPoint& point, PluginHost& other)
{
    CheckContext otherCtx (other, ctx.host.getFormatName() + " and " + other.getFormatName());
    RackOptions options;
    options.numInstances = 1;
    options.editors.push_back ({ 0, { 0, 0 } });
    options.waitUntilShown = false;

    EditorRack first (ctx, display);
    if (! first.open (options))
        giveUpQuit (point, ("the " + ctx.host.getFormatName() + " editor did not open").toRawUTF8());

    options.editors[0].topLeft = { 0, display.getScreenBounds().getHeight() / 2 };
    EditorRack second (otherCtx, display);
    if (! second.open (options))
        giveUpQuit (point, ("the " + other.getFormatName() + " editor did not open").toRawUTF8());

    quitAfter (point, tatest::processend::steadyMs(), first);
}

/** The child's part: returns only when it could not reach its moment (a failure recorded). */
void runToQuitPoint (CheckContext& ctx, const QuitPoint& point, PluginHost* other)
{
    auto display = openDisplay (ctx);

    if (display == nullptr)
        return;

    if (point.when == QuitPoint::When::bothPlugins)
    {
        if (other == nullptr)
            giveUpQuit (point, "no second plug-in (--also-plugin)");
        quitWithBothPlugins (ctx, *display, point, *other);
    }

    if (point.when == QuitPoint::When::firstOpen || point.when == QuitPoint::When::firstOpenReloaded)
        quitDuringTheOpen (ctx, *display, point);

    XTestDriver input (*display);
    input.parkPointer();

    if (point.when == QuitPoint::When::firstFrames)
    {
        // The process's first editor: one stereo track playing, its editor opened (the moment
        // counts from the window's open, not from anything drawn).
        RackOptions options;
        options.numInstances = 1;
        options.editors.push_back ({ 0, { 0, 0 } });
        options.waitUntilShown = false;
        EditorRack rack (ctx, *display);
        if (! rack.open (options))
            return;
        quitAfter (point, tatest::processend::steadyMs(), rack);
    }

    // One group (every new instance is in the first), its first strip the reference. Four
    // editors as wide as the screen, each opened over all but the top rows of the one above
    // (its own top rows, with Align, Cancel and the busy icon, stay in sight). The five seconds
    // of the capture are played in well under one.
    const int rowStep = (display->getScreenBounds().getHeight() - Layout::defaultHeight) / (quitEditors - 1);
    RackOptions options;
    options.numInstances = quitInstances;
    options.numChannels = 2;
    options.sampleRate = quitSampleRate;
    options.recordSeconds = 1.0;
    options.speed = 16.0;
    options.input = SourceStrips::stereoInput (quitSource());
    for (int e = 0; e < quitEditors; ++e)
        options.editors.push_back ({ e * quitInstances / quitEditors, { 0, e * rowStep } });

    EditorRack rack (ctx, *display);
    if (! rack.open (options))
        return;

    const int width = rack.getEditorScreenBounds (0).getWidth();
    const auto alignArea = onScreen (rack, 0, Layout::alignButton (width));
    const auto cancelArea = onScreen (rack, 0, Layout::cancelButton (width));
    std::vector<juce::Rectangle<int>> busyAreas;
    for (int e = 0; e < rack.getNumEditors(); ++e)
        busyAreas.push_back (onScreen (rack, e, Layout::busyIcon()));

    // The pictures at rest, once the editors have drawn them (nothing else moves there).
    auto watched = alignArea.getUnion (cancelArea);
    for (auto area : busyAreas)
        watched = watched.getUnion (area);
    waitUntilStill (*display, watched, 200);

    const auto idleAlign = captureScreen (*display, alignArea);
    const auto idleCancel = captureScreen (*display, cancelArea);
    const auto shows = [&] (juce::Rectangle<int> area, const juce::Image& idle)
    {
        return countDifferentPixels (captureScreen (*display, area), idle, 8) > 10;
    };
    std::vector<juce::Image> idleBusy;
    for (auto area : busyAreas)
        idleBusy.push_back (captureScreen (*display, area));

    // Align in the last editor, the one on top: a click raises the window it falls in.
    input.click (centreOnScreen (rack, quitEditors - 1, Layout::alignButton (width)));
    input.parkPointer();
    const auto alignPressedAt = tatest::processend::steadyMs();

    // The capture: the panel with Cancel beside Align.
    if (! waitUntil ([&] { return shows (cancelArea, idleCancel); }))
        return ctx.fail ("Align showed no capture panel");

    if (point.when == QuitPoint::When::calculating)
    {
        // The calculation: the capture panel gone and the Align button locked on its
        // "Calculating..." caption, or a busy icon turning (any pixel off its resting picture,
        // as editor_align watches it). Align back at rest first: it ended unseen.
        bool ended = false;
        const bool seen = waitUntil ([&]
        {
            for (size_t e = 0; e < busyAreas.size(); ++e)
                if (countDifferentPixels (captureScreen (*display, busyAreas[e]), idleBusy[e]) > 0)
                    return true;
            if (shows (cancelArea, idleCancel))
                return false;
            ended = ! shows (alignArea, idleAlign);
            return ! ended;
        }, 30000);

        if (! seen || ended)
            return ctx.fail (ended ? "the calculation ended before an editor showed it" : "no editor showed the calculation");

        // The editors show a group as calculating from the end of its capture; its calculation
        // starts at the first instance's next timer tick (at most 50 ms later). The moment
        // counts from then.
        if (! waitUntil ([&] { return readCalculationState().calculating || countDelaysFound (rack) > 0; }, 30000))
            return ctx.fail ("the calculation did not start");
    }

    if (point.when == QuitPoint::When::calculated)
    {
        // The calculation's length grows with the machine's load (over 30 s on two busy cores
        // beside the whole suite); the child's own limit to reach its moment stands above.
        if (! waitUntil ([&] { return countDelaysFound (rack) == delayedStrips; }, 50000))
            return ctx.fail ("the alignment's delays did not arrive in the host");
    }

    quitAfter (point, alignPressedAt, rack);
}

/** What the child's output and the plug-in's log say of its end: empty when it ended cleanly. */
juce::String judgeQuit (const tatest::ProcessEndRun& run, const juce::String& logText)
{
    if (run.endAt == 0)
        return run.killed ? "did not reach its moment within " + juce::String (reachLimitMs / 1000) + " s, killed"
                          : "ended before its moment (its output says why)";
    // (A crash's report may hang on a lock that the ending process holds: it is killed then.)
    if (run.output.find ("the host process crashed") != std::string::npos)
        return "crashed after exit() (its output has the stack)";
    if (run.killed)
        return "still running " + juce::String (quitBoundMs) + " ms after exit(), killed";
    if (! WIFEXITED (run.status) || WEXITSTATUS (run.status) != 0)
        return WIFSIGNALED (run.status) ? "ended by signal " + juce::String (WTERMSIG (run.status))
                                        : "exit status " + juce::String (WEXITSTATUS (run.status));
    if (const char* mark = tatest::processend::findUncleanEnd (run.output))
        return "\"" + juce::String (mark) + "\" on its output";
    if (const char* mark = tatest::processend::findUncleanEnd (logText.toStdString()))
        return "\"" + juce::String (mark) + "\" in the plug-in's log";
    return {};
}

/** Runs a child per point, one after another, and judges how each ended. The whole check takes
    at most its children's start limits and end bounds and its own part; its ctest limit
    (tests/host/CMakeLists.txt) is set from the same figures. */
template <size_t numPoints>
void runQuitChildren (CheckContext& ctx, const QuitPoint (&points)[numPoints], const std::vector<std::string>& extraArgs)
{
    std::vector<ChildCase> children;
    for (const auto& point : points)
    {
        children.push_back ({ point.name, { "--quit-at", point.name } });
        children.back().args.insert (children.back().args.end(), extraArgs.begin(), extraArgs.end());
    }

    runChildrenOneAfterAnother (ctx, children, { reachLimitMs, quitBoundMs, checksOwnMs },
                                [&ctx, &points] (size_t index, const EndedChild& child)
    {
        const auto& point = points[index];
        const auto& run = child.run;
        const auto output = juce::StringArray::fromLines (juce::String (run.output).trimEnd());
        const auto problem = judgeQuit (run, child.log);

        if (problem.isNotEmpty())
        {
            ctx.fail (juce::String (point.description) + ": " + problem);
            for (const auto& line : output)
                ctx.note ("  " + line);
            return;
        }

        juce::String said;
        for (const auto& line : output)
            if (line.startsWith ("quitting "))
                said = line.fromFirstOccurrenceOf ("quitting ", false, false);

        ctx.note (said + "; ended " + juce::String (run.endedAfterMs) + " ms after exit() ("
                  + juce::String (run.endAt - child.startedAt) + " ms from the start to exit())");
    });
}

} // namespace

//==============================================================================
void checkEditorQuit (CheckContext& ctx)
{
    runQuitChildren (ctx, quitPoints, {});
}

void checkEditorQuitBoth (CheckContext& ctx)
{
    runQuitChildren (ctx, bothPluginsPoints, { "--also-plugin", ctx.alsoPlugin.getFullPathName().toStdString() });
}

void prepareEditorQuitChild (const juce::String& pointName)
{
    for (const auto& point : quitPoints)
    {
        if (pointName != point.name
            || (point.when != QuitPoint::When::firstOpen && point.when != QuitPoint::When::firstOpenReloaded))
            continue;

        // A host has its own windows up before it opens a plug-in's editor (what JUCE makes
        // for a first window, and for a window that embeds another client's, as a plug-in's
        // editor window does, is made now), then its own exit code: its objects made later
        // would go before that code runs, under its open.
        {
            juce::Component window;
            window.setBounds (0, 0, 40, 30);
            window.addToDesktop (0);
            window.setVisible (true);
            juce::XEmbedComponent embedded (true, false);
            embedded.setBounds (0, 0, 20, 10);
            window.addAndMakeVisible (embedded);
            pumpMessages (100);
        }
        std::atexit (keepTheHostUntilItsOpenReturns);
    }
}

int runEditorQuitChild (PluginHost& host, const juce::String& pointName, const juce::String& alsoPluginPath)
{
    // The check kills a child that outlives its bound; should the check itself end first, the
    // child goes with it.
    ::prctl (PR_SET_PDEATHSIG, SIGKILL);

    std::vector<const QuitPoint*> points;
    for (const auto& point : quitPoints)
        points.push_back (&point);
    for (const auto& point : bothPluginsPoints)
        points.push_back (&point);

    for (const auto* point : points)
    {
        if (pointName != point->name)
            continue;

        // The second plug-in, for the moments that load both.
        std::unique_ptr<PluginHost> other;
        if (point->when == QuitPoint::When::bothPlugins && alsoPluginPath.isNotEmpty())
        {
            PluginFormatKind kind {};
            juce::String error;
            other = std::make_unique<PluginHost> (juce::File (alsoPluginPath), formatFromFileName (alsoPluginPath, kind) ? kind : host.getKind());
            if (! other->scan (error))
                giveUpQuit (*point, ("the second plug-in was not found: " + error).toRawUTF8());
        }

        CheckContext ctx (host, "editor_quit");
        runToQuitPoint (ctx, *point, other.get());
        std::printf ("ERROR: %s never quit: %s\n", point->name, ctx.getFailures().joinIntoString ("; ").toRawUTF8());
        return 3;
    }

    juce::StringArray known;
    for (const auto* point : points)
        known.add (point->name);
    std::printf ("ERROR: unknown --quit-at moment '%s' (known: %s)\n", pointName.toRawUTF8(), known.joinIntoString (", ").toRawUTF8());
    return 2;
}

} // namespace tahost
