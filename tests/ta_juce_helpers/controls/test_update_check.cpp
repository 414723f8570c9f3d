// The update check and the hotlink addresses: versionNumber and the decision as tables, the
// exact addresses, the settings behind them, and the whole check through the menu against a
// loopback HTTP server of the test's own (plain HTTP is accepted for loopback hosts only),
// also when that server cuts its replies off, trickles them or sends Location first.
#include "MenuTestSupport.h"

#include "support/FrameProbe.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScratchSettings.h"
#include "ta_juce_helpers/controls/TaJuceWebLauncher.h"
#include "ta_juce_helpers/controls/menu/TaJuceFetchWorker.h"
#include "ta_juce_helpers/controls/menu/TaJuceHotlink.h"
#include "ta_juce_helpers/controls/menu/TaJuceHttpTransfer.h"
#include "ta_juce_helpers/controls/menu/TaJuceVersionCheck.h"
#include "ta_juce_helpers/platform/TaJuceSettings.h"

#include <cstdlib>
#include <cstring>
#include <limits>

using namespace menutest;
using Outcome = TaJuceVersionCheck::Outcome;

TEST (VersionNumber, Table)
{
    struct Case { const char* text; juce::int64 number; };
    const Case cases[] = {
        { "1.0.0.5",            1000000005LL },
        { "1.0.0.6",            1000000006LL },
        { "1.2",                1002000000LL },            // missing pieces are 0
        { "1.0",                1000000000LL },
        { "",                   0 },
        { "1.2.3.4.5",          1002003004LL },            // pieces after the fourth are ignored
        { "1.1000.0.0",         2000000000LL },            // 1000 carries into the next higher piece
        { "0.0.0.999",          999 },
        { "99999999999.0.0.0",  2147483647LL * 1000000000LL },   // a huge piece saturates, never overflows
        { "2147483647.2147483647.2147483647.2147483647",
          ((2147483647LL * 1000 + 2147483647LL) * 1000 + 2147483647LL) * 1000 + 2147483647LL },
        { "-1.0.0.0",           -1000000000LL },
        { " 7.x.-3.+4",         7000000000LL - 3000 + 4 }, // atoi: blanks, sign, digits up to another character
        { "1.2beta.3rc.4",      1002003004LL },
        { "\"1.2\".3",          3000000 },                 // a quoted stretch is one piece that reads as 0
        { "abc",                0 },
        { "1..5",               1000005000LL },            // an empty piece reads as 0 (tokens keep it)
    };
    for (auto& c : cases)
        EXPECT_EQ (TaJuceVersionCheck::versionNumber (c.text), c.number) << '"' << c.text << '"';
}

TEST (UpdateDecision, Table)
{
    struct Case { const char* reply; const char* installed; Outcome outcome; };
    const Case cases[] = {
        { "VERSION_Velidor,1.0.0.6",                      "1.0.0.5", Outcome::newerVersionAvailable },
        { "VERSION_Velidor,1.0.0.5",                      "1.0.0.5", Outcome::haveCurrentVersion },
        { "VERSION_Velidor,1.0.0.4",                      "1.0.0.5", Outcome::havePreReleaseVersion },
        { "VERSION_Other,9.0,VERSION_Velidor,1.0.0.5,x",  "1.0.0.5", Outcome::haveCurrentVersion },
        { "VERSION_Velidor,1.0",                          "1.0.0.0", Outcome::haveCurrentVersion },
        { "x, VERSION_Velidor,1.0.0.6",                   "1.0.0.5", Outcome::errorContactingServer },  // a blank makes another piece
        { "version_Velidor,1.0.0.6",                      "1.0.0.5", Outcome::errorContactingServer },  // case matters
        { "\"VERSION_Velidor,1.0.0.6\"",                  "1.0.0.5", Outcome::errorContactingServer },  // quoted: one piece
        { "a,VERSION_Velidor",                            "1.0.0.5", Outcome::havePreReleaseVersion },  // compared with 0
        { "",                                             "1.0.0.5", Outcome::errorContactingServer },
        { "<html>Not here</html>",                        "1.0.0.5", Outcome::errorContactingServer },
        { "VERSION_Velidor,1.0.0.6,VERSION_Velidor,1.0.0.1", "1.0.0.5", Outcome::newerVersionAvailable },  // the first entry counts
    };
    for (auto& c : cases)
        EXPECT_EQ (TaJuceVersionCheck::decide (c.reply, "Velidor", c.installed), c.outcome) << '"' << c.reply << '"';
}

TEST (Hotlink, ExactAddressesForTodaysValues)
{
    // The product's identity, a VST3 instance of a Linux build.
    EXPECT_EQ (TaJuceHotlink::buildUrl (TaJuceHotlink::defaultServer, "GET_VERSIONS", "Velidor", "1.0.0.5", "LINUX_VST3"),
               "https://www.tarvoaudio.example/hotlink.php?id=Velidor&version=1.0.0.5&hotlink=GET_VERSIONS&format=LINUX_VST3&procdepth=3264");
    EXPECT_EQ (TaJuceHotlink::buildUrl (TaJuceHotlink::defaultServer, "DOWNLOAD_CR", "Velidor", "1.0.0.5", "LINUX_VST"),
               "https://www.tarvoaudio.example/hotlink.php?id=Velidor&version=1.0.0.5&hotlink=DOWNLOAD_CR&format=LINUX_VST&procdepth=3264");

    // Values that would change the address are escaped as parameters.
    EXPECT_EQ (TaJuceHotlink::buildUrl ("https://h.example/", "N", "a b&c=d", "1#2", "F"),
               "https://h.example/hotlink.php?id=a%20b%26c%3Dd&version=1%232&hotlink=N&format=F&procdepth=3264");

    // Through the processor: its format tag.
    for (auto [type, tag] : { std::pair { juce::AudioProcessor::wrapperType_VST3, "LINUX_VST3" },
                              std::pair { juce::AudioProcessor::wrapperType_VST, "LINUX_VST" } })
    {
        auto processor = tatest::makeTestProcessor (2, 48000.0, 512, type, false);
        EXPECT_EQ (TaJuceHotlink::buildUrl (TaJuceHotlink::getVersionsLink, processor.get()),
                   juce::String ("https://www.tarvoaudio.example/hotlink.php?id=TestProduct&version=0.1.0.0&hotlink=GET_VERSIONS&format=")
                   + tag + "&procdepth=3264");
    }
}

namespace
{
class HotlinkSettingsTest : public tatest::ScratchSettingsTest
{
protected:
    void setMaker (const char* name, const juce::String& value)
    {
        ASSERT_TRUE (ta::writeRegistryString (ta::getMakerRegistryKey(), name, value));
    }
};
} // namespace

