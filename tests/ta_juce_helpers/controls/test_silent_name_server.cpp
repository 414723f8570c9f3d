// The update check on a network whose name server takes queries and never answers: the check
// ends at its time limit, a cancel frees the fetch worker at once, and a process that ends
// during the look-up (or a TLS handshake) ends promptly and cleanly, without a thread killed by
// force. And the look-up itself: addresses, /etc/hosts, a name server's answer handed to
// libcurl (also over IPv6), every name libcurl needs on every route the proxy settings give a
// request, no_proxy judged as libcurl judges it.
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
#include "support/ProcessEndWatch.h"
#include "support/ScratchSettings.h"
#include "support/TestNameServer.h"
#include "ta_juce_helpers/controls/menu/TaJuceCurlResolve.h"
#include "ta_juce_helpers/controls/menu/TaJuceFetchWorker.h"
#include "ta_juce_helpers/controls/menu/TaJuceHotlink.h"
#include "ta_juce_helpers/controls/menu/TaJuceHttpTransfer.h"
#include "ta_juce_helpers/controls/menu/TaJuceNameLookup.h"
#include "ta_juce_helpers/controls/menu/TaJuceProxyChoice.h"
#include "ta_juce_helpers/platform/TaJuceSettings.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <netdb.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

/** Removes every variable libcurl reads a proxy or its exemptions from. */
void clearProxyVariables()
{
    for (auto* name : { "https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY" })
        ::unsetenv (name);
}

/** A name server that never answers (the look-up's, and the system's for ".test" names), the
    hotlink server setting naming a host that only it could know, and no proxy. */
class UpdateCheck : public tatest::ScratchSettingsTest
{
protected:
    void SetUp() override
    {
        tatest::ScratchSettingsTest::SetUp();
        clearProxyVariables();
        ASSERT_TRUE (nameServer.isRunning());
        TaJuceNameLookup::setNameServersForTests (nameServer.getAddress());
        ASSERT_TRUE (ta::writeRegistryString (ta::getMakerRegistryKey(), TaJuceHotlink::serverSettingName, silentHost));
    }

