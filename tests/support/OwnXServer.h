#pragma once

// An X server of a test's own, for displays that the shared one is not (a server without the
// GLX extension): tests run their case in a child process with DISPLAY set to it.

#include <string>
#include <vector>

#include <sys/types.h>

namespace tatest
{
/** Xvfb (-noreset, 1280x1024x24, no TCP) with options of the test's (e.g. "-extension", "GLX")
    on a display number the server picks itself (-displayfd), so that it never meets another
    test's or another program's server. Once it accepts clients, the window-manager atoms that
    JUCE looks up without creating them are interned (a bare server has none, and JUCE's first
    window would fail with BadAtom; kept with -noreset). The destructor ends that server, and
    only that one (by its process id), and waits for it. Any thread; no JUCE. */
class OwnXServer
{
public:
    explicit OwnXServer (std::vector<std::string> options = {});
    ~OwnXServer();

    /** ":N" once the server accepts clients; empty when it did not start. */
    const std::string& getDisplayName() const noexcept  { return m_name; }
    /** Why it did not start (empty when it did). */
    const std::string& getProblem() const noexcept      { return m_problem; }

    OwnXServer (const OwnXServer&) = delete;
    OwnXServer& operator= (const OwnXServer&) = delete;

private:
    void start (const std::vector<std::string>& options);
    bool internWindowManagerAtoms();

    pid_t m_pid = -1;
    std::string m_name, m_problem;
};
} // namespace tatest