TEST_F (HotlinkSettingsTest, ServerAndSupportAddressesComeFromSettingsWhenUsable)
{
    struct Case { const char* stored; const char* server; bool warned; };
    const Case servers[] = {
        { "",                                 TaJuceHotlink::defaultServer, false },
        { "https://updates.example.org/v1/",  "https://updates.example.org/v1/", false },
        { "https://updates.example.org",      "https://updates.example.org/", false },   // the slash is added
        { "http://127.0.0.1:8080",            "http://127.0.0.1:8080/", false },          // plain http on loopback
        { "http://localhost/",                "http://localhost/", false },
        { "http://updates.example.org/",      TaJuceHotlink::defaultServer, true },       // plain http elsewhere
        { "http://127.0.0.1.example.org/",    TaJuceHotlink::defaultServer, true },
        { "ftp://updates.example.org/",       TaJuceHotlink::defaultServer, true },
        { "https://user@updates.example.org/", TaJuceHotlink::defaultServer, true },
        { "https://updates.example.org/?a=",  TaJuceHotlink::defaultServer, true },
        { "https://up dates.example.org/",    TaJuceHotlink::defaultServer, true },
        { "javascript:alert(1)",              TaJuceHotlink::defaultServer, true },
        // An '@' in the path is the path's (the authority ends at the first '/'); in the
        // authority it is user information, and a port must be a number.
        { "https://updates.example.test/p@th/", "https://updates.example.test/p@th/", false },
        { "https://updates.example.test/a/p@th", "https://updates.example.test/a/p@th/", false },
        { "http://127.0.0.1:8080/~jdoe@home/", "http://127.0.0.1:8080/~jdoe@home/", false },
        { "https://updates.example.test:8443/v1/", "https://updates.example.test:8443/v1/", false },
        { "https://updates.example.test/p@th/?mail=a@b.example", TaJuceHotlink::defaultServer, true },
        { "https://jdoe:pa/th@updates.example.test/", TaJuceHotlink::defaultServer, true },   // the port "pa"
        { "https://updates.example.test:84x3/", TaJuceHotlink::defaultServer, true },
        // A port is 1 to 65535, written as its number; an escape in the host may hide an '@'.
        { "https://updates.example.test:1/",   "https://updates.example.test:1/", false },
        { "https://updates.example.test:65535/", "https://updates.example.test:65535/", false },
        { "https://updates.example.test:0/",   TaJuceHotlink::defaultServer, true },
        { "https://updates.example.test:65536/", TaJuceHotlink::defaultServer, true },
        { "https://updates.example.test:4294967739/", TaJuceHotlink::defaultServer, true },   // 443 if wrapped in 32 bits
        { "https://updates.example.test:99999999999999999999/", TaJuceHotlink::defaultServer, true },
        { "https://updates.example.test:0443/", TaJuceHotlink::defaultServer, true },
        { "https://updates.example.org%40evil.example/", TaJuceHotlink::defaultServer, true },
        { "https://updates%2Eexample.org/",     TaJuceHotlink::defaultServer, true },
    };
    for (auto& c : servers)
    {
        SCOPED_TRACE (c.stored);
        setMaker (TaJuceHotlink::serverSettingName, c.stored);
        tatest::LogCapture log;
        EXPECT_EQ (TaJuceHotlink::getServerAddress(), c.server);
        EXPECT_EQ (log.problems().size(), c.warned ? 1 : 0);
    }

    // A line or paragraph separator inside the stored address: the default, and the WARNING
    // line shows the character escaped.
    for (juce::juce_wchar separator : { 0x85, 0x2028, 0x2029 })
    {
        setMaker (TaJuceHotlink::serverSettingName, "https://updates.example.org/" + juce::String::charToString (separator) + "v1/");
        tatest::LogCapture log;
        EXPECT_EQ (TaJuceHotlink::getServerAddress(), TaJuceHotlink::defaultServer) << (int) separator;
        ASSERT_EQ (log.problems().size(), 1) << (int) separator;
        EXPECT_TRUE (log.problems()[0].contains ("updates.example.org/\\u" + juce::String::toHexString ((int) separator).paddedLeft ('0', 4)))
            << log.problems()[0];
    }

    struct Mail { const char* stored; const char* address; };
    const Mail mails[] = {
        { "",                       TaJuceHotlink::defaultSupportAddress },
        { "help@example.org",       "help@example.org" },
        { "two words@example.org",  TaJuceHotlink::defaultSupportAddress },
        { "<x@example.org>",        TaJuceHotlink::defaultSupportAddress },
        { "no-at-sign",             TaJuceHotlink::defaultSupportAddress },
        { "a@b@c",                  TaJuceHotlink::defaultSupportAddress },
    };
    for (auto& m : mails)
    {
        setMaker (TaJuceHotlink::supportSettingName, m.stored);
        EXPECT_EQ (TaJuceHotlink::getSupportAddress(), m.address) << m.stored;
    }
}

TEST_F (HotlinkSettingsTest, AnAddressInALogLineShowsNothingThatMayBeASecret)
{
    // Secrets ("S3cret", and the user names "jdoe" and "alice") in every place an address may
    // hold them, and in places a reader may take for one. Whatever may be user information
    // goes: all from the scheme's "//" (or the start, without a scheme) up to the last '@' (or
    // "%40"), and so do the query and the fragment; when a '?' or '#' stands before that '@',
    // all after the scheme goes. Judged on three lines that quote an address: the refused
    // server setting (exactly), a refused web link and a refused fetch.
    struct Case { juce::String stored; const char* shown; const char* leftOut; };
    const Case cases[] = {
        { "https://jdoe:S3cret@updates.example.org/",                  "https://updates.example.org/",    "user information" },
        { "https://jdoe@updates.example.org/v1/",                      "https://updates.example.org/v1/", "user information" },
        { "https://jdoe:S3cret@S3cret@updates.example.org/",           "https://updates.example.org/",    "user information" },
        { "https://updates.example.org/?key=S3cret",                   "https://updates.example.org/",    "query" },
        { "https://updates.example.org/v1/#S3cret",                    "https://updates.example.org/v1/", "fragment" },
        { "https://updates.example.org/#a?key=S3cret",                 "https://updates.example.org/",    "fragment" },
        { "http://jdoe:S3cret@updates.example.org/v1?key=S3cret#S3cret", "http://updates.example.org/v1",
          "user information, query and fragment" },
        // A password with '/', '?' or '#' as it is: RFC 3986 ends the authority there, a user
        // meant it as the password; either way nothing of it shows.
        { "https://alice:pa/S3cret@updates.example.org/",              "https://updates.example.org/",    "user information" },
        { "https://alice:S3cret#1@updates.example.org/",               "https://",                        "user information and fragment" },
        { "https://alice:S3cret?x@updates.example.org/",               "https://",                        "user information and query" },
        { "https://jdoe:S3cret@cr#S3cret@updates.example.org/",        "https://",                        "user information and fragment" },
        // An '@' in the path, query or fragment: what may follow user information goes with it.
        { "https://updates.example.test/?mail=a@b.example&token=S3cret", "https://",                      "user information and query" },
        { "https://updates.example.test/#x@S3cret",                    "https://",                        "user information and fragment" },
        { "https://updates.example.test/p@th/?key=S3cret",             "https://th/",                     "user information and query" },
        // Schemes nested, missing, empty or malformed: from the start.
        { "https://jdoe@https://jdoe:S3cret@updates.example.org/",     "https://updates.example.org/",    "user information" },
        { "https://x@http://jdoe:S3cret@updates.example.org/",         "https://updates.example.org/",    "user information" },
        { "jdoe:S3cret@updates.example.org/",                          "updates.example.org/",            "user information" },
        { "jdoe:S3cret@https://updates.example.org/",                  "https://updates.example.org/",    "user information" },
        { "://jdoe:S3cret@x/",                                         "x/",                              "user information" },
        { "1https://jdoe:S3cret@x/",                                   "x/",                              "user information" },
        // What is left once user information went may be an address with secrets of its own.
        { "ht@tps://jdoe:S3cret,",                                     "tps:///",                         "user information" },
        // A password whose '@' and host are missing: the authority goes whole.
        { "https://jdoe:S3cret/v1/",                                   "https:///v1/",                    "user information" },
        { "https://jdoe:S3cret",                                       "https:///",                       "user information" },
        { "jdoe:S3cret",                                               "/",                               "user information" },
        { "https://[::1]:S3cret/",                                     "https:///",                       "user information" },
        // A ']' closes an IPv6 literal only when the authority begins with its '[', and a
        // literal holds hex digits, ':' and '.' alone; any other host holds no ':'.
        { "https://jdoe:S3cret]/v1/",                                  "https:///v1/",                    "user information" },
        { "https://jdoe:[S3cret]/v1/",                                 "https:///v1/",                    "user information" },
        { "http://[jdoe:S3cret]/",                                     "http:///",                        "user information" },
        { "https://jdoe:S3cret:/",                                     "https:///",                       "user information" },
        { "https://jdoe:S3cret:443/",                                  "https:///",                       "user information" },
        // An authority after any "://", a scheme's or not: a quote or a bracket before the
        // scheme, a second address inside the first.
        { "\"https://jdoe:S3cret/\"",                                  "\"https:///\"/",                  "user information" },
        { "<https://jdoe:S3cret>",                                     "<https:///",                      "user information" },
        { "https://jdoe:S3cret://updates.example.org/",                "https:////updates.example.org/",  "user information" },
        { "http://updates.example.org/https://jdoe:S3cret/",           "http://updates.example.org/https:///", "user information" },
        // Escaped: an '@' written "%40" ends user information as well.
        { "https://jdoe:S3cret%40updates.example.org/",                "https://updates.example.org/",    "user information" },
        { "https://jdoe%3AS3cret@updates.example.org/",                "https://updates.example.org/",    "user information" },
        // Longer than a line shows: left out before the line is cut.
        { "https://jdoe:" + juce::String::repeatedString ("S3cret", 50) + "@updates.example.org/",
          "https://updates.example.org/", "user information" },
        // Nothing that may be a secret: as stored.
        { "http://updates.example.org/",                               "http://updates.example.org/",     nullptr },
        { "ftp://updates.example.org/files/",                          "ftp://updates.example.org/files/", nullptr },
        { "https://updates.example.org:0/",                            "https://updates.example.org:0/",  nullptr },
        { "https://[::1]:99999/",                                      "https://[::1]:99999/",            nullptr },
        { "http://[2001:db8::a]:8443/",                                "http://[2001:db8::a]:8443/",      nullptr },
    };

    std::vector<juce::StringArray> started;
    ta::setProgramStarterForTesting ([&] (const juce::StringArray& argv) { started.push_back (argv); return true; });
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        const auto expectNoSecret = [] (const tatest::LogCapture& log)
        {
            ASSERT_EQ (log.problems().size(), 1) << log.all();
            for (auto* secret : { "S3cret", "jdoe", "alice" })
                EXPECT_FALSE (log.all().contains (secret)) << log.all();
        };
        {
            setMaker (TaJuceHotlink::serverSettingName, c.stored);
            tatest::LogCapture log;
            EXPECT_EQ (TaJuceHotlink::getServerAddress(), TaJuceHotlink::defaultServer);
            expectNoSecret (log);
            const auto leftOut = c.leftOut != nullptr ? juce::String (" (shown without its ") + c.leftOut + ")" : juce::String();
            EXPECT_EQ (log.problems()[0], "WARNING: the setting HotlinkServer holds " + juce::String (c.shown).quoted() + leftOut
                                          + ", which is not usable; https://www.tarvoaudio.example/ is used instead");
        }
        // (A blank makes every one of them refused at once, before any connection.)
        {
            tatest::LogCapture log;
            EXPECT_FALSE (ta::openWebAddress (c.stored + " "));
            expectNoSecret (log);
        }
        {
            tatest::LogCapture log;
            EXPECT_FALSE (TaJuceFetchWorker::fetch (c.stored + " ", {}).ok);
            expectNoSecret (log);
        }
    }
    ta::setProgramStarterForTesting ({});
    EXPECT_TRUE (started.empty());
}

