// Every unit-test process runs against its own scratch home folder and settings store,
// so tests never touch the user's real files (nor, as root, the machine-wide store). A test
// that leaves a stored setting or a child process behind fails: a binary runs whole (every
// test in one process) as well as one test per process, and the tests after it would meet
// what it left.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "ta_juce_helpers/platform/TaJuceSettingsStore.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <set>
#include <string>
#include <dirent.h>
#include <unistd.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace
{
struct IsolatedTestEnvironment
{
    IsolatedTestEnvironment()
    {
        char templ[] = "/tmp/ta_unit_XXXXXX";
        const char* dir = ::mkdtemp (templ);
        if (dir == nullptr)
            std::abort();

        const std::string root (dir);
        ::mkdir ((root + "/home").c_str(), 0700);
        ::setenv ("HOME", (root + "/home").c_str(), 1);
        ::setenv ("TA_SETTINGS_HKCU", (root + "/hkcu").c_str(), 1);
        ::setenv ("TA_SETTINGS_HKLM", (root + "/hklm").c_str(), 1);
        ::setenv ("TA_TEST_SCRATCH", root.c_str(), 1);
    }
};

// Constructed before main() and before any JUCE object reads HOME.
[[maybe_unused]] const IsolatedTestEnvironment isolatedTestEnvironment;
}

namespace
{
/** JUCE's GUI-less runtime (message manager, timers) for the whole test run, shut down
    before the process's static objects go. */
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        juce::initialiseJuce_GUI();
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }

    void TearDown() override
    {
        juce::shutdownJuce_GUI();

        // The scratch home and settings folders of this process go with it.
        const auto scratch = juce::SystemStats::getEnvironmentVariable ("TA_TEST_SCRATCH", {});
        if (scratch.startsWith ("/tmp/ta_unit_"))
            juce::File (scratch).deleteRecursively();
    }
};

[[maybe_unused]] auto* const juceEnvironment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
}

namespace
{
/** Fails a test that leaves behind, for the tests after it in the same process, a stored
    value (or an unreadable line) in either settings hive that was not there before it, or a
    child process of this process, running or ended and not reaped. Keys without values do
    not count. Runs before the result printer, so the failure shows on the test's own line.

    JUCE's own queries are no test's doing: the desktop, when it is made, asks gsettings (and
    dconf) for the theme and the scale (juce::ChildProcess: fork, then execvp of the program
    in the child), and leaves the program unreaped when it takes longer than 200 ms (a loaded
    machine). Such a program is waited for and reaped here instead. It is known by its
    arguments while it runs and by its command name once it has ended (an ended, unreaped
    process shows no arguments).

    On a loaded machine the query's child may not have run its program yet when the test
    ends: between fork and exec it shows this process's own program and arguments, and during
    its exec no arguments under this process's command name. A child that has not yet run a
    program is waited for (at most 10 s) and then judged by what it runs. One that ends
    without running a program (JUCE's child does so only when its exec fails), or has not run
    one after 10 s, is no query that can be known and fails the test. */
class LeftoverCheck : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart (const ::testing::TestInfo&) override   { m_storedBefore = storedLines(); }

    void OnTestEnd (const ::testing::TestInfo&) override
    {
        juce::StringArray left;
        for (auto& line : storedLines())
            if (m_storedBefore.count (line) == 0)
                left.add (line);
        if (! left.isEmpty())
            ADD_FAILURE() << "the test left stored settings behind (clear them: tatest::ScratchSettingsTest):\n"
                          << left.joinIntoString ("\n");

        for (const auto pid : children())
        {
            const auto child = waitWhileStarting (pid);
            if (child.gone)
                continue;
            if (isJucesQuery (child))
            {
                reap (pid);
                continue;
            }
            juce::String state;
            if (child.isStarting())
                state = " (it had not run a program " + juce::String (waitLimitMs / 1000) + " s after the test)";
            else if (child.ended && child.command == ownCommand())
                state = " (it ended without running a program)";
            ADD_FAILURE() << "the test left a child process behind: " << pid << " (" << child.command << ") "
                          << child.arguments.joinIntoString (" ") << state;
            siginfo_t info {};
            ::waitid (P_PID, (id_t) pid, &info, WEXITED | WNOHANG);   // reaped when it has ended
        }
    }

private:
    /** The lines of both hives that hold values (or that are not understood). */
    static std::set<juce::String> storedLines()
    {
        std::set<juce::String> lines;
        for (auto* variable : { "TA_SETTINGS_HKCU", "TA_SETTINGS_HKLM" })
        {
            const auto root = juce::SystemStats::getEnvironmentVariable (variable, {});
            if (! juce::File::isAbsolutePath (root))
                continue;
            for (auto& line : juce::StringArray::fromLines (juce::File (root).getChildFile (TaJuceSettingsStore::hiveFileName).loadFileAsString()))
            {
                const auto t = line.trim();
                if (t.isNotEmpty() && ! t.startsWithChar ('[') && ! t.startsWithChar (';') && t != "end" && ! t.startsWith ("TaSettingsHive "))
                    lines.insert (juce::String (variable) + " " + t);
            }
        }
        return lines;
    }

