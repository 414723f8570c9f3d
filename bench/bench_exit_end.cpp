// How long a host's exit() takes to end its process while the plug-in's editors are open: one
// format alone, or both formats in one process (two copies of the framework, each with its own
// exit gate and GL driver's first use). The test host's editor_quit children do the work: each
// run is a fresh process with a fresh home folder and settings store, which opens the editors
// and calls exit() from a thread of its own (its message thread waiting, as a host's GUI thread
// blocked at that moment). The figure is the time from that call to the process's end (its
// status collected), on the steady clock.
//
//   bash tools/xvfb_session.sh build/release/bench/bench_exit_end [--runs N] [--busy]
//     --runs N   runs per case (7); the cases alternate, so that a load that changes meanwhile
//                falls on each alike
//     --busy     one busy loop per core beside the runs (started first, ended at the end)
//
// Cases: VST3 alone and VST2 alone, 30 ms after the process's first editor opened
// (first-frames-thread); both, 10 and 300 ms after an editor of each opened (both-plugins-10,
// both-plugins-300).
#include "BenchLoadAverage.h"

#include "support/ProcessEndWatch.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <ftw.h>
#include <unistd.h>

namespace
{
struct ExitCase
{
    const char* name;
    const char* quitAt;
    bool vst3, vst2;        // the plug-ins loaded (VST3 first when both)
};

const ExitCase cases[] = {
    { "VST3 alone, 30 ms after its first editor opened", "first-frames-thread", true,  false },
    { "VST2 alone, 30 ms after its first editor opened", "first-frames-thread", false, true },
    { "both, 10 ms after an editor of each opened",       "both-plugins-10",     true,  true },
    { "both, 300 ms after an editor of each opened",      "both-plugins-300",    true,  true },
};

/** A fresh scratch folder for one run's home and settings; removed afterwards. */
struct Scratch
{
    Scratch()
    {
        char pattern[] = "/tmp/bench_exit_end.XXXXXX";
        if (::mkdtemp (pattern) != nullptr)
            path = pattern;
    }

    ~Scratch()
    {
        if (! path.empty())
            ::nftw (path.c_str(), [] (const char* entry, const struct stat*, int, struct FTW*) { return ::remove (entry); },
                    16, FTW_DEPTH | FTW_PHYS);
    }

    std::string path;
};

/** One run: the child's time from exit() to its end, or -1 when it did not end cleanly in time. */
long long runOnce (const ExitCase& c)
{
    Scratch scratch;
    if (scratch.path.empty())
        return -1;

    std::vector<std::string> args { BENCH_TEST_HOST };
    if (c.vst3)
        args.insert (args.end(), { "--plugin", BENCH_VST3_BUNDLE, "--format", "vst3" });
    else
        args.insert (args.end(), { "--plugin", BENCH_VST2_MODULE, "--format", "vst" });
    if (c.vst3 && c.vst2)
        args.insert (args.end(), { "--also-plugin", BENCH_VST2_MODULE });
    args.insert (args.end(), { "--quit-at", c.quitAt });

    tatest::ProcessEndRun run;
    run.name = c.quitAt;
    const std::vector<std::string> env { "HOME=" + scratch.path, "TA_SETTINGS_HKCU=" + scratch.path + "/hkcu",
                                         "TA_SETTINGS_HKLM=" + scratch.path + "/hklm" };
    if (! tatest::processend::start (run, args, env))
        return -1;
    tatest::processend::watch ({ &run }, 30000, tatest::processend::steadyMs() + 60000);

    const bool clean = run.endAt > 0 && ! run.killed && WIFEXITED (run.status) && WEXITSTATUS (run.status) == 0;
    if (! clean)
        std::fprintf (stderr, "%s: did not end cleanly\n%s\n", c.name, run.output.c_str());
    return clean ? run.endedAfterMs : -1;
}
} // namespace

int main (int argc, char** argv)
{
    int runs = 7;
    bool busy = false;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--busy") == 0)
            busy = true;
        else if (std::strcmp (argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max (1, std::atoi (argv[++i]));
        else
        {
            std::fprintf (stderr, "usage: %s [--runs N] [--busy]\n", argv[0]);
            return 2;
        }
    }
    if (std::getenv ("DISPLAY") == nullptr)
    {
        std::fprintf (stderr, "ERROR: no display (run inside tools/xvfb_session.sh)\n");
        return 1;
    }

    std::atomic<bool> stop { false };
    std::vector<std::thread> loops;
    if (busy)
        for (unsigned i = 0; i < std::thread::hardware_concurrency(); ++i)
            loops.emplace_back ([&stop] { while (! stop.load (std::memory_order_relaxed)) {} });

    std::printf ("load at the start: %s\n", bench::loadAverage().c_str());
    std::vector<std::vector<long long>> figures (std::size (cases));
    int failures = 0;
    for (int r = 0; r < runs; ++r)
        for (size_t c = 0; c < std::size (cases); ++c)
        {
            const auto ms = runOnce (cases[c]);
            if (ms < 0)
                ++failures;
            else
                figures[c].push_back (ms);
        }

    stop = true;
    for (auto& loop : loops)
        loop.join();

    std::printf ("load at the end: %s\n", bench::loadAverage().c_str());
    std::printf ("%-52s %8s %8s %8s %5s\n", "exit() to the end, ms", "median", "min", "max", "runs");
    for (size_t c = 0; c < std::size (cases); ++c)
    {
        auto& f = figures[c];
        std::sort (f.begin(), f.end());
        if (f.empty())
            std::printf ("%-52s %8s %8s %8s %5d\n", cases[c].name, "-", "-", "-", 0);
        else
            std::printf ("%-52s %8lld %8lld %8lld %5zu\n", cases[c].name, f[f.size() / 2], f.front(), f.back(), f.size());
    }
    if (failures > 0)
        std::printf ("%d run(s) did not end cleanly (their output on stderr)\n", failures);
    return failures == 0 ? 0 : 1;
}