TEST (FetchWorker, AddressRulesTable)
{
    struct Case { const char* address; bool allowed; };
    const Case cases[] = {
        { "https://www.tarvoaudio.example/hotlink.php?x=1", true },
        { "https://[2001:db8::1]:8443/",                    true },
        { "http://127.0.0.1:1234/x",                        true },
        { "http://127.255.0.9/",                            true },
        { "http://localhost:80/",                           true },
        { "http://[::1]:8080/",                             true },
        { "HTTPS://UPPER.example/",                         true },
        { "http://www.tarvoaudio.example/",                 false },
        { "http://128.0.0.1/",                              false },
        { "http://127.0.0.1.evil.example/",                 false },
        { "http://127.0.0.1@evil.example/",                 false },
        { "https://user:pw@host.example/",                  false },
        { "https://host.example/p@th/?to=a@b#c@d",          true },    // the path's, the query's, the fragment's
        { "https://user:pa/th@host.example/",               false },   // the host "user", the port "pa"
        { "https://host.example:84x3/",                     false },
        // A port that can be one, written as its number, without overflow: 1 to 65535.
        { "https://host.example:1/",                        true },
        { "https://host.example:65535/",                    true },
        { "https://host.example:0/",                        false },
        { "https://host.example:65536/",                    false },
        { "https://host.example:4294967739/",               false },   // 443 if wrapped in 32 bits
        { "https://host.example:99999999999999999999/",     false },
        { "https://host.example:0443/",                     false },
        { "http://[::1]:0/",                                false },
        // An escape in the host ("%40" is an '@').
        { "https://host.example%40evil.example/",           false },
        { "http://127.0.0.1%2f/",                           false },
        { "https://host.example/p%40th/",                   true },    // the path's
        { "http://[::1]x/",                                 false },
        { "https://host.example:/",                         true },    // an empty port is the scheme's
        { "file:///etc/passwd",                             false },
        { "ftp://127.0.0.1/",                               false },
        { "https:///nohost",                                false },
        { "https://host.example/a b",                       false },
        { "https://host.example/\n",                        false },
        { "",                                               false },
    };
    for (auto& c : cases)
        EXPECT_EQ (TaJuceFetchWorker::isAllowedAddress (c.address), c.allowed) << c.address;

    EXPECT_EQ (TaJuceFetchWorker::resolveRedirect ("http://127.0.0.1:99/a/b?c", "/x?y"), "http://127.0.0.1:99/x?y");
    EXPECT_EQ (TaJuceFetchWorker::resolveRedirect ("http://127.0.0.1:99/a", "https://other.example/"), "https://other.example/");
    EXPECT_EQ (TaJuceFetchWorker::resolveRedirect ("http://127.0.0.1:99/a", "//other.example/"), "//other.example/");

    // The server a redirect must stay on: scheme, host and port.
    struct Server { const char* address; const char* server; };
    const Server servers[] = {
        { "https://www.tarvoaudio.example/hotlink.php?x=1", "https://www.tarvoaudio.example:443" },
        { "https://WWW.tarvoaudio.example:443/",            "https://www.tarvoaudio.example:443" },
        { "http://127.0.0.1:0080/a",                        "http://127.0.0.1:80" },
        { "http://[::1]:8080/",                             "http://[::1]:8080" },
        { "http://127.0.0.1:8081/a",                        "http://127.0.0.1:8081" },
        { "https://www.tarvoaudio.example:8443/",           "https://www.tarvoaudio.example:8443" },
        { "//other.example/",                               "" },
    };
    for (auto& c : servers)
        EXPECT_EQ (TaJuceFetchWorker::serverOf (c.address), c.server) << c.address;
}

