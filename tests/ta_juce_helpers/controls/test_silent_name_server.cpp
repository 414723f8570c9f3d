// The update check on a network whose name server takes queries and never answers: the check
// ends at its time limit, a cancel frees the fetch worker at once, and a process that ends
// during the look-up ends promptly, without a thread killed by force. And the look-up itself:
// addresses, /etc/hosts, a name server's answer handed to libcurl, a proxy's name.
//
// The look-up (TaJuceNameLookup) asks a name server of the test's own, silent or answering.
// This binary also defines getaddrinfo itself (the executable's definition wins over the C
// library's, also for libcurl's resolver thread): names under ".test" get no answer from it
// within a test's time, as from a system resolver whose name server is silent (other names go
// to the C library's), and every test checks that none reached it. It stays in a binary of its
// own, so that it cannot disturb other tests.
#include "MenuTestSupport.h"

#include "support/FrameProbe.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScratchSettings.h"
#include "support/TestNameServer.h"
#include "ta_juce_helpers/controls/menu/TaJuceCurlResolve.h"
#include "ta_juce_helpers/controls/menu/TaJuceFetchWorker.h"
#include "ta_juce_helpers/controls/menu/TaJuceHotlink.h"
#include "ta_juce_helpers/controls/menu/TaJuceHttpTransfer.h"
#include "ta_juce_helpers/controls/menu/TaJuceNameLookup.h"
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

/** A name server that never answers (the look-up's, and the system's for ".test" names), the
    hotlink server setting naming a host that only it could know, and no proxy. */
class UpdateCheck : public tatest::ScratchSettingsTest
{
protected:
    void SetUp() override
    {
        tatest::ScratchSettingsTest::SetUp();
        for (auto* name : { "https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY" })
            ::unsetenv (name);
        ASSERT_TRUE (nameServer.isRunning());
        TaJuceNameLookup::setNameServersForTests (nameServer.getAddress());
        ASSERT_TRUE (ta::writeRegistryString (ta::getMakerRegistryKey(), TaJuceHotlink::serverSettingName, silentHost));
    }

