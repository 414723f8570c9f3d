// The process's first editor as a plain host opens it: how long the host's own call that shows
// the editor takes on the host's thread (VST2 effEditOpen, VST3 IPlugView::attached), and how
// long after that call began the plug-in's drawing window is mapped and shows drawn content,
// while the host goes on with its idle calls (VST2 effEditIdle, VST3 the run loop it gives the
// view). The host side is plain (tools/plain_host, as the test host's editor_window_gone): no
// JUCE, the VST2 interface of the plug-in's own build (fst through cmake/vst2sdk), the VST3
// interfaces JUCE bundles, Xlib. A first editor comes once per
// process: each run is a fresh process (this program started again with --once), one after
// another, each with a fresh home folder and settings store of its own.
//
// The first instance's own cost on the host's thread comes first, with or without an editor to
// follow (a plug-in scan, a host that never opens one): its load, a state save right after a
// program change made on the host's thread (VST3: the save waits for the plug-in's message
// thread to report the program's values, which the first instance's first ticks may hold), the
// child processes started in the process and those started on the host's thread.
//
//   bash tools/xvfb_session.sh build/release/bench/bench_first_open_call [options] [plug-in...]
//     plug-in      the VST2 module (.so) or the VST3 bundle (.vst3); the build's VST2 module
//                  when left out. Several (one build against another): their runs alternate, so
//                  that a load that changes meanwhile falls on each alike
//     --runs N     fresh processes (9)
//     --busy       one busy loop per core beside the runs (started first, ended at the end)
//     --idle-ms N  the host's idle period (20 ms: 50 Hz, VST2 effEditIdle and VST3 run loop)
//     --rect-first VST2: effEditGetRect before effEditOpen, as some hosts ask the size first
//                  (JUCE's wrapper makes the editor there, and makes it again in the open call)
//     --no-editor  no editor at all: load, program change and save, end (a scan or a host
//                  without editors)
//   bench_first_open_call --cycles N vst|vst3 PLUGIN: N cycles in one process, each loading,
//     opening, closing and unloading the plug-in; the heap in use after each (growth per cycle)
//
// A run's figures (ms, on a steady clock, all on the host's thread):
//   load     dlopen, the entry point, the instance made, opened and prepared (48 kHz, 256)
//   save     100 ms after the load (the plug-in's first ticks: its timer runs every 50 ms), the
//            host changes the program on its thread (VST3 through the controller's program
//            parameter, VST2 effSetProgram) and saves the state at once
//            (VST3 IComponent::getState, VST2 effGetChunk): the save call
//   stale    VST3: the host parameters whose last performEdit before the save returned did not
//            bring the value the controller gives after it (the host's copy was stale as it
//            saved); VST2: -1 (the host reads the plug-in's values)
//   forks    child processes started in the process (fork, as JUCE's ChildProcess starts them)
//            from the load until the editor's open call (no editor: until the end)
//   hforks   of all the run's child processes, those started on the host's thread
//   view     VST3: IEditController::createView, which makes the editor; VST2 with --rect-first:
//            effEditGetRect before the open call (VST2's open call makes the editor in any case)
//   open     VST2 effEditOpen / VST3 IPlugView::attached (the host's window already mapped)
//   mapped   from the open call's start until a window of the plug-in's below its editor's own
//            window (the OpenGL context's) is viewable
//   drawn    from the open call's start until that window shows drawn content (more than two
//            colours along five rows across it)
//   idle     the longest single idle call (VST2) or run loop callback (VST3) in the 1.5 s after
//            the open call (or until drawn, when that is later)
//   close    VST2 effEditClose / VST3 IPlugView::removed
//   end      the instance ended: VST2 effClose; VST3 terminate, release and ModuleExit
//   xerr     X errors the host's X error handler saw (Xlib's handler is the process's)
#include "PlainHostWindow.h"
#include "PlainPlugFrame.h"
#include "PlainVst2Effect.h"
#include "PlainVst3Instance.h"

#include "pluginterfaces/base/ibstream.h"