    void TearDown() override
    {
        TaJuceNameLookup::setNameServersForTests ({});
        clearProxyVariables();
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

namespace
{
/** Run by the TLS library's exit code (OPENSSL_atexit), were it to run: it frees the library's
    state, under a handshake still under way when a loaded machine holds that past the fetch
    step's wait. */
void tellTlsLibraryEnd()
{
    std::printf ("the TLS library's exit code ran\n");
    std::fflush (stdout);
}

/** A TCP socket on 127.0.0.1 that takes connections (the system completes them) and never
    answers; its port, or 0. */
int silentListener (int& port)
{
    const int listener = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t length = sizeof (address);
    port = 0;
    if (listener >= 0 && ::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0
        && ::listen (listener, 4) == 0 && ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length) == 0)
        port = ntohs (address.sin_port);
    return listener;
}
} // namespace

TEST_F (UpdateCheck, AProcessEndingDuringAFetchEndsPromptlyAndCleanly)
{
    // The worker ends with the process (or with the plug-in's library) wherever its fetch
    // stands: in the look-up (the silent name server), or in a TLS handshake with a server that
    // takes the connection and never answers. The fetch gives way at once, no thread is killed
    // by force, the process is gone within a second or so (within the fetch step's bound, 5 s,
    // under a sanitizer on a busy machine; the printed figure) and ends cleanly. The TLS
    // library, set up by the worker, has no exit code to free its state under a handshake that
    // outlasts that wait (an OpenSSL exit handler of the test's own never runs). The test runs
    // itself in a process of its own (childMark set to the case): there a check goes through
    // the worker, and the process ends (as a host quits).
    static constexpr const char* childMark = "TA_TEST_END_DURING_FETCH";
    if (const char* mode = std::getenv (childMark))
    {
        auto address = juce::String (silentHost) + "hotlink.php";
        int port = 0;
        const int listener = juce::String (mode) == "handshake" ? silentListener (port) : -1;
        if (listener >= 0)
            address = "https://127.0.0.1:" + juce::String (port) + "/hotlink.php";

        TaJuceFetchWorker::fetchAsync (address, {}, [] (const TaJuceFetchWorker::Result&) {});
        const auto connected = [listener]
        {
            pollfd pending { listener, POLLIN, 0 };
            return ::poll (&pending, 1, 0) == 1;
        };
        if (! tatest::waitUntil ([&] { return listener >= 0 ? connected() : lookUpStarted(); }, 5000))
            std::printf ("the fetch did not start\n");
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        if (listener >= 0)
        {
            // (OpenSSL is libcurl's TLS library here; its exit code runs these handlers as it
            // frees its state.)
            using AtExit = int (*) (void (*) ());
            const auto atTlsExit = reinterpret_cast<AtExit> (::dlsym (RTLD_DEFAULT, "OPENSSL_atexit"));
            if (atTlsExit == nullptr || atTlsExit (tellTlsLibraryEnd) != 1)
                std::printf ("the TLS library's end cannot be watched\n");
        }

        juce::File (juce::SystemStats::getEnvironmentVariable ("TA_TEST_SCRATCH", {})).deleteRecursively();
        std::printf ("ending the process at %lld\n", (long long) juce::Time::currentTimeMillis());
        std::fflush (stdout);
        std::exit (0);
    }

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    for (auto* mode : { "look-up", "handshake" })
    {
        SCOPED_TRACE (mode);
        juce::ChildProcess child;
        ::setenv (childMark, mode, 1);
        const bool started = child.start (juce::StringArray { self, "--gtest_filter=UpdateCheck.AProcessEndingDuringAFetchEndsPromptlyAndCleanly" });
        ::unsetenv (childMark);
        ASSERT_TRUE (started);
        ASSERT_TRUE (child.waitForProcessToFinish (60000));
        const auto ended = juce::Time::currentTimeMillis();
        const auto output = child.readAllProcessOutput();

        const auto endAt = output.fromFirstOccurrenceOf ("ending the process at ", false, false).getLargeIntValue();
        ASSERT_GT (endAt, 0) << output;
        std::printf ("%s: the process ended %lld ms after exit()\n", mode, (long long) (ended - endAt));
        EXPECT_LT (ended - endAt, tatest::processend::endBoundMs) << output;
        EXPECT_FALSE (output.contains ("killing thread by force")) << output;
        EXPECT_FALSE (output.contains ("the fetch did not start")) << output;
        EXPECT_FALSE (output.contains ("the TLS library's exit code ran")) << output;
        EXPECT_FALSE (output.contains ("the TLS library's end cannot be watched")) << output;
        EXPECT_EQ (child.getExitCode(), 0u) << output;
    }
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
TEST_F (UpdateCheck, TheLookUpEndsAtItsDeadlineOrCancelWithinASliceAndLeavesNothingOpen)
{
    // A name found, one the name server knows no such name of, and two the silent name server
    // never answers: the deadline (300 ms) or a flag set 200 ms in ends those. Each leaves the
    // process's open descriptors as they were (the look-up's channel and sockets are gone).
    using Mode = tatest::TestNameServer::Mode;
    using End = TaJuceNameLookup::End;
    tatest::TestNameServer answering (Mode::answersLoopback);
    tatest::TestNameServer noSuchName (Mode::noSuchName);
    ASSERT_TRUE (answering.isRunning() && noSuchName.isRunning());
    const auto openDescriptors = []
    {
        return std::distance (std::filesystem::directory_iterator ("/proc/self/fd"), std::filesystem::directory_iterator());
    };

    struct Case { const char* what; const tatest::TestNameServer& names; double deadlineMs; int cancelAfterMs; End end; };
    const Case cases[] = {
        { "found",          answering,  5000.0, -1,  End::found },
        { "no such name",   noSuchName, 5000.0, -1,  End::failed },
        { "timed out",      nameServer, 300.0,  -1,  End::timedOut },
        { "cancelled",      nameServer, 10000.0, 200, End::cancelled },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TaJuceNameLookup::setNameServersForTests (c.names.getAddress());
        const int before = openDescriptors();
        const int queriesBefore = c.names.getNumQueries();

        std::atomic<bool> cancelled { false };
        std::thread canceller ([&]
        {
            if (c.cancelAfterMs >= 0)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (c.cancelAfterMs));
                cancelled = true;
            }
        });
        const auto started = now();
        const auto result = TaJuceNameLookup::lookUp ("updates.example.test", started + c.deadlineMs, cancelled);
        const auto tookMs = now() - started;
        canceller.join();

        EXPECT_EQ (result.end, c.end) << result.error;
        EXPECT_EQ (result.addresses.isEmpty(), c.end != End::found) << result.addresses.joinIntoString (" ");
        EXPECT_GT (c.names.getNumQueries(), queriesBefore);
        const double endsAtMs = c.cancelAfterMs >= 0 ? c.cancelAfterMs : c.deadlineMs;
        if (c.end == End::timedOut || c.end == End::cancelled)
        {
            EXPECT_GE (tookMs, endsAtMs - 1.0);
        }
        EXPECT_LT (tookMs, juce::jmin (endsAtMs, 1000.0) + 1000.0);   // (a slice is 50 ms; a margin for a loaded machine)
        EXPECT_EQ (openDescriptors(), before);
    }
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
        { "updates.example.test", true,  false, "::1" },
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
        // The proxy's name unanswered: a time-out at the deadline, told as the proxy's, and the
        // log line names it.
        TaJuceNameLookup::setNameServersForTests (nameServer.getAddress());
        ::setenv ("https_proxy", ("http://proxy.example.test:" + port).toRawUTF8(), 1);
        TaJuceFetchWorker::Options options;
        options.timeoutMs = 500;
        tatest::LogCapture log;
        const auto started = now();
        const auto r = TaJuceFetchWorker::fetch ("https://updates.example.test/list", options);
        EXPECT_LT (now() - started, 500.0 + 1000.0);
        EXPECT_TRUE (r.timedOut) << r.error;
        ASSERT_EQ (log.problems().size(), 1) << log.all();
        EXPECT_TRUE (log.problems()[0].contains ("proxy's name proxy.example.test")) << log.problems()[0];
    }
}

