#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

/** Fetches a web address as text on a background thread of its own ("TaJuceFetch"), through
    libcurl (TaJuceHttpTransfer), and hands the result to the message thread.

    Only https:// addresses are fetched, and plain http:// only for loopback hosts (127.x.x.x,
    localhost, [::1]), which the tests' own server uses. The whole fetch, redirects included,
    ends within its time limit whatever the server does (a time-out is a failure of its own);
    it follows at most two redirects and only to the same scheme and server (host and port) as
    the address asked for, and refuses a reply whose body is, or is declared, larger than its
    cap (a redirect's declared length does not count: its body is never read). Only a reply
    that arrived whole counts: its declared length (one: Content-Length values that differ make it
    malformed), or the end of its chunked body, and a head that ended; a reply with neither
    length nor chunked body is malformed too (only the end of its connection would end it, and
    a connection cut short ends alike). A redirect is followed on its head alone (its Location;
    its body is never read, so it needs no length). A failure is a result with an error text
    (and a WARNING line in the log), never an exception. An address in a log line or an error
    text (the one fetched, a refused redirect's Location) is shown as ta::quotedAddressForLog
    shows it: without what may be user information, query and fragment.

    Threads: fetchAsync, cancel and the callbacks run on the message thread; the blocking fetch
    runs on the worker. A request cancelled on the message thread never calls back, so its
    owner may go away at once (the worker drops the connection and the result at once: cancel
    only sets a flag and wakes the transfer). The worker is one per loaded plug-in file, made on
    first use and ended when the library unloads.
*/
class TaJuceFetchWorker
{
public:
    struct Options
    {
        int timeoutMs = 10000;              // the whole fetch, redirects included, ends within this
        int maxRedirects = 2;
        int maxReplyBytes = 64 * 1024;
    };

    struct Result
    {
        bool ok = false;
        int statusCode = 0;                 // the last HTTP status, 0 without one
        juce::String text;                  // the reply (only when ok)
        juce::String error;                 // why it failed (only when not ok)
        bool timedOut = false;              // it failed because the time limit ran out
    };

    /** One fetch in flight; cancel() from the message thread. */
    class Request
    {
    public:
        /** No callback after this (message thread); a running transfer is dropped. */
        void cancel();
        bool isCancelled() const noexcept   { return m_cancelled.load(); }

        /** Stops the transfer without touching the callback (any thread; the worker's end). */
        void cancelTransfer();

        struct Impl;
        std::shared_ptr<Impl> m_impl;       // the worker's side

    private:
        std::atomic<bool> m_cancelled { false };
    };

    /** Queues a fetch; onDone runs on the message thread unless the request is cancelled
        first. Message thread. */
    static std::shared_ptr<Request> fetchAsync (const juce::String& address, const Options& options,
                                                std::function<void (const Result&)> onDone);

    /** The fetch itself, blocking (worker thread, or a test). 'request' may be null. */
    static Result fetch (const juce::String& address, const Options& options, Request* request = nullptr);

    /** True for an address the worker fetches: https://, or http:// to a loopback host; no
        user information in its authority (which ends at the first '/', '?' or '#': an '@' in
        the path, query or fragment is theirs), no escape ('%') in its host, nothing after its
        host but a port of 1 to 65535 written as its plain number (no leading zero) or an empty
        one (the scheme's), and only characters a URI may hold as they are
        (ta::hasOnlyUriCharacters: no blank, control character, line separator or other
        character outside ASCII). */
    static bool isAllowedAddress (const juce::String& address);

    /** The scheme ("https") and the host ("127.0.0.1", "[::1]") of an address, lower case; empty
        when it has none. */
    static juce::String schemeOf (const juce::String& address);
    static juce::String hostOf (const juce::String& address);
    static bool isLoopbackHost (const juce::String& host);

    /** The server of an address: scheme, host and port (the scheme's default when it has none),
        "https://host.example:443"; empty without scheme or host. Redirects stay on the server
        of the address asked for. */
    static juce::String serverOf (const juce::String& address);

    /** A redirect target: an absolute address as it is, a path ("/x") on the current address's
        scheme and host. */
    static juce::String resolveRedirect (const juce::String& current, const juce::String& location);

    /** A time limit in seconds as the time-out failure says it ("the time limit of 1.5 s ran
        out"): "10", "0.5", "1.25", without trailing zeros. */
    static juce::String secondsText (int ms);

    /** Requests queued or running (tests wait for 0). */
    static int getNumPending();
};
