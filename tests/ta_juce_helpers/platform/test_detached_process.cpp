// Programs started so that nothing of ours waits for them: the arguments arrive as given (no
// shell), a program that is missing or cannot run is a failure with its reason, no child of
// ours is left behind either way, and the program gets none of the host's open files.
#include <gtest/gtest.h>

#include "ta_juce_helpers/platform/TaJuceDetachedProcess.h"
#include "support/TaLogCapture.h"

#include <cerrno>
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