TEST_F (UpdateCheck, AFetchGoesOverIPv6ByNameOrByAddress)
{
    // A server on ::1 only: reached by a name whose addresses are 127.0.0.1 and ::1 (nothing
    // listens on the first), by the address itself, which libcurl reads without a resolver (the
    // guard lets that one through), and as an http proxy given by its address.
    tatest::TestNameServer answering (tatest::TestNameServer::Mode::answersLoopback);
    tatest::LoopbackHttpServer server (tatest::LoopbackHttpServer::Family::v6);
    ASSERT_TRUE (answering.isRunning());
    if (! server.isRunning())
        GTEST_SKIP() << "no IPv6 on this machine's loopback";
    TaJuceNameLookup::setNameServersForTests (answering.getAddress());
    tatest::LoopbackHttpServer::Response list;
    list.body = "VERSION_Velidor,1.0.0.6";
    server.setResponse ("/list", list);

    server.setResponse ("http://updates.example.test/list", list);

    const auto port = juce::String (server.getPort());
    struct Case { juce::String address, proxy; };
    const Case cases[] = {
        { "http://updates.example.test:" + port + "/list", "" },
        { "http://[::1]:" + port + "/list",                "" },
        { "http://updates.example.test/list",              "http://[::1]:" + port },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.address + " " + c.proxy);
        ::setenv ("http_proxy", c.proxy.toRawUTF8(), 1);
        TaJuceHttpTransfer transfer;
        const auto reply = transfer.get (c.address, now() + 5000.0, 1000);
        EXPECT_EQ (reply.end, TaJuceHttpTransfer::End::complete) << reply.error;
        EXPECT_EQ (reply.body.toString(), "VERSION_Velidor,1.0.0.6");
    }
    EXPECT_EQ (server.getRequests().size(), 3);
}

