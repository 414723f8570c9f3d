#include "ta_juce_helpers/controls/menu/TaJuceHttpTransfer.h"

#include "ta_juce_helpers/controls/menu/TaJuceCurlResolve.h"
#include "ta_juce_helpers/core/TaJuceText.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace
{
/** What libcurl's callbacks write into: the reply of the running get() and the body's cap. */
struct Sink
{
    TaJuceHttpTransfer::Reply& reply;
    size_t maxBytes;
    bool tooLarge = false;
    bool endedWithItsHead = false;     // a redirect's head ended the transfer
};

size_t onHeaderLine (char* data, size_t size, size_t count, void* user)
{
    auto& sink = *static_cast<Sink*> (user);
    auto& head = sink.reply.head;
    head.addLine (data, size * count);

    // Of a redirect only the head counts (its Location): the transfer ends with the head's
    // blank line, its body unread, however that body would end (a length, chunks, or only the
    // connection's end, which a server holding the connection open never brings).
    if (head.complete && head.isRedirect())
    {
        sink.endedWithItsHead = true;
        return 0;   // libcurl ends the transfer here (CURLE_WRITE_ERROR)
    }

    // The cap is the body's: a final reply whose whole head declares more ends here, before any
    // of it is read (an interim answer's head, and one of a reply without a body, may name any
    // length; a redirect's never counts).
    if (head.complete && head.hasBody() && head.contentLength > (juce::int64) sink.maxBytes)
    {
        sink.tooLarge = true;
        return 0;
    }
    return size * count;
}

size_t onBodyBytes (char* data, size_t size, size_t count, void* user)
{
    auto& sink = *static_cast<Sink*> (user);
    const auto n = size * count;
    if (sink.reply.body.getSize() + n > sink.maxBytes)
    {
        sink.tooLarge = true;
        return CURL_WRITEFUNC_ERROR;   // libcurl ends the transfer
    }
    sink.reply.body.append (data, n);
    return n;
}

/** libcurl's process-wide set-up, once (thread-safe in this libcurl; JUCE's streams may also
    have done it). Never undone: the library may still be in use elsewhere in the process.
    The TLS library under it is set up first without exit code of its own: OpenSSL's frees its
    state at exit(), under a transfer that a loaded machine holds past the process end's wait
    for it (a handshake reading the system's certificates heeds no cancel). OpenSSL's library
    is linked never to be unloaded, so no state of it outlives its code. Where the host set
    OpenSSL up first, its exit code stays, and the fetch step comes before it. */
bool libcurlReady()
{
    static const bool ready = [] { OPENSSL_init_crypto (OPENSSL_INIT_NO_ATEXIT, nullptr);
                                   return curl_global_init (CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    return ready;
}

/** A Content-Length value: one or more digits and nothing else (RFC 9110, 8.6; the caller
    trims the blanks around it), as long as can be when there are more digits than a length
    holds; -1 for anything else. libcurl reads the leading digits of "21x" as 21: such a value
    must not pass as a length, nor as no length. */
juce::int64 parseLength (const juce::String& value)
{
    if (value.isEmpty() || ! value.containsOnly ("0123456789"))
        return -1;
    constexpr auto most = std::numeric_limits<juce::int64>::max();
    juce::int64 length = 0;
    for (auto p = value.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto digit = (juce::int64) (*p - '0');
        if (length > (most - digit) / 10)
            return most;
        length = length * 10 + digit;
    }
    return length;
}
} // namespace

//==============================================================================
void TaJuceHttpTransfer::Head::addLine (const char* data, size_t size)
{
    auto line = ta::textFromUntrustedBytes (data, size).trimCharactersAtEnd ("\r\n");

    if (line.startsWithIgnoreCase ("HTTP/"))
    {
        *this = {};
        const auto code = line.fromFirstOccurrenceOf (" ", false, false).substring (0, 3);
        statusCode = code.length() == 3 && code.containsOnly ("0123456789") ? code.getIntValue() : 0;
        return;
    }

    if (line.isEmpty())
    {
        complete = statusCode > 0;
        return;
    }

    const int colon = line.indexOfChar (':');
    if (colon <= 0)
        return;
    const auto name = line.substring (0, colon);
    const auto value = line.substring (colon + 1).trim();
    if (name.equalsIgnoreCase ("Location"))
        location = value;
    else if (name.equalsIgnoreCase ("Transfer-Encoding"))
    {
        // The codings of every such line make one list; only chunked as the last one ends the
        // body (RFC 9112, 6.1 and 6.3). A line without a coding changes nothing.
        const auto codings = juce::StringArray::fromTokens (value, ",", "");
        for (int i = codings.size(); --i >= 0;)
            if (codings[i].trim().isNotEmpty())
            {
                chunked = codings[i].trim().equalsIgnoreCase ("chunked");
                break;
            }
    }
    else if (name.equalsIgnoreCase ("Content-Length"))
    {
        // Repeated, or as a list ("45, 45"), the values must name one length (RFC 9110, 8.6).
        auto values = juce::StringArray::fromTokens (value, ",", "");
        if (values.isEmpty())
            values.add ({});
        for (auto& v : values)
        {
            const auto length = parseLength (v.trim());
            if (length < 0)
                lengthMalformed = true;
            else if (! lengthSeen)
                contentLength = length;
            else if (length != contentLength)
                lengthsDiffer = true;
            lengthSeen = lengthSeen || length >= 0;
        }
    }
}

bool TaJuceHttpTransfer::Head::isRedirect() const noexcept
{
    return statusCode == 301 || statusCode == 302 || statusCode == 303 || statusCode == 307 || statusCode == 308;
}

bool TaJuceHttpTransfer::Head::hasBody() const noexcept
{
    return ! ((statusCode >= 100 && statusCode < 200) || statusCode == 204 || statusCode == 304);
}

bool TaJuceHttpTransfer::Head::declaresItsEnd() const noexcept
{
    return lengthSeen || chunked || ! hasBody();
}

//==============================================================================
bool TaJuceHttpTransfer::setUpLibrary()
{
    return libcurlReady();
}

void TaJuceHttpTransfer::cancel()
{
    m_cancelled = true;
    const std::lock_guard<std::mutex> lock (m_multiLock);
    if (m_multi != nullptr)
        curl_multi_wakeup (static_cast<CURLM*> (m_multi));
}

TaJuceHttpTransfer::Reply TaJuceHttpTransfer::get (const juce::String& address, double deadlineMs, int maxBytes)
{
    Reply reply;
    const auto msLeft = [deadlineMs] { return deadlineMs - juce::Time::getMillisecondCounterHiRes(); };
    const auto finish = [&reply] (End end, const juce::String& error)
    {
        reply.end = end;
        reply.error = error;
        return reply;
    };

    if (m_cancelled)
        return finish (End::cancelled, "cancelled");
    if (msLeft() < 1.0)
        return finish (End::timedOut, "before the reply was complete");
    if (! libcurlReady())
        return finish (End::broken, "libcurl could not be set up");

    // The names are looked up here, within the deadline and stopped by cancel(), and libcurl
    // gets their addresses (CURLOPT_RESOLVE) and the proxy they were looked up for: it never
    // starts its own resolver, whose thread it waits for however the deadline stands (the
    // guard refuses any resolve but of an IPv6 address, which libcurl reads itself).
    const auto names = TaJuceCurlResolve::lookUp (address, deadlineMs, m_cancelled);
    if (! names.ok)
        return finish (names.end, names.error);
    if (msLeft() < 1.0)
        return finish (End::timedOut, "before the reply was complete");
    std::unique_ptr<curl_slist, decltype (&curl_slist_free_all)> resolve (nullptr, curl_slist_free_all);
    for (auto& line : names.resolveLines)
    {
        // (The list's head stays the same once there is one.)
        auto* head = curl_slist_append (resolve.get(), line.toRawUTF8());
        if (head == nullptr)
            return finish (End::broken, "libcurl could not be set up");
        if (resolve == nullptr)
            resolve.reset (head);
    }

    // What the handles point to outlives them; they end with this scope, after the wake-up
    // pointer has been taken back (below).
    Sink sink { reply, (size_t) juce::jmax (0, maxBytes) };
    char curlError[CURL_ERROR_SIZE] = {};
    int addressResolvesLeft = names.addressResolves;
    const std::unique_ptr<CURL, decltype (&curl_easy_cleanup)> easy (curl_easy_init(), curl_easy_cleanup);
    const std::unique_ptr<CURLM, decltype (&curl_multi_cleanup)> multi (curl_multi_init(), curl_multi_cleanup);
    if (easy == nullptr || multi == nullptr)
        return finish (End::broken, "libcurl could not be set up");

    const auto userAgent = juce::String ("curl/") + curl_version_info (CURLVERSION_NOW)->version;
    const auto timeLimit = (long) std::ceil (msLeft());
    auto* e = easy.get();

    const bool set = curl_easy_setopt (e, CURLOPT_URL, address.toRawUTF8()) == CURLE_OK
                  && curl_easy_setopt (e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK
                  && curl_easy_setopt (e, CURLOPT_HTTP_VERSION, (long) CURL_HTTP_VERSION_1_1) == CURLE_OK   // (framed in the head)
                  && curl_easy_setopt (e, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK
                  && curl_easy_setopt (e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK
                  && curl_easy_setopt (e, CURLOPT_RESOLVE, resolve.get()) == CURLE_OK
                  && curl_easy_setopt (e, CURLOPT_RESOLVER_START_FUNCTION, TaJuceCurlResolve::guardResolve) == CURLE_OK
                  && curl_easy_setopt (e, CURLOPT_RESOLVER_START_DATA, &addressResolvesLeft) == CURLE_OK
                  && curl_easy_setopt (e, CURLOPT_PROXY, names.proxy.toRawUTF8()) == CURLE_OK   // ("": none)
                  && curl_easy_setopt (e, CURLOPT_NOPROXY, "") == CURLE_OK                       // (the choice is made)
                  && curl_easy_setopt (e, CURLOPT_TIMEOUT_MS, timeLimit) == CURLE_OK
                  && curl_easy_setopt (e, CURLOPT_CONNECTTIMEOUT_MS, timeLimit) == CURLE_OK
                  && curl_easy_setopt (e, CURLOPT_USERAGENT, userAgent.toRawUTF8()) == CURLE_OK
                  && curl_easy_setopt (e, CURLOPT_ERRORBUFFER, curlError) == CURLE_OK
                  && curl_easy_setopt (e, CURLOPT_HEADERFUNCTION, onHeaderLine) == CURLE_OK
                  && curl_easy_setopt (e, CURLOPT_HEADERDATA, &sink) == CURLE_OK
                  && curl_easy_setopt (e, CURLOPT_WRITEFUNCTION, onBodyBytes) == CURLE_OK
                  && curl_easy_setopt (e, CURLOPT_WRITEDATA, &sink) == CURLE_OK;
    if (! set || curl_multi_add_handle (multi.get(), e) != CURLM_OK)
        return finish (End::broken, "libcurl refused the request's options");

    {
        const std::lock_guard<std::mutex> lock (m_multiLock);
        m_multi = multi.get();
    }

    // The transfer, in waits of at most the time left (a wake-up from cancel() ends one early).
    End end = End::broken;
    CURLcode result = CURLE_OK;
    for (;;)
    {
        if (m_cancelled)
        {
            end = End::cancelled;
            break;
        }

        int running = 0;
        if (curl_multi_perform (multi.get(), &running) != CURLM_OK)
            break;

        if (running == 0)   // libcurl ended the transfer: whether the reply is whole is told below
        {
            int queued = 0;
            while (auto* message = curl_multi_info_read (multi.get(), &queued))
                if (message->msg == CURLMSG_DONE && message->easy_handle == e)
                    result = message->data.result;
            end = End::complete;
            break;
        }

        const auto left = msLeft();
        if (left <= 0.0)
        {
            end = End::timedOut;
            break;
        }
        if (curl_multi_poll (multi.get(), nullptr, 0, (int) juce::jlimit (1.0, 1000.0, std::ceil (left)), nullptr) != CURLM_OK)
            break;
    }

    {
        const std::lock_guard<std::mutex> lock (m_multiLock);
        m_multi = nullptr;
    }
    curl_multi_remove_handle (multi.get(), e);

    if (end == End::cancelled)
        return finish (end, "cancelled");

    // A redirect's transfer ended with its head, whole: its body and how it would end do not count.
    const bool headOnly = sink.endedWithItsHead;
    if (! headOnly && (end == End::timedOut || result == CURLE_OPERATION_TIMEDOUT))
        return finish (End::timedOut, "before the reply was complete");
    if (! headOnly && sink.tooLarge)
        return finish (End::tooLarge, "the reply is larger than " + juce::String (maxBytes) + " bytes");
    if (! headOnly && end != End::complete)
        return finish (End::broken, "libcurl failed");
    if (! headOnly && result != CURLE_OK)
    {
        const char* detail = curlError[0] != 0 ? curlError : curl_easy_strerror (result);
        return finish (End::broken, ta::textFromUntrustedBytes (detail, std::strlen (detail)));
    }
    if (! reply.head.complete)
        return finish (End::broken, "the reply's head did not end");
    if (reply.head.lengthsDiffer)
        return finish (End::broken, "the reply's head declares differing lengths (Content-Length)");
    if (reply.head.lengthMalformed)
        return finish (End::broken, "the reply's head declares a malformed length (Content-Length)");
    if (headOnly)
        return finish (End::complete, {});
    if (! reply.head.declaresItsEnd())
        return finish (End::broken, "the reply's head declares no length (Content-Length, or a chunked body)");
    if (reply.head.contentLength >= 0 && (juce::int64) reply.body.getSize() != reply.head.contentLength)
        return finish (End::broken, juce::String ((juce::int64) reply.body.getSize()) + " of the reply's "
                                    + juce::String (reply.head.contentLength) + " declared bytes arrived");
    return finish (End::complete, {});
}
