#pragma once

// A small HTTP/1.1 server of the tests' own on 127.0.0.1 or ::1 (a port the system picks), for the
// update check: each path answers with a status, headers, a body, optionally after holding the
// reply for a while, and can misbehave the ways a real server or network does: a reply cut off
// (fewer bytes than Content-Length declares, a chunked body without its last chunk, a head
// whose blank line never comes), a reply without a declared length, a reply trickled a few
// bytes at a time, a connection kept open after its last byte, or any bytes at all given as
// they go out. One connection at a time on a
// thread of its own; every wait is bounded, a client that goes away ends its reply, and the
// server stops with the object. It never connects anywhere itself.

#include <juce_core/juce_core.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <string>

namespace tatest
{
class LoopbackHttpServer : private juce::Thread
{
public:
    struct Response
    {
        int status = 200;
        juce::String body;
        juce::StringPairArray headers;  // after the server's own (Content-Type, Connection, length)...
        bool headersFirst = false;      // ...or right after the status line
        int holdMs = 0;                 // wait before answering (stops early when the server ends
                                        // or the client goes away)
        bool chunked = false;           // the body in chunks of 16 bytes (Transfer-Encoding: chunked)
        bool declaresLength = true;     // false (and not chunked): no Content-Length, the body
                                        // ends with the connection (as an HTTP/1.0 server sends it)
        int cutAfter = -1;              // only this many bytes of the body, then the connection
                                        // closes: Content-Length still declares the whole body; a
                                        // chunked body lacks its last (empty) chunk. -1: all of it
        bool endHead = true;            // false: the blank line after the headers never comes
                                        // (nor the body)
        int bytesPerSecond = 0;         // the reply trickles at this rate (in tenths of a second); 0: at once
        int lingerMs = 0;               // the connection stays open this long after the last byte
        juce::String raw;               // not empty: the whole reply as it goes out (UTF-8), in
                                        // place of status, head and body above, for heads no
                                        // well-behaved server sends (interim answers, repeated
                                        // headers, no length at all)
    };

    enum class Family { v4, v6 };

    /** Listens on 127.0.0.1, or on ::1 (isRunning() is false where the system has no IPv6). */
    explicit LoopbackHttpServer (Family family = Family::v4) : juce::Thread ("LoopbackHttpServer"), m_family (family)
    {
        sockaddr_storage address {};
        socklen_t length = 0;
        if (family == Family::v6)
        {
            auto& v6 = reinterpret_cast<sockaddr_in6&> (address);
            v6.sin6_family = AF_INET6;
            v6.sin6_addr = in6addr_loopback;
            length = sizeof (v6);
        }
        else
        {
            auto& v4 = reinterpret_cast<sockaddr_in&> (address);
            v4.sin_family = AF_INET;
            v4.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
            length = sizeof (v4);
        }

        m_listener = ::socket (address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_listener >= 0 && ::bind (m_listener, reinterpret_cast<sockaddr*> (&address), length) == 0
            && ::listen (m_listener, 16) == 0 && ::getsockname (m_listener, reinterpret_cast<sockaddr*> (&address), &length) == 0)
        {
            m_port = ntohs (family == Family::v6 ? reinterpret_cast<sockaddr_in6&> (address).sin6_port
                                                 : reinterpret_cast<sockaddr_in&> (address).sin_port);
            startThread();
        }
    }

    ~LoopbackHttpServer() override
    {
        stopThread (5000);
        if (m_listener >= 0)
            ::close (m_listener);
    }

    bool isRunning() const              { return isThreadRunning(); }
    int getPort() const                 { return m_port; }
    juce::String getBaseAddress() const
    {
        return juce::String (m_family == Family::v6 ? "http://[::1]:" : "http://127.0.0.1:") + juce::String (m_port) + "/";
    }

    /** The answer for requests whose path (without the query) is 'path'. Unknown paths: 404. */
    void setResponse (const juce::String& path, const Response& response)
    {
        std::lock_guard<std::mutex> lock (m_mutex);
        m_responses[path] = response;
    }

    /** Request lines received so far ("GET /path?query HTTP/1.1"). */
    juce::StringArray getRequests() const
    {
        std::lock_guard<std::mutex> lock (m_mutex);
        return m_requests;
    }

    /** Connections whose answer is being held right now. */
    int getNumHeld() const noexcept     { return m_held.load(); }

private:
    /** True when 'fd' has something to read within 'ms'. */
    static bool readable (int fd, int ms)
    {
        pollfd p { fd, POLLIN, 0 };
        return ::poll (&p, 1, ms) == 1;
    }