TEST_F (UpdateCheck, EveryNameLibcurlNeedsIsLookedUpWithinTheDeadline)
{
    // However the proxy settings route a request, the names libcurl needs are looked up here,
    // within the deadline (400 ms), and one that is not found (the name server is silent, or
    // knows no such name) ends the request, told with its name: the server's when no_proxy
    // exempts it, when a SOCKS proxy wants its address or when the address has no scheme
    // (libcurl guesses http); the proxy's. libcurl's resolver is never asked (it would hold the
    // request for 30 s). An http proxy needs only its own name, so a request through it never
    // waits for the server's.
    using Mode = tatest::TestNameServer::Mode;
    tatest::TestNameServer serverSilent (Mode::answersLoopback, { { "updates.example.test", Mode::silent } });
    tatest::TestNameServer serverUnknown (Mode::answersLoopback, { { "updates.example.test", Mode::noSuchName } });
    tatest::TestNameServer noneKnown (Mode::noSuchName);
    tatest::LoopbackHttpServer proxyServer;
    ASSERT_TRUE (serverSilent.isRunning() && serverUnknown.isRunning() && noneKnown.isRunning() && proxyServer.isRunning());
    const auto proxyAt = "proxy.example.test:" + juce::String (proxyServer.getPort());
    int closedPort = 0;
    {
        tatest::LoopbackHttpServer gone;
        closedPort = gone.getPort();
    }
    tatest::LoopbackHttpServer::Response viaProxy;
    viaProxy.body = "by the proxy";
    proxyServer.setResponse ("http://updates.example.test/list", viaProxy);

    using End = TaJuceHttpTransfer::End;
    const char* const address = "http://updates.example.test/list";
    const char* const notFound = "the name updates.example.test could not be looked up";
    const char* const notInTime = "the name updates.example.test was found";
    struct Case { const char* what; const char* address; juce::String proxy; const char* noProxy;
                  const tatest::TestNameServer& names; End end; const char* error; };
    const Case cases[] = {
        { "no_proxy names the server",  address, "http://" + proxyAt, "updates.example.test", serverUnknown, End::broken, notFound },
        { "no_proxy names its domain",  address, "http://" + proxyAt, "x.example, .example.test", serverSilent, End::timedOut, notInTime },
        { "no_proxy is *",              address, "http://" + proxyAt, "*", serverUnknown, End::broken, notFound },
        { "a socks5 proxy",             address, "socks5://" + proxyAt, "", serverSilent, End::timedOut, notInTime },
        { "a socks4 proxy",             address, "socks4://" + proxyAt, "", serverUnknown, End::broken, notFound },
        { "no scheme",                  "updates.example.test/list", "", "", serverUnknown, End::broken, notFound },
        { "no proxy, no such name",     address, "", "", serverUnknown, End::broken, notFound },
        { "no proxy, no answer",        address, "", "", serverSilent, End::timedOut, notInTime },
        { "the proxy's name unknown",   address, "http://" + proxyAt, "", noneKnown, End::broken,
          "the proxy's name proxy.example.test could not be looked up" },
        { "socks5h: the proxy resolves", address, "socks5h://proxy.example.test:" + juce::String (closedPort), "", serverSilent,
          End::broken, "" },   // (nothing listens there)
        { "an http proxy",              address, "http://" + proxyAt, "other.example.test", serverSilent, End::complete, "" },
    };

    for (auto& c : cases)
    {
        // (A request that completes has 3 s: waiting for the server's name would hold it to the
        // end.)
        SCOPED_TRACE (c.what);
        const double deadlineMs = c.end == End::complete ? 3000.0 : 400.0;
        clearProxyVariables();
        ::setenv ("http_proxy", c.proxy.toRawUTF8(), 1);
        ::setenv ("no_proxy", c.noProxy, 1);
        TaJuceNameLookup::setNameServersForTests (c.names.getAddress());

        TaJuceHttpTransfer transfer;
        const auto started = now();
        const auto reply = transfer.get (c.address, started + deadlineMs, 1000);
        const auto tookMs = now() - started;
        EXPECT_EQ (reply.end, c.end) << reply.error;
        EXPECT_TRUE (reply.error.contains (c.error)) << reply.error;
        if (c.end == End::timedOut)
        {
            EXPECT_GE (tookMs, deadlineMs - 1.0);
        }
        if (c.end == End::complete)
        {
            EXPECT_EQ (reply.body.toString(), "by the proxy");
            EXPECT_LT (tookMs, 1000.0);
        }
        else
        {
            EXPECT_LT (tookMs, deadlineMs + 1000.0);   // (a margin for a loaded machine)
        }
        EXPECT_EQ (systemLookUps.exchange (0), 0) << "libcurl's resolver was asked";
    }
}