#include "BenchLoadAverage.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <ftw.h>
#include <malloc.h>
#include <functional>
#include <poll.h>
#include <set>
#include <string>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
using plainhost::PlainHostWindow;

double msSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

constexpr int saveAfterLoadMs = 100;        // the host's save after the load
constexpr double watchMs = 1500.0;          // idle calls after the open call, at least
constexpr double drawnLimitMs = 20000.0;    // and until drawn, at most

//==============================================================================
// The host's side of X: its own connection and a top-level window the editor goes into.

/** Xlib's error handler is the process's: it sees the plug-in's X errors too (a host whose
    handler ends the process on any error would end there). Counted. */
int hostXErrors = 0;

int onXError (Display*, XErrorEvent*)
{
    ++hostXErrors;
    return 0;
}

bool openHostWindow (PlainHostWindow& host)
{
    XSetErrorHandler (onXError);
    std::string error;
    if (host.open ("bench_first_open_call", error))
        return true;
    std::fprintf (stderr, "ERROR: %s (run inside tools/xvfb_session.sh)\n", error.c_str());
    return false;
}

/** A viewable window two or more levels below the host's window (the editor's own window
    is one level below; what the editor puts into it, the OpenGL context's window, below that). */
Window findDrawingWindow (PlainHostWindow& host)
{
    Display* display = host.getDisplay();
    std::function<Window (Window, int)> search = [&] (Window w, int depth) -> Window
    {
        Window root, parent, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, w, &root, &parent, &children, &count) == 0)
            return 0;
        Window found = 0;
        for (unsigned int i = 0; i < count && found == 0; ++i)
        {
            XWindowAttributes a;
            if (depth >= 1 && XGetWindowAttributes (display, children[i], &a) != 0
                && a.map_state == IsViewable && a.width > 8 && a.height > 8)
                found = children[i];
            else
                found = search (children[i], depth + 1);
        }
        if (children != nullptr)
            XFree (children);
        return found;
    };
    return search (host.getWindow(), 0);
}

