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

/** A web address as a log line may show it: without its user information (a user name and a
    password), query and fragment, which may hold secrets; 'leftOut' gets what it had of them.
    All before the last '@' after the scheme counts as user information, so a password with a
    '/', '?' or '#' in it is left out whole too. */
juce::String withoutSecrets (const juce::String& address, juce::StringArray& leftOut)
{
    const int schemeEnd = address.indexOf ("://");
    int authority = schemeEnd >= 0 ? schemeEnd + 3 : 0;
    const int at = address.lastIndexOfChar ('@');
    if (at >= 0 && at < authority)
        authority = 0;   // ("user:password@https://...": nothing before it is a scheme)

    auto rest = address.substring (authority);
    if (at >= 0)
    {
        leftOut.add ("user information");
        rest = address.substring (at + 1);
    }

    const int query = rest.indexOfChar ('?');
    const int fragment = rest.indexOfChar ('#');
    if (query >= 0 && (fragment < 0 || query < fragment))
        leftOut.add ("query");
    if (fragment >= 0)
        leftOut.add ("fragment");
    const int cut = rest.indexOfAnyOf ("?#");
    return address.substring (0, authority) + (cut >= 0 ? rest.substring (0, cut) : rest);
}
} // namespace

juce::String getServerAddress()
{
    auto server = ta::readMakerRegistryString (serverSettingName).trim();
    if (server.isEmpty())
        return defaultServer;

    if (! server.endsWithChar ('/'))
        server << '/';

    // (An '@' anywhere is a user name, also where a password's '/' ended the host before it.)
    if (! TaJuceFetchWorker::isAllowedAddress (server) || server.containsAnyOf ("?#@"))
    {
        juce::StringArray leftOut;
        const auto shown = withoutSecrets (server, leftOut);
        warnUnusable (serverSettingName, shown, defaultServer, leftOut);
        return defaultServer;
    }
    return server;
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
