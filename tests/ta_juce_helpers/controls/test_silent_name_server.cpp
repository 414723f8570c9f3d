// The update check on a network whose name server takes queries and never answers: the check
// ends at its time limit, a cancel frees the fetch worker at once, and a process that ends
// during the look-up ends promptly, without a thread killed by force.
//
// This binary defines getaddrinfo itself (the executable's definition wins over the C
// library's, also for libcurl's resolver thread): names under ".test" get no answer from it
// within a test's time, as from a system resolver whose name server is silent (other names go
// to the C library's). It stays in a binary of its own, so that it cannot disturb other tests.
#include "MenuTestSupport.h"

#include "support/FrameProbe.h"
#include "support/ScratchSettings.h"
#include "support/TestNameServer.h"
#include "ta_juce_helpers/controls/menu/TaJuceFetchWorker.h"
#include "ta_juce_helpers/controls/menu/TaJuceHotlink.h"
#include "ta_juce_helpers/platform/TaJuceSettings.h"

#include <dlfcn.h>
#include <netdb.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
/** Look-ups of ".test" names that reached the system's resolver. */
std::atomic<int> systemLookUps { 0 };
} // namespace

extern "C" int getaddrinfo (const char* node, const char* service, const addrinfo* hints, addrinfo** res)
{
    if (node != nullptr && juce::String (node).endsWithIgnoreCase (".test"))
    {
        ++systemLookUps;
        std::this_thread::sleep_for (std::chrono::seconds (30));   // the tester's "options timeout:30"
        return EAI_AGAIN;
    }

    using Function = int (*) (const char*, const char*, const addrinfo*, addrinfo**);
    static const auto system = reinterpret_cast<Function> (::dlsym (RTLD_NEXT, "getaddrinfo"));
    return system != nullptr ? system (node, service, hints, res) : EAI_FAIL;
}

using namespace menutest;

namespace
{
constexpr const char* silentHost = "https://updates.example.test/";

/** A name server that never answers, the hotlink server setting naming a host that only it
    could know, and no proxy. */
class UpdateCheck : public tatest::ScratchSettingsTest
{
protected:
    void SetUp() override
    {
        tatest::ScratchSettingsTest::SetUp();
        for (auto* name : { "https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY" })
            ::unsetenv (name);
        ASSERT_TRUE (nameServer.isRunning());
        ASSERT_TRUE (ta::writeRegistryString (ta::getMakerRegistryKey(), TaJuceHotlink::serverSettingName, silentHost));
    }

    /** A look-up is under way: a query reached the name server or the system's resolver. */
    bool lookUpStarted() const  { return nameServer.getNumQueries() > 0 || systemLookUps > 0; }

    static double now()         { return juce::Time::getMillisecondCounterHiRes(); }

    tatest::TestNameServer nameServer;
};
} // namespace

TEST_F (UpdateCheck, TheProductsFetchEndsWithinTenSeconds)
{
    // What the product's menu uses, measured: the check ends as a time-out at 10 s, whatever
    // the look-up does, and its page says so.
    EXPECT_EQ (TaJuceFetchWorker::Options().timeoutMs, 10000);
    MenuRig rig;
    const auto& options = rig.menu().getFetchOptions();
    EXPECT_EQ (options.timeoutMs, 10000);
    EXPECT_EQ (options.maxRedirects, 2);
    EXPECT_EQ (options.maxReplyBytes, 64 * 1024);

    rig.setMenuShown (true);
    const auto started = now();
    ASSERT_TRUE (rig.clickLine ("Check for updates"));
    ASSERT_TRUE (tatest::waitUntil ([&] { return ! rig.menu().isVersionCheckRunning(); }, 60000));
    const auto tookMs = now() - started;
    std::printf ("the check ended after %.0f ms\n", tookMs);
    EXPECT_GE (tookMs, 10000.0 - 50.0);
    EXPECT_LT (tookMs, 12000.0);   // (a margin for a loaded machine)

    EXPECT_EQ (pageTexts (rig.menu()), std::vector<std::string> ({ "TARVO Audio Test Product",
              "The version server's reply did not arrive within 10 seconds. Please make sure",
              "you are connected to the internet and then try again.", "Retry", "Back" }));
}

TEST_F (UpdateCheck, ClosingTheEditorDuringALookUpFreesTheWorkerAtOnce)
{
    // The editor goes one second into the look-up: the worker is free for the next check within
    // a second (its request dropped, no result).
    MenuRig rig;
    rig.setMenuShown (true);
    ASSERT_TRUE (rig.clickLine ("Check for updates"));
    ASSERT_TRUE (tatest::waitUntil ([&] { return lookUpStarted(); }, 5000));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);

    const auto closed = now();
    rig.editor.reset();
    ASSERT_TRUE (tatest::waitUntil ([] { return TaJuceFetchWorker::getNumPending() == 0; }, 60000));
    const auto freedMs = now() - closed;
    std::printf ("the worker was free %.0f ms after the editor closed\n", freedMs);
    EXPECT_LT (freedMs, 1000.0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

TEST_F (UpdateCheck, DISABLED_EndsItsProcessDuringALookUp)
{
    // Run in a process of its own by AProcessEndingDuringALookUpEndsPromptly: a check through the
    // worker, and the process ends (as a host quits) while the look-up runs.
    TaJuceFetchWorker::fetchAsync (juce::String (silentHost) + "hotlink.php", {}, [] (const TaJuceFetchWorker::Result&) {});
    if (! tatest::waitUntil ([&] { return lookUpStarted(); }, 5000))
        std::printf ("no look-up started\n");
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

    juce::File (juce::SystemStats::getEnvironmentVariable ("TA_TEST_SCRATCH", {})).deleteRecursively();
    std::printf ("ending the process at %lld\n", (long long) juce::Time::currentTimeMillis());
    std::fflush (stdout);
    std::exit (0);
}

TEST_F (UpdateCheck, AProcessEndingDuringALookUpEndsPromptly)
{
    // The worker ends with the process (or with the plug-in's library): the look-up gives way
    // at once, no thread is killed by force and the process is gone within a second or so.
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    juce::ChildProcess child;
    ASSERT_TRUE (child.start (juce::StringArray { self, "--gtest_also_run_disabled_tests",
                                                  "--gtest_filter=UpdateCheck.DISABLED_EndsItsProcessDuringALookUp" }));
    ASSERT_TRUE (child.waitForProcessToFinish (60000));
    const auto ended = juce::Time::currentTimeMillis();
    const auto output = child.readAllProcessOutput();

    const auto endAt = output.fromFirstOccurrenceOf ("ending the process at ", false, false).getLargeIntValue();
    ASSERT_GT (endAt, 0) << output;
    std::printf ("the process ended %lld ms after exit()\n", (long long) (ended - endAt));
    EXPECT_LT (ended - endAt, 2000) << output;
    EXPECT_FALSE (output.contains ("killing thread by force")) << output;
    EXPECT_FALSE (output.contains ("no look-up started")) << output;
    EXPECT_EQ (child.getExitCode(), 0u) << output;
}
