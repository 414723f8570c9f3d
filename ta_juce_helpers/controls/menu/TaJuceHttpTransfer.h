#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>

/** One HTTP GET through libcurl, following no redirect, that ends by a deadline whatever the
    server does and that another thread can stop at once. The fetch worker's transport.

    A reply counts as complete only when libcurl ended the transfer without an error (which
    covers a body shorter than its Content-Length, a chunked body without its last chunk and a
    connection that broke off), its head ended with the blank line, its Content-Length values
    (repeated headers or a list in one) name one length, a declared length was met, and its
    head declared where its body ends (Head::declaresItsEnd): a body that only the end of the
    connection ends cannot be told from one cut short (a plain TCP close, or TLS without its
    close alert, which libcurl takes as a clean end). A redirect (Head::isRedirect) is the
    exception: only its head counts (the Location), so the transfer ends with the head's blank
    line and its body is never read; a head that ended, with no malformed or differing
    Content-Length, is all it needs, whatever length it declares. The cap bounds the body of
    any other reply: one whose whole head declares more than the cap ends there, and one that
    grows past it ends with the byte that passes it (the lengths are read in 64 bits, digits
    past that as the largest length). The request is HTTP/1.1 only
    (CURLOPT_HTTP_VERSION), so every reply's body is framed in its head or not at all. The
    deadline covers everything (name lookup, connection, TLS, head and body): the transfer is
    driven through libcurl's multi interface in waits of at most the time left, and libcurl's
    own time-out is set to the same instant.

    Names are looked up first, on the caller's thread, within the same deadline and stopped by
    cancel() (TaJuceCurlResolve, with c-ares); libcurl gets the addresses through
    CURLOPT_RESOLVE and the proxy chosen for them through CURLOPT_PROXY, and a guard
    (CURLOPT_RESOLVER_START_FUNCTION) refuses any resolve it would still start: libcurl never
    starts its own resolver, whose thread it would wait for, deadline or cancel or not (a name
    server that never answers held a transfer, a cancel and the process's end for the system
    resolver's whole time-out).

    Threads: get() blocks its caller (the fetch worker's thread, or a test); cancel() may come
    from any thread while get() runs, before or after; it only sets a flag and wakes the wait,
    under a lock that is a leaf and never held while anything blocks.
*/
class TaJuceHttpTransfer
{
public:
    enum class End
    {
        complete,       // the whole reply arrived (any status); of a redirect, its whole head
        timedOut,       // the deadline passed first
        cancelled,      // cancel() was called
        tooLarge,       // the body grew (or was declared, not by a redirect) beyond the cap
        broken          // no connection, a failed transfer, or a reply cut off
    };

    /** The head of a reply, from its lines as they arrive: a status line ("HTTP/...") starts a
        new head (after an interim 1xx answer), a blank line ends it; header names are matched
        without regard to case. */
    struct Head
    {
        int statusCode = 0;
        juce::String location;              // the Location header, trimmed; empty without one
        juce::int64 contentLength = -1;     // the Content-Length header; -1 without a usable one
        bool lengthSeen = false;            // a Content-Length value of digits has come
        bool lengthsDiffer = false;         // Content-Length values (repeated, or a list) differ:
                                            // the reply is malformed
        bool lengthMalformed = false;       // a Content-Length value is not plain digits (blanks
                                            // around it aside): the reply is malformed
        bool chunked = false;               // Transfer-Encoding names chunked as its last coding
        bool complete = false;              // the blank line after the headers has come

        /** One line of the head as the server sent it (with or without its CR LF). */
        void addLine (const char* data, size_t size);

        /** False for a status that has no body (1xx, 204, 304): a Content-Length it names is
            not the length of anything sent. */
        bool hasBody() const noexcept;

        /** True when the head says where the body ends: a Content-Length, a chunked body, or a
            status that has no body. Otherwise only the end of the connection would end it. */
        bool declaresItsEnd() const noexcept;

        /** True for a redirect's status (301, 302, 303, 307, 308): the fetch follows its
            Location, and the transfer ends with its head. */
        bool isRedirect() const noexcept;
    };

    struct Reply
    {
        End end = End::broken;
        Head head;
        juce::MemoryBlock body;             // what arrived (only meaningful when complete)
        juce::String error;                 // why it is not complete (empty when it is); after
                                            // a time-out, what it ran out before ("before the
                                            // reply was complete", "before the name h.example
                                            // was found")
    };

    TaJuceHttpTransfer() = default;

    /** Fetches 'address' until the reply is complete, the deadline passes (a value of
        juce::Time::getMillisecondCounterHiRes), the body passes 'maxBytes', or cancel() is
        called. One call per object. */
    Reply get (const juce::String& address, double deadlineMs, int maxBytes);

    /** Makes get() return at once (within a slice of a name look-up) with End::cancelled (also
        when it has not begun yet). Any thread. */
    void cancel();

    /** Sets up libcurl (and the TLS library under it, without its exit code) for the process,
        once; false when it cannot be. get() does it too. Where a host set the TLS library up
        first, its exit code frees its state: a thread that runs transfers has the set-up done,
        then the process end's handler registered again, which ends that thread first
        (TaJuceProcessEnd). Any thread. */
    static bool setUpLibrary();

private:
    std::atomic<bool> m_cancelled { false };
    std::mutex m_multiLock;                 // guards m_multi, a leaf
    void* m_multi = nullptr;                // the CURLM of the running get(), for the wake-up

    JUCE_DECLARE_NON_COPYABLE (TaJuceHttpTransfer)
};
