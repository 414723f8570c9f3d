// The process-wide registry through which the instances of one host process find each other,
// the sixteen groups with their names and references, and the functions editors call.
#include "velidor/VelidorProcessor.h"

using namespace VelidorParam;

namespace
{
// Indexed by group number 0..15; setGroupNameByIndex falls back to these for an empty name, and
// getGroupDefaultName returns them.
const char* const defaultGroupNames[VelidorProcessor::numGroups] =
{
    "Group A", "Group B", "Group C", "Group D", "Group E", "Group F", "Group G", "Group H",
    "Group I", "Group J", "Group K", "Group L", "Group M", "Group N", "Group O", "Group P"
};

// State shared by every instance in the process: `instances` and the track names are read and
// written under `lock`, the name table under `groupNamesLock`, and `lastGroupId` is atomic so it
// is read and written without either lock.
struct Registry
{
    // Recursive because the functions below nest: setGroupReference holds it and calls
    // isRegistered, which takes it again.
    juce::CriticalSection lock;                 // recursive
    juce::Array<VelidorProcessor*> instances;
    juce::CriticalSection groupNamesLock;       // taken after `lock`, never before it
    juce::StringArray groupNames;
    // The group a newly registered instance joins, kept in 0..15 by setLastGroupId.
    std::atomic<int> lastGroupId { 0 };

    Registry()
    {
        groupNames.ensureStorageAllocated (32);
        // Filled with the sixteen defaults so that every index 0..15 exists before any name is set
        // or read.
        for (auto* n : defaultGroupNames)
            groupNames.add (n);
    }
};

Registry& registry()
{
    // A function-local static is built on first use with thread-safe initialisation, and every
    // instance in the process shares this one object.
    static Registry r;
    return r;
}

// A stored choice of 0 means the instance is not its group's reference; a choice k above 0 names
// channel k - 1.
int referenceChannelOf (VelidorProcessor& p)
{
    return ta::decodeParamChoice (p.getParamRecord (GroupReference).value);
}
} // namespace

juce::CriticalSection& VelidorProcessor::getInstanceRegistryLock()
{
    return registry().lock;
}

// Returns a copy taken under the lock, so the caller can iterate it after the lock is released.
juce::Array<VelidorProcessor*> VelidorProcessor::getRegisteredInstances()
{
    const juce::ScopedLock sl (registry().lock);
    return registry().instances;
}

VelidorProcessor* VelidorProcessor::getFirstRegisteredInstance()
{
    const juce::ScopedLock sl (registry().lock);
    return registry().instances.getFirst();
}

int VelidorProcessor::lastGroupId()
{
    return registry().lastGroupId.load();
}

juce::String VelidorProcessor::getGroupDefaultName (int group)
{
    // A group outside 0..15 gives an empty string rather than indexing the table.
    return (group >= 0 && group < numGroups) ? juce::String (defaultGroupNames[group]) : juce::String();
}

//==============================================================================
int VelidorProcessor::groupNumberOfValue (float value)
{
    // Sixteen groups: a larger stored number (from a session or a host) is the last group,
    // so that no 16-entry table is ever indexed past its end.
    return juce::jmin (ta::decodeParamChoice (value), numGroups - 1);
}

int VelidorProcessor::getGroupNumber() const
{
    return groupNumberOfValue (getParamRecord (MyGroupID).value);
}

void VelidorProcessor::registerInstance()
{
    auto& r = registry();
    const juce::ScopedLock sl (r.lock);

    // addIfNotAlreadyThere keeps a second call from adding the pointer twice; the default track
    // name uses the 1-based position, so the third instance becomes "Audio 3".
    r.instances.addIfNotAlreadyThere (this);
    m_trackName = "Audio " + juce::String (r.instances.indexOf (this) + 1);

    // The new instance joins the last group chosen, clamped to 0..15.
    setParameterValue (MyGroupID, ta::encodeParamChoice (juce::jlimit (0, numGroups - 1, r.lastGroupId.load())), false);
    // Every instance is flagged because the list changed, then the editors of this instance's
    // group are asked to refresh.
    notifyChannelListChanged();
    refreshGroupEditors();
}

