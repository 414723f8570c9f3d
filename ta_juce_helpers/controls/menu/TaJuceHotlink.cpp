#include "ta_juce_helpers/controls/menu/TaJuceHotlink.h"
#include "ta_juce_helpers/core/TaJuceText.h"

#include "ta_juce_helpers/controls/TaJuceWebLauncher.h"
#include "ta_juce_helpers/controls/menu/TaJuceFetchWorker.h"
#include "ta_juce_helpers/core/TaJuceBuildPlatform.h"
#include "ta_juce_helpers/core/TaJuceProductIdentity.h"
#include "ta_juce_helpers/platform/TaJuceSettings.h"
#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"

namespace TaJuceHotlink
{
namespace
{
/** 'leftOut' names what the value shown lacks of the one stored ("user information", "query"). */
void warnUnusable (const char* setting, const juce::String& value, const char* fallback, const juce::StringArray& leftOut = {})
{
    juce::String without;
    if (! leftOut.isEmpty())
    {
        auto parts = leftOut;
        const auto last = parts[parts.size() - 1];
        parts.remove (parts.size() - 1);
        without << " (shown without its " << (parts.isEmpty() ? last : parts.joinIntoString (", ") + " and " + last) << ")";
    }
    juce::Logger::writeToLog (juce::String ("WARNING: the setting ") + setting + " holds "
                              + ta::escapeControlCharacters (value.substring (0, 200)).quoted() + without + ", which is not usable; "
                              + fallback + " is used instead");
}

/** True for a scheme as RFC 3986 writes one: a letter, then letters, digits, '+', '-' or '.'. */
bool isScheme (const juce::String& text)
{
    const auto letter = [] (juce::juce_wchar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (text.isEmpty() || ! letter (text[0]))
        return false;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (! (letter (*p) || (*p >= '0' && *p <= '9') || *p == '+' || *p == '-' || *p == '.'))
            return false;
    return true;
}

/** One pass of withoutSecrets: what it left out is added to the flags. */
juce::String leaveOutOnce (const juce::String& address, bool& userInformation, bool& query, bool& fragment)
{
    const int separator = address.indexOf ("://");
    const int authorityStart = separator > 0 && isScheme (address.substring (0, separator)) ? separator + 3 : 0;
    const int found = address.indexOfAnyOf ("/?#", authorityStart);
    const int authorityEnd = found >= 0 ? found : address.length();

    const auto authority = address.substring (authorityStart, authorityEnd);
    const int at = authority.lastIndexOfChar ('@');
    userInformation = userInformation || at >= 0;

    const auto rest = address.substring (authorityEnd);   // the path, the query, the fragment
    const int queryAt = rest.indexOfChar ('?');
    const int fragmentAt = rest.indexOfChar ('#');
    query = query || (queryAt >= 0 && (fragmentAt < 0 || queryAt < fragmentAt));
    fragment = fragment || fragmentAt >= 0;

    const int cut = rest.indexOfAnyOf ("?#");
    return address.substring (0, authorityStart) + authority.substring (at + 1) + (cut >= 0 ? rest.substring (0, cut) : rest);
}
} // namespace

juce::String getServerAddress()
{
    auto server = ta::readMakerRegistryString (serverSettingName).trim();
    if (server.isEmpty())
        return defaultServer;

    if (! server.endsWithChar ('/'))
        server << '/';

    // (User information, a port outside 1 to 65535 and an escape in the host are the fetch
    // worker's to refuse; an '@' in the path is the path's.)
    if (! TaJuceFetchWorker::isAllowedAddress (server) || server.containsAnyOf ("?#"))
    {
        juce::StringArray leftOut;
        const auto shown = withoutSecrets (server, leftOut);
        warnUnusable (serverSettingName, shown, defaultServer, leftOut);
        return defaultServer;
    }
    return server;
}

juce::String withoutSecrets (const juce::String& address, juce::StringArray& leftOut)
{
    // Read again until nothing more goes: what stood before user information that went may
    // read as a scheme and an authority of its own ("a@https://b@host/").
    bool userInformation = false, query = false, fragment = false;
    auto shown = address;
    for (auto next = leaveOutOnce (shown, userInformation, query, fragment); next != shown;
         next = leaveOutOnce (shown, userInformation, query, fragment))
        shown = next;

    if (userInformation)
        leftOut.add ("user information");
    if (query)
        leftOut.add ("query");
    if (fragment)
        leftOut.add ("fragment");
    return shown;
}

juce::String getSupportAddress()
{
    const auto address = ta::readMakerRegistryString (supportSettingName).trim();
    if (address.isEmpty())
        return defaultSupportAddress;

    bool plain = address.length() <= 254 && address.indexOfChar ('@') > 0
                 && address.indexOfChar ('@') == address.lastIndexOfChar ('@')
                 && ! address.endsWithChar ('@') && ! address.containsAnyOf ("\"'<>()[],;:\\");
    for (auto p = address.getCharPointer(); plain && ! p.isEmpty(); ++p)
        plain = *p > 32 && *p != 127;

    if (! plain)
    {
        warnUnusable (supportSettingName, address, defaultSupportAddress);
        return defaultSupportAddress;
    }
    return address;
}

juce::String buildUrl (const juce::String& server, const juce::String& name, const juce::String& productName,
                       const juce::String& productVersion, const juce::String& formatTag)
{
    return juce::URL (server + "hotlink.php")
        .withParameter ("id", productName)
        .withParameter ("version", productVersion)
        .withParameter ("hotlink", name)
        .withParameter ("format", formatTag)
        .withParameter ("procdepth", "3264")   // both word sizes, run together
        .toString (true);
}

juce::String buildUrl (const juce::String& name, const TaJuceProcessorBase* processor)
{
    const auto format = processor != nullptr ? processor->getPlatformFormatTag() : ta::getPlatformFormatPrefix();
    return buildUrl (getServerAddress(), name, getProductName(), getProductVersion(), format);
}

bool openInBrowser (const juce::String& name, const TaJuceProcessorBase* processor, std::unique_ptr<ta::DetachedProcessEnd>* end)
{
    return ta::openWebAddress (buildUrl (name, processor), end);
}
} // namespace TaJuceHotlink
