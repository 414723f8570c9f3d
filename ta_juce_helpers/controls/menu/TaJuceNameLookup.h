#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** Looks up the addresses of a host name with c-ares, on the calling thread alone, and gives up
    at a deadline or when a flag is set, whatever the name server does. The update check's name
    look-up (TaJuceHttpTransfer hands the addresses to libcurl, so that libcurl never starts its
    own resolver, whose thread cannot be abandoned: a name server that never answers would hold
    a transfer, a cancel and a process's end for as long as the system's resolver waits).

    The look-up reads the system's configuration as c-ares does (/etc/resolv.conf, and
    /etc/hosts before the name servers); IP literals ("127.0.0.1", "[::1]") are returned as they
    are. It is driven by poll() in slices of at most 50 ms, so a deadline or a cancel ends it
    within a slice; it starts no thread, so nothing of it is left running when it returns.

    Threads: lookUp blocks its caller; the flag may be set from any thread.
*/
class TaJuceNameLookup
{
public:
    enum class End
    {
        found,          // at least one address
        failed,         // the name is unknown, or no name server could be asked
        timedOut,       // the deadline passed first
        cancelled       // the flag was set
    };

    struct Result
    {
        End end = End::failed;
        juce::StringArray addresses;    // "192.0.2.1", "2001:db8::1" (IPv6 without brackets)
        bool literal = false;           // the host was an address itself
        juce::String error;             // why nothing was found (empty when found)
    };

    /** The addresses of 'host' (a name, an IPv4 literal or a bracketed IPv6 literal), found
        before 'deadlineMs' (a value of juce::Time::getMillisecondCounterHiRes) unless
        'cancelled' becomes true first. */
    static Result lookUp (const juce::String& host, double deadlineMs, const std::atomic<bool>& cancelled);

    /** Test seam: the name servers every later look-up in this process asks ("127.0.0.1:5353",
        comma-separated) instead of the system's; empty goes back to the system's. Only tests
        call it (to point the look-up at a name server of their own). Any thread. */
    static void setNameServersForTests (const juce::String& servers);

    /** The slice in which a deadline or a cancel is noticed. */
    static constexpr int sliceMs = 50;
};