void VelidorProcessor::unregisterInstance()
{
    auto& r = registry();
    const juce::ScopedLock sl (r.lock);

    // Unregistering twice, or without having registered, does nothing.
    if (! r.instances.contains (this))
        return;

    // Removed first so that assignDefaultReference, which picks the first remaining member of the
    // group, hands the reference to another instance and not to this one.
    r.instances.removeAllInstancesOf (this);

    const int group = getGroupNumber();
    // Only when this instance held its group's reference does the group need a new one.
    if (referenceChannelOf (*this) != 0)
        assignDefaultReference (group);

    cancelGroupAlignment (group);
    notifyChannelListChanged();
    refreshGroupEditors();
}

bool VelidorProcessor::isRegistered (const VelidorProcessor* instance)
{
    // Callers hold the lock already; waiting for it here is free and never fails spuriously.
    const juce::ScopedLock sl (registry().lock);
    return instance != nullptr && registry().instances.contains (const_cast<VelidorProcessor*> (instance));
}

bool VelidorProcessor::isRegistered (const VelidorProcessor* instance, juce::uint64 serial)
{
    const juce::ScopedLock sl (registry().lock);
    // The serial catches a row whose owner pointer matches a registered instance but whose serial
    // differs, so such a row is refused.
    return isRegistered (instance) && instance->m_serial == serial;
}

//==============================================================================
ReferenceChannel VelidorProcessor::findGroupReference (int group)
{
    const juce::ScopedLock sl (registry().lock);
    ReferenceChannel result;

    // The loop never stops early, so when more than one member of the group holds a reference, the
    // last in registration order wins; with none, the default ReferenceChannel is returned.
    for (auto* p : registry().instances)
    {
        if (p->getGroupNumber() != group)
            continue;
        const int k = referenceChannelOf (*p);
        if (k != 0)
        {
            result.instance = p;
            // A stored choice of 2 gives channel 1; the choice is capped at 1000 before one is
            // subtracted.
            result.channel = juce::jmin (k, 1000) - 1;
        }
    }
    return result;
}

void VelidorProcessor::assignDefaultReference (int group)
{
    const juce::ScopedLock sl (registry().lock);

    for (auto* p : registry().instances)
    {
        if (p->getGroupNumber() == group)
        {
            // The first member of the group found gets the reference value 0.001 and the search
            // stops there.
            p->setParameterValue (GroupReference, 0.001f, false);
            notifyChannelValuesChanged();
            return;
        }
    }
}

bool VelidorProcessor::groupHasReference (int group)
{
    const juce::ScopedLock sl (registry().lock);

    for (auto* p : registry().instances)
        if (p->getGroupNumber() == group && referenceChannelOf (*p) != 0)
            return true;
    return false;
}

bool VelidorProcessor::setGroupReference (VelidorProcessor* instance, int channel)
{
    const juce::ScopedLock sl (registry().lock);

    if (! isRegistered (instance))
        return false;

    // Only a channel the instance has can be its group's reference.
    const int channels = juce::jmax (1, instance->getChannelCount());
    // An instance reporting zero channels still counts as one, so channel 0 is accepted for it.
    if (channel < 0 || channel >= channels)
        return false;
    // Asking for the channel already set returns false, so true means the stored value was
    // written; channel c is stored as choice c + 1 because 0 means none.
    if (referenceChannelOf (*instance) == channel + 1)
        return false;

    instance->setParameterValue (GroupReference, ta::encodeParamChoice (channel + 1), false);
    return true;
}

bool VelidorProcessor::setGroupReference (const ChannelStripInfo& row)
{
    const juce::ScopedLock sl (registry().lock);
    // Both pointer and serial must match before the row's owner is touched.
    if (! isRegistered (row.owner, row.ownerSerial))
        return false;
    return setGroupReference (row.owner, row.channel);
}