    void run() override
    {
        while (! threadShouldExit())
        {
            if (! readable (m_listener, 100))
                continue;
            const int connection = ::accept4 (m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0)
            {
                serve (connection);
                ::close (connection);
            }
        }
    }

    void serve (int connection)
    {
        juce::MemoryOutputStream request;
        char buffer[1024];
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;
        while (! request.toString().contains ("\r\n\r\n") && request.getDataSize() < 16384
               && juce::Time::getMillisecondCounter() < deadline && ! threadShouldExit())
        {
            if (! readable (connection, 100))
                continue;
            const auto n = ::recv (connection, buffer, sizeof (buffer), 0);
            if (n <= 0)
                return;
            request.write (buffer, (size_t) n);
        }

        const auto requestLine = request.toString().upToFirstOccurrenceOf ("\r\n", false, false);
        const auto target = requestLine.fromFirstOccurrenceOf (" ", false, false).upToLastOccurrenceOf (" ", false, false);
        const auto path = target.upToFirstOccurrenceOf ("?", false, false);

        Response response;
        response.status = 404;
        {
            std::lock_guard<std::mutex> lock (m_mutex);
            m_requests.add (requestLine);
            if (auto it = m_responses.find (path); it != m_responses.end())
                response = it->second;
        }

        if (response.holdMs > 0)
        {
            ++m_held;
            const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) response.holdMs;
            while (juce::Time::getMillisecondCounter() < until && ! threadShouldExit() && ! peerHasClosed (connection))
                juce::Thread::sleep (10);
            --m_held;
        }

        send (connection, wire (response), response.bytesPerSecond);

        // Lingers until the client closes its end (or the server stops).
        const auto lingerUntil = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, response.lingerMs);
        while (juce::Time::getMillisecondCounter() < lingerUntil && ! threadShouldExit() && ! peerHasClosed (connection))
            juce::Thread::sleep (10);
    }

    /** The bytes of a reply as they go out (cut off or unended as the response asks). */
    static std::string wire (const Response& response)
    {
        if (response.raw.isNotEmpty())
            return { response.raw.toRawUTF8(), response.raw.getNumBytesAsUTF8() };

        const std::string body (response.body.toRawUTF8(), response.body.getNumBytesAsUTF8());
        const auto sent = response.cutAfter < 0 ? body : body.substr (0, (size_t) juce::jmin ((int) body.size(), response.cutAfter));

        juce::String extra;
        for (auto& key : response.headers.getAllKeys())
            extra << key << ": " << response.headers[key] << "\r\n";

        juce::String head;
        head << "HTTP/1.1 " << response.status << " " << (response.status == 200 ? "OK" : "Other") << "\r\n";
        if (response.headersFirst)
            head << extra;
        head << "Content-Type: text/plain\r\nConnection: close\r\n";
        if (response.chunked)
            head << "Transfer-Encoding: chunked\r\n";
        else if (response.declaresLength)
            head << "Content-Length: " << (int) body.size() << "\r\n";
        if (! response.headersFirst)
            head << extra;

        std::string out (head.toRawUTF8());
        if (! response.endHead)
            return out;
        out += "\r\n";

        if (! response.chunked)
            return out + sent;

        for (size_t i = 0; i < sent.size(); i += 16)
        {
            const auto chunk = sent.substr (i, 16);
            out += juce::String::toHexString ((int) chunk.size()).toStdString() + "\r\n" + chunk + "\r\n";
        }
        if (response.cutAfter < 0)
            out += "0\r\n\r\n";
        return out;
    }

    /** True once the client has closed its end (or reset the connection). */
    static bool peerHasClosed (int connection)
    {
        char byte;
        const auto n = ::recv (connection, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }

    /** Writes everything unless the client goes away (no SIGPIPE): at once, or a tenth of
        'bytesPerSecond' every 100 ms. */
    void send (int connection, const std::string& data, int bytesPerSecond)
    {
        const size_t piece = bytesPerSecond > 0 ? (size_t) juce::jmax (1, bytesPerSecond / 10) : data.size();
        for (size_t at = 0; at < data.size() && ! threadShouldExit();)
        {
            if (at > 0)
            {
                juce::Thread::sleep (100);
                if (peerHasClosed (connection))
                    return;
            }

            const auto end = juce::jmin (data.size(), at + piece);
            while (at < end && ! threadShouldExit())
            {
                const auto n = ::send (connection, data.data() + at, end - at, MSG_NOSIGNAL);
                if (n <= 0)
                    return;
                at += (size_t) n;
            }
        }
    }

    const Family m_family;
    int m_listener = -1;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::map<juce::String, Response> m_responses;
    juce::StringArray m_requests;
    std::atomic<int> m_held { 0 };
};
} // namespace tatest
