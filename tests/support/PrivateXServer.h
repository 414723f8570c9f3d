#pragma once

// An X server of one test alone (Xvfb -noreset, no window manager, nothing made on it), with
// options of the test's where it is to be unlike the shared one (a server without the GLX
// extension: "-extension", "GLX"): started by the test, ended by it, and only that one.

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tatest
{
/** A fresh Xvfb, as bare as a headless machine's: no client has used it before the test. Never
    display :0: Xlib and JUCE fall back to it where DISPLAY is not set, so other test processes
    of a parallel run would connect to this server. */
class PrivateXServer
{
public:
    /** `screen`: Xvfb's -screen size, "<w>x<h>x<depth>"; `options`: more of Xvfb's options. */
    explicit PrivateXServer (const std::string& screen = "64x64x24", const std::vector<std::string>& options = {})
    {
        const int first = 300 + (int) (::getpid() % 500);

        for (int n = first; n < first + 20 && ! m_display; ++n)
            if (! std::filesystem::exists ("/tmp/.X" + std::to_string (n) + "-lock"))
                start (n, screen, options);
    }

    ~PrivateXServer() { stop(); }

    PrivateXServer (const PrivateXServer&) = delete;
    PrivateXServer& operator= (const PrivateXServer&) = delete;

    /** ":<n>", or nothing when no server started. */
    const std::optional<std::string>& display() const noexcept { return m_display; }

private:
    void start (int number, const std::string& screen, const std::vector<std::string>& options)
    {
        int fds[2];
        if (::pipe (fds) != 0)
            return;

        const auto displayText = ":" + std::to_string (number);
        const auto fdText = std::to_string (fds[1]);
        std::vector<const char*> argv { "Xvfb", displayText.c_str(), "-displayfd", fdText.c_str(), "-nolisten", "tcp",
                                        "-noreset", "-screen", "0", screen.c_str() };
        for (const auto& option : options)
            argv.push_back (option.c_str());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addclose (&actions, fds[0]);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int spawned = ::posix_spawnp (&m_pid, "Xvfb", &actions, nullptr, const_cast<char**> (argv.data()), environ);
        posix_spawn_file_actions_destroy (&actions);
        ::close (fds[1]);

        if (spawned != 0)
        {
            m_pid = -1;
            ::close (fds[0]);
            return;
        }

        // The server writes its display number once it accepts clients; a server that cannot
        // have the number (taken meanwhile) ends, and the pipe closes without one.
        std::string written;
        pollfd p { fds[0], POLLIN, 0 };

        while (::poll (&p, 1, 20000) > 0)
        {
            char c = 0;
            if (::read (fds[0], &c, 1) != 1 || c == '\n')
                break;
            written += c;
        }

        ::close (fds[0]);

        if (written == std::to_string (number))
            m_display = displayText;
        else
            stop();
    }

    void stop()
    {
        if (m_pid > 0)
        {
            ::kill (m_pid, SIGTERM);
            int status = 0;
            ::waitpid (m_pid, &status, 0);
            m_pid = -1;
        }
    }

    pid_t m_pid = -1;
    std::optional<std::string> m_display;
};
} // namespace tatest