    void TearDown() override
    {
        TaJuceNameLookup::setNameServersForTests ({});
        for (auto* name : { "https_proxy", "http_proxy" })
            ::unsetenv (name);
        EXPECT_EQ (systemLookUps.load(), 0) << "libcurl's resolver was asked";
        tatest::ScratchSettingsTest::TearDown();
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

TEST_F (UpdateCheck, AProcessEndingDuringALookUpEndsPromptly)
{
    // The worker ends with the process (or with the plug-in's library): the look-up gives way
    // at once, no thread is killed by force and the process is gone within a second or so.
    // The test runs itself in a process of its own (childMark set): there a check goes through
    // the worker, and the process ends (as a host quits) while the look-up runs.
    static constexpr const char* childMark = "TA_TEST_END_DURING_LOOK_UP";
    if (std::getenv (childMark) != nullptr)
    {
        TaJuceFetchWorker::fetchAsync (juce::String (silentHost) + "hotlink.php", {}, [] (const TaJuceFetchWorker::Result&) {});
        if (! tatest::waitUntil ([&] { return lookUpStarted(); }, 5000))
            std::printf ("no look-up started\n");
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

        juce::File (juce::SystemStats::getEnvironmentVariable ("TA_TEST_SCRATCH", {})).deleteRecursively();
        std::printf ("ending the process at %lld\n", (long long) juce::Time::currentTimeMillis());
        std::fflush (stdout);
        std::exit (0);
    }

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    juce::ChildProcess child;
    ::setenv (childMark, "1", 1);
    const bool started = child.start (juce::StringArray { self, "--gtest_filter=UpdateCheck.AProcessEndingDuringALookUpEndsPromptly" });
    ::unsetenv (childMark);
    ASSERT_TRUE (started);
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

TEST_F (UpdateCheck, StressChecksCancelledAtAnyPointOfTheirLookUps)
{
    // Menus and editors come and go while checks wait on the silent name server: each cancel
    // reaches the look-up on the worker's thread, wherever it stands (queued, waiting in poll,
    // retrying), and the worker is free soon after the last one.
    juce::Random random (4321);
    MenuRig rig;
    for (int round = 0; round < 40; ++round)
    {
        rig.setMenuShown (false);
        rig.setMenuShown (true);   // on the main page
        ASSERT_TRUE (rig.clickLine ("Check for updates"));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (random.nextInt (60));
        if (random.nextBool())
            rig.setMenuShown (false);
        else
            rig.editor = std::make_unique<ctltest::TestEditor> (*rig.processor, ctltest::TestEditor::Build(), 430, 350);
    }
    rig.setMenuShown (false);

    const auto last = now();
    ASSERT_TRUE (tatest::waitUntil ([] { return TaJuceFetchWorker::getNumPending() == 0; }, 60000));
    EXPECT_LT (now() - last, 5000.0) << "the worker was busy long after the last cancel";
    EXPECT_GT (nameServer.getNumQueries(), 0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

//==============================================================================
TEST_F (UpdateCheck, TheLookUpEndsAtItsDeadlineOrCancelWithinASlice)
{
    // The silent name server: the deadline (300 ms), or a flag set 200 ms in, ends it.
    std::atomic<bool> cancelled { false };
    auto started = now();
    const auto late = TaJuceNameLookup::lookUp ("updates.example.test", started + 300.0, cancelled);
    auto tookMs = now() - started;
    EXPECT_EQ (late.end, TaJuceNameLookup::End::timedOut) << late.error;
    EXPECT_GE (tookMs, 300.0 - 1.0);
    EXPECT_LT (tookMs, 300.0 + 1000.0);   // (a slice is 50 ms; a margin for a loaded machine)
    EXPECT_GT (nameServer.getNumQueries(), 0);

    started = now();
    std::thread canceller ([&] { std::this_thread::sleep_for (std::chrono::milliseconds (200)); cancelled = true; });
    const auto stopped = TaJuceNameLookup::lookUp ("updates.example.test", started + 10000.0, cancelled);
    tookMs = now() - started;
    canceller.join();
    EXPECT_EQ (stopped.end, TaJuceNameLookup::End::cancelled) << stopped.error;
    EXPECT_GE (tookMs, 200.0 - 1.0);
    EXPECT_LT (tookMs, 200.0 + 1000.0);
    EXPECT_TRUE (stopped.addresses.isEmpty());
}

TEST_F (UpdateCheck, AddressesHostsAndAnsweredNamesAreFound)
{
    // Addresses need no name server; "localhost" comes from /etc/hosts before the (silent)
    // name server; a name the answering name server knows is found through it.
    tatest::TestNameServer answering (tatest::TestNameServer::Mode::answersLoopback);
    ASSERT_TRUE (answering.isRunning());
    struct Case { const char* host; bool viaAnswering; bool literal; const char* address; };
    const Case cases[] = {
        { "127.0.0.1",            false, true,  "127.0.0.1" },
        { "[::1]",                false, true,  "::1" },
        { "localhost",            false, false, "127.0.0.1" },
        { "updates.example.test", true,  false, "127.0.0.1" },
    };
    const std::atomic<bool> never { false };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.host);
        TaJuceNameLookup::setNameServersForTests ((c.viaAnswering ? answering : nameServer).getAddress());
        const auto started = now();
        const auto found = TaJuceNameLookup::lookUp (c.host, started + 5000.0, never);
        EXPECT_LT (now() - started, 2000.0);
        EXPECT_EQ (found.end, TaJuceNameLookup::End::found) << found.error;
        EXPECT_EQ (found.literal, c.literal);
        EXPECT_TRUE (found.addresses.contains (c.address)) << found.addresses.joinIntoString (" ");
    }
    EXPECT_EQ (nameServer.getNumQueries(), 0);
}

TEST_F (UpdateCheck, ANameTheNameServerAnswersReachesItsServer)
{
    // The answer goes to libcurl: the request reaches the loopback server by the name alone,
    // and a proxy from the environment is found by its name too (the server stands in for it
    // and gets the whole address in the request line).
    tatest::TestNameServer answering (tatest::TestNameServer::Mode::answersLoopback);
    tatest::LoopbackHttpServer server;
    ASSERT_TRUE (answering.isRunning() && server.isRunning());
    TaJuceNameLookup::setNameServersForTests (answering.getAddress());
    const auto port = juce::String (server.getPort());
    const auto okWith = [] (const char* body)
    {
        tatest::LoopbackHttpServer::Response r;
        r.body = body;
        return r;
    };
    server.setResponse ("/list", okWith ("VERSION_Velidor,1.0.0.6"));
    server.setResponse ("http://updates.example.test/list", okWith ("by the proxy"));

    {
        TaJuceHttpTransfer transfer;
        const auto reply = transfer.get ("http://updates.example.test:" + port + "/list", now() + 5000.0, 1000);
        EXPECT_EQ (reply.end, TaJuceHttpTransfer::End::complete) << reply.error;
        EXPECT_EQ (reply.body.toString(), "VERSION_Velidor,1.0.0.6");
    }
    {
        const auto r = TaJuceFetchWorker::fetch ("http://localhost:" + port + "/list", {});
        EXPECT_TRUE (r.ok) << r.error;
    }
    {
        ::setenv ("http_proxy", ("http://proxy.example.test:" + port).toRawUTF8(), 1);
        TaJuceHttpTransfer transfer;
        const auto reply = transfer.get ("http://updates.example.test/list", now() + 5000.0, 1000);
        EXPECT_EQ (reply.end, TaJuceHttpTransfer::End::complete) << reply.error;
        EXPECT_EQ (reply.body.toString(), "by the proxy");
        EXPECT_TRUE (server.getRequests().contains ("GET http://updates.example.test/list HTTP/1.1"))
            << server.getRequests().joinIntoString ("\n");
    }
    {
        // The proxy's name unanswered: a time-out at the deadline, told as the proxy's.
        TaJuceNameLookup::setNameServersForTests (nameServer.getAddress());
        TaJuceHttpTransfer transfer;
        const auto started = now();
        const auto reply = transfer.get ("http://updates.example.test/list", started + 500.0, 1000);
        EXPECT_LT (now() - started, 500.0 + 1000.0);
        EXPECT_EQ (reply.end, TaJuceHttpTransfer::End::timedOut) << reply.error;
        EXPECT_TRUE (reply.error.contains ("proxy's name proxy.example.test")) << reply.error;
    }
}

TEST_F (UpdateCheck, TheProxyIsTheOneLibcurlTakesFromTheEnvironment)
{
    // libcurl's variables and order: <scheme>_proxy, its upper case (never HTTP_PROXY), then
    // all_proxy, ALL_PROXY; an empty one counts as none.
    const char* const names[] = { "https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY" };
    struct Case { std::vector<std::pair<const char*, const char*>> set; const char* https; const char* http; };
    const Case cases[] = {
        { {},                                                         "",     "" },
        { { { "https_proxy", "a" }, { "HTTPS_PROXY", "b" } },         "a",    "" },
        { { { "HTTPS_PROXY", "b" }, { "all_proxy", "c" } },           "b",    "c" },
        { { { "https_proxy", "" }, { "HTTPS_PROXY", "b" } },          "b",    "" },
        { { { "http_proxy", "d" }, { "all_proxy", "c" } },            "c",    "d" },
        { { { "HTTP_PROXY", "e" } },                                  "",     "" },
        { { { "HTTP_PROXY", "e" }, { "ALL_PROXY", "f" } },            "f",    "f" },
        { { { "all_proxy", "c" }, { "ALL_PROXY", "f" } },             "c",    "c" },
    };
    for (auto& c : cases)
    {
        for (auto* name : names)
            ::unsetenv (name);
        juce::String trace;
        for (auto& [name, value] : c.set)
        {
            ::setenv (name, value, 1);
            trace << name << "=" << value << " ";
        }
        SCOPED_TRACE (trace);
        EXPECT_EQ (TaJuceCurlResolve::proxyFromEnvironment ("https"), c.https);
        EXPECT_EQ (TaJuceCurlResolve::proxyFromEnvironment ("http"), c.http);
    }
    for (auto* name : names)
        ::unsetenv (name);
}

TEST_F (UpdateCheck, ResolveLinesNameTheHostAndPortLibcurlLooksUp)
{
    // The server's name with the address's port or its scheme's, a proxy's with its own port
    // (1080 without one, 443 for an https proxy); addresses need no line.
    tatest::TestNameServer answering (tatest::TestNameServer::Mode::answersLoopback);
    ASSERT_TRUE (answering.isRunning());
    TaJuceNameLookup::setNameServersForTests (answering.getAddress());
    struct Case { const char* address; const char* proxy; std::vector<juce::String> lines; };
    const Case cases[] = {
        { "https://Updates.Example.test/x",        "",                                { "updates.example.test:443:127.0.0.1" } },
        { "http://updates.example.test:8080/x",    "",                                { "updates.example.test:8080:127.0.0.1" } },
        { "http://127.0.0.1:8080/x",               "",                                {} },
        { "http://[::1]:8080/x",                   "",                                {} },
        { "https://updates.example.test/x",        "proxy.example.test",              { "proxy.example.test:1080:127.0.0.1", "updates.example.test:443:127.0.0.1" } },
        { "https://updates.example.test/x",        "https://proxy.example.test",      { "proxy.example.test:443:127.0.0.1", "updates.example.test:443:127.0.0.1" } },
        { "https://updates.example.test/x",        "socks5h://proxy.example.test:99", { "proxy.example.test:99:127.0.0.1", "updates.example.test:443:127.0.0.1" } },
        { "https://updates.example.test/x",        "http://192.0.2.1:3128",           { "updates.example.test:443:127.0.0.1" } },
        { "not an address",                        "",                                {} },
    };
    const std::atomic<bool> never { false };
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.address) + " " + c.proxy);
        ::setenv ("https_proxy", c.proxy, 1);
        ::setenv ("http_proxy", c.proxy, 1);
        const auto r = TaJuceCurlResolve::lookUp (c.address, now() + 5000.0, never);
        EXPECT_TRUE (r.ok) << r.error;
        EXPECT_EQ (std::vector<juce::String> (r.resolveLines.begin(), r.resolveLines.end()), c.lines);
    }
}
