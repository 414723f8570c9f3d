// exit() while the host makes the process's first instance: the host's main thread loads the
// module and makes one instance through the plug-in's interfaces (VST3: the module's entry, the
// factory, the audio module and its controller initialised; VST2: the entry point, effOpen),
// hosting plainly, while a thread of the host's own calls exit() at a chosen moment: counted from
// the module's load, or from the moment the plug-in's message thread appears (JUCE's, started as
// the first instance is made; it opens JUCE's X connection). The check runs this program again
// as a child per moment, several copies of each side by side, and each must end with status 0
// within its bound, without a signal on any thread: the host's crash handler prints its line even
// where the exiting thread ends the process with status 0 before the signal's own end.
#include "CheckChildren.h"
#include "CheckHelpers.h"

#include "PlainVst2Effect.h"
#include "PlainVst3Instance.h"

#include "support/ProcessEndWatch.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <signal.h>
#include <sys/prctl.h>

namespace tahost
{

namespace instancequit
{
struct MakingMoment
{
    const char* name;           // the child's --quit-making
    const char* description;
    int afterUs;                // from the module's load to exit()
};

const MakingMoment makingMoments[] =
{
    { "loaded",         "exit() as the module is loaded",         0 },
    { "loaded-100us",   "exit() 0.1 ms after the module is loaded", 100 },
    { "loaded-250us",   "exit() 0.25 ms after the module is loaded", 250 },
    { "loaded-500us",   "exit() 0.5 ms after the module is loaded", 500 },
    { "loaded-1ms",     "exit() 1 ms after the module is loaded",   1000 },
    { "loaded-2ms",     "exit() 2 ms after the module is loaded",   2000 },
    { "loaded-5ms",     "exit() 5 ms after the module is loaded",   5000 },
    { "loaded-20ms",    "exit() 20 ms after the module is loaded",  20000 },
    { "loaded-50ms",    "exit() 50 ms after the module is loaded",  50000 },
};

/** Copies of each moment's child side by side: a moment is a few hundred microseconds wide, and
    where it falls in the plug-in's start-up varies from run to run. */
constexpr int copiesPerMoment = 12;

// Bounds, as tests/host/CMakeLists.txt counts them for the check's limit.
constexpr long long childStartLimitMs = 60000;      // to its exit(), a moment's copies side by side, on a loaded machine
constexpr long long childEndBoundMs = tatest::processend::endBoundMs;
constexpr long long checksOwnMs = 120000;           // the host started, the plug-in found

/** What is wrong with a child's end, or empty. */
static juce::String judge (const tatest::ProcessEndRun& run)
{
    if (run.output.find ("the host process crashed") != std::string::npos)
        return "a thread crashed after exit() (its output has the stack)";
    if (run.endAt == 0)
        return run.killed ? "did not reach its moment, killed" : "ended before its moment (its output says why)";
    if (run.killed)
        return "still running " + juce::String (childEndBoundMs) + " ms after exit(), killed";
    if (! WIFEXITED (run.status))
        return "ended by signal " + juce::String (WTERMSIG (run.status));
    if (WEXITSTATUS (run.status) != 0)
        return "exit status " + juce::String (WEXITSTATUS (run.status));
    if (const char* mark = tatest::processend::findUncleanEnd (run.output))
        return "\"" + juce::String (mark) + "\" on its output";
    return {};
}

/** In a child: spins until `until` (a moment a few microseconds wide: no sleep). */
static void spinUntil (std::chrono::steady_clock::time_point until)
{
    while (std::chrono::steady_clock::now() < until) {}
}
} // namespace instancequit

void checkInstanceQuit (CheckContext& ctx)
{
    using namespace instancequit;
    std::vector<ChildCase> children;
    for (const auto& moment : makingMoments)
        children.push_back ({ moment.name, { "--quit-making", moment.name }, copiesPerMoment });

    struct Tally { int clean = 0; long long slowestMs = 0; };
    std::vector<Tally> tallies (children.size());
    runChildrenOneAfterAnother (ctx, children, { childStartLimitMs, childEndBoundMs, checksOwnMs },
                                [&ctx, &tallies] (size_t index, const EndedChild& child)
    {
        const auto& run = child.run;
        if (const auto problem = judge (run); problem.isNotEmpty())
        {
            ctx.fail (juce::String (makingMoments[index].description) + ": " + problem);
            for (const auto& line : juce::StringArray::fromLines (juce::String (run.output).trimEnd()))
                ctx.note ("  " + line);
            return;
        }
        ++tallies[index].clean;
        tallies[index].slowestMs = std::max (tallies[index].slowestMs, run.endedAfterMs);
    });

    for (size_t i = 0; i < tallies.size(); ++i)
        ctx.note (juce::String (makingMoments[i].description) + ": " + juce::String (tallies[i].clean) + " of "
                  + juce::String (copiesPerMoment) + " children ended cleanly, the slowest "
                  + juce::String (tallies[i].slowestMs) + " ms after exit()");
}

int runInstanceQuitChild (const juce::File& plugin, PluginFormatKind format, const juce::String& momentName)
{
    using namespace instancequit;
    // The check kills a child that outlives its bound; should the check itself end first, the
    // child goes with it.
    ::prctl (PR_SET_PDEATHSIG, SIGKILL);

    const MakingMoment* moment = nullptr;
    for (const auto& m : makingMoments)
        if (momentName == m.name)
            moment = &m;
    if (moment == nullptr)
    {
        std::printf ("ERROR: unknown --quit-making moment '%s'\n", momentName.toRawUTF8());
        return 2;
    }

    const auto path = format == PluginFormatKind::vst3 ? plainhost::PlainVst3Instance::modulePath (plugin.getFullPathName().toStdString())
                                                       : plugin.getFullPathName().toStdString();

    // The module loaded as the plain host below loads it (the same handle, counted twice), so
    // that the moment can be counted from the load.
    if (::dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr)
    {
        std::printf ("ERROR: cannot load the module: %s\n", ::dlerror());
        return 3;
    }

    const auto loadedAt = std::chrono::steady_clock::now();
    std::thread ([moment, loadedAt]
    {
        spinUntil (loadedAt + std::chrono::microseconds (moment->afterUs));
        tatest::endProcessNow();
    }).detach();

    // The process's first instance, made on the host's thread while exit() comes (and kept: a
    // host that calls exit() leaves its objects as they are).
    std::string error;
    const bool made = format == PluginFormatKind::vst3 ? (new plainhost::PlainVst3Instance ("ta_test_host"))->load (path, error)
                                                       : (new plainhost::PlainVst2Effect ({}))->load (path, error);
    if (made)
        std::printf ("the instance was made %lld us after the load\n",
                     (long long) std::chrono::duration_cast<std::chrono::microseconds> (std::chrono::steady_clock::now() - loadedAt).count());
    else
        std::printf ("the instance was not made: %s\n", error.c_str());
    std::fflush (stdout);

    // The exiting thread ends the process.
    for (;;)
        std::this_thread::sleep_for (std::chrono::seconds (1));
}

} // namespace tahost
