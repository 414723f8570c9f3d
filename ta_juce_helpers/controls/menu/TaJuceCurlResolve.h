#pragma once

#include "ta_juce_helpers/controls/menu/TaJuceHttpTransfer.h"

#include <atomic>

/** The route of a request and the names libcurl would look up for it, looked up beforehand with
    TaJuceNameLookup (within a deadline, stopped by a flag) and given as CURLOPT_RESOLVE lines,
    so that libcurl never starts its own resolver. TaJuceHttpTransfer's first step.

    The address is read as libcurl reads it (curl_url, guessing a missing scheme as libcurl
    does: the host as it looks it up, the port defaulting to the scheme's); only http and https
    are fetched. The proxy is chosen as libcurl would choose it from the environment
    (TaJuceProxyChoice, no_proxy included) and handed to libcurl explicitly, so that libcurl's
    choice cannot differ from the one the look-ups were made for. Then exactly the names libcurl
    resolves are looked up, each within the whole deadline, and a failure of any of them is the
    request's: without a proxy the server's; with one the proxy's (its port defaulting to 443
    for an https proxy, else 1080, as libcurl's), and the server's too for a SOCKS proxy that
    resolves locally (socks4, socks5; socks4a and socks5h leave it to the proxy). A name longer
    than SOCKS5 carries (255 bytes), which libcurl would look up itself instead, is refused with
    a socks5h proxy. A host that is an IPv4 address gets a line of its own address.

    IPv6 addresses libcurl reads itself, without a resolver, but only after asking the guard
    (guardResolve), and a CURLOPT_RESOLVE line cannot name one. The guard lets through as many
    resolves as libcurl makes for IPv6 addresses before it needs any name (the first host it
    connects to, when that is one) and refuses every other: libcurl then ends the request as one
    whose name was not found, whatever it would have looked up. So that no address comes after
    a name, a server that is an IPv6 address goes to a socks5 proxy as socks5h (SOCKS5 carries
    the address as it is either way), and a socks4 proxy, which carries IPv4 only, is refused.

    Edges left as they are: names that only the C library's other name services know (mDNS,
    LDAP: /etc/nsswitch.conf) are not found; c-ares reads /etc/hosts and asks the name servers
    of /etc/resolv.conf.
*/
class TaJuceCurlResolve
{
public:
    struct Result
    {
        bool ok = true;                     // go on with the transfer...
        TaJuceHttpTransfer::End end = TaJuceHttpTransfer::End::broken;   // ...or end it so
        juce::String error;                 // why not (empty when ok); after a time-out, what it
                                            // ran out before ("before the name host.example was found")
        juce::String proxy;                 // for CURLOPT_PROXY: the proxy setting the request
                                            // goes through, empty for none
        juce::StringArray resolveLines;     // "host:port:192.0.2.1,[2001:db8::1]"
        int addressResolves = 0;            // the resolves of IPv6 addresses guardResolve lets through
    };

    /** The route and names for a request to 'address', looked up before 'deadlineMs' (a value of
        juce::Time::getMillisecondCounterHiRes) unless 'cancelled' becomes true first (it ends
        within a slice of the look-up). */
    static Result lookUp (const juce::String& address, double deadlineMs, const std::atomic<bool>& cancelled);

    /** The guard for CURLOPT_RESOLVER_START_FUNCTION; its data (CURLOPT_RESOLVER_START_DATA)
        points to an int that starts as a Result's addressResolves and counts down. Returns 0
        (go on) while the count lasts, else 1: libcurl aborts the resolve. */
    static int guardResolve (void* resolverState, void* reserved, void* addressResolvesLeft);
};
