#include "ta_juce_helpers/controls/menu/TaJuceProxyChoice.h"

#include "ta_juce_helpers/core/TaJuceText.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdlib>
#include <cstring>

namespace TaJuceProxyChoice
{
namespace
{
/** An environment variable's value; empty when it is unset. */
juce::String variable (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr ? ta::textFromUntrustedBytes (value, std::strlen (value)) : juce::String();
}

/** The IPv4 address 'text' (network order) in 'address'; false when it is none. */
bool parseIPv4 (const juce::String& text, in_addr& address)
{
    return inet_pton (AF_INET, text.toRawUTF8(), &address) == 1;
}

/** An entry of the list against an IPv4 address: the address, or a network "address/bits". */
bool coversAddress (const in_addr& host, const juce::String& entry)
{
    // The bits as C's atoi reads them (a sign, digits up to another character); a negative
    // count is a huge one to libcurl, which matches nothing.
    const int slash = entry.indexOfChar ('/');
    int bits = 0;
    if (slash >= 0)
    {
        auto text = entry.substring (slash + 1);
        const bool negative = text.startsWithChar ('-');
        if (negative || text.startsWithChar ('+'))
            text = text.substring (1);
        const auto digits = text.initialSectionContainingOnly ("0123456789").trimCharactersAtStart ("0");
        if (digits.length() > 2)
            return false;
        bits = (negative ? -1 : 1) * digits.getIntValue();
    }
    if (bits < 0 || bits > 32)
        return false;

    in_addr network {};
    if (! parseIPv4 (slash >= 0 ? entry.substring (0, slash) : entry, network))
        return false;
    if (bits == 0 || bits == 32)
        return network.s_addr == host.s_addr;
    const auto mask = 0xffffffffu << (unsigned int) (32 - bits);
    return ((ntohl (network.s_addr) ^ ntohl (host.s_addr)) & mask) == 0;
}

/** An entry of the list against a host name (or an IPv6 address as text): the name, or a
    domain it lies in. */
bool coversName (const juce::String& name, juce::String entry)
{
    if (entry.endsWithChar ('.'))
        entry = entry.dropLastCharacters (1);
    if (entry.startsWithChar ('.'))
        entry = entry.substring (1);

    if (entry.length() == name.length())
        return entry.equalsIgnoreCase (name);
    return entry.length() < name.length()
        && name[name.length() - entry.length() - 1] == '.'
        && name.endsWithIgnoreCase (entry);
}
} // namespace

juce::String fromEnvironment (const juce::String& scheme)
{
    auto proxy = variable ((scheme + "_proxy").toRawUTF8());
    if (proxy.isEmpty() && scheme != "http")
        proxy = variable ((scheme.toUpperCase() + "_PROXY").toRawUTF8());
    if (proxy.isEmpty())
        proxy = variable ("all_proxy");
    if (proxy.isEmpty())
        proxy = variable ("ALL_PROXY");
    return proxy;
}

juce::String exemptionsFromEnvironment()
{
    const auto lower = variable ("no_proxy");
    return lower.isNotEmpty() ? lower : variable ("NO_PROXY");
}

bool isExempt (const juce::String& host, const juce::String& exemptions)
{
    if (host.isEmpty() || exemptions.isEmpty())
        return false;
    if (exemptions == "*")
        return true;

    auto name = host.startsWithChar ('[') && host.endsWithChar (']') ? host.substring (1, host.length() - 1) : host;
    in_addr address {};
    const bool isIPv4 = parseIPv4 (name, address);
    if (! isIPv4 && name.endsWithChar ('.'))
        name = name.dropLastCharacters (1);

    juce::StringArray entries;
    entries.addTokens (exemptions, ", \t", "");
    for (auto& entry : entries)
        if (entry.isNotEmpty() && (isIPv4 ? coversAddress (address, entry) : coversName (name, entry)))
            return true;
    return false;
}

juce::String forRequest (const juce::String& scheme, const juce::String& host)
{
    const auto proxy = fromEnvironment (scheme);
    return proxy.isEmpty() || isExempt (host, exemptionsFromEnvironment()) ? juce::String() : proxy;
}
} // namespace TaJuceProxyChoice
