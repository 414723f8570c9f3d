/*
 * Writes the state block as the attributes of one XML element and reads it back from untrusted
 * bytes. Numeric fields are capped on reading. The sixteen group names are written and read only
 * when StoredGroupNames is set.
 */
#include "velidor/state/VelidorStateInfo.h"
#include "ta_juce_helpers/core/TaJuceNumberText.h"
#include "ta_juce_helpers/core/TaJuceText.h"
#include "ta_juce_helpers/core/TaJuceXmlText.h"

namespace
{
/** A boolean attribute as JUCE reads one: true when its first character is 1, t or y. */
bool readBoolAttribute (const juce::XmlElement& e, const juce::String& name)
{
    juce::String text;
    if (! ta::getAttribute (e, name, text))
        return false;

    // Leading whitespace is skipped, so " Yes" and "true" read as true; an empty value reads as
    // false.
    const auto c = juce::CharacterFunctions::toLowerCase (*text.getCharPointer().findEndOfWhitespace());
    return c == '1' || c == 't' || c == 'y';
}

int readIntAttribute (const juce::XmlElement& e, const juce::String& name)
{
    juce::String text;
    return ta::getAttribute (e, name, text) ? ta::parseDecimalInt (text) : 0;
}
} // namespace

juce::String VelidorStateInfo::toText() const
{
    juce::XmlElement state ("StateInfo");

    state.setAttribute ("Version", juce::String (version));
    state.setAttribute ("TrackName", trackName);
    state.setAttribute ("GroupID", juce::String (groupId));
    state.setAttribute ("GroupReference", juce::String (groupReference));
    state.setAttribute ("StoredGroupNames", storedGroupNames ? "1" : "0");

    // Names are written only with the flag set, which is the same condition read() checks.
    if (storedGroupNames)
        for (int i = 0; i < numGroupNames; ++i)
            state.setAttribute ("GroupNames" + juce::String (i), groupNames[i]);

    return state.toString (juce::XmlElement::TextFormat().withoutHeader());
}

bool VelidorStateInfo::read (const void* data, size_t numBytes, juce::String& problem)
{
    const auto text = ta::textFromUntrustedBytes (data, numBytes);
    const auto state = ta::parseUntrustedXml (text, problem);
    if (state == nullptr)
        return false;

    version = readIntAttribute (*state, "Version");
    trackName = state->getStringAttribute ("TrackName");
    storedGroupNames = readBoolAttribute (*state, "StoredGroupNames");

    // Cleared first, so names from an earlier read never survive a block that stored none.
    groupNames.clear();
    if (storedGroupNames)
        for (int i = 0; i < numGroupNames; ++i)
            groupNames.add (state->getStringAttribute ("GroupNames" + juce::String (i)));

    // Only the upper end is capped: GroupID 5000 reads as 1000, and a negative value stays
    // negative.
    groupId = juce::jmin (readIntAttribute (*state, "GroupID"), 1000);
    groupReference = juce::jmin (readIntAttribute (*state, "GroupReference"), 1000);
    return true;
}
