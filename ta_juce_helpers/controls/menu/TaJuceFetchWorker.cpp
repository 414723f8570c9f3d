#include "ta_juce_helpers/controls/menu/TaJuceFetchWorker.h"
#include "ta_juce_helpers/core/TaJuceProcessEnd.h"

#include "ta_juce_helpers/controls/menu/TaJuceHttpTransfer.h"
#include "ta_juce_helpers/core/TaJuceText.h"

#include <juce_events/juce_events.h>

#include <deque>

//==============================================================================
struct TaJuceFetchWorker::Request::Impl
{
    juce::String address;
    Options options;
    std::function<void (const Result&)> onDone;   // message thread only

    juce::CriticalSection transferLock;            // guards 'transfer'
    TaJuceHttpTransfer* transfer = nullptr;
};

void TaJuceFetchWorker::Request::cancel()
{
    m_impl->onDone = nullptr;
    cancelTransfer();
}

void TaJuceFetchWorker::Request::cancelTransfer()
{
    m_cancelled = true;
    const juce::ScopedLock lock (m_impl->transferLock);
    if (m_impl->transfer != nullptr)
        m_impl->transfer->cancel();
}

namespace
{
/** Fetches queued or running, or whose result waits for the message thread. */
std::atomic<int> pendingFetches { 0 };

/** The worker thread and its queue. Its thread ends for good as the process ends
    (TaJuceProcessEnd::Step::fetch); a fetch asked for after that is refused. */
class FetchThread : public juce::Thread
{
public:
    FetchThread() : juce::Thread ("TaJuceFetch") {}

    /** Cancels the fetches queued and under way (each gives way within 50 ms) and waits for
        the thread's end, at most timeoutMs; none starts it again. */
    void endForGood (int timeoutMs)
    {
        signalThreadShouldExit();
        {
            const juce::ScopedLock lock (m_queueLock);
            m_ended = true;
            for (auto& r : m_queue)
                r->cancelTransfer();
            if (m_running != nullptr)
                m_running->cancelTransfer();
        }
        notify();
        waitForThreadToExit (timeoutMs);
    }

    /** Queues the fetch and starts the thread when it is not running; false (nothing queued)
        once the thread has ended for good. */
    bool add (std::shared_ptr<TaJuceFetchWorker::Request> request)
    {
        {
            const juce::ScopedLock lock (m_queueLock);
            if (m_ended)
                return false;
            m_queue.push_back (std::move (request));
            ++pendingFetches;
            // Under the lock: endForGood's stop comes after this start, or this start sees it.
            if (! isThreadRunning())
                startThread();
        }
        notify();
        return true;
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
    std::deque<std::shared_ptr<TaJuceFetchWorker::Request>> m_queue;   // under m_queueLock
    std::shared_ptr<TaJuceFetchWorker::Request> m_running;              // under m_queueLock
    bool m_ended = false;                                               // under m_queueLock
};

FetchThread& fetchThread();

void endTheFetchThread()
{
    fetchThread().endForGood (TaJuceProcessEnd::fetchStepMs);
}

FetchThread& fetchThread()
{
    // libcurl is set up first, and the process end's handler, which ends the thread, registered
    // after it: where a host set OpenSSL up before with its exit code (ours has none), that code
    // runs after the thread's end.
    static const bool libraryReady = TaJuceHttpTransfer::setUpLibrary();
    static FetchThread thread;
    static const bool endNamed = []
    {
        TaJuceProcessEnd::setStep (TaJuceProcessEnd::Step::fetch, endTheFetchThread);
        TaJuceProcessEnd::registerAgain();
        return true;
    }();
    (void) libraryReady;
    (void) endNamed;
    return thread;
}

TaJuceFetchWorker::Result failure (const juce::String& address, const juce::String& why, int status = 0, bool timedOut = false)
{
    // (Every address in 'why' is quoted as ta::quotedAddressForLog quotes it.)
    juce::Logger::writeToLog ("WARNING: fetching " + ta::quotedAddressForLog (address) + " failed: " + ta::escapeControlCharacters (why));
    TaJuceFetchWorker::Result r;
    r.statusCode = status;
    r.error = why;
    r.timedOut = timedOut;
    return r;
}

/** Registers the transfer for cancel() while it lives. */
struct TransferRegistration
{
    TransferRegistration (TaJuceFetchWorker::Request::Impl* impl, TaJuceHttpTransfer& transfer) : m_impl (impl)
    {
        if (m_impl != nullptr)
        {
            const juce::ScopedLock lock (m_impl->transferLock);
            m_impl->transfer = &transfer;
        }
    }

    ~TransferRegistration()
    {
        if (m_impl != nullptr)
        {
            const juce::ScopedLock lock (m_impl->transferLock);
            m_impl->transfer = nullptr;
        }
    }

