// A stand-in for the separately installed inter-instance library, built three times:
// with both exports, without the version export (an older manager), and without the connect
// export. Tests set its peers and read what it was asked through the test exports below.
#include "ta_juce_helpers/platform/TaJuceZentInterface.h"

#include <algorithm>
#include <mutex>
#include <vector>

#define TEST_EXPORT extern "C" __attribute__ ((visibility ("default")))

namespace
{
class TestManager : public zentcom::IZentManager
{
public:
    int getPeerIds (int* ids) override
    {
        std::lock_guard<std::mutex> lock (mutex);
        const size_t written = std::min (records.size(), (size_t) zentcom::maxPeerIds);

        for (size_t i = 0; i < written; ++i)
            ids[i] = records[i].first;

        // A library that claims more peers than it wrote: the rest of the room holds ids of
        // no peer.
        if (reportedCount > (int) written)
            std::fill (ids + written, ids + zentcom::maxPeerIds, -7);

        return reportedCount;
    }

    zentcom::PeerRecord getPeerInfo (int id) override
    {
        std::lock_guard<std::mutex> lock (mutex);

        for (auto& [peerId, record] : records)
            if (peerId == id)
                return record;

        return zentcom::PeerRecord::empty();
    }

    std::mutex mutex;
    std::vector<std::pair<int, zentcom::PeerRecord>> records;
    int reportedCount = 0;
};

TestManager manager;
int lastChannels = -1;
int connectCalls = 0;
} // namespace

#if TEST_ZENT_VERSION_EXPORT
TEST_EXPORT void ZentComManagerVersion (zentcom::IZent* client, int* version1, int* version2)
{
    if (client != nullptr && version1 != nullptr && version2 != nullptr)
    {
        *version1 = 2;
        *version2 = client->getInterfaceVersion();
    }
}
#endif

#if TEST_ZENT_CONNECT_EXPORT
TEST_EXPORT void ZentComManagerConnect2 (zentcom::IZent* client, int channels)
{
    lastChannels = channels;
    ++connectCalls;
    client->setZentManager (&manager);
    client->setConnectionId (connectCalls);
}
#endif

/** The channels of the last connect (-1 before any) and the number of connects. */
TEST_EXPORT int testZentLastChannels()      { return lastChannels; }
TEST_EXPORT int testZentConnectCalls()      { return connectCalls; }

/** Replaces the peers; getPeerIds returns reportedCount. */
TEST_EXPORT void testZentSetPeers (const int* ids, const zentcom::PeerRecord* records, int count, int reportedCount)
{
    std::lock_guard<std::mutex> lock (manager.mutex);
    manager.records.clear();

    for (int i = 0; i < count; ++i)
        manager.records.emplace_back (ids[i], records[i]);

    manager.reportedCount = reportedCount;
}
