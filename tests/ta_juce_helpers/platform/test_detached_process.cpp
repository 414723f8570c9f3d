// Programs started so that nothing of ours waits for them: the arguments arrive as given (no
// shell), a program that is missing or cannot run is a failure with its reason, no child of
// ours is left behind either way, and the program gets none of the host's open files. A
// watched program's end is reported without any wait of ours, also in a host that reaps every
// child or ignores SIGCHLD.
#include <gtest/gtest.h>

#include "ta_juce_helpers/platform/TaJuceDetachedProcess.h"
#include "ta_juce_helpers/platform/TaJuceDetachedProcessEnd.h"
#include "support/TaLogCapture.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
bool hasNoChildren()
{
    return ::waitpid (-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

juce::File writeScript (const juce::File& folder, const juce::String& name, const juce::String& text, bool executable)
{
    const auto file = folder.getChildFile (name);
    file.replaceWithText (text, false, false, "\n");
    file.setExecutePermission (executable);
    return file;
}
} // namespace

TEST (DetachedProcess, StartsAProgramWithItsArgumentsAsGivenOrSaysWhyNot)
{
    const auto folder = ta_test::makeScratchFolder ("detached");
    const auto record = folder.getChildFile ("record");
    const auto marker = folder.getChildFile ("marker");
    const auto recorder = writeScript (folder, "recorder",
                                       "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + record.getFullPathName() + ".part\"\n"
                                       "mv \"" + record.getFullPathName() + ".part\" \"" + record.getFullPathName() + "\"\n", true);
    writeScript (folder, "not-a-program", "just text\n", true);
    writeScript (folder, "not-executable", "#!/bin/sh\nexit 0\n", false);

    const juce::String awkward[] = { "a b", "$(touch " + marker.getFullPathName() + ")", "'quoted'; ls", "" };

    struct Case
    {
        const char* what;
        juce::StringArray arguments;
        int error;                  // 0: started
    };

    const Case cases[] =
    {
        { "a path, arguments a shell would change",  { recorder.getFullPathName(), awkward[0], awkward[1], awkward[2], awkward[3] }, 0 },
        { "a name on no folder of the search path",  { "ta-no-such-program-anywhere" }, ENOENT },
        { "a path to nothing",                       { folder.getChildFile ("missing").getFullPathName() }, ENOENT },
        { "a file that is no program",               { folder.getChildFile ("not-a-program").getFullPathName() }, ENOEXEC },
        { "a file that may not be run",              { folder.getChildFile ("not-executable").getFullPathName() }, ENOENT },
        { "no program at all",                       {}, EINVAL },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        errno = 0;
        const bool started = ta::startDetachedProcess (c.arguments);
        const int error = errno;
        EXPECT_EQ (started, c.error == 0);
        EXPECT_TRUE (hasNoChildren()) << "nothing is left to reap";

        if (c.error != 0)
        {
            EXPECT_EQ (error, c.error) << std::strerror (error);
            continue;
        }

        ASSERT_TRUE (ta_test::waitUntil ([&] { return record.existsAsFile(); }));
        juce::String expected;
        for (auto& argument : awkward)
            expected << argument << "\n";

        EXPECT_EQ (record.loadFileAsString(), expected) << "one line per argument";
        EXPECT_FALSE (marker.exists()) << "no shell ran the arguments";
    }
}

TEST (DetachedProcess, TheProgramInheritsOnlyStandardInputOutputAndError)
{
    // What a host has open without close-on-exec: a pipe, a socket, a file, and a descriptor
    // far above the others.
    const auto folder = ta_test::makeScratchFolder ("detached-fds");
    int pipeEnds[2] = { -1, -1 }, socketEnds[2] = { -1, -1 };
    ASSERT_EQ (::pipe (pipeEnds), 0);
    ASSERT_EQ (::socketpair (AF_UNIX, SOCK_STREAM, 0, socketEnds), 0);
    const int file = ::open (folder.getChildFile ("open-file").getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE (file, 0);
    const int high = ::dup2 (file, 900);
    ASSERT_EQ (high, 900);

    juce::String expected;
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl (fd, F_GETFD) != -1)
            expected << fd << "\n";

    const auto record = folder.getChildFile ("descriptors");
    EXPECT_TRUE (ta::startDetachedProcess ({ TEST_DESCRIPTOR_LISTER, record.getFullPathName() })) << std::strerror (errno);
    const bool listed = ta_test::waitUntil ([&] { return record.existsAsFile(); }, 20000);

    for (int fd : { pipeEnds[0], pipeEnds[1], socketEnds[0], socketEnds[1], file, high })
        ::close (fd);

    ASSERT_TRUE (listed) << "the program wrote no list of its descriptors";
    EXPECT_EQ (record.loadFileAsString(), expected) << "descriptors the program found open, one per line";
    EXPECT_TRUE (hasNoChildren());
}

TEST (DetachedProcess, AHostWithoutStandardInputAndOutputKeepsItsStandardErrorForTheProgram)
{
    // With 0 and 1 closed in the host, the report pipe takes them: 2 must still reach the
    // program.
    const auto folder = ta_test::makeScratchFolder ("detached-no-stdout");
    const auto record = folder.getChildFile ("descriptors");
    const int savedIn = ::fcntl (0, F_DUPFD_CLOEXEC, 10), savedOut = ::fcntl (1, F_DUPFD_CLOEXEC, 10);
    ASSERT_GE (savedIn, 0);
    ASSERT_GE (savedOut, 0);
    ASSERT_NE (::fcntl (2, F_GETFD), -1) << "the test needs standard error open";

    std::fflush (stdout);
    ::close (0);
    ::close (1);
    const bool started = ta::startDetachedProcess ({ TEST_DESCRIPTOR_LISTER, record.getFullPathName() });
    const int error = errno;
    ::dup2 (savedIn, 0);
    ::dup2 (savedOut, 1);
    ::close (savedIn);
    ::close (savedOut);

    ASSERT_TRUE (started) << std::strerror (error);
    ASSERT_TRUE (ta_test::waitUntil ([&] { return record.existsAsFile(); }, 20000)) << "the program wrote no list of its descriptors";
    EXPECT_EQ (record.loadFileAsString(), juce::String ("2\n")) << "descriptors the program found open, one per line";
    EXPECT_TRUE (hasNoChildren());
}

namespace
{
using Outcome = ta::DetachedProcessEnd::Outcome;
} // namespace

namespace ta
{
void PrintTo (DetachedProcessEnd::Outcome o, std::ostream* os)
{
    *os << (o == DetachedProcessEnd::Outcome::undecided ? "undecided" : o == DetachedProcessEnd::Outcome::failed ? "failed" : "no failure seen");
}
} // namespace ta

namespace
{

/** Waits until the watch's outcome is decided. */
Outcome waitForOutcome (ta::DetachedProcessEnd& end)
{
    ta_test::waitUntil ([&] { return end.read() != Outcome::undecided; }, 20000);
    return end.read();
}
} // namespace

TEST (DetachedProcess, AWatchedProgramsEndIsReportedWhileNothingOfOursWaitsForIt)
{
    const auto folder = ta_test::makeScratchFolder ("watched");
    const auto go = folder.getChildFile ("go");
    const auto script = [&] (const juce::String& name, const juce::String& lines)
    {
        return writeScript (folder, name, "#!/bin/sh\n" + lines + "\n", true).getFullPathName();
    };

    struct Case
    {
        const char* what;
        juce::String program;
        int watchMs;
        Outcome outcome;
        const char* failure;
    };

    const Case cases[] =
    {
        { "ends with 0",                          script ("ok", "exit 0"),                      2000, Outcome::noFailureSeen, "" },
        { "ends with 3",                          script ("three", "exit 3"),                   2000, Outcome::failed,        "exit status 3" },
        { "ends by a signal",                     script ("killed", "kill -KILL $$"),           2000, Outcome::failed,        "signal 9" },
        { "ends with 4 after the caller looked",  script ("later", "while [ ! -e '" + go.getFullPathName() + "' ]; do sleep 0.01; done\nexit 4"),
                                                                                                2000, Outcome::failed,        "exit status 4" },
        { "ends with 3 after the watch",          script ("slow", "sleep 0.5\nexit 3"),        100,  Outcome::noFailureSeen, "" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        go.deleteFile();
        int report = -2;
        ASSERT_TRUE (ta::startDetachedProcess ({ c.program }, c.watchMs, report)) << std::strerror (errno);
        ASSERT_GE (report, 0);
        ta::DetachedProcessEnd end (report);
        EXPECT_TRUE (hasNoChildren()) << "the program and its watcher are no children of ours";

        if (juce::String (c.what).contains ("after the caller looked"))
        {
            EXPECT_EQ (end.read(), Outcome::undecided) << "the program waits for the caller";
            ASSERT_TRUE (go.replaceWithText ("go"));
        }

        EXPECT_EQ (waitForOutcome (end), c.outcome);
        EXPECT_EQ (end.describeFailure(), juce::String (c.failure));
        EXPECT_TRUE (hasNoChildren());
    }

    int report = -2;
    errno = 0;
    EXPECT_FALSE (ta::startDetachedProcess ({ folder.getChildFile ("missing").getFullPathName() }, 2000, report));
    EXPECT_EQ (errno, ENOENT);
    EXPECT_EQ (report, -1);
    EXPECT_TRUE (hasNoChildren());
}

namespace
{
extern "C" void reapEveryChild (int)
{
    const int saved = errno;
    while (::waitpid (-1, nullptr, WNOHANG) > 0) {}
    errno = saved;
}
} // namespace

TEST (DetachedProcess, AWatchedProgramsFailureIsSeenWhateverTheHostDoesWithSigchld)
{
    // A host may reap every child in a SIGCHLD handler (waitpid (-1)) or ignore SIGCHLD: the
    // child that starts the watcher is then reaped or discarded behind our back, and the
    // watcher (a copy of the host) would inherit the handler or the disposition.
    const auto folder = ta_test::makeScratchFolder ("watched-host");
    const auto failing = writeScript (folder, "three", "#!/bin/sh\nexit 3\n", true).getFullPathName();

    struct Case { const char* what; void (*action) (int); };
    const Case cases[] = {
        { "a handler that reaps every child", reapEveryChild },
        { "SIGCHLD ignored",                  SIG_IGN },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        struct sigaction host {}, saved {};
        host.sa_handler = c.action;
        host.sa_flags = SA_RESTART;
        ::sigemptyset (&host.sa_mask);
        ASSERT_EQ (::sigaction (SIGCHLD, &host, &saved), 0);

        int report = -2;
        const bool started = ta::startDetachedProcess ({ failing }, 2000, report);
        ta::DetachedProcessEnd end (report);
        const auto outcome = waitForOutcome (end);
        ::sigaction (SIGCHLD, &saved, nullptr);

        EXPECT_TRUE (started);
        EXPECT_EQ (outcome, Outcome::failed);
        EXPECT_EQ (end.describeFailure(), "exit status 3");
        EXPECT_TRUE (hasNoChildren());
    }
}