//==============================================================================
juce::Array<ChannelStripInfo> VelidorProcessor::getGroupChannels()
{
    const juce::ScopedLock sl (registry().lock);
    juce::Array<ChannelStripInfo> rows;
    // One row per channel of each member of this instance's group, in registration order.
    const int group = getGroupNumber();

    for (auto* p : registry().instances)
    {
        if (p->getGroupNumber() != group)
            continue;

        const int k = referenceChannelOf (*p);
        const int channels = p->getChannelCount();

        for (int c = 0; c < channels; ++c)
        {
            ChannelStripInfo row;
            // Channel 0 reads the L parameters and every other channel the R ones.
            row.delayAmount = p->getParamRecord (c == 0 ? DelayAmountL : DelayAmountR).value;
            row.polarity = p->getParamRecord (c == 0 ? PolarityL : PolarityR).value != 0.0f;
            row.bypass = p->getParamRecord (c == 0 ? BypassL : BypassR).value != 0.0f;
            row.owner = p;
            // The serial travels with the row so that the setters can later refuse a row whose
            // owner is not the instance it was built from.
            row.ownerSerial = p->m_serial;
            row.channel = c;
            row.trackName = p->m_trackName;
            // With no reference (k = 0) this compares c with -1, so no row is marked; k = 1 marks
            // channel 0.
            row.isReference = (c == juce::jmin (k, 1000) - 1);
            rows.add (row);
        }
    }
    return rows;
}

bool VelidorProcessor::renameTrack (ChannelStripInfo row)
{
    auto& r = registry();
    const juce::ScopedLock sl (r.lock);

    if (! isRegistered (row.owner, row.ownerSerial))
        return false;

    auto name = row.trackName;
    // A name shown with a channel suffix is stored without it: "Kick [L]" becomes "Kick ", the
    // space kept.
    if (name.endsWith ("[L]") || name.endsWith ("[R]"))
        name = name.dropLastCharacters (3);
    // An empty result falls back to "Audio n" from the owner's 1-based position, as
    // registerInstance names it.
    if (name.isEmpty())
        name = "Audio " + juce::String (r.instances.indexOf (row.owner) + 1);

    row.owner->m_trackName = name;
    return true;
}

namespace
{
bool setRowSwitch (const ChannelStripInfo& row, int leftIndex, int rightIndex, bool wanted)
{
    // Only channels 0 and 1 have switches; any other row changes nothing.
    if (row.channel != 0 && row.channel != 1)
        return false;

    const int index = row.channel == 0 ? leftIndex : rightIndex;
    const bool current = row.owner->getParamRecord (index).value != 0.0f;
    // Returns false when the switch already has the wanted state, so true means the parameter was
    // written.
    if (current == wanted)
        return false;

    row.owner->setParameterValue (index, wanted ? 1.0f : 0.0f, false);
    return true;
}
} // namespace

bool VelidorProcessor::setChannelBypass (ChannelStripInfo row)
{
    const juce::ScopedLock sl (registry().lock);
    return isRegistered (row.owner, row.ownerSerial) && setRowSwitch (row, BypassL, BypassR, row.bypass);
}

bool VelidorProcessor::setChannelPolarity (ChannelStripInfo row)
{
    const juce::ScopedLock sl (registry().lock);
    return isRegistered (row.owner, row.ownerSerial) && setRowSwitch (row, PolarityL, PolarityR, row.polarity);
}

bool VelidorProcessor::setChannelDelay (ChannelStripInfo row)
{
    const juce::ScopedLock sl (registry().lock);

    if (! isRegistered (row.owner, row.ownerSerial) || (row.channel != 0 && row.channel != 1))
        return false;

    const int index = row.channel == 0 ? DelayAmountL : DelayAmountR;
    const float before = row.owner->getParamRecord (index).value;
    // Exact float comparison: an equal value skips the write and returns false.
    if (before == row.delayAmount)
        return false;

    // True only when the stored value changed: a NaN, a value past the range that clamps to
    // the present one, or a step below the change tolerance leave it as it was.
    row.owner->setParameterValue (index, row.delayAmount, false);
    return row.owner->getParamRecord (index).value != before;
}

void VelidorProcessor::setGroupBypass (bool on)
{
    const juce::ScopedLock sl (registry().lock);
    // Every member of this instance's group, this one included, gets both bypass switches set to
    // the same value.
    const int group = getGroupNumber();

    for (auto* p : registry().instances)
    {
        if (p->getGroupNumber() != group)
            continue;
        p->setParameterValue (BypassL, on ? 1.0f : 0.0f, false);
        p->setParameterValue (BypassR, on ? 1.0f : 0.0f, false);
    }
}

//==============================================================================
juce::String VelidorProcessor::getGroupNameByIndex (int index)
{
    auto& r = registry();
    const juce::ScopedLock sl (r.groupNamesLock);
    // Takes only the names lock, so it can be called with or without `lock` held without breaking
    // the lock order.
    return (index >= 0 && index < r.groupNames.size()) ? r.groupNames[index] : juce::String();
}