TEST (HttpTransfer, HeadLinesTable)
{
    // The head as libcurl hands it over, line by line: Location wherever it stands, a status
    // line that starts the head afresh (after an interim answer), the blank line that ends it.
    struct Case { std::vector<const char*> lines; int status; const char* location; juce::int64 length; bool complete;
                  bool lengthsDiffer = false; bool lengthMalformed = false; };
    const Case cases[] = {
        { { "HTTP/1.1 302 Found\r\n", "Location: /second\r\n", "Content-Length: 0\r\n", "\r\n" }, 302, "/second", 0, true },
        { { "HTTP/1.1 302 Found\r\n", "Content-Length: 0\r\n", "Location:  /second \r\n", "\r\n" }, 302, "/second", 0, true },
        { { "HTTP/2 301\r\n", "location: https://h.example/x\r\n", "\r\n" },                      301, "https://h.example/x", -1, true },
        { { "HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 200 OK\r\n", "Content-Length: 41\r\n", "\r\n" }, 200, "", 41, true },
        { { "HTTP/1.1 200 OK\r\n", "Content-Length: 41\r\n" },                                      200, "", 41, false },   // unended
        { { "HTTP/1.1 200 OK\r\n", "Content-Length: -5\r\n", "\r\n" },                              200, "", -1, true, false, true },
        // Digits past what a length can be: as long as can be, never wrapped or taken as none.
        { { "HTTP/1.1 200 OK\r\n", "Content-Length: 99999999999999999999\r\n", "\r\n" },            200, "", std::numeric_limits<juce::int64>::max(), true },
        { { "HTTP/1.1 200 OK\r\n", "Content-Length: 0000000000000000000045\r\n", "\r\n" },          200, "", 45, true },
        { { "HTTP/1.1 200 OK\r\n", "Content-Length:\t45 \r\n", "\r\n" },                           200, "", 45, true },
        { { "HTTP/1.1 2x0 OK\r\n", "\r\n" },                                                           0, "", -1, false },
        { { "X-Location: /not\r\n", " Location: /folded\r\n", "\r\n" },                             0, "", -1, false },
        // An interim answer's headers never reach the final head, nor its end.
        { { "HTTP/1.1 100 Continue\r\n", "Location: /interim\r\n", "Content-Length: 3\r\n", "\r\n",
            "HTTP/1.1 200 OK\r\n", "Transfer-Encoding: chunked\r\n", "\r\n" },                       200, "", -1, true },
        { { "HTTP/1.1 103 Early Hints\r\n", "Location: /interim\r\n", "Content-Length: 3\r\n", "\r\n",
            "HTTP/1.1 302 Found\r\n", "Content-Length: 45\r\n", "\r\n" },                             302, "", 45, true },
        { { "HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 200 OK\r\n", "Content-Length: 41\r\n" }, 200, "", 41, false },
        // Content-Length repeated or as a list: one length, or a malformed head.
        { { "HTTP/1.1 200 OK\r\n", "Content-Length: 45\r\n", "content-length: 45, 45\r\n", "\r\n" }, 200, "", 45, true },
        { { "HTTP/1.1 200 OK\r\n", "Content-Length: 10\r\n", "Content-Length: 45\r\n", "\r\n" },  200, "", 10, true, true },
        { { "HTTP/1.1 200 OK\r\n", "Content-Length: 45,10\r\n", "\r\n" },                           200, "", 45, true, true },
        // A value is digits and nothing else (blanks around it aside): anything more is malformed,
        // never read by its leading digits.
        { { "HTTP/1.1 200 OK\r\n", "Content-Length: x\r\n", "Content-Length: 45\r\n", "\r\n" },   200, "", 45, true, false, true },
        { { "HTTP/1.1 200 OK\r\n", "Content-Length: 21x\r\n", "\r\n" },                            200, "", -1, true, false, true },
        { { "HTTP/1.1 200 OK\r\n", "Content-Length: 21 27\r\n", "\r\n" },                          200, "", -1, true, false, true },
        { { "HTTP/1.1 200 OK\r\n", "Content-Length: +45\r\n", "\r\n" },                            200, "", -1, true, false, true },
        { { "HTTP/1.1 200 OK\r\n", "Content-Length: 45,\r\n", "\r\n" },                            200, "", 45, true, false, true },
        { { "HTTP/1.1 200 OK\r\n", "Content-Length:\r\n", "\r\n" },                                200, "", -1, true, false, true },
    };
    for (auto& c : cases)
    {
        TaJuceHttpTransfer::Head head;
        for (auto* line : c.lines)
            head.addLine (line, std::strlen (line));
        SCOPED_TRACE (c.lines.front());
        EXPECT_EQ (head.statusCode, c.status);
        EXPECT_EQ (head.location, c.location);
        EXPECT_EQ (head.contentLength, c.length);
        EXPECT_EQ (head.complete, c.complete);
        EXPECT_EQ (head.lengthsDiffer, c.lengthsDiffer);
        EXPECT_EQ (head.lengthMalformed, c.lengthMalformed);
    }

    // Where the body ends: a length, chunked as the last coding (the codings of every
    // Transfer-Encoding line make one list), or a status without a body; nothing else (the
    // request is HTTP/1.1 only: a status line that says HTTP/2 frames nothing).
    struct Framing { std::vector<const char*> lines; bool chunked; bool declared; bool redirect = false; };
    const Framing framings[] = {
        { { "HTTP/1.1 200 OK\r\n", "Content-Length: 41\r\n", "\r\n" },                          false, true },
        { { "HTTP/1.0 200 OK\r\n", "Content-Length: 0\r\n", "\r\n" },                           false, true },
        { { "HTTP/1.1 200 OK\r\n", "Transfer-Encoding: chunked\r\n", "\r\n" },                  true,  true },
        { { "HTTP/1.1 200 OK\r\n", "transfer-encoding:  Chunked \r\n", "\r\n" },                true,  true },
        { { "HTTP/1.1 200 OK\r\n", "Transfer-Encoding: gzip, chunked\r\n", "\r\n" },            true,  true },
        { { "HTTP/1.1 200 OK\r\n", "Transfer-Encoding: gzip\r\n", "Transfer-Encoding: chunked,\r\n", "\r\n" }, true, true },
        { { "HTTP/1.1 200 OK\r\n", "Transfer-Encoding: chunked, gzip\r\n", "\r\n" },            false, false },
        { { "HTTP/1.1 200 OK\r\n", "Transfer-Encoding: chunked\r\n", "Transfer-Encoding: gzip\r\n", "\r\n" }, false, false },
        { { "HTTP/1.1 200 OK\r\n", "Transfer-Encoding: xchunked\r\n", "\r\n" },                 false, false },
        { { "HTTP/1.1 200 OK\r\n", "Connection: close\r\n", "\r\n" },                           false, false },
        { { "HTTP/1.0 200 OK\r\n", "\r\n" },                                                      false, false },
        { { "HTTP/2 200\r\n", "\r\n" },                                                           false, false },
        { { "HTTP/1.1 100 Continue\r\n", "Content-Length: 3\r\n", "Transfer-Encoding: chunked\r\n", "\r\n",
            "HTTP/1.1 200 OK\r\n", "\r\n" },                                                      false, false },
        { { "HTTP/1.1 204 No Content\r\n", "\r\n" },                                              false, true },
        { { "HTTP/1.1 304 Not Modified\r\n", "\r\n" },                                            false, true },
        // A redirect is followed on its head alone, whether it declares where its body ends or not.
        { { "HTTP/1.1 302 Found\r\n", "Location: /second\r\n", "\r\n" },                       false, false, true },
        { { "HTTP/1.0 301 Moved Permanently\r\n", "Location: /second\r\n", "\r\n" },            false, false, true },
        { { "HTTP/1.1 303 See Other\r\n", "Location: /second\r\n", "Connection: close\r\n", "\r\n" }, false, false, true },
        { { "HTTP/1.1 307 Temporary Redirect\r\n", "Transfer-Encoding: chunked\r\n", "\r\n" },   true,  true,  true },
        { { "HTTP/1.1 308 Permanent Redirect\r\n", "Content-Length: 12\r\n", "\r\n" },          false, true,  true },
        { { "HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 302 Found\r\n", "\r\n" },              false, false, true },
        { { "HTTP/1.1 302 Found\r\n", "\r\n", "HTTP/1.1 200 OK\r\n", "\r\n" },                    false, false, false },
        { { "HTTP/1.1 300 Multiple Choices\r\n", "Location: /second\r\n", "\r\n" },              false, false, false },
        { { "HTTP/1.1 305 Use Proxy\r\n", "Location: /second\r\n", "\r\n" },                     false, false, false },
        { { "HTTP/1.1 304 Not Modified\r\n", "Location: /second\r\n", "\r\n" },                  false, true,  false },
    };
    for (auto& c : framings)
    {
        TaJuceHttpTransfer::Head head;
        juce::String trace;
        for (auto* line : c.lines)
        {
            head.addLine (line, std::strlen (line));
            trace << line;
        }
        SCOPED_TRACE (trace);
        EXPECT_EQ (head.chunked, c.chunked);
        EXPECT_EQ (head.declaresItsEnd(), c.declared);
        EXPECT_EQ (head.isRedirect(), c.redirect);
    }
}

namespace
{
/** The text lines of the page (its links and heading left out), joined with blanks. */
juce::String pageProse (TaJuceMenu& menu)
{
    juce::StringArray text;
    for (auto& line : pageLines (menu))
        if (! line.link)
            text.add (line.text);
    text.remove (0);   // the heading
    return text.joinIntoString (" ");
}
} // namespace

TEST (TimeOutTexts, NeverClaimLessTimeThanWasGiven)
{
    // The page says the time limit in whole seconds, rounded up; the fetch worker's failure
    // says it as it is.
    struct Case { int ms; const char* page; const char* failure; };
    const Case cases[] = {
        { 1,      "1 second",   "0.001" },
        { 500,    "1 second",   "0.5" },
        { 999,    "1 second",   "0.999" },
        { 1000,   "1 second",   "1" },
        { 1001,   "2 seconds",  "1.001" },
        { 1500,   "2 seconds",  "1.5" },
        { 10000,  "10 seconds", "10" },
        { 60000,  "60 seconds", "60" },
        { 60001,  "61 seconds", "60.001" },
    };

    MenuRig rig;
    rig.setMenuShown (true);
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.ms);
        rig.menu().showScreen (new TaJuceMenuScreenErrorContactingVersionServer (&rig.menu(), c.ms));
        EXPECT_EQ (pageProse (rig.menu()), juce::String ("The version server's reply did not arrive within ") + c.page
                                           + ". Please make sure you are connected to the internet and then try again.");
        EXPECT_EQ (TaJuceFetchWorker::secondsText (c.ms), c.failure);
    }
}

//==============================================================================
namespace
{
/** The loopback server, the hotlink server setting pointing at it, and no proxy between them. */
class UpdateCheckTest : public tatest::ScratchSettingsTest
{
protected:
    void SetUp() override
    {
        tatest::ScratchSettingsTest::SetUp();
        ::setenv ("no_proxy", "*", 1);
        ::setenv ("NO_PROXY", "*", 1);
        ASSERT_TRUE (server.isRunning());
        ASSERT_TRUE (ta::writeRegistryString (ta::getMakerRegistryKey(), TaJuceHotlink::serverSettingName, server.getBaseAddress()));
    }

    static tatest::LoopbackHttpServer::Response reply (int status, const juce::String& body, int holdMs = 0)
    {
        tatest::LoopbackHttpServer::Response r;
        r.status = status;
        r.body = body;
        r.holdMs = holdMs;
        return r;
    }

