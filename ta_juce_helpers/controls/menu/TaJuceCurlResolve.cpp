#include "ta_juce_helpers/controls/menu/TaJuceCurlResolve.h"

#include "ta_juce_helpers/controls/menu/TaJuceNameLookup.h"
#include "ta_juce_helpers/controls/menu/TaJuceProxyChoice.h"
#include "ta_juce_helpers/core/TaJuceText.h"

#include <curl/curl.h>

#include <cstring>
#include <memory>

namespace
{
using Url = std::unique_ptr<CURLU, decltype (&curl_url_cleanup)>;

/** An address or a proxy setting parsed as libcurl parses them (a missing scheme guessed);
    null when libcurl cannot read it. */
Url parseAsLibcurl (const juce::String& text)
{
    Url url (curl_url(), curl_url_cleanup);
    if (url == nullptr || curl_url_set (url.get(), CURLUPART_URL, text.toRawUTF8(), CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return Url (nullptr, curl_url_cleanup);
    return url;
}

juce::String urlPart (const Url& url, CURLUPart which, unsigned int flags)
{
    char* value = nullptr;
    if (curl_url_get (url.get(), which, &value, flags) != CURLUE_OK || value == nullptr)
        return {};
    const auto result = ta::textFromUntrustedBytes (value, std::strlen (value));
    curl_free (value);
    return result;
}

/** A server as libcurl reads it: the scheme, the host as libcurl looks it up (IPv6 in
    brackets, an international name in punycode) and the port. */
struct UrlServer
{
    juce::String scheme, host;
    int port = 0;

    bool isIPv6Address() const  { return host.startsWithChar ('['); }
};

/** The server of a request's address (the port defaulting to the scheme's), or of a proxy
    setting (no port: 443 for an https proxy, else 1080, as libcurl's). */
bool parseUrlServer (const juce::String& text, bool proxy, UrlServer& server)
{
    const auto url = parseAsLibcurl (text);
    if (url == nullptr)
        return false;
    server.scheme = urlPart (url, CURLUPART_SCHEME, 0).toLowerCase();
    server.host = urlPart (url, CURLUPART_HOST, CURLU_PUNYCODE).toLowerCase();   // (libcurl's name cache ignores case)
    const auto port = urlPart (url, CURLUPART_PORT, proxy ? 0u : (unsigned int) CURLU_DEFAULT_PORT);
    server.port = port.isNotEmpty() ? port.getIntValue() : server.scheme == "https" ? 443 : 1080;
    return server.host.isNotEmpty() && server.port > 0;
}

/** The proxy setting with another scheme, as libcurl reads it; empty when it cannot be. */
juce::String withScheme (const juce::String& setting, const char* scheme)
{
    const auto url = parseAsLibcurl (setting);
    if (url == nullptr || curl_url_set (url.get(), CURLUPART_SCHEME, scheme, CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return {};
    return urlPart (url, CURLUPART_URL, 0);
}

/** The kinds of proxy by what they need looked up here: an http or https proxy takes the
    server's name itself, a SOCKS proxy gets an address from libcurl (local) or the name
    (remote); libcurl refuses other schemes. */
enum class ProxyKind { http, socks4Local, socks5Local, socks4Remote, socks5Remote, unknown };

ProxyKind proxyKind (const juce::String& scheme)
{
    if (scheme == "http" || scheme == "https")     return ProxyKind::http;
    if (scheme == "socks4" || scheme == "socks")   return ProxyKind::socks4Local;
    if (scheme == "socks5")                        return ProxyKind::socks5Local;
    if (scheme == "socks4a")                       return ProxyKind::socks4Remote;
    if (scheme == "socks5h")                       return ProxyKind::socks5Remote;
    return ProxyKind::unknown;
}

/** The longest name SOCKS5 carries; libcurl would resolve a longer one itself. */
constexpr int socks5NameLimit = 255;

/** "host:port:addr,..." for CURLOPT_RESOLVE (IPv6 addresses in brackets); empty for a host that
    is an IPv6 address, which a line cannot name. */
juce::String resolveLine (const UrlServer& server, const TaJuceNameLookup::Result& found)
{
    if (found.end != TaJuceNameLookup::End::found || server.isIPv6Address())
        return {};
    juce::StringArray addresses;
    for (auto& a : found.addresses)
        addresses.add (a.containsChar (':') ? "[" + a + "]" : a);
    return server.host + ":" + juce::String (server.port) + ":" + addresses.joinIntoString (",");
}
} // namespace

//==============================================================================
int TaJuceCurlResolve::guardResolve (void* /*resolverState*/, void* /*reserved*/, void* addressResolvesLeft)
{
    auto& left = *static_cast<int*> (addressResolvesLeft);
    if (left <= 0)
        return 1;
    --left;
    return 0;
}

TaJuceCurlResolve::Result TaJuceCurlResolve::lookUp (const juce::String& address, double deadlineMs, const std::atomic<bool>& cancelled)
{
    using Lookup = TaJuceNameLookup;
    using End = TaJuceHttpTransfer::End;
    Result result;

    const auto refuse = [&result] (const juce::String& why)
    {
        result.ok = false;
        result.end = End::broken;
        result.error = why;
        return result;
    };
    // Looks 'server' up; false (the result says why) when it was not found.
    const auto lookUpName = [&] (const UrlServer& server, const juce::String& what)
    {
        const auto found = Lookup::lookUp (server.host, deadlineMs, cancelled);
        switch (found.end)
        {
            case Lookup::End::found:
            {
                const auto line = resolveLine (server, found);
                if (line.isNotEmpty())
                    result.resolveLines.add (line);
                return true;
            }
            case Lookup::End::cancelled:
                result.end = End::cancelled;
                result.error = "cancelled";
                break;
            case Lookup::End::timedOut:
                result.end = End::timedOut;
                result.error = "before " + what + " " + server.host + " was found";
                break;
            case Lookup::End::failed:
                result.end = End::broken;
                result.error = what + " " + server.host + " could not be looked up: " + found.error;
                break;
        }
        result.ok = false;
        return false;
    };

    UrlServer server;
    if (! parseUrlServer (address, false, server))
        return refuse ("the address could not be read");
    if (server.scheme != "http" && server.scheme != "https")
        return refuse ("not an http or https address");

    result.proxy = TaJuceProxyChoice::forRequest (server.scheme, server.host);
    if (result.proxy.isEmpty())
    {
        result.addressResolves = server.isIPv6Address() ? 1 : 0;
        lookUpName (server, "the name");
        return result;
    }

    // (The setting itself is never quoted: it may hold a password.)
    UrlServer proxy;
    if (! parseUrlServer (result.proxy, true, proxy))
        return refuse ("the proxy setting of the environment could not be read");
    const auto kind = proxyKind (proxy.scheme);
    if (kind == ProxyKind::unknown)
        return refuse ("the proxy setting of the environment names a scheme libcurl does not take: " + proxy.scheme.substring (0, 20));

    // A name longer than SOCKS5 carries libcurl would look up itself, here, where a socks5h
    // proxy setting asks for the proxy to resolve it; no DNS name is that long (253 bytes at
    // most), so the request is refused instead.
    if (kind == ProxyKind::socks5Remote && server.host.getNumBytesAsUTF8() > (size_t) socks5NameLimit)
        return refuse ("the name is longer than a socks5h proxy takes (" + juce::String (socks5NameLimit) + " bytes)");

    bool serverResolvedByLibcurl = kind == ProxyKind::socks4Local || kind == ProxyKind::socks5Local;
    if (serverResolvedByLibcurl && server.isIPv6Address())
    {
        if (kind == ProxyKind::socks4Local)
            return refuse ("the SOCKS4 proxy cannot reach the IPv6 address " + server.host);
        result.proxy = withScheme (result.proxy, "socks5h");
        if (result.proxy.isEmpty())
            return refuse ("the proxy setting of the environment could not be read");
        serverResolvedByLibcurl = false;
    }

    result.addressResolves = proxy.isIPv6Address() ? 1 : 0;
    if (lookUpName (proxy, "the proxy's name") && serverResolvedByLibcurl)
        lookUpName (server, "the name");
    return result;
}
