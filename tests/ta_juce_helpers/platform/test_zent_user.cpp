// The inter-instance library link against stand-in libraries built by the tests: loading,
// connecting, the peer list and every way loading or connecting fails.
#include <gtest/gtest.h>

#include "ta_juce_helpers/platform/TaJuceSettings.h"
#include "ta_juce_helpers/platform/TaJuceZentUser.h"
#include "support/TaLogCapture.h"

#include <cstring>
#include <vector>

#include <dlfcn.h>

namespace
{
class TestZentUser : public TaJuceZentUser
{
public:
    void reservedOperation7() override {}
};

// A failed ASSERT_TRUE here returns only from this helper, so the calling test keeps running and
// reports the failure alongside its own.
void setLibraryPath (const juce::String& path)
{
    ASSERT_TRUE (ta::writeRegistryString (ta::getMakerRegistryKey(), "ZentComLibPath", path));
}

// The result is ignored, so TearDown can call this after tests that never wrote the setting.
void clearLibraryPath()
{
    ta::deleteRegistryValue (ta::getMakerRegistryKey(), "ZentComLibPath");
}

/** The test exports of a stand-in library (loaded again, so the same instance). */
class StandIn
{
public:
    // Opening one path twice in a process gives one loaded object, so these exports read the
    // counters and peers that the user's copy of the library works with.
    explicit StandIn (const char* path) : m_handle (::dlopen (path, RTLD_NOW | RTLD_LOCAL))
    {
        // EXPECT is used because gtest's fatal assertions cannot be used in a constructor; a
        // failed load leaves m_handle null.
        EXPECT_NE (m_handle, nullptr) << ::dlerror();
    }

    ~StandIn()                      { if (m_handle != nullptr) ::dlclose (m_handle); }

    // Counters kept by the library: the channel count of its latest connect and how many connects
    // it has seen, which tests compare before and after rather than as absolute numbers.
    int lastChannels() const        { return call<int (*)()> ("testZentLastChannels")(); }
    int connectCalls() const        { return call<int (*)()> ("testZentConnectCalls")(); }

    // The pairs become two parallel arrays, id i going with record i; reportedCount goes
    // separately so the library can claim more or fewer peers than it holds, as with 5000 and -3
    // below.
    void setPeers (const std::vector<std::pair<int, zentcom::PeerRecord>>& peers, int reportedCount)
    {
        std::vector<int> ids;
        std::vector<zentcom::PeerRecord> records;
        for (auto& [id, record] : peers)
        {
            ids.push_back (id);
            records.push_back (record);
        }

        call<void (*) (const int*, const zentcom::PeerRecord*, int, int)> ("testZentSetPeers")
            (ids.data(), records.data(), (int) peers.size(), reportedCount);
    }

private:
    // A missing export throws runtime_error carrying its name, which gtest reports as a failure of
    // the running test.
    template <typename Function>
    Function call (const char* name) const
    {
        auto* f = reinterpret_cast<Function> (::dlsym (m_handle, name));
        if (f == nullptr)
            throw std::runtime_error (name);
        return f;
    }

    void* m_handle;
};

// strncpy pads the rest of name with zeros, so a short name is terminated and bytes past its zero
// can be overwritten, as the trailing case does.
zentcom::PeerRecord peer (bool connected, int type, const char* name)
{
    auto r = zentcom::PeerRecord::empty();
    r.connected = connected ? 1 : 0;
    r.type = type;
    r.value1 = 7;
    std::strncpy (r.name, name, sizeof (r.name));
    return r;
}

// TearDown removes the library setting so one test's path never reaches the next.
class ZentUserTest : public ::testing::Test
{
protected:
    void TearDown() override    { clearLibraryPath(); }

    ta_test::LogCapture m_log;
};
} // namespace

