// Feeds arbitrary peer lists, as an inter-instance library might hand them back, to the
// library client's peer list. Input: the count the library reports (int32), the type asked
// for (int32), then records of an id (int32) and a 152-byte peer record each. The list must
// start with "Not Connected", hold only connected peers of the type, and no name may be longer
// than its field.

#include "ta_juce_helpers/platform/TaJuceZentUser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
class SilentLogger : public juce::Logger
{
    void logMessage (const juce::String&) override {}
};

class FuzzManager : public zentcom::IZentManager
{
public:
    int getPeerIds (int* ids) override
    {
        const size_t n = std::min (peers.size(), (size_t) zentcom::maxPeerIds);

        for (size_t i = 0; i < n; ++i)
            ids[i] = peers[i].first;

        return reportedCount;
    }

    zentcom::PeerRecord getPeerInfo (int id) override
    {
        for (auto& [peerId, record] : peers)
            if (peerId == id)
                return record;

        return zentcom::PeerRecord::empty();
    }

    std::vector<std::pair<int, zentcom::PeerRecord>> peers;
    int reportedCount = 0;
};

class FuzzClient : public TaJuceZentUser
{
public:
    void reservedOperation7() override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static SilentLogger logger;
    juce::Logger::setCurrentLogger (&logger);

    if (size < 8)
        return 0;

    FuzzManager manager;
    int type = 0;
    std::memcpy (&manager.reportedCount, data, 4);
    std::memcpy (&type, data + 4, 4);

    constexpr size_t recordBytes = 4 + sizeof (zentcom::PeerRecord);

    for (size_t pos = 8; pos + recordBytes <= size; pos += recordBytes)
    {
        int id = 0;
        zentcom::PeerRecord record;
        std::memcpy (&id, data + pos, 4);
        std::memcpy (&record, data + pos + 4, sizeof (record));
        manager.peers.emplace_back (id, record);
    }

    FuzzClient client;
    client.setZentManager (&manager);
    client.refreshZentList (type);

    const auto names = client.getPeerNames();
    const auto ids = client.getPeerIds();

    if (names.size() != ids.size() || names.isEmpty() || names[0] != "Not Connected" || ids[0] != -1)
        std::abort();

    if (names.size() - 1 > juce::jmax (0, juce::jmin (manager.reportedCount, zentcom::maxPeerIds)))
        std::abort();

    for (int i = 1; i < names.size(); ++i)
    {
        const auto record = manager.getPeerInfo (ids[i]);

        if (record.connected == 0 || record.type != type || names[i].length() > (int) sizeof (record.name))
            std::abort();
    }

    juce::Logger::setCurrentLogger (nullptr);
    return 0;
}