TEST_F (UpdateCheck, TheProxyIsTheOneLibcurlTakesFromTheEnvironment)
{
    // libcurl's variables and order: <scheme>_proxy, its upper case (never HTTP_PROXY), then
    // all_proxy, ALL_PROXY; no_proxy, then NO_PROXY. An empty one counts as none.
    struct Case { std::vector<std::pair<const char*, const char*>> set; const char* https; const char* http; const char* exemptions; };
    const Case cases[] = {
        { {},                                                         "",     "",   "" },
        { { { "https_proxy", "a" }, { "HTTPS_PROXY", "b" } },         "a",    "",   "" },
        { { { "HTTPS_PROXY", "b" }, { "all_proxy", "c" } },           "b",    "c",  "" },
        { { { "https_proxy", "" }, { "HTTPS_PROXY", "b" } },          "b",    "",   "" },
        { { { "http_proxy", "d" }, { "all_proxy", "c" } },            "c",    "d",  "" },
        { { { "HTTP_PROXY", "e" } },                                  "",     "",   "" },
        { { { "HTTP_PROXY", "e" }, { "ALL_PROXY", "f" } },            "f",    "f",  "" },
        { { { "all_proxy", "c" }, { "ALL_PROXY", "f" } },             "c",    "c",  "" },
        { { { "no_proxy", "g" }, { "NO_PROXY", "h" } },               "",     "",   "g" },
        { { { "no_proxy", "" }, { "NO_PROXY", "h" } },                "",     "",   "h" },
        { { { "NO_PROXY", "*" } },                                    "",     "",   "*" },
    };
    for (auto& c : cases)
    {
        clearProxyVariables();
        juce::String trace;
        for (auto& [name, value] : c.set)
        {
            ::setenv (name, value, 1);
            trace << name << "=" << value << " ";
        }
        SCOPED_TRACE (trace);
        EXPECT_EQ (TaJuceProxyChoice::fromEnvironment ("https"), c.https);
        EXPECT_EQ (TaJuceProxyChoice::fromEnvironment ("http"), c.http);
        EXPECT_EQ (TaJuceProxyChoice::exemptionsFromEnvironment(), c.exemptions);
    }
}

namespace
{
size_t discardBody (char*, size_t size, size_t count, void*)
{
    return size * count;
}

/** Resolve lines with each one's addresses in one order (c-ares gives them in the order of
    RFC 6724, which depends on the machine's own addresses). */
std::vector<juce::String> inAddressOrder (const juce::StringArray& lines)
{
    std::vector<juce::String> result;
    for (auto& line : lines)
    {
        const int addressesAt = line.indexOfChar (line.indexOfChar (':') + 1, ':') + 1;
        auto addresses = juce::StringArray::fromTokens (line.substring (addressesAt), ",", "");
        addresses.sort (false);
        result.push_back (line.substring (0, addressesAt) + addresses.joinIntoString (","));
    }
    return result;
}
} // namespace