TEST_F (ZentUserTest, ConnectsWithItsChannelsAndListsTheConnectedPeersOfATypeAfterNotConnected)
{
    setLibraryPath (TEST_ZENT_FULL);
    StandIn library (TEST_ZENT_FULL);
    const int callsBefore = library.connectCalls();

    TestZentUser user;
    // Before connecting, the id is -1 and a refresh leaves the list empty, without even the "Not
    // Connected" entry.
    EXPECT_EQ (user.getConnectionId(), -1);
    user.refreshZentList (3);                   // no manager yet: nothing
    EXPECT_TRUE (user.getPeerNames().isEmpty());

    user.connect (4);
    EXPECT_TRUE (user.isLibraryLoaded());
    EXPECT_NE (user.getConnectionId(), -1);
    EXPECT_NE (user.getZentManager(), nullptr);
    EXPECT_EQ (library.lastChannels(), 4);
    EXPECT_EQ (library.connectCalls(), callsBefore + 1);

    // Connected once: neither connect nor the connect call reach the library again.
    user.connect (6);
    // Once connected, both direct calls report success without reaching the library's connect
    // again.
    EXPECT_TRUE (callZentComManagerConnect2 (&user, 5));
    EXPECT_TRUE (loadZentLibrary (&user));
    EXPECT_EQ (library.connectCalls(), callsBefore + 1);
    EXPECT_TRUE (m_log.lines().isEmpty()) << m_log.lines().joinIntoString ("\n");

    // Every byte of this name is 'N' with no zero; the 132 N's expected below show the name is
    // read only up to the field's end.
    auto unterminated = peer (true, 3, "");
    std::memset (unterminated.name, 'N', sizeof (unterminated.name));
    auto trailing = peer (true, 3, "Alpha");
    // Alpha's zero is at index 5 and the extra bytes start at 6, so reading must stop at the first
    // zero.
    std::memcpy (trailing.name + 6, "garbage", 7);

    // Only connected records of the asked type are listed, in order: 12 is disconnected, 11 has
    // type 4 and 99 is an empty record.
    library.setPeers ({ { 10, trailing },
                        { 11, peer (true, 4, "Other type") },
                        { 12, peer (false, 3, "Gone") },
                        { 13, unterminated },
                        { 14, peer (true, 3, "D\xc3\xa9j\xc3\xa0") },      // UTF-8
                        { 15, peer (true, 3, "\xe9t\xe9") },               // Latin-1
                        { 99, zentcom::PeerRecord::empty() } }, 7);

    user.refreshZentList (3);
    juce::StringArray expected { "Not Connected", "Alpha" };
    expected.add (juce::String::repeatedString ("N", 132));
    expected.add (juce::String::fromUTF8 ("D\xc3\xa9j\xc3\xa0"));
    // The Latin-1 bytes are not valid UTF-8, and the expectation shows they are read as Latin-1
    // characters.
    expected.add (juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9"));
    EXPECT_EQ (user.getPeerNames(), expected);
    // After connecting, entry 0 of each refresh is the "Not Connected" placeholder with id -1,
    // followed by the matching ids.
    EXPECT_EQ (user.getPeerIds(), juce::Array<int> ({ -1, 10, 13, 14, 15 }));

    user.refreshZentList (4);
    EXPECT_EQ (user.getPeerNames(), juce::StringArray ({ "Not Connected", "Other type" }));
    EXPECT_EQ (user.getPeerIds(), juce::Array<int> ({ -1, 11 }));

    // No connected peer of the type: exactly the first entry.
    user.refreshZentList (-1);
    EXPECT_EQ (user.getPeerNames(), juce::StringArray ("Not Connected"));
    EXPECT_EQ (user.getPeerIds(), juce::Array<int> (-1));
    EXPECT_TRUE (m_log.lines().isEmpty());
}

TEST_F (ZentUserTest, PeerCountsOutsideTheRoomGivenAreCutToIt)
{
    setLibraryPath (TEST_ZENT_FULL);
    StandIn library (TEST_ZENT_FULL);
    TestZentUser user;
    user.connect (2);
    ASSERT_NE (user.getZentManager(), nullptr);

    // More peers claimed than the room for ids holds: only that room is read.
    library.setPeers ({ { 5, peer (true, 1, "Five") } }, 5000);
    user.refreshZentList (1);
    EXPECT_EQ (user.getPeerNames(), juce::StringArray ({ "Not Connected", "Five" }));
    // 5000 is cut to 4096, the room for ids; only one record exists, so only Five shows, and the
    // warning gives both counts.
    EXPECT_EQ (m_log.lines(), juce::StringArray ("WARNING: zent manager reported 5000 peers; 4096 read"));

    m_log.clear();
    library.setPeers ({ { 5, peer (true, 1, "Five") } }, -3);
    // A negative count is cut to 0, so the existing record is not read.
    user.refreshZentList (1);
    EXPECT_EQ (user.getPeerNames(), juce::StringArray ("Not Connected"));
    EXPECT_EQ (m_log.lines(), juce::StringArray ("WARNING: zent manager reported -3 peers; 0 read"));
}

TEST_F (ZentUserTest, ChannelCountsOutside0To10AreRefused)
{
    TestZentUser unloaded;
    // With nothing loaded the call fails on that before any channel check.
    EXPECT_FALSE (callZentComManagerConnect2 (&unloaded, 4));
    EXPECT_EQ (m_log.lines(), juce::StringArray ("ERROR: cannot connect, zent manager not loaded"));

    setLibraryPath (TEST_ZENT_FULL);
    StandIn library (TEST_ZENT_FULL);

    for (int channels : { 11, -1 })
    {
        SCOPED_TRACE (channels);
        m_log.clear();
        TestZentUser user;
        ASSERT_TRUE (loadZentLibrary (&user));
        // 11 and -1 fall just outside 0 to 10, and the refusal comes before the library's connect
        // export, as the unchanged connect count shows.
        EXPECT_FALSE (callZentComManagerConnect2 (&user, channels));
        EXPECT_EQ (m_log.lines(), juce::StringArray ("ERROR: invalid number of channels"));

        m_log.clear();
        const int callsBefore = library.connectCalls();
        user.connect (channels);
        EXPECT_EQ (user.getConnectionId(), -1);
        EXPECT_EQ (library.connectCalls(), callsBefore);
        EXPECT_EQ (m_log.lines(), juce::StringArray ({ "ERROR: invalid number of channels", "ERROR: failed to connect to library" }));
    }

    // Both ends of the range are accepted and passed to the library unchanged.
    for (int channels : { 0, 10 })
    {
        TestZentUser user;
        user.connect (channels);
        EXPECT_NE (user.getConnectionId(), -1);
        EXPECT_EQ (library.lastChannels(), channels);
    }
}

TEST_F (ZentUserTest, AnOlderLibraryWithoutTheVersionExportIsConnectedWith8Channels)
{
    setLibraryPath (TEST_ZENT_OLD);
    StandIn library (TEST_ZENT_OLD);
    TestZentUser user;

    int v1 = 0, v2 = 0;
    EXPECT_FALSE (callZentComManagerVersion (&user, &v1, &v2));     // nothing loaded yet

    user.connect (4);
    EXPECT_NE (user.getConnectionId(), -1);
    // Without the version export the user connects with 8 channels whatever count it was given,
    // and logs nothing about it.
    EXPECT_EQ (library.lastChannels(), 8);
    EXPECT_TRUE (m_log.lines().isEmpty()) << m_log.lines().joinIntoString ("\n");
}

TEST_F (ZentUserTest, LoadAndConnectFailuresGiveTheirLogLinesAndLeaveTheClientUnconnected)
{
    const auto folder = ta_test::makeScratchFolder ("zent");
    const auto notALibrary = folder.getChildFile ("not-a-library.so");
    ASSERT_TRUE (notALibrary.replaceWithText ("this is text, not code"));

    const juce::StringArray loadFailed { "ERROR: failed to load ZentCom library", "ERROR: failed to load library" };
    const juce::StringArray refused { "WARNING:", "ERROR: empty path", "ERROR: failed to load library" };

    struct Case
    {
        const char* name;
        juce::String setting;           // empty: no setting
        juce::StringArray expected;     // "WARNING:" stands for the refused-setting line
        bool loaded;
    };

    const std::vector<Case> cases {
        { "nothing installed",    {},                                          loadFailed, false },
        { "not a library",        notALibrary.getFullPathName(),               loadFailed, false },
        { "relative path",        "TARVO Audio/TARVO ZentComLib 64bit.so",     refused,    false },
        { "a folder",             folder.getFullPathName(),                    refused,    false },
        { "absent file",          folder.getChildFile ("absent.so").getFullPathName(), refused, false },
        { "no connect export",    TEST_ZENT_NOCONNECT,
                                  { "ERROR: invalid connect call", "ERROR: failed to connect to library" }, true },
    };

    const auto defaultPath = juce::String ("/usr/local/lib/TARVO Audio/TARVO ZentComLib 64bit.so");
    // The nothing-installed case depends on the default path being absent, so the test stops if it
    // exists.
    ASSERT_FALSE (juce::File (defaultPath).exists()) << "a library is installed on this machine";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.setting.isEmpty() ? clearLibraryPath() : setLibraryPath (c.setting);
        m_log.clear();

        if (c.setting.isEmpty())
        {
            // With no setting the path falls back to a fixed default location.
            EXPECT_EQ (getZentLibraryPath(), defaultPath);
        }

        // Cleared again so anything getZentLibraryPath logged stays out of the lines checked
        // below.
        m_log.clear();
        TestZentUser user;
        user.connect (4);
        EXPECT_EQ (user.getConnectionId(), -1);
        EXPECT_EQ (user.getZentManager(), nullptr);
        // Only the case whose file loads but lacks the connect export ends loaded; every case ends
        // with no manager and id -1.
        EXPECT_EQ (user.isLibraryLoaded(), c.loaded);

        // A refresh after a failed connect lists nothing and adds no log line, since the count
        // below includes it.
        user.refreshZentList (1);
        EXPECT_TRUE (user.getPeerNames().isEmpty());

        const auto lines = m_log.lines();
        ASSERT_EQ (lines.size(), c.expected.size()) << lines.joinIntoString ("\n");

        for (int i = 0; i < lines.size(); ++i)
        {
            // Only the warning's start is compared, so the rest of that line may differ between
            // cases.
            if (c.expected[i] == "WARNING:")
                EXPECT_TRUE (lines[i].startsWith ("WARNING: setting \"ZentComLibPath\" of \"SOFTWARE\\Tarvo Audio\" is not an absolute path to a regular file"))
                    << lines[i];
            else
                EXPECT_EQ (lines[i], c.expected[i]);
        }
    }

    m_log.clear();
    // With a null user each of the three calls returns false and logs the same line.
    EXPECT_FALSE (loadZentLibrary (nullptr));
    int v1 = 0, v2 = 0;
    EXPECT_FALSE (callZentComManagerVersion (nullptr, &v1, &v2));
    EXPECT_FALSE (callZentComManagerConnect2 (nullptr, 2));
    EXPECT_EQ (m_log.lines(), juce::StringArray ({ "ERROR: invalid zent", "ERROR: invalid zent", "ERROR: invalid zent" }));
}
