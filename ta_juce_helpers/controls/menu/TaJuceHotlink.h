#pragma once

#include <juce_core/juce_core.h>

#include <memory>

class TaJuceProcessorBase;
namespace ta { class DetachedProcessEnd; }

/** The web addresses of the plug-in: every one is a "hotlink", the maker's server resolving a
    named link for the asking product, version and plug-in format:
    <server>hotlink.php?id=<product>&version=<version>&hotlink=<name>&format=<format>&procdepth=3264
    (values escaped as URL parameters).

    The server's base address and the support e-mail address are settings under the maker's
    key ("HotlinkServer", "SupportEmail"), read when a page is built; absent or unusable values
    give the defaults below (an unusable one with a WARNING line).
*/
namespace TaJuceHotlink
{
inline constexpr const char* getVersionsLink = "GET_VERSIONS";
inline constexpr const char* downloadsLink = "DOWNLOAD_CR";
inline constexpr const char* webSiteLink = "BACK_BUTTON_NORMAL";

inline constexpr const char* serverSettingName = "HotlinkServer";
inline constexpr const char* supportSettingName = "SupportEmail";
inline constexpr const char* defaultServer = "https://www.tarvoaudio.example/";
inline constexpr const char* defaultSupportAddress = "support@tarvoaudio.example";

/** The server's base address, ending in "/": the setting when it is an address the fetch
    worker accepts (https, or http to a loopback host; no user information, a port of 1 to
    65535, no escape in the host) without query or fragment, else the default and a WARNING
    line, which shows the setting as every log line shows an address (ta::quotedAddressForLog:
    nothing that may be user information, no query or fragment). An '@' in the path
    ("https://h.example/p@th/") is the path's. */
juce::String getServerAddress();

/** The support e-mail address: the setting when it is one plain address (one '@', no blanks,
    quotes, angle brackets or control characters, at most 254 characters), else the default. */
juce::String getSupportAddress();

/** The address of a named link for the given identity and format tag. */
juce::String buildUrl (const juce::String& server, const juce::String& name, const juce::String& productName,
                       const juce::String& productVersion, const juce::String& formatTag);

/** The address of a named link for this product and the processor's format (its platform
    format tag, "LINUX_VST3"; "LINUX_" alone without a processor). */
juce::String buildUrl (const juce::String& name, const TaJuceProcessorBase* processor);

/** Opens the named link in the user's browser (without a shell); false when it was refused or
    could not be started. With 'end', the opener's end is watched (ta::openWebAddress). */
bool openInBrowser (const juce::String& name, const TaJuceProcessorBase* processor,
                    std::unique_ptr<ta::DetachedProcessEnd>* end = nullptr);
} // namespace TaJuceHotlink
