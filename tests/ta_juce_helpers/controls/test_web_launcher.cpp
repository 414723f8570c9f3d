// The web launcher with a fake "xdg-open" first on the search path, a script that records its
// process and argument and then blocks as a browser does: the opener gets the address as one
// argument, and nothing of ours (no thread, no child process) waits for it, also when the
// library that opened it is unloaded meanwhile. And the characters an address may hold, for the
// launcher and the fetch worker alike.
#include <gtest/gtest.h>

#include "ta_juce_helpers/controls/TaJuceWebLauncher.h"
#include "ta_juce_helpers/controls/menu/TaJuceFetchWorker.h"
#include "ta_juce_helpers/core/TaJuceText.h"
#include "support/TaLogCapture.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using ta_test::waitUntil;

int numThreadsOfThisProcess()
{
    int count = 0;

    if (DIR* tasks = ::opendir ("/proc/self/task"))
    {
        while (const dirent* entry = ::readdir (tasks))
            if (entry->d_name[0] != '.')
                ++count;

        ::closedir (tasks);
    }

    return count;
}

/** The parent process of a process, from /proc; 0 when it is gone. */
pid_t parentOf (pid_t pid)
{
    const auto status = juce::File ("/proc/" + juce::String (pid) + "/status").loadFileAsString();

    for (auto& line : juce::StringArray::fromLines (status))
        if (line.startsWith ("PPid:"))
            return (pid_t) line.fromFirstOccurrenceOf (":", false, false).trim().getIntValue();

    return 0;
}

/** A fake "xdg-open" first on the search path while it exists. Started, it writes its process
    id and its first argument into a file, then sleeps as a browser that stays open; the
    fixture ends it. */
class FakeOpener
{
public:
    FakeOpener()
    {
        const auto script = m_folder.getChildFile ("xdg-open");
        script.replaceWithText ("#!/bin/sh\n"
                                "printf '%s\\n%s\\n' \"$$\" \"$1\" > \"$TA_FAKE_OPENER_RECORD.part\"\n"
                                "mv \"$TA_FAKE_OPENER_RECORD.part\" \"$TA_FAKE_OPENER_RECORD\"\n"
                                "exec sleep 600\n", false, false, "\n");
        script.setExecutePermission (true);

        m_savedPath = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin");
        ::setenv ("PATH", (m_folder.getFullPathName() + ":" + m_savedPath).toRawUTF8(), 1);
        ::setenv ("TA_FAKE_OPENER_RECORD", m_record.getFullPathName().toRawUTF8(), 1);
    }

    ~FakeOpener()
    {
        end();
        ::setenv ("PATH", m_savedPath.toRawUTF8(), 1);
        ::unsetenv ("TA_FAKE_OPENER_RECORD");
    }

    /** Waits until the opener has started; false when it never did. */
    bool waitForStart()
    {
        if (! waitUntil ([this] { return m_record.existsAsFile(); }))
            return false;

        const auto lines = juce::StringArray::fromLines (m_record.loadFileAsString().trimEnd());
        m_pid = (pid_t) lines[0].getIntValue();
        m_argument = lines[1];
        return m_pid > 0;
    }

    /** Ends the opener (the browser closes). */
    void end()
    {
        if (m_pid > 0)
            ::kill (std::exchange (m_pid, 0), SIGTERM);
    }

    pid_t pid() const                   { return m_pid; }
    const juce::String& argument() const { return m_argument; }

private:
    juce::File m_folder = ta_test::makeScratchFolder ("opener");
    juce::File m_record = m_folder.getChildFile ("record");
    juce::String m_savedPath, m_argument;
    pid_t m_pid = 0;
};

/** True when this process has no child process left, not even one that has ended. */
bool hasNoChildren()
{
    return ::waitpid (-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}
} // namespace

TEST (WebLauncher, StartsTheOpenerWithTheAddressAndNothingOfOursWaitsForIt)
{
    ASSERT_TRUE (hasNoChildren());
    FakeOpener opener;
    const int threadsBefore = numThreadsOfThisProcess();

    ASSERT_TRUE (ta::openWebAddress ("https://example.invalid/page?x=1&y=2"));
    ASSERT_TRUE (opener.waitForStart());
    EXPECT_EQ (opener.argument(), "https://example.invalid/page?x=1&y=2") << "one argument, as given";

    // While the opener runs (a browser may stay open for hours), no thread of ours waits for
    // it and it is no child of ours.
    EXPECT_EQ (numThreadsOfThisProcess(), threadsBefore);
    EXPECT_NE (parentOf (opener.pid()), ::getpid());
    EXPECT_TRUE (hasNoChildren()) << "the process that started it is gone and reaped";

    opener.end();
    EXPECT_TRUE (hasNoChildren());
}