    /** How long a child is waited for: to run its program, or (JUCE's query) to end. */
    static constexpr int waitLimitMs = 10000;

    /** The arguments of a process ("/proc/<pid>/cmdline"): none once it has ended, and none
        while an exec has replaced its memory but not yet set up its new program's arguments. */
    static juce::StringArray argumentsOf (const juce::String& pid)
    {
        juce::MemoryBlock commandLine;
        juce::File ("/proc/" + pid + "/cmdline").loadFileAsData (commandLine);
        const std::string bytes (static_cast<const char*> (commandLine.getData()), commandLine.getSize());
        juce::StringArray arguments;
        for (size_t start = 0; start < bytes.size();)
        {
            const auto end = std::min (bytes.find ('\0', start), bytes.size());
            arguments.add (juce::String::fromUTF8 (bytes.data() + start, (int) (end - start)));
            start = end + 1;
        }
        return arguments;
    }

    /** This process's command name: what a child shows until its exec sets its program's. */
    static juce::String ownCommand()
    {
        return juce::File ("/proc/self/comm").loadFileAsString().trim();
    }

    struct Child
    {
        pid_t pid;
        juce::StringArray arguments;   ///< empty once the process has ended
        juce::String command;          ///< the kernel's command name, kept after it ended
        bool ended;                    ///< ended and not reaped
        bool ownProgram;               ///< still runs this process's program with its arguments
        bool gone;                     ///< reaped meanwhile (by the test's own threads)

        /** Forked and not yet through its exec: this process's copy, or in the middle of its
            exec (its memory replaced, its new program's arguments not yet there). */
        bool isStarting() const   { return ! ended && ! gone && (ownProgram || arguments.isEmpty()); }
    };

    static Child describe (pid_t pid)
    {
        const juce::String id (pid);
        // stat: "pid (name) S ...": the state follows the name's closing parenthesis.
        const auto state = juce::File ("/proc/" + id + "/stat").loadFileAsString()
                               .fromLastOccurrenceOf (")", false, false).trimStart();
        Child child { pid, argumentsOf (id), juce::File ("/proc/" + id + "/comm").loadFileAsString().trim(),
                      state.startsWithChar ('Z') || state.startsWithChar ('X'), false, state.isEmpty() };
        // (Its arguments alone: during its exec a child's program link may show the new
        // program a moment before its arguments do.)
        child.ownProgram = ! child.ended && child.arguments == argumentsOf ("self");
        return child;
    }

    /** The child once it has run a program or ended, or as it is after waitLimitMs. */
    static Child waitWhileStarting (pid_t pid)
    {
        const auto until = juce::Time::getMillisecondCounterHiRes() + waitLimitMs;
        auto child = describe (pid);
        while (child.isStarting() && juce::Time::getMillisecondCounterHiRes() < until)
        {
            juce::Thread::sleep (10);
            child = describe (pid);
        }
        return child;
    }

    /** This process's child processes (of any of its threads). */
    static std::vector<pid_t> children()
    {
        std::vector<pid_t> found;
        if (DIR* tasks = ::opendir ("/proc/self/task"))
        {
            while (const dirent* task = ::readdir (tasks))
            {
                if (task->d_name[0] == '.')
                    continue;
                auto ids = juce::StringArray::fromTokens (juce::File ("/proc/self/task/" + juce::String (task->d_name) + "/children").loadFileAsString(), " \n", "");
                ids.removeEmptyStrings();
                for (auto& id : ids)
                    found.push_back ((pid_t) id.getIntValue());
            }
            ::closedir (tasks);
        }
        return found;
    }

    /** JUCE's theme and scale queries (the program, or a script run by its interpreter). */
    static bool isJucesQuery (const Child& child)
    {
        for (int i = 0; i < juce::jmin (2, child.arguments.size()); ++i)
            if (child.arguments[i] == "/usr/bin/gsettings" || child.arguments[i] == "/usr/bin/dconf")
                return true;
        return child.arguments.isEmpty() && (child.command == "gsettings" || child.command == "dconf");
    }

    /** Waits (at most waitLimitMs, then ends it) for a child and reaps it. */
    static void reap (pid_t pid)
    {
        for (int waited = 0; ::waitpid (pid, nullptr, WNOHANG) == 0; waited += 10)
        {
            if (waited >= waitLimitMs)
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, nullptr, 0);
                return;
            }
            juce::Thread::sleep (10);
        }
    }

    std::set<juce::String> m_storedBefore;
};

/** Puts the check before the result printer. */
struct LeftoverCheckInstaller
{
    LeftoverCheckInstaller()
    {
        auto& listeners = ::testing::UnitTest::GetInstance()->listeners();
        auto* printer = listeners.Release (listeners.default_result_printer());
        listeners.Append (new LeftoverCheck());
        if (printer != nullptr)
            listeners.Append (printer);
    }
};

[[maybe_unused]] const LeftoverCheckInstaller leftoverCheckInstaller;
}
