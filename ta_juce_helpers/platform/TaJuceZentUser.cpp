/*
 * Connects a plug-in instance to the inter-instance library and keeps a list of its peers for a
 * selector. connect loads the shared library from getZentLibraryPath, calls its version export and
 * then its connect export, passing this client; the library answers through the IZent setters, and
 * the manager it sets is what fillZentList queries. Peer names and ids are parallel arrays,
 * rebuilt and copied out only under m_lock.
 */
#include "ta_juce_helpers/platform/TaJuceZentUser.h"
#include "ta_juce_helpers/core/TaJuceText.h"

#include "ta_juce_helpers/platform/TaJuceSettings.h"

#include <cstring>
#include <vector>

namespace
{
constexpr const char* libraryPathSetting = "ZentComLibPath";

/** The counterpart of the common program files folder for libraries shared between products. */
constexpr const char* commonLibraryFolder = "/usr/local/lib";
} // namespace

//==============================================================================
TaJuceZentUser::~TaJuceZentUser()
{
    // Lets go of the library instead of closing it, which is how it stays loaded after this client
    // is destroyed.
    m_library.forget();
}

juce::String TaJuceZentUser::readPeerName (const zentcom::PeerRecord& record)
{
    const auto* bytes = record.name;
    // strnlen stops at the end of the 132-byte field, so a name with no NUL is read without going
    // past the record.
    const size_t length = ::strnlen (bytes, sizeof (record.name));

    if (juce::CharPointer_UTF8::isValidString (bytes, (int) length))
        return juce::String::fromUTF8 (bytes, (int) length);

    juce::String latin1;
    latin1.preallocateBytes (length * 2);

    // Each byte becomes the code point of the same value; the cast through uint8_t keeps a signed
    // byte such as 0xE9 from turning negative, so it gives U+00E9, which takes two UTF-8 bytes,
    // hence the doubled preallocation.
    for (size_t i = 0; i < length; ++i)
        latin1 += juce::String::charToString ((juce::juce_wchar) (std::uint8_t) bytes[i]);

    return latin1;
}

void TaJuceZentUser::connect (int channels)
{
    // The library sets the connection id; any value other than -1 means a connection exists, so
    // nothing is loaded or called again.
    if (getConnectionId() != -1)
        return;

    if (! loadZentLibrary (this))
    {
        juce::Logger::writeToLog ("ERROR: failed to load library");
        return;
    }

    int version1 = 0, version2 = 0;

    if (! callZentComManagerVersion (this, &version1, &version2))
    {
        // An older manager without the version export speaks 8 channels.
        juce::Logger::outputDebugString ("WARNING: New zent interface with old zent manager, or no zent manager available");
        // The numbers the version export writes are not read further; only whether the export
        // exists decides the channel count.
        channels = 8;
        juce::Logger::outputDebugString ("UPDATE: Attempting to connect with " + juce::String (channels) + " channels");
    }

    if (! callZentComManagerConnect2 (this, channels))
        juce::Logger::writeToLog ("ERROR: failed to connect to library");
}

void TaJuceZentUser::refreshZentList (int type)
{
    if (getZentManager() == nullptr)
        return;

    const juce::ScopedLock lock (m_lock);
    fillZentList (type);
}

bool TaJuceZentUser::fillZentList (int type)
{
    auto* manager = getZentManager();

    if (manager == nullptr)
        return false;

    std::vector<int> ids ((size_t) zentcom::maxPeerIds, -1);
    const int reported = manager->getPeerIds (ids.data());
    // A count outside 0..4096 is clamped and logged: 5000 reads the first 4096 ids, a negative
    // count reads none.
    const int count = juce::jlimit (0, zentcom::maxPeerIds, reported);

    if (count != reported)
        juce::Logger::writeToLog ("WARNING: zent manager reported " + juce::String (reported)
                                    + " peers; " + juce::String (count) + " read");

    // clearQuick keeps the arrays' storage; entry 0 is always "Not Connected" with id -1, so the
    // selector's first item maps to no peer.
    m_peerNames.clearQuick();
    m_peerIds.clearQuick();
    m_peerNames.add ("Not Connected");
    m_peerIds.add (-1);

    for (int i = 0; i < count; ++i)
    {
        const auto record = manager->getPeerInfo (ids[(size_t) i]);

        // Names and ids are added together so the two arrays stay index for index.
        if (record.connected != 0 && record.type == type)
        {
            m_peerNames.add (readPeerName (record));
            m_peerIds.add (ids[(size_t) i]);
        }
    }

    return true;
}

