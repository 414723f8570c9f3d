#include "ta_juce_helpers/controls/menu/TaJuceFetchWorker.h"

#include "ta_juce_helpers/core/TaJuceText.h"

#include <juce_events/juce_events.h>

#include <deque>

//==============================================================================
struct TaJuceFetchWorker::Request::Impl
{
    juce::String address;
    Options options;
    std::function<void (const Result&)> onDone;   // message thread only

    juce::CriticalSection streamLock;              // guards 'stream'
    juce::WebInputStream* stream = nullptr;
};

void TaJuceFetchWorker::Request::cancel()
{
    m_impl->onDone = nullptr;
    cancelTransfer();
}

void TaJuceFetchWorker::Request::cancelTransfer()
{
    m_cancelled = true;
    const juce::ScopedLock lock (m_impl->streamLock);
    if (m_impl->stream != nullptr)
        m_impl->stream->cancel();
}

namespace
{
/** Fetches queued or running, or whose result waits for the message thread. */
std::atomic<int> pendingFetches { 0 };

/** The worker thread and its queue. */
class FetchThread : public juce::Thread
{
public:
    FetchThread() : juce::Thread ("TaJuceFetch") {}

    ~FetchThread() override
    {
        signalThreadShouldExit();
        {
            const juce::ScopedLock lock (m_queueLock);
            for (auto& r : m_queue)
                r->cancelTransfer();
            if (m_running != nullptr)
                m_running->cancelTransfer();
        }
        notify();
        stopThread (5000);
    }

    void add (std::shared_ptr<TaJuceFetchWorker::Request> request)
    {
        {
            const juce::ScopedLock lock (m_queueLock);
            m_queue.push_back (std::move (request));
            ++pendingFetches;
        }
        if (! isThreadRunning())
            startThread();
        notify();
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            std::shared_ptr<TaJuceFetchWorker::Request> request;
            {
                const juce::ScopedLock lock (m_queueLock);
                if (! m_queue.empty())
                {
                    request = m_queue.front();
                    m_queue.pop_front();
                    m_running = request;
                }
            }

            if (request == nullptr)
            {
                wait (-1);
                continue;
            }

            auto result = TaJuceFetchWorker::fetch (request->m_impl->address, request->m_impl->options, request.get());

            {
                const juce::ScopedLock lock (m_queueLock);
                m_running = nullptr;
            }

            if (! request->isCancelled() && ! threadShouldExit())
            {
                juce::MessageManager::callAsync ([request, result]
                {
                    if (! request->isCancelled() && request->m_impl->onDone)
                    {
                        auto onDone = std::move (request->m_impl->onDone);
                        request->m_impl->onDone = nullptr;
                        onDone (result);
                    }
                    --pendingFetches;
                });
            }
            else
            {
                --pendingFetches;
            }
        }
    }

    juce::CriticalSection m_queueLock;
    std::deque<std::shared_ptr<TaJuceFetchWorker::Request>> m_queue;
    std::shared_ptr<TaJuceFetchWorker::Request> m_running;
};

FetchThread& fetchThread()
{
    static FetchThread thread;
    return thread;
}

TaJuceFetchWorker::Result failure (const juce::String& address, const juce::String& why, int status = 0)
{
    juce::Logger::writeToLog ("WARNING: fetching " + ta::escapeControlCharacters (address.substring (0, 200)).quoted() + " failed: "
                              + ta::escapeControlCharacters (why));
    TaJuceFetchWorker::Result r;
    r.statusCode = status;
    r.error = why;
    return r;
}

/** Registers the stream for cancel() while it lives. */
struct StreamRegistration
{
    StreamRegistration (TaJuceFetchWorker::Request::Impl* impl, juce::WebInputStream& stream) : m_impl (impl)
    {
        if (m_impl != nullptr)
        {
            const juce::ScopedLock lock (m_impl->streamLock);
            m_impl->stream = &stream;
        }
    }

    ~StreamRegistration()
    {
        if (m_impl != nullptr)
        {
            const juce::ScopedLock lock (m_impl->streamLock);
            m_impl->stream = nullptr;
        }
    }

    TaJuceFetchWorker::Request::Impl* m_impl;
};

bool isRedirectStatus (int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}
} // namespace

//==============================================================================
std::shared_ptr<TaJuceFetchWorker::Request> TaJuceFetchWorker::fetchAsync (const juce::String& address, const Options& options,
                                                                            std::function<void (const Result&)> onDone)
{
    auto request = std::make_shared<Request>();
    request->m_impl = std::make_shared<Request::Impl>();
    request->m_impl->address = address;
    request->m_impl->options = options;
    request->m_impl->onDone = std::move (onDone);
    fetchThread().add (request);
    return request;
}

int TaJuceFetchWorker::getNumPending()
{
    return pendingFetches.load();
}