    static tatest::LoopbackHttpServer::Response redirect (const juce::String& location, bool locationFirst = false)
    {
        auto r = reply (302, {});
        r.headers.set ("Location", location);
        r.headersFirst = locationFirst;
        return r;
    }

    /** The response without a declared length (neither Content-Length nor chunked): only the
        end of its connection ends its body. */
    static tatest::LoopbackHttpServer::Response unframed (tatest::LoopbackHttpServer::Response r)
    {
        r.declaresLength = false;
        return r;
    }

    /** A reply of which only the first 'sent' bytes of the body go out (-1: all of it). */
    static tatest::LoopbackHttpServer::Response cut (const juce::String& body, int sent, bool chunked = false)
    {
        auto r = reply (200, body);
        r.cutAfter = sent;
        r.chunked = chunked;
        return r;
    }

    /** A reply given as it goes out: a status line, header lines (each with its CR LF), the
        blank line unless 'endHead' is false, and the body; the connection closes after it. */
    static tatest::LoopbackHttpServer::Response raw (const juce::String& statusAndHeaders, const juce::String& body = {},
                                                     bool endHead = true)
    {
        tatest::LoopbackHttpServer::Response r;
        r.raw = statusAndHeaders + "Connection: close\r\n" + (endHead ? "\r\n" : "") + body;
        r.body = body;   // (what a fetch that counts it whole hands over)
        return r;
    }

    juce::String at (const juce::String& path) const   { return server.getBaseAddress() + path; }

    /** Fetches 'path' with the product's options: whole with 'text' or refused with one WARNING
        line, after 'requests' requests reached the server. */
    void expectFetch (const char* path, bool ok, size_t requests, const juce::String& text)
    {
        SCOPED_TRACE (path);
        const auto before = server.getRequests().size();
        tatest::LogCapture log;
        const auto r = TaJuceFetchWorker::fetch (at (path), {});
        EXPECT_EQ (r.ok, ok) << r.error;
        EXPECT_EQ (r.text, ok ? text : juce::String());
        EXPECT_EQ ((size_t) (server.getRequests().size() - before), requests) << server.getRequests().joinIntoString ("\n");
        EXPECT_EQ (log.problems().size(), ok ? 0 : 1) << log.all();
    }

    /** Opens the menu, clicks "Check for updates", waits for the result page and returns its
        lines (heading left out). */
    std::vector<std::string> runCheck (MenuRig& rig, int timeoutMs = 10000)
    {
        TaJuceFetchWorker::Options options;
        options.timeoutMs = timeoutMs;
        rig.menu().setFetchOptions (options);
        rig.setMenuShown (true);
        if (! rig.clickLine ("Check for updates"))
            return {};

        // Meanwhile the page shows its heading only.
        EXPECT_EQ (pageTexts (rig.menu()).size(), 1u);
        EXPECT_TRUE (rig.menu().isVersionCheckRunning());

        EXPECT_TRUE (tatest::waitUntil ([&] { return ! rig.menu().isVersionCheckRunning(); }, 30000));
        auto texts = pageTexts (rig.menu());
        if (! texts.empty())
            texts.erase (texts.begin());
        return texts;
    }

    static std::vector<std::string> page (std::initializer_list<const char*> lines)
    {
        return { lines.begin(), lines.end() };
    }

    tatest::LoopbackHttpServer server;
};

// Wrapped to the panel's width less 40 (380 pixels of the 11-pixel font).
const std::vector<std::string> errorPage { "There was an error contacting the version server. Please make sure you are",
                                           "connected to the internet and then try again.", "Retry", "Back" };
} // namespace

TEST_F (UpdateCheckTest, RepliesOfTheServerGiveTheirPages)
{
    struct Case { const char* what; tatest::LoopbackHttpServer::Response response; int timeoutMs; std::vector<std::string> lines; };
    const std::vector<Case> cases {
        { "newer", reply (200, "VERSION_Other,5.0.0.0,VERSION_TestProduct,0.1.0.1"), 10000,
          page ({ "A newer version of this plug-in is available.", "To download the latest version, visit your account page by clicking on the",
                  "link below.", "Visit 'My Downloads'", "Back" }) },
        { "current", reply (200, "VERSION_TestProduct,0.1.0.0"), 10000,
          page ({ "You have the latest release version of this plug-in installed.", "Ok" }) },
        { "pre-release", reply (200, "VERSION_TestProduct,0.0.9.9"), 10000,
          page ({ "You have a pre-release or beta version of this plug-in installed. If you", "discover any issues, please email support@tarvoaudio.example",
                  "As this software has not been officially released, it is recommended that you", "do not use it in a production environment.", "Ok" }) },
        { "no entry", reply (200, "VERSION_Other,1.0"), 10000, errorPage },
        { "error status", reply (500, "VERSION_TestProduct,0.1.0.1"), 10000, errorPage },
        { "not found", reply (404, "VERSION_TestProduct,0.1.0.1"), 10000, errorPage },
        { "cut off", cut ("VERSION_TestProduct,0.1.0.1", 21), 10000, errorPage },   // "...,0" read whole is older
        { "a megabyte", reply (200, "VERSION_TestProduct,0.1.0.1," + juce::String::repeatedString ("x", 1 << 20)), 10000, errorPage },
        { "redirect to another scheme", redirect ("https://127.0.0.1:" + juce::String (server.getPort()) + "/hotlink.php"), 10000, errorPage },
        { "redirect to a file", redirect ("file:///etc/passwd"), 10000, errorPage },
        { "redirect kept in scheme", redirect ("/second"), 10000,
          page ({ "You have the latest release version of this plug-in installed.", "Ok" }) },
        { "redirect, Location first", redirect ("/second", true), 10000,
          page ({ "You have the latest release version of this plug-in installed.", "Ok" }) },
        { "redirect without a declared length", unframed (redirect ("/second")), 10000,
          page ({ "You have the latest release version of this plug-in installed.", "Ok" }) },
        { "too many redirects", redirect ("/loop"), 10000, errorPage },
        { "differing lengths", raw ("HTTP/1.1 200 OK\r\nContent-Length: 10\r\nContent-Length: 27\r\n", "VERSION_TestProduct,0.1.0.1"),
          10000, errorPage },
        { "a length that is not only digits", raw ("HTTP/1.1 200 OK\r\nContent-Length: 21x\r\n", "VERSION_TestProduct,0.1.0.1"),
          10000, errorPage },   // the first 21 bytes read whole are older
        { "no declared length, cut by the close", raw ("HTTP/1.1 200 OK\r\n", "VERSION_TestProduct,0.1.0"),
          10000, errorPage },   // "...,0.1.0.1" cut: read whole it is the installed version
    };
    server.setResponse ("/second", reply (200, "VERSION_TestProduct,0.1.0.0"));
    server.setResponse ("/loop", redirect ("/loop"));

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        server.setResponse ("/hotlink.php", c.response);
        MenuRig rig;
        tatest::LogCapture log;
        const auto started = juce::Time::getMillisecondCounter();
        EXPECT_EQ (runCheck (rig, c.timeoutMs), c.lines);
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, 8000u);
        EXPECT_EQ (log.problems().size(), c.lines == errorPage && std::string (c.what) != "no entry" ? 1 : 0) << log.all();
    }

    // Every request asked for the version list of this product, version and format.
    for (auto& r : server.getRequests())
    {
        if (r.contains ("hotlink.php"))
        {
            EXPECT_EQ (r, "GET /hotlink.php?id=TestProduct&version=0.1.0.0&hotlink=GET_VERSIONS&format=LINUX_VST3&procdepth=3264 HTTP/1.1");
        }
    }
}

TEST_F (UpdateCheckTest, RetryAsksAgainOnlyWhenTheUserClicksIt)
{
    server.setResponse ("/hotlink.php", reply (503, {}));
    MenuRig rig;
    EXPECT_EQ (runCheck (rig), errorPage);
    EXPECT_EQ (server.getRequests().size(), 1);

    server.setResponse ("/hotlink.php", reply (200, "VERSION_TestProduct,0.1.0.0"));
    ASSERT_TRUE (rig.clickLine ("Retry"));
    ASSERT_TRUE (tatest::waitUntil ([&] { return ! rig.menu().isVersionCheckRunning(); }, 30000));
    EXPECT_NE (findLine (rig.menu(), "You have the latest release version of this plug-in installed."), nullptr);
    EXPECT_EQ (server.getRequests().size(), 2);
}

