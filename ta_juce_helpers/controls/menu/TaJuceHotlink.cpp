/*
 * Builds the plug-in's hotlink addresses from two settings under the maker's key. getServerAddress
 * and getSupportAddress read their setting on each call and trim it; an empty value gives the
 * header's default silently, and a value failing its checks gives the default with a WARNING line
 * from warnUnusable. buildUrl appends "hotlink.php" and the query parameters to the server
 * address, and openInBrowser passes the result to ta::openWebAddress.
 */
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
/** 'shown' is the value as the line quotes it. */
void warnUnusable (const char* setting, const juce::String& shown, const char* fallback)
{
    juce::Logger::writeToLog (juce::String ("WARNING: the setting ") + setting + " holds " + shown + ", which is not usable; "
                              + fallback + " is used instead");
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
        // A '?' or '#' in the setting is refused because "hotlink.php" would then land in the
        // query or fragment rather than the path.
        warnUnusable (serverSettingName, ta::quotedAddressForLog (server), defaultServer);
        return defaultServer;
    }
    return server;
}

juce::String getSupportAddress()
{
    const auto address = ta::readMakerRegistryString (supportSettingName).trim();
    if (address.isEmpty())
        return defaultSupportAddress;

    // Needs at least one character before the '@' and exactly one '@': for "a@b@c" the first '@'
    // is at index 1 and the last at 3, so it is refused.
    bool plain = address.length() <= 254 && address.indexOfChar ('@') > 0
                 && address.indexOfChar ('@') == address.lastIndexOfChar ('@')
                 && ! address.endsWithChar ('@') && ! address.containsAnyOf ("\"'<>()[],;:\\");
    // Spaces, control characters and DEL make the address unusable; characters above 127 pass this
    // loop.
    for (auto p = address.getCharPointer(); plain && ! p.isEmpty(); ++p)
        plain = *p > 32 && *p != 127;

    if (! plain)
    {
        // Only the first 200 characters are shown, with control characters escaped, so the warning
        // stays one log line.
        warnUnusable (supportSettingName, ta::escapeControlCharacters (address.substring (0, 200)).quoted(), defaultSupportAddress);
        return defaultSupportAddress;
    }
    return address;
}

juce::String buildUrl (const juce::String& server, const juce::String& name, const juce::String& productName,
                       const juce::String& productVersion, const juce::String& formatTag)
{
    // withParameter escapes each value, and toString (true) keeps the parameters in the order
    // added.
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
