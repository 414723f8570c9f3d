#pragma once

// A small HTTP/1.1 server of the tests' own on 127.0.0.1 (a port the system picks), for the
// update check: each path answers with a status, headers, a body, optionally after holding the
// reply for a while. One connection at a time on a thread of its own; every wait is bounded and
// the server stops with the object. It never connects anywhere itself.

#include <juce_core/juce_core.h>

#include <sys/socket.h>

#include <atomic>
#include <map>
#include <mutex>

namespace tatest
{
class LoopbackHttpServer : private juce::Thread
{
public:
    struct Response
    {
        int status = 200;
        juce::String body;
        juce::StringPairArray headers;
        int holdMs = 0;                 // wait before answering (stops early when the server ends)
    };

    LoopbackHttpServer() : juce::Thread ("LoopbackHttpServer")
    {
        if (m_listener.createListener (0, "127.0.0.1"))
            startThread();
    }

    ~LoopbackHttpServer() override
    {
        signalThreadShouldExit();
        m_listener.close();
        stopThread (5000);
    }

    bool isRunning() const              { return isThreadRunning(); }
    int getPort() const                 { return m_listener.getBoundPort(); }
    juce::String getBaseAddress() const { return "http://127.0.0.1:" + juce::String (getPort()) + "/"; }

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
    void run() override
    {
        while (! threadShouldExit())
        {
            if (m_listener.waitUntilReady (true, 100) != 1)
                continue;
            std::unique_ptr<juce::StreamingSocket> connection (m_listener.waitForNextConnection());
            if (connection != nullptr)
                serve (*connection);
        }
    }

    void serve (juce::StreamingSocket& connection)
    {
        juce::MemoryOutputStream request;
        char buffer[1024];
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;
        while (! request.toString().contains ("\r\n\r\n") && request.getDataSize() < 16384
               && juce::Time::getMillisecondCounter() < deadline && ! threadShouldExit())
        {
            if (connection.waitUntilReady (true, 100) != 1)
                continue;
            const int n = connection.read (buffer, (int) sizeof (buffer), false);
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
            while (juce::Time::getMillisecondCounter() < until && ! threadShouldExit())
                juce::Thread::sleep (10);
            --m_held;
        }

        juce::String head;
        head << "HTTP/1.1 " << response.status << " " << (response.status == 200 ? "OK" : "Other") << "\r\n"
             << "Content-Type: text/plain\r\nConnection: close\r\n"
             << "Content-Length: " << (int) response.body.getNumBytesAsUTF8() << "\r\n";
        for (auto& key : response.headers.getAllKeys())
            head << key << ": " << response.headers[key] << "\r\n";
        head << "\r\n";

        send (connection, head.toRawUTF8(), head.getNumBytesAsUTF8());
        send (connection, response.body.toRawUTF8(), response.body.getNumBytesAsUTF8());
    }

    /** Writes everything unless the peer goes away (no SIGPIPE). */
    void send (juce::StreamingSocket& connection, const char* data, size_t size)
    {
        while (size > 0 && ! threadShouldExit())
        {
            const auto n = ::send (connection.getRawSocketHandle(), data, size, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            data += n;
            size -= (size_t) n;
        }
    }

    juce::StreamingSocket m_listener;
    mutable std::mutex m_mutex;
    std::map<juce::String, Response> m_responses;
    juce::StringArray m_requests;
    std::atomic<int> m_held { 0 };
};
} // namespace tatest
