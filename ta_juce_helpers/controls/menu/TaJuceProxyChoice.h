#pragma once

#include <juce_core/juce_core.h>

/** The proxy a request goes through, chosen from the environment as libcurl 7.88 chooses it, so
    that the update check can tell libcurl its choice (CURLOPT_PROXY, with CURLOPT_NOPROXY empty)
    and look up beforehand exactly the names libcurl then needs (TaJuceCurlResolve).

    The proxy for an address's scheme: https_proxy, HTTPS_PROXY (http: http_proxy, lower case
    only, as CGI sets HTTP_PROXY from a request's header), then all_proxy, ALL_PROXY. The hosts
    it is not used for: no_proxy, else NO_PROXY. An empty variable counts as none.

    A no_proxy list is judged as libcurl 7.88 judges it: "*" alone exempts every host; otherwise
    its entries are separated by commas and blanks (spaces, tabs). A host name (or an IPv6
    address, compared as text without its brackets) is exempt when an entry equals it or it ends
    in "." and the entry, without regard to case; a final dot of the host, and one dot at each
    end of an entry, are ignored. An IPv4 address is exempt when an entry is that address, or a
    network "address/bits" holding it (bits read as digits up to another character; none or 0
    is the address alone, more than 32 matches nothing).

    Pure functions of the environment they read; any thread.
*/
namespace TaJuceProxyChoice
{
/** The proxy setting for a scheme ("https", "http") from its variables, in their order; empty
    without one. */
juce::String fromEnvironment (const juce::String& scheme);

/** The no_proxy list from the environment (no_proxy, else NO_PROXY); empty without one. */
juce::String exemptionsFromEnvironment();

/** True when the list 'exemptions' exempts 'host' (as an address gives it: "host.example",
    "192.0.2.1", "[2001:db8::1]"). */
bool isExempt (const juce::String& host, const juce::String& exemptions);

/** The proxy setting a request to 'host' with 'scheme' goes through: the environment's for the
    scheme unless no_proxy exempts the host; empty for none. */
juce::String forRequest (const juce::String& scheme, const juce::String& host);
} // namespace TaJuceProxyChoice
