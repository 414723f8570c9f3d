// The test environment's leftover check (TestEnvironment.cpp), seen from outside: this binary
// runs itself as a child with TA_TEST_LEFTOVER_SUBJECTS set, which registers tests that leave
// something behind (LeftoverSubject.*), one subject per child, and reads how the child's run
// ended. Without the variable the subjects do not exist, so they never run in a normal run.
#include <gtest/gtest.h>

#include "support/ProcessEndWatch.h"
#include "ta_juce_helpers/platform/TaJuceSettingsStore.h"

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr const char* subjectsVariable = "TA_TEST_LEFTOVER_SUBJECTS";
constexpr const char* desktopQuery = "/usr/bin/gsettings";

/** In a forked child: no output on the parent's streams, sleeps `ms` (async-signal-safe). */
void quietAndSleep (long ms)
{
    const int null = ::open ("/dev/null", O_RDWR);
    ::dup2 (null, 1);
    ::dup2 (null, 2);
    const timespec pause { ms / 1000, (ms % 1000) * 1000000 };
    ::nanosleep (&pause, nullptr);
}

/** Forks a child that sleeps `ms` and then runs `argv` (or, with none, ends without running a
    program, as juce::ChildProcess's child does when its exec fails). The test returns at once. */
void leaveChildThatStarts (long ms, const char* const* argv)
{
    if (::fork() == 0)
    {
        quietAndSleep (ms);
        if (argv != nullptr)
            ::execv (argv[0], const_cast<char* const*> (argv));
        ::_exit (255);
    }
}

struct Subject
{
    const char* name;
    void (*leave)();
};

const Subject subjects[] =
{
    { "StoredValueAndEndedChild", []
      {
          const char text[] = "left";
          TaJuceSettingsStore::getInstance().setValue (TaJuceSettingsStore::currentUser, "SOFTWARE\\Leftover", "Value",
                                                      1, text, sizeof (text));
          const pid_t child = ::fork();
          if (child == 0)
              ::_exit (0);
          siginfo_t info {};
          ::waitid (P_PID, (id_t) child, &info, WEXITED | WNOWAIT);   // ended, not reaped
      } },
    // juce::ChildProcess's desktop query caught between fork and exec.
    { "DesktopQueryNotYetStarted", []
      {
          static const char* const argv[] = { desktopQuery, "get", "org.gnome.desktop.interface", "gtk-theme", nullptr };
          leaveChildThatStarts (300, argv);
      } },
    { "ChildEndsWithoutRunningAProgram", [] { leaveChildThatStarts (300, nullptr); } },
    { "ChildRunsAnotherProgram", []
      {
          static const char* const argv[] = { "/bin/sleep", "1", nullptr };
          leaveChildThatStarts (300, argv);
      } },
    { "ChildNeverRunsAProgram", []
      {
          const pid_t parent = ::getpid();
          if (::fork() == 0)
          {
              ::prctl (PR_SET_PDEATHSIG, SIGKILL);   // gone with the subject's process
              if (::getppid() != parent)
                  ::_exit (0);
              quietAndSleep (60000);
              ::_exit (0);
          }
      } },
};

class SubjectTest : public ::testing::Test
{
public:
    explicit SubjectTest (const Subject& s) : m_subject (s) {}
    void TestBody() override   { m_subject.leave(); }

private:
    const Subject& m_subject;
};

[[maybe_unused]] const bool subjectsRegistered = []
{
    if (std::getenv (subjectsVariable) == nullptr)
        return false;
    for (const auto& s : subjects)
        ::testing::RegisterTest ("LeftoverSubject", s.name, nullptr, nullptr, __FILE__, __LINE__,
                                 [&s]() -> ::testing::Test* { return new SubjectTest (s); });
    return true;
}();

//==============================================================================
struct Expectation
{
    const char* subject;
    bool passes;
    std::vector<std::string> messages;   // what the child's output says when it fails
    bool needsDesktopQuery = false;
};

std::ostream& operator<< (std::ostream& out, const Expectation& e)   { return out << e.subject; }

class LeftoverCheck : public ::testing::TestWithParam<Expectation> {};

const Expectation expectations[] =
{
    { "StoredValueAndEndedChild",        false, { "the test left stored settings behind", "the test left a child process behind" } },
    { "DesktopQueryNotYetStarted",       true,  {}, true },
    { "ChildEndsWithoutRunningAProgram", false, { "the test left a child process behind", "(it ended without running a program)" } },
    { "ChildRunsAnotherProgram",         false, { "the test left a child process behind: " } },
    { "ChildNeverRunsAProgram",          false, { "the test left a child process behind", "(it had not run a program 10 s after the test)" } },
};

TEST_P (LeftoverCheck, JudgesWhatATestLeftBehind)
{
    const auto& e = GetParam();
    if (e.needsDesktopQuery && ::access (desktopQuery, X_OK) != 0)
        GTEST_SKIP() << desktopQuery << " is not installed: JUCE asks nothing then";

    tatest::ProcessEndRun run;
    ASSERT_TRUE (tatest::processend::start (run, { "/proc/self/exe", std::string ("--gtest_filter=LeftoverSubject.") + e.subject },
                                            { std::string (subjectsVariable) + "=1" }));
    tatest::processend::watch ({ &run }, 0, tatest::processend::steadyMs() + 60000);

    ASSERT_FALSE (run.killed) << "the child did not end within 60 s\n" << run.output;
    ASSERT_NE (run.output.find ("[ RUN      ] LeftoverSubject."), std::string::npos) << "the subject did not run\n" << run.output;
    EXPECT_EQ (WIFEXITED (run.status) && WEXITSTATUS (run.status) == 0, e.passes) << "status " << run.status << "\n" << run.output;
    if (e.passes)
    {
        EXPECT_EQ (run.output.find ("the test left"), std::string::npos) << run.output;
    }
    for (const auto& message : e.messages)
        EXPECT_NE (run.output.find (message), std::string::npos) << "no \"" << message << "\"\n" << run.output;
}

INSTANTIATE_TEST_SUITE_P (Subjects, LeftoverCheck, ::testing::ValuesIn (expectations),
                          [] (const auto& info) { return std::string (info.param.subject); });
} // namespace