TEST_F (UpdateCheckTest, ClosingTheMenuOrTheEditorDuringAFetchDropsTheResult)
{
    server.setResponse ("/hotlink.php", reply (200, "VERSION_TestProduct,0.1.0.1", 1500));

    {
        // The menu closes (" Close " is not on the page: ShowBaseMenu through the "?" button).
        MenuRig rig;
        rig.setMenuShown (true);
        ASSERT_TRUE (rig.clickLine ("Check for updates"));
        ASSERT_TRUE (tatest::waitUntil ([&] { return server.getNumHeld() == 1; }, 10000));
        rig.setMenuShown (false);
        EXPECT_FALSE (rig.menu().isVersionCheckRunning());
        ASSERT_TRUE (tatest::waitUntil ([&] { return TaJuceFetchWorker::getNumPending() == 0; }, 30000));
        EXPECT_EQ (rig.menu().getItemCount(), 0);
    }
    {
        // The editor goes while the server holds the answer; the worker's result finds no menu.
        MenuRig rig;
        rig.setMenuShown (true);
        ASSERT_TRUE (rig.clickLine ("Check for updates"));
        ASSERT_TRUE (tatest::waitUntil ([&] { return server.getNumHeld() == 1; }, 10000));
        rig.editor.reset();
        ASSERT_TRUE (tatest::waitUntil ([&] { return TaJuceFetchWorker::getNumPending() == 0; }, 30000));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }
}

TEST_F (UpdateCheckTest, OnlyAReplyThatArrivedWholeCounts)
{
    // A reply counts when it has its declared length or the end of its chunked body; anything
    // cut off is a failure with one WARNING line, never a partial text.
    const juce::String list ("VERSION_Other,9.0,VERSION_Velidor,1.0.0.6");   // 41 bytes
    const char* const noLength = "the reply's head declares no length";
    struct Case { const char* what; tatest::LoopbackHttpServer::Response response; bool ok; const char* error = nullptr; };
    auto unended = reply (200, list);
    unended.endHead = false;
    const std::vector<Case> cases {
        { "whole, with its length",                cut (list, -1),                                    true },
        { "whole, chunked",                        cut (list, -1, true),                              true },
        { "41 bytes declared, 37 sent",            cut (list, 37),                                    false },   // "...,VERSION_Velidor,1.0"
        { "10 of 1000 declared bytes",             cut (list + juce::String::repeatedString (",x", 478), 10), false },
        { "chunked, without its last chunk",       cut (list, list.length(), true),                   false },
        { "chunked, cut inside a chunk",           cut (list, 20, true),                              false },
        { "a head that never ends",                unended,                                           false },
        // Without a declared length libcurl itself takes a head cut off by the closed
        // connection for a whole reply with an empty body: only the head's own end tells.
        { "an unended head without a length",      raw ("HTTP/1.1 200 OK\r\nX-Other: 1\r\n", {}, false), false },
        { "an interim answer, then an unended head", raw ("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n", {}, false), false },
        // Neither a length nor a chunked body: the end of the connection would be the body's,
        // and a connection cut short ends the same way (over TLS, too, without its close alert).
        // HTTP/1.0 as real servers send it: with its length, or closed after an unframed body.
        { "no declared length, ended by the close", raw ("HTTP/1.1 200 OK\r\n", list),               false, noLength },
        { "no declared length, an empty body",      raw ("HTTP/1.1 200 OK\r\n", {}),                 false, noLength },
        { "HTTP/1.0 without a length",              raw ("HTTP/1.0 200 OK\r\n", list),               false, noLength },
        { "HTTP/1.0 with its length",               raw ("HTTP/1.0 200 OK\r\nContent-Length: 41\r\n", list), true },
        { "HTTP/2 in a status line",                raw ("HTTP/2 200\r\n", list),                    false, noLength },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        server.setResponse ("/list", c.response);
        tatest::LogCapture log;
        const auto r = TaJuceFetchWorker::fetch (at ("list"), {});
        EXPECT_EQ (r.ok, c.ok) << r.error;
        EXPECT_EQ (r.text, c.ok ? c.response.body : juce::String());
        EXPECT_EQ (log.problems().size(), c.ok ? 0 : 1) << log.all();
        if (c.error != nullptr)
        {
            EXPECT_TRUE (r.error.contains (c.error)) << r.error;
        }
    }
}

TEST_F (UpdateCheckTest, DeclaredLengthsThatAreNotOneNumberMakeAReplyMalformed)
{
    // Content-Length given twice, or as a list, must name one length: a reply whose lengths
    // differ is malformed, whichever of them its body meets; the same length repeated is fine.
    // A value that is not plain digits is malformed too: libcurl would frame the body by its
    // leading digits and hand over a cut body as if it were whole.
    const juce::String body ("VERSION_Other,9.0,VERSION_Velidor,1.0.0.6,abc");   // 45 bytes
    const char* const differ = "differing lengths";
    const char* const malformed = "malformed length";
    struct Case { const char* lengths; const char* error; };
    const Case cases[] = {
        { "Content-Length: 10\r\nContent-Length: 45\r\n",                  differ },      // the body meets the last
        { "Content-Length: 45\r\nContent-Length: 10\r\n",                  differ },      // libcurl reads 10 bytes
        { "Content-Length: 10, 45\r\n",                                     differ },
        { "Content-Length: 45,45,10\r\n",                                   differ },
        { "Content-Length: 45\r\nX-Other: 1\r\ncontent-length: 10\r\n",    differ },
        { "Content-Length: 21x\r\n",                                        malformed },   // libcurl reads 21 bytes
        { "Content-Length: 21 27\r\n",                                      malformed },
        { "Content-Length: 21;q\r\n",                                       malformed },
        { "Content-Length: +45\r\n",                                        malformed },
        { "Content-Length: 4 5\r\n",                                        malformed },
        { "Content-Length: 45\r\nContent-Length: 45x\r\n",                 malformed },
        { "Content-Length: 45\r\nContent-Length: 45\r\n",                  nullptr },
        { "Content-Length: 45, 45\r\n",                                     nullptr },
        { "Content-Length: 45,45\r\ncontent-length: 45\r\n",               nullptr },
        { "Content-Length:  045 \r\n",                                      nullptr },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.lengths);
        const bool ok = c.error == nullptr;
        server.setResponse ("/list", raw (juce::String ("HTTP/1.1 200 OK\r\n") + c.lengths, body));
        tatest::LogCapture log;
        const auto r = TaJuceFetchWorker::fetch (at ("list"), {});
        EXPECT_EQ (r.ok, ok) << r.error;
        EXPECT_EQ (r.text, ok ? body : juce::String());
        if (! ok)
        {
            EXPECT_TRUE (r.error.contains (c.error)) << r.error;
        }
        EXPECT_EQ (log.problems().size(), ok ? 0 : 1) << log.all();
    }
}

TEST_F (UpdateCheckTest, AnInterimAnswerLeavesNothingInTheFinalReply)
{
    // Headers of an interim 1xx answer (a Location, a Content-Length) are not the final
    // reply's: a chunked reply counts whole with its own body, a reply without a length of its
    // own is refused, and so is a redirect without a Location of its own.
    const juce::String interim ("HTTP/1.1 100 Continue\r\nLocation: /elsewhere\r\nContent-Length: 3\r\n\r\n");
    const juce::String list ("VERSION_Velidor,1.0.0.6");   // 23 bytes
    server.setResponse ("/elsewhere", reply (200, "VERSION_Velidor,9.9.9.9"));
    server.setResponse ("/chunked", raw (interim + "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n", "17\r\n" + list + "\r\n0\r\n\r\n"));
    server.setResponse ("/until-closed", raw (interim + "HTTP/1.1 200 OK\r\n", list));
    server.setResponse ("/redirect", raw ("HTTP/1.1 103 Early Hints\r\nLocation: /elsewhere\r\n\r\n"
                                          "HTTP/1.1 302 Found\r\nContent-Length: 0\r\n"));

    struct Case { const char* path; bool ok; int requests; };
    const Case cases[] = { { "chunked", true, 1 }, { "until-closed", false, 1 }, { "redirect", false, 1 } };
    for (auto& c : cases)
        expectFetch (c.path, c.ok, (size_t) c.requests, list);
}

