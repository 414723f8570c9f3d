#pragma once

// A name server of the tests' own: a UDP socket on 127.0.0.1 (a port the system picks) that
// reads queries on a thread of its own and, as told, never answers them (a broken name server
// of a user's network), or answers every A query with 127.0.0.1 (and every other one with no
// address). It counts the queries it read. It stops with the object.

#include <juce_core/juce_core.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>

namespace tatest
{
class TestNameServer : private juce::Thread
{
public:
    enum class Mode { silent, answersLoopback };

    explicit TestNameServer (Mode mode = Mode::silent) : juce::Thread ("TestNameServer"), m_mode (mode)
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

            if (m_mode == Mode::answersLoopback)
            {
                const auto reply = answer (std::string (reinterpret_cast<const char*> (query), (size_t) n));
                if (! reply.empty())
                    ::sendto (m_socket, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*> (&from), fromLength);
            }
        }
    }

    /** The reply to a query of one question: its question, and for type A an answer 127.0.0.1. */
    static std::string answer (const std::string& query)
    {
        size_t at = 12;
        while (at < query.size() && query[at] != 0)
            at += 1 + (unsigned char) query[at];
        if (at + 5 > query.size())
            return {};
        const auto questionEnd = at + 5;
        const bool typeA = query[at + 1] == 0 && query[at + 2] == 1;

        std::string reply = query.substr (0, questionEnd);
        reply[2] = (char) (0x84 | (query[2] & 0x01));   // a reply, authoritative, recursion as asked
        reply[3] = (char) 0x80;                          // recursion available, no error
        const char counts[8] = { 0, 1, 0, (char) (typeA ? 1 : 0), 0, 0, 0, 0 };
        reply.replace (4, 8, counts, 8);
        if (typeA)
        {
            const char record[] = { (char) 0xc0, 12, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 127, 0, 0, 1 };
            reply.append (record, sizeof (record));
        }
        return reply;
    }

    const Mode m_mode;
    int m_socket = -1;
    int m_port = 0;
    std::atomic<int> m_queries { 0 };
};
} // namespace tatest
