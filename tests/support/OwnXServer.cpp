/*
 * Starts a private Xvfb, learns its display name from a pipe, interns window-manager atoms on it,
 * and ends it on destruction. The constructor calls start, then internWindowManagerAtoms only if
 * start reported no problem. Any problem clears m_name, so an empty display name always comes with
 * a reason in m_problem. The destructor asks the server to end with SIGTERM, checks every 10 ms
 * for up to endLimitMs, and then kills it with SIGKILL and reaps it.
 */
#include "support/OwnXServer.h"

#include <X11/Xlib.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tatest
{
namespace
{
/** How long a server may take to accept clients on a busy machine (it takes a few hundred
    milliseconds), and to end once asked. */
constexpr int startLimitMs = 20000;
constexpr int endLimitMs = 5000;

long long steadyMs()
{
    return (long long) std::chrono::duration_cast<std::chrono::milliseconds> (
        std::chrono::steady_clock::now().time_since_epoch()).count();
}

/** The names that JUCE's windowing looks up with only_if_exists (as tools/xvfb_session.sh
    interns them on the shared server). */
const char* const windowManagerAtoms[] = {
    "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
    "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
    "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA",
    "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_CLOSE", "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
    "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MOVE", "_NET_WM_ACTION_FULLSCREEN",
    "_MOTIF_WM_HINTS", "_WIN_HINTS", "KWM_WIN_DECORATION", "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE",
};
} // namespace

OwnXServer::OwnXServer (std::vector<std::string> options)
{
    start (options);
    if (m_problem.empty() && ! internWindowManagerAtoms())
        m_problem = "cannot intern the window-manager atoms on " + m_name;
    // Clearing the name here keeps getDisplayName empty whenever getProblem is not.
    if (! m_problem.empty())
        m_name.clear();
}

OwnXServer::~OwnXServer()
{
    // m_pid stays -1 when the spawn failed, so no signal goes to a process that was never started.
    if (m_pid <= 0)
        return;

    ::kill (m_pid, SIGTERM);
    const auto deadline = steadyMs() + endLimitMs;
    int status = 0;
    // WNOHANG lets the loop check the deadline between polls instead of blocking forever on a
    // server that ignores SIGTERM.
    while (::waitpid (m_pid, &status, WNOHANG) == 0)
    {
        if (steadyMs() > deadline)
        {
            ::kill (m_pid, SIGKILL);
            ::waitpid (m_pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
}

void OwnXServer::start (const std::vector<std::string>& options)
{
    // The server writes its display number to descriptor 3 once it accepts clients.
    int fds[2];
    // Both pipe ends close in the server when it execs; only the copy made at descriptor 3 stays
    // open there, because dup2 does not carry close-on-exec over.
    if (::pipe2 (fds, O_CLOEXEC) != 0)
    {
        m_problem = "no pipe for the server's display number";
        return;
    }

    // The test's options come after the fixed ones.
    std::vector<std::string> argv { "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-noreset", "-nolisten", "tcp" };
    argv.insert (argv.end(), options.begin(), options.end());
    std::vector<char*> args;
    // args points into argv's strings, so argv must live until posix_spawnp returns.
    for (auto& a : argv)
        args.push_back (a.data());
    args.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, fds[1], 3);
    // The server's stdout and stderr go to /dev/null.
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = ::posix_spawnp (&m_pid, "Xvfb", &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    ::close (fds[1]);

    if (spawned != 0)
    {
        m_pid = -1;
        ::close (fds[0]);
        m_problem = "cannot start Xvfb (bash tools/setup_deps.sh installs it)";
        return;
    }

    // The parent has closed its write end, so a server that exits makes read return 0 instead of
    // blocking.
    std::string number;
    const auto deadline = steadyMs() + startLimitMs;
    for (bool done = false; ! done;)
    {
        // The time left is worked out again on each pass, so several reads together still stay
        // within startLimitMs: for example, 20000 ms at the start and 19700 ms after a first read
        // that took 300 ms.
        const auto left = deadline - steadyMs();
        pollfd fd { fds[0], POLLIN, 0 };
        if (left <= 0 || ::poll (&fd, 1, (int) left) <= 0)
            break;

        char buffer[32];
        const auto n = ::read (fds[0], buffer, sizeof (buffer));
        if (n <= 0)
            break;      // the server ended
        // Digits collect until the newline; any bytes after it in the same read are ignored.
        for (ssize_t i = 0; i < n && ! done; ++i)
        {
            if (buffer[i] == '\n')
                done = true;
            else
                number += buffer[i];
        }
    }
    ::close (fds[0]);

    // The number is empty after a timeout, a poll error, or a server that ended before writing;
    // the message lists the test's options.
    if (number.empty())
    {
        m_problem = "Xvfb did not start with";
        for (const auto& option : options)
            m_problem += " " + option;
    }
    else
        m_name = ":" + number;
}

bool OwnXServer::internWindowManagerAtoms()
{
    auto* display = XOpenDisplay (m_name.c_str());
    if (display == nullptr)
        return false;

    // The count comes from the array itself, so adding a name needs no other change.
    constexpr int numAtoms = (int) (sizeof (windowManagerAtoms) / sizeof (windowManagerAtoms[0]));
    Atom atoms[numAtoms];
    // With only_if_exists False, missing atoms are created. They stay on the server after this
    // connection closes because of -noreset, so the returned atom values can be thrown away.
    const bool interned = XInternAtoms (display, const_cast<char**> (windowManagerAtoms), numAtoms, False, atoms) != 0;
    XCloseDisplay (display);
    return interned;
}
} // namespace tatest
