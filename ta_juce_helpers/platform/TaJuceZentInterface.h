#pragma once

// The boundary between a plug-in instance and the separately installed inter-instance
// library (the zent manager), which relays between instances. Both sides are built against
// this header: the library exports its entry points as plain C functions and calls its
// clients through zentcom::IZent; clients call the library through zentcom::IZentManager.
// Everything the library hands back is checked before use (see TaJuceZentUser).

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace zentcom
{
/** One peer as the library describes it; 152 bytes. */
struct PeerRecord
{
    std::uint8_t connected;         // 0 = not connected
    std::uint8_t flag;              // not read
    std::uint8_t reserved[2];
    std::int32_t type;
    std::int32_t value1;            // not read
    std::int32_t value2;            // not read
    float level;                    // not read (0.5 in an empty record)
    char name[132];                 // 8-bit text, NUL-terminated when shorter than the field

    /** The record of no peer. */
    static PeerRecord empty() noexcept
    {
        PeerRecord r {};
        r.type = -1;
        r.value1 = -1;
        r.level = 0.5f;
        return r;
    }
};

static_assert (sizeof (PeerRecord) == 152, "peer record layout");
static_assert (offsetof (PeerRecord, type) == 4 && offsetof (PeerRecord, value1) == 8
                 && offsetof (PeerRecord, value2) == 12 && offsetof (PeerRecord, level) == 16
                 && offsetof (PeerRecord, name) == 20, "peer record layout");

/** Room for peer ids that a client passes to getPeerIds. */
constexpr int maxPeerIds = 4096;

/** The library's side, owned by the library. */
class IZentManager
{
public:
    virtual ~IZentManager() = default;

    /** Writes the ids of the known peers into ids (room for maxPeerIds) and returns their
        number. */
    virtual int getPeerIds (int* ids) = 0;

    /** The record of a peer; an empty record for an unknown id. */
    virtual PeerRecord getPeerInfo (int id) = 0;
};

/** A client as the library sees it. The library tells the client its manager and its
    connection through the two setters; the client only reads them. */
class IZent
{
public:
    virtual ~IZent() = default;

    virtual int reservedQuery2() = 0;
    virtual void connect (int channels) = 0;
    virtual const char* getTypeName() = 0;          // "Zent"
    virtual int reservedQuery5() = 0;
    virtual int reservedQuery6() = 0;
    virtual void reservedOperation7() = 0;          // left to the product
    virtual int getInterfaceVersion() = 0;          // 2
    virtual bool reservedFlag9() = 0;
    virtual int reservedQuery10() = 0;

    void setZentManager (IZentManager* manager) noexcept    { m_zentManager.store (manager); }
    IZentManager* getZentManager() const noexcept           { return m_zentManager.load(); }

    void setConnectionId (int id) noexcept                  { m_connectionId.store (id); }
    int getConnectionId() const noexcept                    { return m_connectionId.load(); }

private:
    std::atomic<IZentManager*> m_zentManager { nullptr };  // null until the library sets it
    std::atomic<int> m_connectionId { -1 };                // -1 while not connected
};

/** Entry points the library exports by these names. */
using ManagerVersionFunction = void (*) (IZent* client, int* version1, int* version2);
using ManagerConnect2Function = void (*) (IZent* client, int channels);

constexpr const char* managerVersionExport = "ZentComManagerVersion";
constexpr const char* managerConnect2Export = "ZentComManagerConnect2";
} // namespace zentcom