TEST_F (UpdateCheckTest, TheWholeFetchEndsWithinItsTimeLimit)
{
    // Whatever the server does, the fetch, redirects included, ends within its limit (500 ms
    // here, 10 s in the product) plus a small margin, as a time-out; a reply within it counts.
    constexpr int limitMs = 500;
    auto trickled = reply (200, juce::String::repeatedString ("VERSION_Velidor,1.0.0.6,", 60));   // 1440 bytes
    trickled.bytesPerSecond = 150;
    auto endlessHead = reply (200, {});
    endlessHead.headers.set ("X-Padding", juce::String::repeatedString ("x", 400));
    endlessHead.endHead = false;
    endlessHead.bytesPerSecond = 150;
    endlessHead.lingerMs = 5000;
    auto slowHop = redirect ("/hop", true);
    slowHop.holdMs = 200;
    auto slowLastHop = redirect ("/late", true);
    slowLastHop.holdMs = 200;

    server.setResponse ("/trickled", trickled);
    server.setResponse ("/endless-head", endlessHead);
    server.setResponse ("/first-hop", slowHop);
    server.setResponse ("/hop", slowLastHop);
    server.setResponse ("/late", reply (200, "VERSION_Velidor,1.0.0.6", 200));   // 600 ms in all
    server.setResponse ("/in-time", reply (200, "VERSION_Velidor,1.0.0.6", 100));

    struct Case { const char* path; bool ok; };
    const Case cases[] = { { "trickled", false }, { "endless-head", false }, { "first-hop", false }, { "in-time", true } };

    TaJuceFetchWorker::Options options;
    options.timeoutMs = limitMs;
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        tatest::LogCapture log;
        const auto started = juce::Time::getMillisecondCounterHiRes();
        const auto r = TaJuceFetchWorker::fetch (at (c.path), options);
        const auto tookMs = juce::Time::getMillisecondCounterHiRes() - started;
        EXPECT_EQ (r.ok, c.ok) << r.error;
        // (A margin for a loaded machine; the faults took seconds: the trickle 9.6 s, the head
        // that never ends 5 s.)
        EXPECT_LT (tookMs, limitMs + 2000);
        if (! c.ok)
        {
            EXPECT_GE (tookMs, limitMs - 50);
            EXPECT_TRUE (r.error.contains ("time limit of 0.5 s ran out")) << r.error;
            EXPECT_TRUE (log.contains ("time limit")) << log.all();
        }
    }
}

TEST_F (UpdateCheckTest, ATimeOutShowsItsOwnErrorPageWithRetry)
{
    // The page says the time ran out, and "Retry" asks again.
    auto trickled = reply (200, juce::String::repeatedString ("VERSION_TestProduct,0.1.0.0,", 50));
    trickled.bytesPerSecond = 150;

    for (auto response : { trickled, reply (200, "VERSION_TestProduct,0.1.0.0", 6000) })
    {
        server.setResponse ("/hotlink.php", response);
        MenuRig rig;
        const auto started = juce::Time::getMillisecondCounter();
        runCheck (rig, 1000);
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, 4000u);   // (the replies take 6 s and more)

        juce::StringArray text, links;
        for (auto& line : pageLines (rig.menu()))
            (line.link ? links : text).add (line.text);
        text.remove (0);   // the heading
        EXPECT_EQ (text.joinIntoString (" "), "The version server's reply did not arrive within 1 second. "
                                              "Please make sure you are connected to the internet and then try again.");
        EXPECT_EQ (links.joinIntoString ("|"), "Retry|Back");

        server.setResponse ("/hotlink.php", reply (200, "VERSION_TestProduct,0.1.0.0"));
        ASSERT_TRUE (rig.clickLine ("Retry"));
        ASSERT_TRUE (tatest::waitUntil ([&] { return ! rig.menu().isVersionCheckRunning(); }, 30000));
        EXPECT_NE (findLine (rig.menu(), "You have the latest release version of this plug-in installed."), nullptr);
    }
}

TEST_F (UpdateCheckTest, ATimeLimitOfAFractionOfASecondIsShownRoundedUp)
{
    // 1.5 s through the menu: the page says 2 seconds, the log line 1.5 s.
    server.setResponse ("/hotlink.php", reply (200, "VERSION_TestProduct,0.1.0.0", 6000));
    MenuRig rig;
    tatest::LogCapture log;
    runCheck (rig, 1500);
    EXPECT_EQ (pageProse (rig.menu()), "The version server's reply did not arrive within 2 seconds. "
                                       "Please make sure you are connected to the internet and then try again.");
    EXPECT_TRUE (log.contains ("the time limit of 1.5 s ran out")) << log.all();
}

TEST_F (UpdateCheckTest, RedirectsOnTheServerAreFollowedWhateverTheHeaderOrder)
{
    // Up to two redirects on the same scheme and server, with Location as the first or the last
    // header; anything else is refused.
    const auto port = juce::String (server.getPort());
    server.setResponse ("/target", reply (200, "VERSION_Velidor,1.0.0.6"));
    server.setResponse ("/first", redirect ("/target", true));
    server.setResponse ("/last", redirect ("/target", false));
    server.setResponse ("/absolute", redirect ("http://127.0.0.1:" + port + "/target", true));
    server.setResponse ("/two", redirect ("/first", true));
    server.setResponse ("/three", redirect ("/two", false));
    server.setResponse ("/other-host", redirect ("http://localhost:" + port + "/target", false));
    server.setResponse ("/other-scheme", redirect ("https://127.0.0.1:" + port + "/target", true));
    server.setResponse ("/nowhere", reply (302, {}));

    // A redirect needs no declared length: only its head counts, and its body is not waited
    // for (a server that holds the connection open after it would hold the fetch till its
    // time limit). Its head is read as any other: a malformed length makes it malformed.
    auto withBody = [] (tatest::LoopbackHttpServer::Response r, const juce::String& body, int lingerMs = 0)
    {
        r.body = body;
        r.lingerMs = lingerMs;
        return r;
    };
    server.setResponse ("/unframed", unframed (redirect ("/target")));
    server.setResponse ("/unframed-held-open", unframed (withBody (redirect ("/target", true), "<a href=/target>moved</a>", 30000)));
    server.setResponse ("/unframed-two", unframed (redirect ("/unframed")));
    auto chunkedHeldOpen = withBody (redirect ("/target"), "<a href=/target>moved</a>", 30000);
    chunkedHeldOpen.chunked = true;
    chunkedHeldOpen.cutAfter = 16;   // one chunk, and never the last
    server.setResponse ("/chunked-held-open", chunkedHeldOpen);
    server.setResponse ("/unframed-other-host", unframed (redirect ("http://localhost:" + port + "/target")));
    server.setResponse ("/malformed-redirect", raw ("HTTP/1.1 302 Found\r\nLocation: /target\r\nContent-Length: 21x\r\n"));

    // Another server on this host, at another port: the same scheme and host are not enough.
    tatest::LoopbackHttpServer otherPort;
    otherPort.setResponse ("/target", reply (200, "VERSION_Velidor,1.0.0.6"));
    server.setResponse ("/other-port", redirect ("http://127.0.0.1:" + juce::String (otherPort.getPort()) + "/target", true));

    struct Case { const char* path; bool ok; int requests; };
    const Case cases[] = { { "first", true, 2 }, { "last", true, 2 }, { "absolute", true, 2 }, { "two", true, 3 },
                           { "three", false, 3 }, { "other-host", false, 1 }, { "other-scheme", false, 1 }, { "nowhere", false, 1 },
                           { "other-port", false, 1 },
                           { "unframed", true, 2 }, { "unframed-held-open", true, 2 }, { "unframed-two", true, 3 },
                           { "chunked-held-open", true, 2 }, { "unframed-other-host", false, 1 }, { "malformed-redirect", false, 1 } };
    for (auto& c : cases)
    {
        const auto started = juce::Time::getMillisecondCounter();
        expectFetch (c.path, c.ok, (size_t) c.requests, "VERSION_Velidor,1.0.0.6");
        // (Well inside the 10 s limit: the held connections would hold it 30 s.)
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, 8000u) << c.path;
    }
    EXPECT_TRUE (otherPort.getRequests().isEmpty()) << otherPort.getRequests().joinIntoString ("\n");
}