    TaJuceFetchWorker::Request::Impl* m_impl;
};

/** True for a port as an address may name one: empty (the scheme's), or 1 to 65535 written
    as its plain number (digits without a leading zero, so that no reader takes it otherwise). */
bool isPort (const juce::String& text)
{
    if (text.isEmpty())
        return true;
    if (text.length() > 5 || ! text.containsOnly ("0123456789") || text.startsWithChar ('0'))
        return false;
    return text.getIntValue() <= 65535;
}

/** The part of an address between "://" and the path, query or fragment. */
juce::String authorityOf (const juce::String& address)
{
    auto authority = address.fromFirstOccurrenceOf ("://", false, false);
    const int end = authority.indexOfAnyOf ("/?#");
    return end >= 0 ? authority.substring (0, end) : authority;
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
    if (! fetchThread().add (request))
        request->cancel();      // the process ends: nothing is fetched and nothing reported
    return request;
}

juce::String TaJuceFetchWorker::secondsText (int ms)
{
    auto text = juce::String (ms / 1000.0, 3);
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return text;
}

int TaJuceFetchWorker::getNumPending()
{
    return pendingFetches.load();
}

TaJuceFetchWorker::Result TaJuceFetchWorker::fetch (const juce::String& address, const Options& options, Request* request)
{
    auto* impl = request != nullptr ? request->m_impl.get() : nullptr;
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + juce::jmax (1, options.timeoutMs);
    const auto server = serverOf (address);

    juce::String current = address;
    int redirects = 0;

    for (;;)
    {
        if (! isAllowedAddress (current))
            return failure (current, "not an https address (plain http only for this machine's loopback)");

        TaJuceHttpTransfer transfer;
        const TransferRegistration registration (impl, transfer);
        if (request != nullptr && request->isCancelled())
            return failure (current, "cancelled");

        const auto reply = transfer.get (current, deadline, options.maxReplyBytes);
        const int status = reply.head.statusCode;

        using End = TaJuceHttpTransfer::End;
        switch (reply.end)
        {
            case End::complete:  break;
            case End::timedOut:  return failure (current, "the time limit of " + secondsText (options.timeoutMs)
                                                          + " s ran out " + reply.error, status, true);
            case End::tooLarge:  return failure (current, "the reply is larger than " + juce::String (options.maxReplyBytes) + " bytes", status);
            case End::cancelled: return failure (current, "cancelled");
            case End::broken:    return failure (current, "no complete reply: " + reply.error, status);
        }

        if (reply.head.isRedirect())
        {
            const auto& location = reply.head.location;
            if (location.isEmpty())
                return failure (current, "a redirect without a Location header", status);
            if (++redirects > options.maxRedirects)
                return failure (current, "more than " + juce::String (options.maxRedirects) + " redirects", status);

            const auto next = resolveRedirect (current, location);
            if (schemeOf (next) != schemeOf (current))
                return failure (current, "redirect to another scheme refused: " + ta::quotedAddressForLog (location), status);
            if (serverOf (next) != server)
                return failure (current, "redirect to another server refused: " + ta::quotedAddressForLog (location), status);
            current = next;
            continue;
        }

        if (status != 200)
            return failure (current, "the server answered with status " + juce::String (status), status);

        Result r;
        r.ok = true;
        r.statusCode = status;
        r.text = ta::textFromUntrustedBytes (reply.body.getData(), reply.body.getSize());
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
    if (address.indexOf ("://") <= 0)
        return {};

    const auto authority = authorityOf (address);
    if (authority.startsWithChar ('['))
        return authority.upToFirstOccurrenceOf ("]", true, false).toLowerCase();
    return authority.upToFirstOccurrenceOf (":", false, false).toLowerCase();
}

juce::String TaJuceFetchWorker::serverOf (const juce::String& address)
{
    const auto scheme = schemeOf (address);
    const auto host = hostOf (address);
    if (scheme.isEmpty() || host.isEmpty())
        return {};

    const auto authority = authorityOf (address);
    auto port = (authority.startsWithChar ('[') ? authority.fromFirstOccurrenceOf ("]", false, false) : authority)
                    .fromFirstOccurrenceOf (":", false, false);
    if (port.isEmpty())
        port = scheme == "https" ? "443" : scheme == "http" ? "80" : "";
    else if (port.length() <= 5 && port.containsOnly ("0123456789"))
        port = juce::String (port.getIntValue());
    return scheme + "://" + host + ":" + port;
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
    if (! ta::hasOnlyUriCharacters (address))
        return false;

    // The authority ends at the first '/', '?' or '#' (RFC 3986): an '@' in it is user
    // information, an escape in the host may hide one ("h.example%40evil.example"), and after
    // the host only a port that can be one may stand ("https://user:pa/ss@h/" names the host
    // "user" with the port "pa").
    const auto scheme = schemeOf (address);
    const auto authority = authorityOf (address);
    const auto host = hostOf (address);
    if (host.isEmpty() || authority.containsChar ('@') || host.containsChar ('%'))
        return false;
    const auto afterHost = authority.substring (host.length());
    if (afterHost.isNotEmpty() && ! (afterHost.startsWithChar (':') && isPort (afterHost.substring (1))))
        return false;

    if (scheme == "https")
        return true;
    return scheme == "http" && isLoopbackHost (host);
}

juce::String TaJuceFetchWorker::resolveRedirect (const juce::String& current, const juce::String& location)
{
    if (location.startsWith ("/") && ! location.startsWith ("//"))
    {
        return current.upToFirstOccurrenceOf ("://", true, false) + authorityOf (current) + location;
    }
    return location;
}