/** More than two colours along five rows across the window: something drawn. */
bool showsDrawnContent (PlainHostWindow& host, Window w)
{
    Display* display = host.getDisplay();
    XWindowAttributes a;
    if (XGetWindowAttributes (display, w, &a) == 0 || a.map_state != IsViewable)
        return false;
    std::set<unsigned long> colours;
    for (int row = 1; row <= 5; ++row)
    {
        XImage* image = XGetImage (display, w, 0, a.height * row / 6, (unsigned) a.width, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            return false;
        for (int x = 0; x < a.width && colours.size() < 3; ++x)
            colours.insert (XGetPixel (image, x, 0) & 0xffffff);
        XDestroyImage (image);
    }
    return colours.size() >= 3;
}

/** Child processes started in this process (JUCE's ChildProcess forks), and those started on
    the host's thread (the process's main thread). */
struct Forks
{
    static inline std::atomic<int> all { 0 }, onHostThread { 0 };

    static void beforeFork()
    {
        ++all;
        if ((pid_t) syscall (SYS_gettid) == getpid())
            ++onHostThread;
    }

    static void watch() { pthread_atfork (beforeFork, nullptr, nullptr); }
};

struct RunFigures
{
    double load = -1, save = -1, stale = -1, forks = -1, hostForks = -1, view = -1, open = -1, mapped = -1, drawn = -1,
           idle = 0, close = -1, end = -1, xErrors = 0;

    void print() const
    {
        std::printf ("FIGURES %.2f %.2f %.0f %.0f %d %.2f %.2f %.2f %.2f %.2f %.2f %.2f %d\n", load, save, stale, forks,
                     Forks::onHostThread.load(), view, open, mapped, drawn, idle, close, end, hostXErrors);
        std::fflush (stdout);
    }
};

/** After the open call: the host's idle work every idleMs for watchMs (longer until drawn),
    watching the drawing window. idleOnce does one idle step and returns what it took. */
void watchAfterOpen (PlainHostWindow& host, Clock::time_point openStart, double idleMs,
                     const std::function<double()>& idleOnce, RunFigures& f)
{
    Window drawing = 0;
    for (;;)
    {
        const double since = msSince (openStart);
        if ((since > f.open + watchMs && f.drawn >= 0) || since > drawnLimitMs)
            break;

        f.idle = std::max (f.idle, idleOnce());
        host.pump();

        if (drawing == 0 && (drawing = findDrawingWindow (host)) != 0)
            f.mapped = msSince (openStart);
        if (drawing != 0 && f.drawn < 0 && showsDrawnContent (host, drawing))
            f.drawn = msSince (openStart);

        std::this_thread::sleep_for (std::chrono::microseconds ((long) (idleMs * 1000.0)));
    }
}


//==============================================================================
// VST2

/** --cycles: each run ends with the module unloaded (dlclose), as a host that unloads it. */
bool unloadAtTheEnd = false;

int runVst2 (const std::string& path, double idleMs, bool rectFirst, bool withEditor)
{
    PlainHostWindow host;
    if (! openHostWindow (host))
        return 1;
    plainhost::PlainVst2Effect vst2 ({ "bench", "bench_first_open_call", [&host] (int w, int h) { host.resize (w, h); } });
    RunFigures f;

    const auto loadStart = Clock::now();
    if (std::string error; ! vst2.load (path, error))
    {
        std::fprintf (stderr, "ERROR: %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    auto dispatch = [&vst2] (int opcode, int index, VstIntPtr value, void* ptr, float opt)
    { return vst2.dispatch (opcode, index, value, ptr, opt); };
    f.load = msSince (loadStart);

    // A program change on the host's thread, and the state saved at once.
    std::this_thread::sleep_for (std::chrono::milliseconds (saveAfterLoadMs));
    dispatch (effSetProgram, 0, 3, nullptr, 0.0f);
    void* chunk = nullptr;
    const auto saveStart = Clock::now();
    dispatch (effGetChunk, 0, 0, &chunk, 0.0f);
    f.save = msSince (saveStart);
    f.forks = Forks::all.load();

    if (! withEditor)
    {
        host.pump();
        const auto endStart = Clock::now();
        vst2.close();
        f.end = msSince (endStart);
        f.forks = Forks::all.load();
        host.close();
        f.print();
        return 0;
    }

    ERect* rect = nullptr;
    if (rectFirst)
    {
        const auto rectStart = Clock::now();
        dispatch (effEditGetRect, 0, 0, &rect, 0.0f);
        f.view = msSince (rectStart);
        if (rect != nullptr)
            host.resize (rect->right - rect->left, rect->bottom - rect->top);
        host.pump();
    }

    const auto openStart = Clock::now();
    dispatch (effEditOpen, 0, 0, (void*) host.getWindow(), 0.0f);
    f.open = msSince (openStart);

    if (! rectFirst)
    {
        dispatch (effEditGetRect, 0, 0, &rect, 0.0f);
        if (rect != nullptr)
            host.resize (rect->right - rect->left, rect->bottom - rect->top);
    }

    watchAfterOpen (host, openStart, idleMs, [&]
    {
        const auto t = Clock::now();
        dispatch (effEditIdle, 0, 0, nullptr, 0.0f);
        return msSince (t);
    }, f);

    const auto closeStart = Clock::now();
    dispatch (effEditClose, 0, 0, nullptr, 0.0f);
    f.close = msSince (closeStart);
    const auto endStart = Clock::now();
    vst2.close();
    f.end = msSince (endStart);
    host.close();

    f.print();
    if (unloadAtTheEnd)
        dlclose (vst2.getModule());
    return 0;   // the module stays loaded until the process ends, as a host that quits
}

//==============================================================================
// VST3

using namespace Steinberg;
using plainhost::sameIid;

/** A stream the plug-in writes its state into. */
struct StateStream final : public IBStream
{
    std::string bytes;
    int64 position = 0;

    tresult PLUGIN_API read (void* buffer, int32 n, int32* read) override
    {
        const auto count = (int32) std::max<int64> (0, std::min<int64> (n, (int64) bytes.size() - position));
        std::memcpy (buffer, bytes.data() + position, (size_t) count);
        position += count;
        if (read != nullptr)
            *read = count;
        return kResultOk;
    }
    tresult PLUGIN_API write (void* buffer, int32 n, int32* written) override
    {
        if ((int64) bytes.size() < position + n)
            bytes.resize ((size_t) (position + n));
        std::memcpy (bytes.data() + position, buffer, (size_t) n);
        position += n;
        if (written != nullptr)
            *written = n;
        return kResultOk;
    }
    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        position = std::max<int64> (0, mode == kIBSeekSet ? pos : mode == kIBSeekCur ? position + pos : (int64) bytes.size() + pos);
        if (result != nullptr)
            *result = position;
        return kResultOk;
    }
    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos != nullptr)
            *pos = position;
        return kResultOk;
    }
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (sameIid (iid, FUnknown_iid) || sameIid (iid, IBStream_iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    PLAIN_HOST_NO_REFCOUNT
};


/** VST3: the controller's program parameter changed on the host's thread, the state saved at
    once. Returns how many host parameters the host's copy (what performEdit told it) did not
    hold as the save returned, against what the controller gives after it. */
int changeProgramAndSave (Vst::IComponent& component, Vst::IEditController& controller, const plainhost::PlainComponentHandler& handler,
                          RunFigures& f)
{
    std::vector<Vst::ParameterInfo> parameters;
    for (int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (controller.getParameterInfo (i, info) == kResultOk)
            parameters.push_back (info);
    }

    std::map<Vst::ParamID, double> before;
    for (auto& p : parameters)
        before[p.id] = controller.getParamNormalized (p.id);

    for (auto& p : parameters)
        if ((p.flags & Vst::ParameterInfo::kIsProgramChange) != 0 && p.stepCount > 0)
            controller.setParamNormalized (p.id, 3.0 / p.stepCount);

    StateStream state;
    const auto saveStart = Clock::now();
    component.getState (&state);
    f.save = msSince (saveStart);

    const auto told = handler.getToldValues();

    int stale = 0;
    for (auto& p : parameters)
    {
        if ((p.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
            continue;
        const double now = controller.getParamNormalized (p.id);
        const auto t = told.find (p.id);
        const double hostCopy = t != told.end() ? t->second : before[p.id];
        if (std::abs (hostCopy - now) > 1.0e-6)
            ++stale;
    }
    return stale;
}

int runVst3 (const std::string& bundle, double idleMs, bool withEditor)
{
    PlainHostWindow host;
    if (! openHostWindow (host))
        return 1;
    RunFigures f;
    plainhost::PlainVst3Instance instance ("bench_first_open_call");
    plainhost::PlainPlugFrame frame;
    frame.resizeHostWindow = [&host] (int w, int h) { host.resize (w, h); };

    const auto loadStart = Clock::now();
    if (std::string error; ! instance.load (bundle, error))
    {
        std::fprintf (stderr, "ERROR: %s: %s\n", bundle.c_str(), error.c_str());
        return 1;
    }
    f.load = msSince (loadStart);
    auto& controller = *instance.getController();

    std::this_thread::sleep_for (std::chrono::milliseconds (saveAfterLoadMs));
    f.stale = changeProgramAndSave (*instance.getComponent(), controller, instance.getComponentHandler(), f);
    f.forks = Forks::all.load();

    auto end = [&]
    {
        const auto endStart = Clock::now();
        instance.end();
        instance.exitModule();
        f.end = msSince (endStart);
    };

    if (! withEditor)
    {
        host.pump();
        end();
        f.forks = Forks::all.load();
        host.close();
        f.print();
        return 0;
    }

    const auto viewStart = Clock::now();
    IPlugView* view = controller.createView (Vst::ViewType::kEditor);
    f.view = msSince (viewStart);
    if (view == nullptr || view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) != kResultTrue)
    {
        std::fprintf (stderr, "ERROR: %s: no X11 editor view\n", bundle.c_str());
        return 1;
    }
    view->setFrame (&frame);
    ViewRect size {};
    if (view->getSize (&size) == kResultOk)
        host.resize (size.getWidth(), size.getHeight());
    host.pump();

    const auto openStart = Clock::now();
    const auto attached = view->attached ((void*) host.getWindow(), kPlatformTypeX11EmbedWindowID);
    f.open = msSince (openStart);
    if (attached != kResultOk)
    {
        std::fprintf (stderr, "ERROR: %s: the view was not attached\n", bundle.c_str());
        return 1;
    }

    watchAfterOpen (host, openStart, idleMs, [&] { return frame.serve(); }, f);

    const auto closeStart = Clock::now();
    view->removed();
    f.close = msSince (closeStart);
    view->setFrame (nullptr);
    view->release();
    end();
    host.close();

    f.print();
    if (unloadAtTheEnd)
        dlclose (instance.getModule());
    return 0;
}


//==============================================================================
// The runs, each in a fresh process

/** Starts argv with stdout and stderr into a pipe; returns what it wrote and its status, or
    kills it (by its id) when it has not ended within limitMs. */
bool runChild (const std::vector<std::string>& args, const std::vector<std::string>& environment,
               std::string& output, int& status, int limitMs)
{
    int out[2];
    if (pipe (out) != 0)
        return false;
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0)
    {
        dup2 (out[1], 1);
        dup2 (out[1], 2);
        close (out[0]);
        close (out[1]);
        for (auto& e : environment)
            putenv (const_cast<char*> (e.c_str()));
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back (const_cast<char*> (a.c_str()));
        argv.push_back (nullptr);
        execv ("/proc/self/exe", argv.data());
        _exit (127);
    }
    close (out[1]);
    const auto start = Clock::now();
    char buffer[4096];
    for (;;)
    {
        const double left = limitMs - msSince (start);
        if (left <= 0)
        {
            std::fprintf (stderr, "ERROR: a run did not end within %d ms: killed\n", limitMs);
            kill (pid, SIGKILL);
            break;
        }
        pollfd p { out[0], POLLIN, 0 };
        if (poll (&p, 1, (int) std::min (left, 1000.0)) <= 0)
            continue;
        const ssize_t n = read (out[0], buffer, sizeof (buffer));
        if (n <= 0)
            break;
        output.append (buffer, (size_t) n);
    }
    close (out[0]);
    waitpid (pid, &status, 0);
    return true;
}

/** One busy loop per core, each a child process that ends with this one. */
std::vector<pid_t> startBusyLoops()
{
    std::vector<pid_t> pids;
    const long cores = std::max (1L, sysconf (_SC_NPROCESSORS_ONLN));
    const pid_t parent = getpid();
    for (long i = 0; i < cores; ++i)
    {
        const pid_t pid = fork();
        if (pid == 0)
        {
            prctl (PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit (0);
            for (volatile unsigned long spin = 0;; spin = spin + 1) {}
        }
        if (pid > 0)
            pids.push_back (pid);
    }
    return pids;
}

void stopBusyLoops (const std::vector<pid_t>& pids)
{
    for (auto pid : pids)
        kill (pid, SIGKILL);
    for (auto pid : pids)
        waitpid (pid, nullptr, 0);
}

/** One plug-in's runs: min, median and max of each figure. */
struct Summary
{
    std::string plugin, format;
    std::vector<RunFigures> runs;
    int failed = 0;

    void print() const
    {
        std::printf ("%s (%s, %zu runs%s):\n", plugin.c_str(), format == "vst3" ? "VST3" : "VST2", runs.size(),
                     failed > 0 ? (", " + std::to_string (failed) + " failed").c_str() : "");
        const std::pair<const char*, double RunFigures::*> fields[] = {
            { "load", &RunFigures::load }, { "save", &RunFigures::save }, { "stale", &RunFigures::stale },
            { "forks", &RunFigures::forks }, { "hforks", &RunFigures::hostForks }, { "view", &RunFigures::view },
            { "open", &RunFigures::open }, { "mapped", &RunFigures::mapped }, { "drawn", &RunFigures::drawn },
            { "idle", &RunFigures::idle }, { "close", &RunFigures::close }, { "end", &RunFigures::end },
            { "xerr", &RunFigures::xErrors } };
        for (auto& [name, field] : fields)
        {
            std::vector<double> v;
            for (auto& r : runs)
                if (r.*field >= 0)
                    v.push_back (r.*field);
            if (v.empty())
            {
                std::printf ("  %-7s (not seen)\n", name);
                continue;
            }
            std::sort (v.begin(), v.end());
            std::printf ("  %-7s min %8.1f  median %8.1f  max %8.1f%s\n", name, v.front(), v[v.size() / 2], v.back(),
                         v.size() < runs.size() ? ("  (" + std::to_string (v.size()) + " runs)").c_str() : "");
        }
    }
};

int removeEntry (const char* path, const struct stat*, int, FTW*)
{
    return ::remove (path);
}

bool isVst3 (const std::string& path)
{
    return path.size() >= 5 && (path.compare (path.size() - 5, 5, ".vst3") == 0
                                || path.find (".vst3/") != std::string::npos);
}

#ifndef BENCH_VST2_MODULE
 #define BENCH_VST2_MODULE ""
#endif
} // namespace

int main (int argc, char** argv)
{
    if (argc == 6 && std::string (argv[1]) == "--once")
    {
        Forks::watch();
        const std::string format = argv[2], path = argv[3], mode = argv[5];
        const double idleMs = std::atof (argv[4]);
        const bool withEditor = mode != "no-editor";
        return format == "vst3" ? runVst3 (path, idleMs, withEditor) : runVst2 (path, idleMs, mode == "rect-first", withEditor);
    }

    // --cycles N FORMAT PATH: N runs in this one process, each loading, opening, closing and
    // unloading the plug-in; the heap in use (glibc's count) after each.
    if (argc == 5 && std::string (argv[1]) == "--cycles")
    {
        unloadAtTheEnd = true;
        const int cycles = std::max (1, std::atoi (argv[2]));
        const std::string format = argv[3], path = argv[4];
        long long previous = 0;
        for (int cycle = 0; cycle < cycles; ++cycle)
        {
            if ((format == "vst3" ? runVst3 (path, 20.0, true) : runVst2 (path, 20.0, false, true)) != 0)
                return 1;
            const auto inUse = (long long) mallinfo2().uordblks;
            std::printf ("cycle %d: heap in use %lld bytes (%+lld)\n", cycle + 1, inUse, cycle > 0 ? inUse - previous : 0LL);
            std::fflush (stdout);
            previous = inUse;
        }
        return 0;
    }

    int runs = 9;
    bool busy = false, rectFirst = false, noEditor = false;
    double idleMs = 20.0;
    std::vector<Summary> plugins;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a == "--busy")
            busy = true;
        else if (a == "--rect-first")
            rectFirst = true;
        else if (a == "--no-editor")
            noEditor = true;
        else if (a == "--runs" && i + 1 < argc)
            runs = std::max (1, std::atoi (argv[++i]));
        else if (a == "--idle-ms" && i + 1 < argc)
            idleMs = std::max (1.0, std::atof (argv[++i]));
        else if (! a.empty() && a[0] != '-')
            plugins.push_back ({ a, isVst3 (a) ? "vst3" : "vst2", {} });
        else
        {
            std::fprintf (stderr, "usage: %s [--runs N] [--busy] [--idle-ms N] [--rect-first] [--no-editor] [plug-in...]\n"
                                  "  a plug-in is a VST2 module or a VST3 bundle; several: their runs alternate\n", argv[0]);
            return 2;
        }
    }
    if (plugins.empty() && std::strlen (BENCH_VST2_MODULE) > 0)
        plugins.push_back ({ BENCH_VST2_MODULE, "vst2", {} });
    if (plugins.empty())
    {
        std::fprintf (stderr, "ERROR: no plug-in named (a VST2 module or a VST3 bundle)\n");
        return 2;
    }

    char scratchTemplate[] = "/tmp/bench_first_open_call.XXXXXX";
    const char* scratch = mkdtemp (scratchTemplate);
    if (scratch == nullptr)
    {
        std::fprintf (stderr, "ERROR: no scratch folder in /tmp\n");
        return 1;
    }

    std::printf ("The process's first %s in a plain host, %d fresh processes per plug-in%s%s\n",
                 noEditor ? "instance without an editor" : "instance and editor", runs,
                 busy ? ", beside one busy loop per core" : "", rectFirst ? ", VST2: its size asked before the open call" : "");
    for (size_t p = 0; p < plugins.size(); ++p)
        std::printf ("  [%zu] %s\n", p, plugins[p].plugin.c_str());
    std::printf ("  load average before: %s\n", bench::loadAverage().c_str());
    std::printf ("  %3s %8s %8s %5s %5s %6s %8s %8s %8s %8s %8s %8s %8s %6s   (ms; counts)\n", "", "load", "save", "stale",
                 "forks", "hforks", "view", "open", "mapped", "drawn", "idle", "close", "end", "xerr");

    const auto busyLoops = busy ? startBusyLoops() : std::vector<pid_t>();
    if (busy)
        std::this_thread::sleep_for (std::chrono::milliseconds (500));

    int runNumber = 0;
    for (int i = 0; i < runs; ++i)
    {
        for (size_t p = 0; p < plugins.size(); ++p)
        {
            auto& summary = plugins[p];
            // Each run a first run on a new machine: a home folder and settings store of its own.
            const std::string home = std::string (scratch) + "/run" + std::to_string (runNumber++);
            for (const char* sub : { "", "/home", "/hkcu", "/hklm" })
                mkdir ((home + sub).c_str(), 0700);
            const std::vector<std::string> environment { "HOME=" + home + "/home", "TA_SETTINGS_HKCU=" + home + "/hkcu",
                                                         "TA_SETTINGS_HKLM=" + home + "/hklm" };
            std::string output;
            int status = 0;
            RunFigures f;
            if (! runChild ({ argv[0], "--once", summary.format, summary.plugin, std::to_string (idleMs),
                              noEditor ? "no-editor" : rectFirst ? "rect-first" : "open-first" }, environment, output, status, 120000)
                || output.find ("FIGURES ") == std::string::npos
                || std::sscanf (output.c_str() + output.find ("FIGURES ") + 8, "%lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf",
                                &f.load, &f.save, &f.stale, &f.forks, &f.hostForks, &f.view, &f.open, &f.mapped, &f.drawn,
                                &f.idle, &f.close, &f.end, &f.xErrors) != 13)
            {
                std::fprintf (stderr, "ERROR: run %d of [%zu] gave no figures:\n%s\n", i, p, output.c_str());
                ++summary.failed;
                continue;
            }
            if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
                std::fprintf (stderr, "WARNING: run %d of [%zu] ended with status %d after its figures:\n%s\n", i, p, status,
                              output.c_str());
            else if (output.find ("WARNING") != std::string::npos || output.find ("ERROR") != std::string::npos)
                std::fprintf (stderr, "run %d of [%zu] said:\n%s", i, p, output.c_str());
            std::printf ("  [%zu] %8.1f %8.1f %5.0f %5.0f %6.0f %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f %6.0f\n", p, f.load,
                         f.save, f.stale, f.forks, f.hostForks, f.view, f.open, f.mapped, f.drawn, f.idle, f.close, f.end,
                         f.xErrors);
            std::fflush (stdout);
            summary.runs.push_back (f);
        }
    }
    stopBusyLoops (busyLoops);
    if (nftw (scratch, removeEntry, 16, FTW_DEPTH | FTW_PHYS) != 0)
        std::fprintf (stderr, "WARNING: %s was not removed\n", scratch);

    int failed = 0;
    for (size_t p = 0; p < plugins.size(); ++p)
    {
        std::printf ("[%zu] ", p);
        plugins[p].print();
        failed += plugins[p].failed;
    }
    std::printf ("  load average after: %s\n", bench::loadAverage().c_str());
    return failed == 0 ? 0 : 1;
}
