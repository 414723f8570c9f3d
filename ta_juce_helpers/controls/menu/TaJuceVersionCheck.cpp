#include "ta_juce_helpers/controls/menu/TaJuceVersionCheck.h"

#include "ta_juce_helpers/core/TaJuceNumberText.h"

namespace TaJuceVersionCheck
{
juce::int64 versionNumber (const juce::String& text)
{
    juce::StringArray pieces;
    pieces.addTokens (text, ".", "\"");

    while (pieces.size() < 4)
        pieces.add ("0");

    juce::int64 result = 0;
    for (int i = 0; i < 4; ++i)
        result = result * 1000 + (juce::int64) ta::parseDecimalInt (pieces[i]);
    return result;
}

juce::StringArray splitVersionList (const juce::String& reply)
{
    juce::StringArray pieces;
    pieces.addTokens (reply, ",", "\"");
    return pieces;
}

Outcome decide (const juce::String& reply, const juce::String& updateName, const juce::String& installedVersion)
{
    const auto pieces = splitVersionList (reply);
    const int i = pieces.indexOf ("VERSION_" + updateName);

    if (i < 0)
        return Outcome::errorContactingServer;

    const auto released = versionNumber (pieces[i + 1]);   // empty past the end
    const auto installed = versionNumber (installedVersion);

    if (installed < released)
        return Outcome::newerVersionAvailable;
    if (installed == released)
        return Outcome::haveCurrentVersion;
    return Outcome::havePreReleaseVersion;
}
} // namespace TaJuceVersionCheck