TEST_F (UpdateCheck, NoProxyIsJudgedAsLibcurlJudgesIt)
{
    // Each host and no_proxy list both ways: by TaJuceProxyChoice, and by libcurl itself left to
    // the environment (http_proxy the IPv4 server, which sees a proxied request by its whole
    // address; the names given to libcurl as CURLOPT_RESOLVE lines, so that it looks none up).
    tatest::LoopbackHttpServer v4;
    tatest::LoopbackHttpServer v6 (tatest::LoopbackHttpServer::Family::v6);
    ASSERT_TRUE (v4.isRunning());
    struct Case { const char* host; const char* noProxy; bool exempt; };
    const Case cases[] = {
        { "updates.example.test",  "*",                        true },
        { "updates.example.test",  " *",                       false },   // "*" only alone
        { "updates.example.test",  "x.example,*",              false },
        { "updates.example.test",  "",                         false },
        { "updates.example.test",  "updates.example.test",     true },
        { "updates.example.test",  "example.test",             true },
        { "updates.example.test",  ".example.test",            true },
        { "updates.example.test",  "EXAMPLE.test.",            true },
        { "updates.example.test",  "test",                     true },
        { "updates.example.test",  "*.example.test",           false },
        { "updates.example.test",  "ample.test",               false },
        { "updates.example.test",  "x.example example.test",   true },    // blanks separate too
        { "updates.example.test",  "x.example,\t.example.test", true },
        { "updates.example.test",  "x.example;example.test",   false },
        { "updates.example.test",  "updates.example.test:80",  false },
        { "updates.example.test.", "example.test",             true },
        { "localhost",             "127.0.0.1",                false },
        { "127.0.0.1",             "127.0.0.1",                true },
        { "127.0.0.1",             "127.0.0.0/8",              true },
        { "127.0.0.1",             "127.0.0.0/31",             true },
        { "127.0.0.1",             "127.0.0.2/31",             false },
        { "127.0.0.1",             "127.0.0.1/32",             true },
        { "127.0.0.1",             "127.0.0.0/32",             false },    // 32 bits: the address alone
        { "127.0.0.1",             "127.0.0.0/0",              false },   // 0 bits: the address alone
        { "127.0.0.1",             "127.0.0.0/33",             false },
        { "127.0.0.1",             "127.0.0.1/x",              true },
        { "127.0.0.1",             "0.0.1",                    false },
        { "127.0.0.1",             "localhost",                false },
        { "[::1]",                 "::1",                      true },
        { "[::1]",                 "[::1]",                    false },
        { "[::1]",                 "::1/128",                  false },   // compared as text
        { "[::1]",                 "*",                        true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.host) + " " + juce::String (c.noProxy).quoted());
        EXPECT_EQ (TaJuceProxyChoice::isExempt (c.host, c.noProxy), c.exempt);

        const bool ipv6 = juce::String (c.host).startsWithChar ('[');
        if (ipv6 && ! v6.isRunning())
            continue;
        auto& server = ipv6 ? v6 : v4;
        const auto port = juce::String (server.getPort());
        clearProxyVariables();
        ::setenv ("http_proxy", ("http://127.0.0.1:" + juce::String (v4.getPort())).toRawUTF8(), 1);
        ::setenv ("no_proxy", c.noProxy, 1);
        const auto line = juce::String (c.host) + ":" + port + ":127.0.0.1";
        const std::unique_ptr<curl_slist, decltype (&curl_slist_free_all)> resolve (curl_slist_append (nullptr, line.toRawUTF8()), curl_slist_free_all);
        const std::unique_ptr<CURL, decltype (&curl_easy_cleanup)> easy (curl_easy_init(), curl_easy_cleanup);
        ASSERT_NE (easy, nullptr);
        const auto address = "http://" + juce::String (c.host) + ":" + port + "/np";
        curl_easy_setopt (easy.get(), CURLOPT_URL, address.toRawUTF8());
        curl_easy_setopt (easy.get(), CURLOPT_RESOLVE, ipv6 ? nullptr : resolve.get());
        curl_easy_setopt (easy.get(), CURLOPT_TIMEOUT_MS, 5000L);
        curl_easy_setopt (easy.get(), CURLOPT_WRITEFUNCTION, discardBody);
        const auto proxiedBefore = v4.getRequests().joinIntoString ("\n").getNumBytesAsUTF8();
        EXPECT_EQ (curl_easy_perform (easy.get()), CURLE_OK);
        const auto requests = v4.getRequests().joinIntoString ("\n");
        const bool viaProxy = requests.substring ((int) proxiedBefore).contains ("GET http://");
        EXPECT_EQ (! viaProxy, c.exempt) << "libcurl judged otherwise";
    }
}