TEST_F (UpdateCheckTest, ARefusedOrFailedRedirectIsLoggedWithoutItsSecrets)
{
    // A Location refused (another server, another scheme) or followed to a failure: neither the
    // log line nor the error names its user information, query or fragment; the rest stays.
    const auto port = juce::String (server.getPort());
    const auto base = "http://127.0.0.1:" + port;
    struct Case { juce::String location; juce::String shown; };
    const Case cases[] = {
        { "http://jdoe:S3cret@127.0.0.1:" + port + "/target",  "\"" + base + "/target\" (shown without its user information)" },
        { "https://cdn.example/f?sig=TOKEN123",                 "\"https://cdn.example/f\" (shown without its query)" },
        { "http://localhost:" + port + "/f?sig=TOKEN123#S3cret", "\"http://localhost:" + port + "/f\" (shown without its query and fragment)" },
        { "/missing?sig=TOKEN123",                              "\"" + base + "/missing\" (shown without its query)" },   // 404
        { "/first?sig=TOKEN123",                                "\"" + base + "/first\" (shown without its query)" },     // one too many
    };
    server.setResponse ("/first", redirect ("/first?sig=TOKEN123", true));
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.location);
        server.setResponse ("/secret-redirect", redirect (c.location));
        tatest::LogCapture log;
        const auto r = TaJuceFetchWorker::fetch (at ("secret-redirect"), {});
        EXPECT_FALSE (r.ok);
        ASSERT_EQ (log.problems().size(), 1) << log.all();
        EXPECT_TRUE (log.problems()[0].contains (c.shown)) << log.all();
        for (auto* secret : { "S3cret", "TOKEN123", "jdoe" })
        {
            EXPECT_FALSE (log.all().contains (secret)) << log.all();
            EXPECT_FALSE (r.error.contains (secret)) << r.error;
        }
    }
}

TEST_F (UpdateCheckTest, ARedirectIsFollowedWhateverLengthItDeclares)
{
    // The cap is a followed reply's body: a redirect declaring a length far beyond it, with its
    // body streaming or with nothing sent, is followed on its head. A final reply declaring one
    // is refused as too large at once (not when its time runs out), also past 64 bits.
    const juce::String list ("VERSION_Velidor,1.0.0.6");
    server.setResponse ("/target", reply (200, list));
    const auto head = [] (const char* status, const char* length)
    {
        return juce::String ("HTTP/1.1 ") + status + "\r\nLocation: /target\r\nContent-Length: " + length + "\r\n";
    };
    const auto held = [] (tatest::LoopbackHttpServer::Response r)
    {
        r.lingerMs = 30000;
        return r;
    };
    const auto streamed = juce::String::repeatedString ("x", 4 * 65536);

    struct Case { const char* path; tatest::LoopbackHttpServer::Response response; bool ok; int requests; };
    const Case cases[] = {
        { "redirect-streamed",      held (raw (head ("302 Found", "100000000"), streamed)),                 true,  2 },
        { "redirect-nothing-sent",  held (raw (head ("302 Found", "1000000000000"))),                       true,  2 },
        { "redirect-past-64-bits",  held (raw (head ("301 Moved", "99999999999999999999999"))),             true,  2 },
        { "redirect-at-the-cap",    held (raw (head ("307 Temporary", "65537"))),                           true,  2 },
        { "final-streamed",         held (raw (head ("200 OK", "100000000"), streamed)),                    false, 1 },
        { "final-nothing-sent",     held (raw (head ("200 OK", "1000000000000"))),                          false, 1 },
        { "final-past-64-bits",     held (raw (head ("200 OK", "99999999999999999999999"))),                false, 1 },
        { "final-one-past-the-cap", held (raw (head ("200 OK", "65537"))),                                  false, 1 },
        // An interim answer's length is not the final reply's.
        { "interim",                raw ("HTTP/1.1 100 Continue\r\nContent-Length: 1000000000000\r\n\r\n"
                                         "HTTP/1.1 200 OK\r\nContent-Length: 23\r\n", list),                true,  1 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        server.setResponse (juce::String ("/") + c.path, c.response);
        const auto before = server.getRequests().size();
        tatest::LogCapture log;
        const auto started = juce::Time::getMillisecondCounter();
        const auto r = TaJuceFetchWorker::fetch (at (c.path), {});
        // (Well inside the 10 s limit: the connections are held open for 30 s.)
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, 8000u);
        EXPECT_EQ (r.ok, c.ok) << r.error;
        EXPECT_EQ (r.text, c.ok ? list : juce::String());
        EXPECT_EQ (server.getRequests().size() - before, c.requests) << server.getRequests().joinIntoString ("\n");
        if (! c.ok)
        {
            EXPECT_TRUE (r.error.contains ("larger than 65536 bytes")) << r.error;
        }
        EXPECT_EQ (log.problems().size(), c.ok ? 0 : 1) << log.all();
    }
}

TEST_F (UpdateCheckTest, TheWorkerFetchesWithoutTheMenu)
{
    server.setResponse ("/v", reply (200, juce::String::fromUTF8 ("VERSION_\xc3\xa9,1")));
    const auto ok = TaJuceFetchWorker::fetch (server.getBaseAddress() + "v", {});
    EXPECT_TRUE (ok.ok);
    EXPECT_EQ (ok.statusCode, 200);
    EXPECT_EQ (ok.text, juce::String::fromUTF8 ("VERSION_\xc3\xa9,1"));

    TaJuceFetchWorker::Options small;
    small.maxReplyBytes = 4;
    const auto capped = TaJuceFetchWorker::fetch (server.getBaseAddress() + "v", small);
    EXPECT_FALSE (capped.ok);
    EXPECT_TRUE (capped.error.contains ("larger than 4 bytes"));

    // Nothing listens on the port of a closed server: a quick, clean failure.
    int port = 0;
    {
        tatest::LoopbackHttpServer gone;
        port = gone.getPort();
    }
    const auto refused = TaJuceFetchWorker::fetch ("http://127.0.0.1:" + juce::String (port) + "/", {});
    EXPECT_FALSE (refused.ok);
    EXPECT_TRUE (refused.text.isEmpty());
}

TEST_F (UpdateCheckTest, TheProductsCapTakesAReplyOfItsLengthAndRefusesOneByteMore)
{
    // The product's cap (64 KiB) with its length declared or in a chunked body: a reply of the
    // cap's length arrives whole, one byte more is too large.
    const TaJuceFetchWorker::Options options;
    const int cap = options.maxReplyBytes;
    ASSERT_EQ (cap, 64 * 1024);
    const juce::String list ("VERSION_Velidor,1.0.0.6,");

    struct Case { int bytes; bool chunked; bool ok; };
    const Case cases[] = { { cap - 1, false, true }, { cap, false, true }, { cap + 1, false, false },
                           { cap - 1, true, true },  { cap, true, true },  { cap + 1, true, false } };
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bytes) + (c.chunked ? " bytes, chunked" : " bytes, with their length"));
        const auto body = list + juce::String::repeatedString ("x", c.bytes - list.length());
        server.setResponse ("/capped", cut (body, -1, c.chunked));
        tatest::LogCapture log;
        const auto r = TaJuceFetchWorker::fetch (at ("capped"), options);
        EXPECT_EQ (r.ok, c.ok) << r.error;
        EXPECT_EQ (r.text.length(), c.ok ? c.bytes : 0);
        if (! c.ok)
        {
            EXPECT_TRUE (r.error.contains ("larger than 65536 bytes")) << r.error;
        }
        EXPECT_EQ (log.problems().size(), c.ok ? 0 : 1) << log.all();
    }
}

TEST_F (UpdateCheckTest, StressChecksStartedAndCancelledWhileTheWorkerFetches)
{
    // Menus come and go with checks in flight: requests are cancelled in every state (queued,
    // connecting, held by the server, answered and waiting for the message thread).
    tatest::LoopbackHttpServer::Response held = reply (200, "VERSION_TestProduct,0.1.0.0", 30);
    server.setResponse ("/hotlink.php", held);

    juce::Random random (1234);
    int answered = 0;
    MenuRig rig;
    for (int round = 0; round < 60; ++round)
    {
        if (round % 10 == 9)
            rig.editor = std::make_unique<ctltest::TestEditor> (*rig.processor, ctltest::TestEditor::Build(), 430, 350);
        rig.setMenuShown (false);
        rig.setMenuShown (true);   // on the main page
        ASSERT_TRUE (rig.clickLine ("Check for updates"));
        const int waitMs = random.nextInt (80);
        tatest::waitUntil ([&] { return ! rig.menu().isVersionCheckRunning(); }, waitMs);
        if (! rig.menu().isVersionCheckRunning())
            ++answered;
        if (random.nextBool())
            rig.setMenuShown (false);   // the page goes; otherwise the next editor replaces this one
        else
            rig.editor = std::make_unique<ctltest::TestEditor> (*rig.processor, ctltest::TestEditor::Build(), 430, 350);
    }
    ASSERT_TRUE (tatest::waitUntil ([] { return TaJuceFetchWorker::getNumPending() == 0; }, 60000));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_GT (server.getRequests().size(), 0);
    SUCCEED() << answered << " checks answered before their menu went";
}