TaJuceFetchWorker::Result TaJuceFetchWorker::fetch (const juce::String& address, const Options& options, Request* request)
{
    auto* impl = request != nullptr ? request->m_impl.get() : nullptr;
    const auto cancelled = [request] { return request != nullptr && request->isCancelled(); };

    juce::String current = address;
    int redirects = 0;

    for (;;)
    {
        if (! isAllowedAddress (current))
            return failure (current, "not an https address (plain http only for this machine's loopback)");

        juce::WebInputStream stream (juce::URL (current), false);
        stream.withConnectionTimeout (options.timeoutMs).withNumRedirectsToFollow (0);

        if (cancelled())
            return failure (current, "cancelled");

        const StreamRegistration registration (impl, stream);
        if (cancelled())
            return failure (current, "cancelled");

        const bool connected = stream.connect (nullptr);
        const int status = stream.getStatusCode();

        if (cancelled())
            return failure (current, "cancelled");
        if (! connected || status <= 0)
            return failure (current, "no connection to the server or no answer in time");

        if (isRedirectStatus (status))
        {
            const auto location = stream.getResponseHeaders()["Location"].trim();
            if (++redirects > options.maxRedirects)
                return failure (current, "more than " + juce::String (options.maxRedirects) + " redirects", status);

            const auto next = resolveRedirect (current, location);
            if (schemeOf (next) != schemeOf (current))
                return failure (current, "redirect to another scheme refused: " + location.substring (0, 200).quoted(), status);
            current = next;
            continue;
        }

        if (status != 200)
            return failure (current, "the server answered with status " + juce::String (status), status);

        juce::MemoryOutputStream body;
        char buffer[4096];
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 6.0 * juce::jmax (1000, options.timeoutMs);

        for (;;)
        {
            const int n = stream.read (buffer, (int) sizeof (buffer));
            if (n <= 0)
                break;
            if ((juce::int64) body.getDataSize() + n > (juce::int64) options.maxReplyBytes)
                return failure (current, "the reply is larger than " + juce::String (options.maxReplyBytes) + " bytes", status);
            body.write (buffer, (size_t) n);
            if (cancelled() || juce::Time::getMillisecondCounterHiRes() > deadline)
                return failure (current, cancelled() ? "cancelled" : "the reply took too long", status);
        }

        if (stream.isError() && ! stream.isExhausted())
            return failure (current, "the connection broke off", status);

        Result r;
        r.ok = true;
        r.statusCode = status;
        r.text = ta::textFromUntrustedBytes (body.getData(), body.getDataSize());
        return r;
    }
}

//==============================================================================
juce::String TaJuceFetchWorker::schemeOf (const juce::String& address)
{
    const int colon = address.indexOf ("://");
    if (colon <= 0)
        return {};
    return address.substring (0, colon).toLowerCase();
}

juce::String TaJuceFetchWorker::hostOf (const juce::String& address)
{
    const int start = address.indexOf ("://");
    if (start <= 0)
        return {};

    auto authority = address.substring (start + 3);
    const int end = authority.indexOfAnyOf ("/?#");
    if (end >= 0)
        authority = authority.substring (0, end);

    if (authority.startsWithChar ('['))
        return authority.upToFirstOccurrenceOf ("]", true, false).toLowerCase();
    return authority.upToFirstOccurrenceOf (":", false, false).toLowerCase();
}

bool TaJuceFetchWorker::isLoopbackHost (const juce::String& host)
{
    if (host == "localhost" || host == "[::1]")
        return true;

    juce::StringArray parts;
    parts.addTokens (host, ".", "");
    if (parts.size() != 4 || parts[0] != "127")
        return false;
    for (auto& p : parts)
        if (p.isEmpty() || p.length() > 3 || ! p.containsOnly ("0123456789") || p.getIntValue() > 255)
            return false;
    return true;
}

bool TaJuceFetchWorker::isAllowedAddress (const juce::String& address)
{
    for (auto p = address.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p <= 32 || *p == 127)
            return false;

    const auto scheme = schemeOf (address);
    auto authority = address.fromFirstOccurrenceOf ("://", false, false);
    const int end = authority.indexOfAnyOf ("/?#");
    if (end >= 0)
        authority = authority.substring (0, end);

    const auto host = hostOf (address);
    if (host.isEmpty() || authority.containsChar ('@') || authority.containsChar ('\\'))
        return false;

    if (scheme == "https")
        return true;
    return scheme == "http" && isLoopbackHost (host);
}

juce::String TaJuceFetchWorker::resolveRedirect (const juce::String& current, const juce::String& location)
{
    if (location.startsWith ("/") && ! location.startsWith ("//"))
    {
        const auto scheme = current.upToFirstOccurrenceOf ("://", true, false);
        auto authority = current.fromFirstOccurrenceOf ("://", false, false);
        const int end = authority.indexOfAnyOf ("/?#");
        if (end >= 0)
            authority = authority.substring (0, end);
        return scheme + authority + location;
    }
    return location;
}
