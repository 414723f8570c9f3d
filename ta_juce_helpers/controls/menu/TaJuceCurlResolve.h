#pragma once

#include "ta_juce_helpers/controls/menu/TaJuceHttpTransfer.h"

#include <atomic>

/** The names libcurl would look up for a request, looked up beforehand with TaJuceNameLookup
    (within a deadline, stopped by a flag) and given as CURLOPT_RESOLVE lines, so that libcurl
    never starts its own resolver. TaJuceHttpTransfer's first step.

    The server's name is read from the address as libcurl reads it (curl_url: the host as it
    looks it up, the port defaulting to the scheme's). A proxy that libcurl would take from the
    environment for the address's scheme (https: https_proxy, HTTPS_PROXY; http: http_proxy,
    lower case only; then all_proxy, ALL_PROXY; an empty one counts as none) is looked up the
    same way (its port defaulting to 443 for an https proxy, else 1080, as libcurl's), and a
    failure of that look-up is the request's. The server's own name then matters only when
    no_proxy exempts it or a SOCKS proxy wants its address: it is looked up for at most 2 s and
    may fail, since the proxy may be the only way out of a network whose name server does not
    answer for outside names.

    Edges left as they are: no_proxy stays libcurl's to judge, so a server it exempts whose name
    that brief look-up did not find is looked up by libcurl's resolver after all, and a proxy
    whose name is not found fails a request that no_proxy would have sent past it. Names that
    only the C library's other name services know (mDNS, LDAP: /etc/nsswitch.conf) are not
    found; c-ares reads /etc/hosts and asks the name servers of /etc/resolv.conf.
*/
class TaJuceCurlResolve
{
public:
    struct Result
    {
        bool ok = true;                     // go on with the transfer...
        TaJuceHttpTransfer::End end = TaJuceHttpTransfer::End::broken;   // ...or end it so
        juce::String error;                 // why not (empty when ok)
        juce::StringArray resolveLines;     // "host:port:192.0.2.1,[2001:db8::1]"; none for addresses
    };

    /** Looks up the names for a request to 'address' before 'deadlineMs' (a value of
        juce::Time::getMillisecondCounterHiRes) unless 'cancelled' becomes true first (it ends
        within a slice of the look-up). An address libcurl cannot read needs no look-up: ok,
        without lines (libcurl refuses it itself). */
    static Result lookUp (const juce::String& address, double deadlineMs, const std::atomic<bool>& cancelled);

    /** The proxy setting libcurl takes from the environment for a scheme ("https", "http"), by
        its variables and in its order; empty without one. */
    static juce::String proxyFromEnvironment (const juce::String& scheme);

    /** The most a proxy user's request waits for its server's own name. */
    static constexpr double serverNameWithProxyMs = 2000.0;
};
