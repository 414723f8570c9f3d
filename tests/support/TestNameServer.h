#pragma once

// A name server of the tests' own: a UDP socket on 127.0.0.1 (a port the system picks) that
// reads queries on a thread of its own and, as told, never answers them (a broken name server
// of a user's network), answers every A query with 127.0.0.1 and every AAAA query with ::1 (and
// any other with no address), or answers every query "no such name" (NXDOMAIN); a name may be
// given a mode of its own. It counts the queries it read. It stops with the object.

#include <juce_core/juce_core.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <string>

namespace tatest
{
class TestNameServer : private juce::Thread
{
public:
    enum class Mode { silent, answersLoopback, noSuchName };

    /** 'byName': names (lower case, without a final dot) answered in a mode of their own. */
    explicit TestNameServer (Mode mode = Mode::silent, std::map<juce::String, Mode> byName = {})
        : juce::Thread ("TestNameServer"), m_mode (mode), m_byName (std::move (byName))
    {
        m_socket = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        socklen_t length = sizeof (address);
        if (m_socket >= 0 && ::bind (m_socket, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0
            && ::getsockname (m_socket, reinterpret_cast<sockaddr*> (&address), &length) == 0)
        {
            m_port = ntohs (address.sin_port);
            startThread();
        }
    }

    ~TestNameServer() override
    {
        stopThread (5000);
        if (m_socket >= 0)
            ::close (m_socket);
    }

    bool isRunning() const              { return isThreadRunning(); }
    int getPort() const                 { return m_port; }
    juce::String getAddress() const     { return "127.0.0.1:" + juce::String (m_port); }

    /** Queries read so far. */
    int getNumQueries() const noexcept  { return m_queries.load(); }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            pollfd fd { m_socket, POLLIN, 0 };
            if (::poll (&fd, 1, 100) != 1)
                continue;

            unsigned char query[512];
            sockaddr_in from {};
            socklen_t fromLength = sizeof (from);
            const auto n = ::recvfrom (m_socket, query, sizeof (query), 0, reinterpret_cast<sockaddr*> (&from), &fromLength);
            if (n < 12)
                continue;
            ++m_queries;

            const auto reply = answer (std::string (reinterpret_cast<const char*> (query), (size_t) n));
            if (! reply.empty())
                ::sendto (m_socket, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*> (&from), fromLength);
        }
    }

    /** The reply to a query of one question: its question, and as the name's mode says an
        answer 127.0.0.1 (type A) or ::1 (type AAAA), or "no such name"; nothing when silent. */
    std::string answer (const std::string& query) const
    {
        juce::String name;
        size_t at = 12;
        while (at < query.size() && query[at] != 0)
        {
            const auto length = (size_t) (unsigned char) query[at];
            name << (name.isEmpty() ? "" : ".") << juce::String (query.data() + at + 1, juce::jmin (length, query.size() - at - 1));
            at += 1 + length;
        }
        const auto named = m_byName.find (name.toLowerCase());
        const auto mode = named != m_byName.end() ? named->second : m_mode;
        if (at + 5 > query.size() || mode == Mode::silent)
            return {};
        const auto questionEnd = at + 5;
        const bool typeA = query[at + 1] == 0 && query[at + 2] == 1;
        const bool typeAAAA = query[at + 1] == 0 && query[at + 2] == 28;
        const bool noSuchName = mode == Mode::noSuchName;
        const bool answered = ! noSuchName && (typeA || typeAAAA);

        std::string reply = query.substr (0, questionEnd);
        reply[2] = (char) (0x84 | (query[2] & 0x01));      // a reply, authoritative, recursion as asked
        reply[3] = (char) (noSuchName ? 0x83 : 0x80);       // recursion available; no error or no such name
        const char counts[8] = { 0, 1, 0, (char) (answered ? 1 : 0), 0, 0, 0, 0 };
        reply.replace (4, 8, counts, 8);
        if (answered && typeA)
        {
            const char record[] = { (char) 0xc0, 12, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 127, 0, 0, 1 };
            reply.append (record, sizeof (record));
        }
        else if (answered)
        {
            const char record[] = { (char) 0xc0, 12, 0, 28, 0, 1, 0, 0, 0, 60, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 };
            reply.append (record, sizeof (record));
        }
        return reply;
    }

    const Mode m_mode;
    const std::map<juce::String, Mode> m_byName;
    int m_socket = -1;
    int m_port = 0;
    std::atomic<int> m_queries { 0 };
};
} // namespace tatest
