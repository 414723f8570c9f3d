#include "ta_juce_helpers/controls/menu/TaJuceCurlResolve.h"

#include "ta_juce_helpers/controls/menu/TaJuceNameLookup.h"
#include "ta_juce_helpers/core/TaJuceText.h"

#include <curl/curl.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
/** A server as libcurl reads it from an address: the scheme, the host as libcurl looks it up
    (IPv6 in brackets, an international name in punycode) and the port. */
struct UrlServer
{
    juce::String scheme, host;
    int port = 0;
};

/** The server of a request's address (the port defaulting to the scheme's), or of a proxy
    setting as libcurl reads one (no scheme: http; no port: 443 for an https proxy, else 1080). */
bool parseUrlServer (const juce::String& text, bool proxy, UrlServer& server)
{
    const std::unique_ptr<CURLU, decltype (&curl_url_cleanup)> url (curl_url(), curl_url_cleanup);
    const unsigned int flags = proxy ? CURLU_NON_SUPPORT_SCHEME | CURLU_GUESS_SCHEME : 0u;
    if (url == nullptr || curl_url_set (url.get(), CURLUPART_URL, text.toRawUTF8(), flags) != CURLUE_OK)
        return false;

    const auto part = [&url] (CURLUPart which, unsigned int partFlags)
    {
        char* value = nullptr;
        if (curl_url_get (url.get(), which, &value, partFlags) != CURLUE_OK || value == nullptr)
            return juce::String();
        const auto result = ta::textFromUntrustedBytes (value, std::strlen (value));
        curl_free (value);
        return result;
    };
    server.scheme = part (CURLUPART_SCHEME, 0).toLowerCase();
    server.host = part (CURLUPART_HOST, CURLU_PUNYCODE).toLowerCase();   // (libcurl's name cache ignores case)
    const auto port = part (CURLUPART_PORT, proxy ? 0u : (unsigned int) CURLU_DEFAULT_PORT);
    server.port = port.isNotEmpty() ? port.getIntValue() : server.scheme == "https" ? 443 : 1080;
    return server.host.isNotEmpty() && server.port > 0;
}

/** "host:port:addr,..." for CURLOPT_RESOLVE (IPv6 addresses in brackets); empty for a host that
    is an address itself, which libcurl does not look up. */
juce::String resolveLine (const UrlServer& server, const TaJuceNameLookup::Result& found)
{
    if (found.end != TaJuceNameLookup::End::found || found.literal)
        return {};
    juce::StringArray addresses;
    for (auto& a : found.addresses)
        addresses.add (a.containsChar (':') ? "[" + a + "]" : a);
    return server.host + ":" + juce::String (server.port) + ":" + addresses.joinIntoString (",");
}
} // namespace

//==============================================================================
juce::String TaJuceCurlResolve::proxyFromEnvironment (const juce::String& scheme)
{
    const auto variable = [] (const juce::String& name)
    {
        const char* value = std::getenv (name.toRawUTF8());
        return value != nullptr ? ta::textFromUntrustedBytes (value, std::strlen (value)) : juce::String();
    };
    auto proxy = variable (scheme + "_proxy");
    if (proxy.isEmpty() && scheme != "http")   // (libcurl never reads HTTP_PROXY: CGI sets it from a request's header)
        proxy = variable (scheme.toUpperCase() + "_PROXY");
    if (proxy.isEmpty())
        proxy = variable ("all_proxy");
    if (proxy.isEmpty())
        proxy = variable ("ALL_PROXY");
    return proxy;
}

TaJuceCurlResolve::Result TaJuceCurlResolve::lookUp (const juce::String& address, double deadlineMs, const std::atomic<bool>& cancelled)
{
    using Lookup = TaJuceNameLookup;
    using End = TaJuceHttpTransfer::End;
    Result result;

    const auto add = [&result] (const UrlServer& server, const Lookup::Result& found)
    {
        const auto line = resolveLine (server, found);
        if (line.isNotEmpty())
            result.resolveLines.add (line);
    };
    const auto fail = [&result] (const UrlServer& server, const Lookup::Result& found, const juce::String& what)
    {
        result.ok = false;
        switch (found.end)
        {
            case Lookup::End::cancelled:
                result.end = End::cancelled;
                result.error = "cancelled";
                break;
            case Lookup::End::timedOut:
                result.end = End::timedOut;
                result.error = "the time ran out while " + what + " " + server.host + " was looked up";
                break;
            case Lookup::End::found:
            case Lookup::End::failed:
                result.end = End::broken;
                result.error = what + " " + server.host + " could not be looked up: " + found.error;
                break;
        }
        return result;
    };

    UrlServer server;
    if (! parseUrlServer (address, false, server))
        return result;

    UrlServer proxy;
    const auto proxySetting = proxyFromEnvironment (server.scheme);
    if (proxySetting.isNotEmpty() && parseUrlServer (proxySetting, true, proxy))
    {
        const auto proxyFound = Lookup::lookUp (proxy.host, deadlineMs, cancelled);
        if (proxyFound.end != Lookup::End::found)
            return fail (proxy, proxyFound, "the proxy's name");
        add (proxy, proxyFound);

        const auto until = juce::jmin (deadlineMs, juce::Time::getMillisecondCounterHiRes() + serverNameWithProxyMs);
        const auto serverFound = Lookup::lookUp (server.host, until, cancelled);
        if (serverFound.end == Lookup::End::cancelled)
            return fail (server, serverFound, "the name");
        add (server, serverFound);
        return result;
    }

    const auto found = Lookup::lookUp (server.host, deadlineMs, cancelled);
    if (found.end != Lookup::End::found)
        return fail (server, found, "the name");
    add (server, found);
    return result;
}