TEST_F (UpdateCheck, TheGuardRefusesEveryResolveButTheAddressesItCounts)
{
    // libcurl asks the guard before every resolve it would start for a host that no
    // CURLOPT_RESOLVE line names, IPv4 and IPv6 addresses included (it reads those itself once
    // the guard lets it): the guard lets through as many as it was given and refuses the rest,
    // so that libcurl ends the request as one whose host was not found, promptly, and never asks
    // the system's resolver (whose silent name server would hold it for 30 s).
    tatest::LoopbackHttpServer v4;
    tatest::LoopbackHttpServer v6 (tatest::LoopbackHttpServer::Family::v6);
    ASSERT_TRUE (v4.isRunning());
    tatest::LoopbackHttpServer::Response answer;
    answer.body = "VERSION_Velidor,1.0.0.6";
    v4.setResponse ("/g", answer);
    v6.setResponse ("/g", answer);
    const auto port4 = juce::String (v4.getPort());
    const auto port6 = juce::String (v6.isRunning() ? v6.getPort() : v4.getPort());

    struct Case { const char* what; juce::String address; int addressResolves; bool resolved; };
    const Case cases[] = {
        { "an IPv4 address, none counted",  "http://127.0.0.1:" + port4 + "/g",            0, false },
        { "an IPv6 address, none counted",  "http://[::1]:" + port6 + "/g",                0, false },
        { "an IPv6 address, one counted",   "http://[::1]:" + port6 + "/g",                1, true },
        { "a name, none counted",           "http://updates.example.test:" + port4 + "/g", 0, false },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        int left = c.addressResolves;
        const std::unique_ptr<CURL, decltype (&curl_easy_cleanup)> easy (curl_easy_init(), curl_easy_cleanup);
        ASSERT_NE (easy, nullptr);
        curl_easy_setopt (easy.get(), CURLOPT_URL, c.address.toRawUTF8());
        curl_easy_setopt (easy.get(), CURLOPT_PROXY, "");
        curl_easy_setopt (easy.get(), CURLOPT_RESOLVER_START_FUNCTION, TaJuceCurlResolve::guardResolve);
        curl_easy_setopt (easy.get(), CURLOPT_RESOLVER_START_DATA, &left);
        curl_easy_setopt (easy.get(), CURLOPT_TIMEOUT_MS, 5000L);
        curl_easy_setopt (easy.get(), CURLOPT_WRITEFUNCTION, discardBody);
        const auto started = now();
        const auto result = curl_easy_perform (easy.get());
        const auto tookMs = now() - started;

        // (Without IPv6 on the loopback the address let through fails to connect instead.)
        EXPECT_EQ (result == CURLE_COULDNT_RESOLVE_HOST, ! c.resolved) << curl_easy_strerror (result);
        if (c.resolved && v6.isRunning())
        {
            EXPECT_EQ (result, CURLE_OK) << curl_easy_strerror (result);
        }
        EXPECT_LT (tookMs, 2000.0);   // (a margin for a loaded machine; libcurl's resolver took 30 s)
        EXPECT_EQ (left, 0);
        EXPECT_EQ (systemLookUps.load(), 0) << "libcurl's resolver was asked";
    }
}