juce::String VelidorProcessor::getGroupName()
{
    const juce::ScopedLock sl (registry().lock);
    // `lock` is held while the group number is read, and the names lock is taken inside, which is
    // the order Registry requires.
    return getGroupNameByIndex (getGroupNumber());
}

void VelidorProcessor::setGroupNameByIndex (int index, const juce::String& name)
{
    // Indexes outside 0..15 are ignored; an empty name restores that group's default.
    if (index < 0 || index >= numGroups)
        return;

    auto& r = registry();
    const juce::ScopedLock sl (r.groupNamesLock);
    r.groupNames.set (index, name.isEmpty() ? juce::String (defaultGroupNames[index]) : name);
}

void VelidorProcessor::setGroupNamesFromState (const juce::StringArray& names)
{
    auto& r = registry();
    const juce::ScopedLock sl (r.groupNamesLock);
    for (int i = 0; i < numGroups; ++i)
        r.groupNames.set (i, names[i]);
}

void VelidorProcessor::renameGroup (juce::String name)
{
    const juce::ScopedLock sl (registry().lock);
    setGroupNameByIndex (getGroupNumber(), name);
}

juce::StringArray VelidorProcessor::getGroupNameList()
{
    auto& r = registry();
    const juce::ScopedLock sl (r.lock);

    // Highest group in use across all instances; with none registered it stays 0.
    int highest = 0;
    for (auto* p : r.instances)
        highest = juce::jmax (highest, p->getGroupNumber());

    // Taken after `lock`, as the lock order requires.
    const juce::ScopedLock nl (r.groupNamesLock);
    juce::StringArray names;
    // One name more than the highest group in use, capped at sixteen: a highest group of 3 gives
    // five names, 0..4, so one unused group is offered; a highest group of 15 gives 16.
    const int count = juce::jmin (highest + 2, (int) numGroups);
    for (int i = 0; i < count; ++i)
        names.add (i < r.groupNames.size() ? r.groupNames[i] : juce::String());
    return names;
}

//==============================================================================
void VelidorProcessor::notifyChannelListChanged()
{
    const juce::ScopedLock sl (registry().lock);
    for (auto* p : registry().instances)
        p->m_channelListChanged = true;
}

void VelidorProcessor::notifyGroupNamesChanged()
{
    const juce::ScopedLock sl (registry().lock);
    for (auto* p : registry().instances)
        p->m_groupNamesChanged = true;
}

void VelidorProcessor::notifyChannelValuesChanged()
{
    const juce::ScopedLock sl (registry().lock);
    const int group = getGroupNumber();
    // Only members of this instance's group are flagged.
    for (auto* p : registry().instances)
        if (p->getGroupNumber() == group)
            p->m_channelValuesChanged = true;
}

void VelidorProcessor::refreshGroupEditors()
{
    const juce::ScopedLock sl (registry().lock);
    const int group = getGroupNumber();
    for (auto* p : registry().instances)
        if (p->getGroupNumber() == group)
            p->needsGuiRefresh = true;
}

void VelidorProcessor::setShowNoCorrelationReport (bool show)
{
    const juce::ScopedLock sl (registry().lock);
    const int group = getGroupNumber();
    for (auto* p : registry().instances)
        if (p->getGroupNumber() == group)
            p->m_showNoCorrelationReport = show;
}

juce::StringArray VelidorProcessor::getUncorrelatedTracks()
{
    const juce::ScopedLock sl (registry().lock);
    // Always read from the first registered instance, whichever instance asks; empty when none is
    // registered.
    if (auto* first = registry().instances.getFirst())
        return first->m_uncorrelatedTracks;
    return {};
}

juce::String VelidorProcessor::getTrackName() const
{
    // Read under the registry lock because renameTrack writes another instance's track name while
    // holding it.
    const juce::ScopedLock sl (registry().lock);
    return m_trackName;
}

void VelidorProcessor::setTrackName (const juce::String& name)
{
    const juce::ScopedLock sl (registry().lock);
    m_trackName = name;
}

void VelidorProcessor::setLastGroupId (int group)
{
    // Clamped to 0..15: 20 stores 15 and -3 stores 0.
    registry().lastGroupId = juce::jlimit (0, numGroups - 1, group);
}