juce::StringArray TaJuceZentUser::getPeerNames() const
{
    const juce::ScopedLock lock (m_lock);
    // A copy taken under the lock, so a caller never sees a list half rebuilt.
    return m_peerNames;
}

juce::Array<int> TaJuceZentUser::getPeerIds() const
{
    const juce::ScopedLock lock (m_lock);
    return m_peerIds;
}

//==============================================================================
juce::String getZentLibraryPath()
{
    const auto configured = ta::readMakerRegistryString (libraryPathSetting);

    if (configured.isEmpty())
        return juce::File (commonLibraryFolder).getChildFile ("TARVO Audio")
                   .getChildFile (juce::String ("TARVO ZentComLib") + " 64bit" + ".so").getFullPathName();

    if (TaJuceDynamicLibrary::isLoadablePath (configured))
        return configured;

    // Control characters in the setting are escaped so the value cannot break the log line.
    juce::Logger::writeToLog ("WARNING: setting \"" + juce::String (libraryPathSetting) + "\" of \"SOFTWARE\\"
                                + ta::getMakerRegistryKey() + "\" is not an absolute path to a regular file (\""
                                + ta::escapeControlCharacters (configured) + "\"); ignored");
    return {};
}

bool loadZentLibrary (TaJuceZentUser* client)
{
    if (client == nullptr)
    {
        juce::Logger::writeToLog ("ERROR: invalid zent");
        return false;
    }

    if (client->m_library.isOpen())
    {
        juce::Logger::outputDebugString ("Zent manager already loaded");
        return true;
    }

    const auto path = getZentLibraryPath();

    if (path.isEmpty())
    {
        juce::Logger::writeToLog ("ERROR: empty path");
        return false;
    }

    if (! client->m_library.open (path))
    {
        juce::Logger::outputDebugString (ta::escapeControlCharacters (client->m_library.getLastError()));
        juce::Logger::writeToLog ("ERROR: failed to load ZentCom library");
        return false;
    }

    return true;
}

bool callZentComManagerVersion (TaJuceZentUser* client, int* version1, int* version2)
{
    if (client == nullptr)
    {
        juce::Logger::writeToLog ("ERROR: invalid zent");
        return false;
    }

    const auto function = reinterpret_cast<zentcom::ManagerVersionFunction> (
                              client->m_library.findFunction (zentcom::managerVersionExport));

    if (function == nullptr)
    {
        juce::Logger::outputDebugString ("WARNING: invalid version check call");
        return false;
    }

    function (client, version1, version2);
    return true;
}

bool callZentComManagerConnect2 (TaJuceZentUser* client, int channels)
{
    // The channel range is checked first, so an out-of-range count fails even when already
    // connected.
    if (channels < 0 || channels > 10)
    {
        juce::Logger::writeToLog ("ERROR: invalid number of channels");
        return false;
    }

    if (client == nullptr)
    {
        juce::Logger::writeToLog ("ERROR: invalid zent");
        return false;
    }

    if (! client->m_library.isOpen())
    {
        juce::Logger::writeToLog ("ERROR: cannot connect, zent manager not loaded");
        return false;
    }

    if (client->getConnectionId() != -1)
    {
        juce::Logger::outputDebugString ("Zent manager already connected");
        return true;
    }

    const auto function = reinterpret_cast<zentcom::ManagerConnect2Function> (
                              client->m_library.findFunction (zentcom::managerConnect2Export));

    if (function == nullptr)
    {
        juce::Logger::writeToLog ("ERROR: invalid connect call");
        return false;
    }

    // The library then reports the connection through setConnectionId, which connect's early
    // return checks on the next call.
    function (client, channels);
    return true;
}