TEST (WebLauncher, AnOpenerThatOutlivesTheHostsLastHandleOnTheLibraryLeavesNothingOfOursWaiting)
{
    FakeOpener opener;

    void* library = ::dlopen (TEST_WEB_OPENER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (library, nullptr) << ::dlerror();
    auto open = reinterpret_cast<bool (*) (const char*)> (::dlsym (library, "testOpenWebAddress"));
    ASSERT_NE (open, nullptr);

    ASSERT_TRUE (open ("https://example.invalid/unload"));
    ASSERT_TRUE (opener.waitForStart());
    EXPECT_EQ (opener.argument(), "https://example.invalid/unload");

    // The host lets its last handle go while the browser is open: a library of the framework's
    // stays loaded (its static objects are never destroyed: core/TaJuceProcessEnd.h)...
    ASSERT_EQ (::dlclose (library), 0);
    EXPECT_NE (::dlopen (TEST_WEB_OPENER_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library was unloaded";

    // ...and the browser closes later: no child or thread of ours waited for it.
    opener.end();
    juce::Thread::sleep (300);
    EXPECT_TRUE (hasNoChildren());
}

TEST (WebAddressCharacters, OnlyWhatAUriHoldsRawIsOpenedOrFetched)
{
    // An address reaches xdg-open and libcurl only when every character is one a URI may hold
    // as it is: the line and paragraph separators, the other control characters, blanks and
    // every character outside ASCII are refused by the launcher and the fetch worker alike.
    const auto with = [] (juce::juce_wchar c) { return "https://host.example/a" + juce::String::charToString (c) + "b"; };
    struct Case { juce::String address; bool accepted; };
    const Case cases[] = {
        { with (0x85),                                          false },   // next line
        { with (0x2028),                                        false },   // line separator
        { with (0x2029),                                        false },   // paragraph separator
        { "https://host" + juce::String::charToString (0x2028) + ".example/", false },
        { with (0x1b),                                          false },
        { with (0x9b),                                          false },   // the 8-bit CSI
        { with (0x7f),                                          false },
        { with (' '),                                           false },
        { with (0xa0),                                          false },   // no-break space
        { with (0xe9),                                          false },   // an accented letter, unencoded
        { with (0xfeff),                                        false },
        { with (0x1f600),                                       false },
        { with ('"'),                                           false },
        { with ('<'),                                           false },
        { with ('>'),                                           false },
        { with ('\\'),                                          false },
        { with ('^'),                                           false },
        { with ('`'),                                           false },
        { with ('{'),                                           false },
        { with ('|'),                                           false },
        { with ('}'),                                           false },
        { "https://host.example/hotlink.php?id=Velidor&version=1.0.0.5",            true },
        { "https://host.example/a-b._~:/@!$&'()*+,;=?q=%C3%A9#frag",                 true },
        { "https://[2001:db8::1]:8443/p?x=%20",                                      true },
        { "HTTPS://UPPER.example/",                                                  true },
    };

    std::vector<juce::StringArray> started;
    ta::setProgramStarterForTesting ([&] (const juce::StringArray& argv) { started.push_back (argv); return true; });
    for (auto& c : cases)
    {
        SCOPED_TRACE (ta::escapeControlCharacters (c.address));
        EXPECT_EQ (TaJuceFetchWorker::isAllowedAddress (c.address), c.accepted);
        EXPECT_EQ (ta::isOpenableWebAddress (c.address), c.accepted);

        started.clear();
        tatest::LogCapture log;
        EXPECT_EQ (ta::openWebAddress (c.address), c.accepted);
        if (c.accepted)
        {
            ASSERT_EQ (started.size(), 1u);
            EXPECT_EQ (started[0], juce::StringArray ("xdg-open", c.address));
        }
        else
        {
            EXPECT_TRUE (started.empty()) << "handed to " << started[0].joinIntoString (" ");
            EXPECT_EQ (log.problems().size(), 1) << log.all();
        }
    }
    ta::setProgramStarterForTesting ({});
}
