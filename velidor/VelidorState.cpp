// The product's own block of the session chunk and of presets: one "StateInfo" element with
// the track name, the group, the reference channel and, from the first registered instance,
// the sixteen group names. Also where this product keeps its presets.
#include "velidor/VelidorProcessor.h"
#include "ta_juce_helpers/core/TaJuceNumberText.h"
#include "ta_juce_helpers/core/TaJuceText.h"
#include "ta_juce_helpers/core/TaJuceXmlText.h"

using namespace VelidorParam;

namespace
{
/** A boolean attribute as JUCE reads one: true when its first character is 1, t or y. */
bool readBoolAttribute (const juce::XmlElement& e, const juce::String& name)
{
    juce::String text;
    if (! ta::getAttribute (e, name, text))
        return false;

    const auto c = juce::CharacterFunctions::toLowerCase (*text.getCharPointer().findEndOfWhitespace());
    return c == '1' || c == 't' || c == 'y';
}

int readIntAttribute (const juce::XmlElement& e, const juce::String& name)
{
    juce::String text;
    return ta::getAttribute (e, name, text) ? ta::parseDecimalInt (text) : 0;
}
} // namespace

//==============================================================================
int VelidorProcessor::initialisePresetCategories()
{
    numFactoryPrograms = 0;
    numUserPrograms = 0;
    ta::setPresetCategories ({ TaJucePresetCategory { "Installed", true } });
    usePresetFiles = true;
    return numUserPrograms;
}

juce::File VelidorProcessor::getLayoutPresetFolder (const juce::File& folder)
{
    switch (getNumChannels())
    {
        case 1:  return folder.getChildFile ("Mono");
        case 2:  return folder.getChildFile ("Stereo");
        default: return folder;
    }
}

//==============================================================================
void VelidorProcessor::writeProductState (juce::MemoryBlock& destData)
{
    juce::XmlElement state ("StateInfo");

    {
        const juce::ScopedLock sl (getInstanceRegistryLock());
        const bool storesGroupNames = (getFirstRegisteredInstance() == this);

        state.setAttribute ("Version", juce::String (2));
        state.setAttribute ("TrackName", m_trackName);
        state.setAttribute ("GroupID", juce::String (ta::decodeParamChoice (getParamRecord (MyGroupID).value)));
        state.setAttribute ("GroupReference", juce::String (ta::decodeParamChoice (getParamRecord (GroupReference).value)));
        state.setAttribute ("StoredGroupNames", storesGroupNames ? "1" : "0");

        if (storesGroupNames)
            for (int i = 0; i < numGroups; ++i)
                state.setAttribute ("GroupNames" + juce::String (i), getGroupNameByIndex (i));
    }

    const auto text = state.toString (juce::XmlElement::TextFormat().withoutHeader());

    if (text.isNotEmpty())
        destData.replaceAll (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

void VelidorProcessor::readProductState (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    if ((size_t) sizeInBytes > maxProductStateBytes)
    {
        juce::Logger::writeToLog ("WARNING: the track settings of the session (" + juce::String (sizeInBytes)
                                  + " bytes, more than the " + juce::String ((juce::int64) maxProductStateBytes)
                                  + " accepted) were not restored");
        return;
    }

    juce::String problem;
    const auto text = ta::textFromUntrustedBytes (data, (size_t) sizeInBytes);
    const auto state = ta::parseUntrustedXml (text, problem);

    if (state == nullptr)
    {
        juce::Logger::writeToLog ("WARNING: the track settings of the session were not restored: " + problem);
        return;
    }

    // The registry before anything that the group handlers take (state lock, if any, is the
    // caller's and comes first).
    const juce::ScopedLock sl (getInstanceRegistryLock());

    const int version = readIntAttribute (*state, "Version");
    m_trackName = state->getStringAttribute ("TrackName");

    if (readBoolAttribute (*state, "StoredGroupNames"))
    {
        juce::StringArray names;
        for (int i = 0; i < numGroups; ++i)
            names.add (state->getStringAttribute ("GroupNames" + juce::String (i)));

        setGroupNamesFromState (names);
        notifyGroupNamesChanged();
    }

    if (version >= 2)
    {
        // Negative numbers store as 0; group numbers past the last group count as the last.
        const int group = juce::jmin (readIntAttribute (*state, "GroupID"), 1000);
        const int reference = juce::jmin (readIntAttribute (*state, "GroupReference"), 1000);

        // (A number past the last group is reported by the group handler.)
        if (group < 0)
            juce::Logger::writeToLog ("WARNING: the session's group number " + juce::String (group)
                                      + " is negative; group 0 was taken");

        if (reference < 0 || reference > 2)
            juce::Logger::writeToLog ("WARNING: the session's reference channel " + juce::String (reference)
                                      + " is not one of 0..2 (none, left, right)");

        setParameterValue (MyGroupID, (float) group / 1000.0f, false);
        setParameterValue (GroupReference, (float) reference / 1000.0f, false);
    }

    notifyChannelListChanged();
}