TEST_F (UpdateCheck, ResolveLinesNameTheHostAndPortLibcurlLooksUp)
{
    // The proxy libcurl is given (the environment's, unless no_proxy exempts the server) and the
    // names it looks up: the server's with the address's port or its scheme's, without a proxy
    // or through one that wants its address (socks4, socks5); a proxy's with its own port (1080
    // without one, 443 for an https proxy). An IPv4 address gets a line of its own; an IPv6
    // address none (libcurl reads it, and the guard lets it through). A server that is an IPv6
    // address goes to a socks5 proxy as socks5h; a socks4 proxy cannot take it.
    tatest::TestNameServer answering (tatest::TestNameServer::Mode::answersLoopback);
    ASSERT_TRUE (answering.isRunning());
    TaJuceNameLookup::setNameServersForTests (answering.getAddress());
    const juce::String both ("127.0.0.1,[::1]");
    const juce::String server ("updates.example.test:443:" + both);
    // Names of 255 bytes, which SOCKS5 carries, and of 256, which libcurl would look up itself.
    const auto longName = [] (int bytes)
    {
        const auto label = juce::String::repeatedString ("a", 63) + ".";
        return juce::String::repeatedString (label, 3) + juce::String::repeatedString ("b", bytes - 3 * 64 - 5) + ".test";
    };
    const auto longest = longName (255), tooLong = longName (256);
    ASSERT_EQ (longest.getNumBytesAsUTF8(), 255u);
    struct Case { juce::String address; const char* proxy; const char* noProxy; bool ok; const char* proxyGiven;
                  std::vector<juce::String> lines; int addressResolves; };
    const Case cases[] = {
        { "https://Updates.Example.test/x",     "", "", true, "", { server }, 0 },
        { "http://updates.example.test/x",      "", "", true, "", { "updates.example.test:80:" + both }, 0 },
        { "http://updates.example.test:8080/x", "", "", true, "", { "updates.example.test:8080:" + both }, 0 },
        { "updates.example.test/x",             "", "", true, "", { "updates.example.test:80:" + both }, 0 },   // libcurl guesses http
        { "https://updates.example.test./x",    "", "", true, "", { "updates.example.test.:443:" + both }, 0 },
        { "http://127.0.0.1:8080/x",            "", "", true, "", { "127.0.0.1:8080:127.0.0.1" }, 0 },
        { "http://[::1]:8080/x",                "", "", true, "", {}, 1 },
        { "https://updates.example.test/x", "proxy.example.test", "", true, "proxy.example.test",
          { "proxy.example.test:1080:" + both }, 0 },
        { "https://updates.example.test/x", "https://proxy.example.test", "", true, "https://proxy.example.test",
          { "proxy.example.test:443:" + both }, 0 },
        { "https://updates.example.test/x", "socks5://proxy.example.test:99", "", true, "socks5://proxy.example.test:99",
          { "proxy.example.test:99:" + both, server }, 0 },
        { "https://updates.example.test/x", "socks://proxy.example.test:99", "", true, "socks://proxy.example.test:99",
          { "proxy.example.test:99:" + both, server }, 0 },
        { "https://updates.example.test/x", "socks5h://proxy.example.test:99", "", true, "socks5h://proxy.example.test:99",
          { "proxy.example.test:99:" + both }, 0 },
        { "https://updates.example.test/x", "socks4a://proxy.example.test:99", "", true, "socks4a://proxy.example.test:99",
          { "proxy.example.test:99:" + both }, 0 },
        { "https://" + longest + "/x", "socks5h://proxy.example.test:99", "", true, "socks5h://proxy.example.test:99",
          { "proxy.example.test:99:" + both }, 0 },
        { "https://" + tooLong + "/x", "socks5h://proxy.example.test:99", "", false, "", {}, 0 },
        { "https://updates.example.test/x", "http://192.0.2.1:3128", "", true, "http://192.0.2.1:3128",
          { "192.0.2.1:3128:192.0.2.1" }, 0 },
        { "https://updates.example.test/x", "socks5://[2001:db8::1]:99", "", true, "socks5://[2001:db8::1]:99",
          { server }, 1 },
        { "https://[::1]:8443/x", "socks5://proxy.example.test:99", "", true, "socks5h://proxy.example.test:99/",
          { "proxy.example.test:99:" + both }, 0 },
        { "https://[::1]:8443/x", "socks4://proxy.example.test:99", "", false, "", {}, 0 },
        { "https://updates.example.test/x", "http://proxy.example.test", "example.test", true, "", { server }, 0 },
        { "https://updates.example.test/x", "ftp://proxy.example.test", "", false, "", {}, 0 },
        { "ftp://updates.example.test/x",       "", "", false, "", {}, 0 },
        { "not an address",                     "", "", false, "", {}, 0 },
    };
    const std::atomic<bool> never { false };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.address + " " + c.proxy + " " + c.noProxy);
        clearProxyVariables();
        ::setenv ("https_proxy", c.proxy, 1);
        ::setenv ("http_proxy", c.proxy, 1);
        ::setenv ("no_proxy", c.noProxy, 1);
        const auto r = TaJuceCurlResolve::lookUp (c.address, now() + 5000.0, never);
        EXPECT_EQ (r.ok, c.ok) << r.error;
        if (c.ok)
        {
            EXPECT_EQ (r.proxy, c.proxyGiven);
        }
        EXPECT_EQ (inAddressOrder (r.resolveLines), inAddressOrder (juce::StringArray (c.lines.data(), (int) c.lines.size())));
        EXPECT_EQ (r.addressResolves, c.addressResolves);
    }
}
