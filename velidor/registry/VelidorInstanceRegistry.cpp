/*
 * Keeps a process-wide list of processor instances and works on them by group, under one recursive
 * lock. Reference channels are stored in each instance's GroupReference parameter, and the
 * functions here read and write them. Channel rows built by getGroupChannels carry the owner's
 * serial number. Each edit made from a row first checks that the instance is still registered and
 * has that serial, then changes parameters through the instance's setter. The group names sit
 * under a second lock. The notify functions only set flags on instances, which editors poll later.
 */
#include "velidor/registry/VelidorInstanceRegistry.h"
#include "velidor/VelidorProcessor.h"

using namespace VelidorParam;

namespace
{
// Indexed by group number; these names are also restored when a group is given an empty name.
const char* const defaultGroupNames[VelidorInstanceRegistry::numGroups] =
{
    "Group A", "Group B", "Group C", "Group D", "Group E", "Group F", "Group G", "Group H",
    "Group I", "Group J", "Group K", "Group L", "Group M", "Group N", "Group O", "Group P"
};

/** Switches a row's left or right parameter; false when nothing changed. */
bool setRowSwitch (const ChannelStripInfo& row, int leftIndex, int rightIndex, bool wanted)
{
    // Only channels 0 and 1 have their own left and right parameters; any other row changes
    // nothing.
    if (row.channel != 0 && row.channel != 1)
        return false;

    const int index = row.channel == 0 ? leftIndex : rightIndex;
    // Any nonzero stored value counts as on.
    const bool current = row.owner->getParamRecord (index).value != 0.0f;
    if (current == wanted)
        return false;

    row.owner->setParameterValue (index, wanted ? 1.0f : 0.0f, false);
    return true;
}
} // namespace

VelidorInstanceRegistry& VelidorInstanceRegistry::getInstance()
{
    // A function-local static, so it is built on first use, and its construction is thread-safe.
    static VelidorInstanceRegistry registry;
    return registry;
}

VelidorInstanceRegistry::VelidorInstanceRegistry()
{
    // Room for 32 names, although only the sixteen defaults are added.
    m_groupNames.ensureStorageAllocated (32);
    for (auto* n : defaultGroupNames)
        m_groupNames.add (n);
}

//==============================================================================
juce::Array<VelidorProcessor*> VelidorInstanceRegistry::getInstances() const
{
    const juce::ScopedLock sl (m_lock);
    // Returns a copy, so callers can iterate without holding the lock while handlers change the
    // list.
    return m_instances;
}

VelidorProcessor* VelidorInstanceRegistry::getFirst() const
{
    const juce::ScopedLock sl (m_lock);
    return m_instances.getFirst();
}

bool VelidorInstanceRegistry::isEmpty() const
{
    const juce::ScopedLock sl (m_lock);
    return m_instances.isEmpty();
}

void VelidorInstanceRegistry::add (VelidorProcessor& instance)
{
    const juce::ScopedLock sl (m_lock);
    m_instances.addIfNotAlreadyThere (&instance);
    // Runs even when the instance was already listed, so re-adding renames it by its present
    // position; the third instance becomes "Audio 3".
    instance.setTrackName ("Audio " + juce::String (m_instances.indexOf (&instance) + 1));
}

bool VelidorInstanceRegistry::remove (VelidorProcessor& instance)
{
    const juce::ScopedLock sl (m_lock);
    if (! m_instances.contains (&instance))
        return false;
    m_instances.removeAllInstancesOf (&instance);
    return true;
}

bool VelidorInstanceRegistry::contains (const VelidorProcessor* instance) const
{
    // Callers hold the lock already; waiting for it here is free and never fails spuriously.
    const juce::ScopedLock sl (m_lock);
    // Array::contains takes the element type, hence the const_cast; a null pointer is never
    // reported as registered.
    return instance != nullptr && m_instances.contains (const_cast<VelidorProcessor*> (instance));
}

bool VelidorInstanceRegistry::contains (const VelidorProcessor* instance, juce::uint64 serial) const
{
    const juce::ScopedLock sl (m_lock);
    // Short-circuit order matters: the serial is read only once the pointer is known to be
    // registered, so a null or stale pointer is never dereferenced.
    return contains (instance) && instance->getSerialNumber() == serial;
}

void VelidorInstanceRegistry::setLastGroupId (int group) noexcept
{
    // Out-of-range choices are clamped: -3 becomes 0, 20 becomes 15.
    m_lastGroupId = juce::jlimit (0, numGroups - 1, group);
}

//==============================================================================
int VelidorInstanceRegistry::groupNumberOfValue (float value)
{
    // Only the upper end is clamped: a decoded 20 gives group 15.
    return juce::jmin (ta::decodeParamChoice (value), numGroups - 1);
}

int VelidorInstanceRegistry::referenceChannelOf (const VelidorProcessor& instance)
{
    // The raw decoded value, not clamped; callers cap it themselves.
    return ta::decodeParamChoice (instance.getParamRecord (GroupReference).value);
}

ReferenceChannel VelidorInstanceRegistry::findGroupReference (int group) const
{
    const juce::ScopedLock sl (m_lock);
    ReferenceChannel result;

    // The whole registry is scanned: with several references the last one wins.
    for (auto* p : m_instances)
    {
        if (p->getGroupNumber() != group)
            continue;
        const int k = referenceChannelOf (*p);
        if (k != 0)
        {
            result.instance = p;
            // k = 2 gives channel 1; the cap keeps an oversized stored value at channel 999 or
            // below.
            result.channel = juce::jmin (k, 1000) - 1;
        }
    }
    return result;
}

bool VelidorInstanceRegistry::groupHasReference (int group) const
{
    const juce::ScopedLock sl (m_lock);

    for (auto* p : m_instances)
        if (p->getGroupNumber() == group && referenceChannelOf (*p) != 0)
            return true;
    return false;
}

bool VelidorInstanceRegistry::assignDefaultReference (int group)
{
    const juce::ScopedLock sl (m_lock);

    for (auto* p : m_instances)
    {
        // Only the first matching instance in registration order is changed; later ones keep their
        // values.
        if (p->getGroupNumber() == group)
        {
            p->setParameterValue (GroupReference, 0.001f, false);
            return true;
        }
    }
    return false;
}

bool VelidorInstanceRegistry::setGroupReference (VelidorProcessor* instance, int channel)
{
    const juce::ScopedLock sl (m_lock);

    if (! contains (instance))
        return false;

    // Only a channel the instance has can be its group's reference.
    const int channels = juce::jmax (1, instance->getChannelCount());
    // Because of the jmax, an instance that reports no channels still accepts channel 0; a stereo
    // instance accepts 0 and 1.
    if (channel < 0 || channel >= channels)
        return false;
    // The instance already holds this reference, so nothing is written and the result is false.
    if (referenceChannelOf (*instance) == channel + 1)
        return false;

    // Stored one higher so that 0 can mean none: channel 1 is stored as choice 2.
    instance->setParameterValue (GroupReference, ta::encodeParamChoice (channel + 1), false);
    return true;
}

bool VelidorInstanceRegistry::setGroupReference (const ChannelStripInfo& row)
{
    const juce::ScopedLock sl (m_lock);
    // The serial check happens here; the overload called next takes the recursive lock again.
    if (! contains (row.owner, row.ownerSerial))
        return false;
    return setGroupReference (row.owner, row.channel);
}

void VelidorInstanceRegistry::clearOtherReferences (VelidorProcessor& holder)
{
    const juce::ScopedLock sl (m_lock);
    // The group is read once, so a handler that moves the holder to another group does not change
    // which group is cleared.
    const int group = holder.getGroupNumber();

    // A copy: the handlers that run inside may change the registry.
    for (auto* p : getInstances())
        if (p != &holder && p->getGroupNumber() == group)
            p->setParameterValue (GroupReference, 0.0f, false);
}

//==============================================================================
juce::Array<ChannelStripInfo> VelidorInstanceRegistry::getGroupChannels (int group) const
{
    const juce::ScopedLock sl (m_lock);
    juce::Array<ChannelStripInfo> rows;

    for (auto* p : m_instances)
    {
        if (p->getGroupNumber() != group)
            continue;

        const int k = referenceChannelOf (*p);
        // A mono instance yields one row, and an instance with no channels yields none.
        const int channels = p->getChannelCount();

        for (int c = 0; c < channels; ++c)
        {
            ChannelStripInfo row;
            // Channel 0 reads the left parameters; every other channel reads the right ones.
            row.delayAmount = p->getParamRecord (c == 0 ? DelayAmountL : DelayAmountR).value;
            row.polarity = p->getParamRecord (c == 0 ? PolarityL : PolarityR).value != 0.0f;
            row.bypass = p->getParamRecord (c == 0 ? BypassL : BypassR).value != 0.0f;
            row.owner = p;
            row.ownerSerial = p->getSerialNumber();
            row.channel = c;
            row.trackName = p->getTrackName();
            // With k = 0 the target is -1, so no row is marked; with k = 1 channel 0 is marked.
            row.isReference = (c == juce::jmin (k, 1000) - 1);
            rows.add (row);
        }
    }
    return rows;
}

bool VelidorInstanceRegistry::renameTrack (ChannelStripInfo row)
{
    const juce::ScopedLock sl (m_lock);

    if (! contains (row.owner, row.ownerSerial))
        return false;

    auto name = row.trackName;
    // Strips one trailing channel tag, so "Kick[L]" becomes "Kick".
    if (name.endsWith ("[L]") || name.endsWith ("[R]"))
        name = name.dropLastCharacters (3);
    // A name that was only a tag, such as "[R]", falls back to "Audio <n>" by position.
    if (name.isEmpty())
        name = "Audio " + juce::String (m_instances.indexOf (row.owner) + 1);

    row.owner->setTrackName (name);
    return true;
}

bool VelidorInstanceRegistry::setChannelBypass (const ChannelStripInfo& row)
{
    const juce::ScopedLock sl (m_lock);
    // The ownership check runs first, so setRowSwitch never touches a vanished owner.
    return contains (row.owner, row.ownerSerial) && setRowSwitch (row, BypassL, BypassR, row.bypass);
}

bool VelidorInstanceRegistry::setChannelPolarity (const ChannelStripInfo& row)
{
    const juce::ScopedLock sl (m_lock);
    return contains (row.owner, row.ownerSerial) && setRowSwitch (row, PolarityL, PolarityR, row.polarity);
}

bool VelidorInstanceRegistry::setChannelDelay (const ChannelStripInfo& row)
{
    const juce::ScopedLock sl (m_lock);

    if (! contains (row.owner, row.ownerSerial) || (row.channel != 0 && row.channel != 1))
        return false;

    const int index = row.channel == 0 ? DelayAmountL : DelayAmountR;
    const float before = row.owner->getParamRecord (index).value;
    // The comparison is exact; an unchanged value makes no call and returns false.
    if (before == row.delayAmount)
        return false;

    // True only when the stored value changed: a NaN, a value past the range that clamps to
    // the present one, or a step below the change tolerance leave it as it was.
    row.owner->setParameterValue (index, row.delayAmount, false);
    return row.owner->getParamRecord (index).value != before;
}

void VelidorInstanceRegistry::setGroupBypass (int group, bool on)
{
    const juce::ScopedLock sl (m_lock);

    for (auto* p : m_instances)
    {
        if (p->getGroupNumber() != group)
            continue;
        // Both parameters are set on every instance in the group, mono ones included.
        p->setParameterValue (BypassL, on ? 1.0f : 0.0f, false);
        p->setParameterValue (BypassR, on ? 1.0f : 0.0f, false);
    }
}

//==============================================================================
juce::String VelidorInstanceRegistry::getGroupDefaultName (int group)
{
    // Out-of-range groups give an empty string.
    return (group >= 0 && group < numGroups) ? juce::String (defaultGroupNames[group]) : juce::String();
}

juce::String VelidorInstanceRegistry::getGroupNameByIndex (int index) const
{
    const juce::ScopedLock sl (m_groupNamesLock);
    return (index >= 0 && index < m_groupNames.size()) ? m_groupNames[index] : juce::String();
}

void VelidorInstanceRegistry::setGroupNameByIndex (int index, const juce::String& name)
{
    // Indices past the sixteen groups are ignored, before any lock is taken.
    if (index < 0 || index >= numGroups)
        return;

    const juce::ScopedLock sl (m_groupNamesLock);
    m_groupNames.set (index, name.isEmpty() ? juce::String (defaultGroupNames[index]) : name);
}

void VelidorInstanceRegistry::setGroupNamesFromState (const juce::StringArray& names)
{
    const juce::ScopedLock sl (m_groupNamesLock);
    for (int i = 0; i < numGroups; ++i)
        m_groupNames.set (i, names[i]);
}

juce::StringArray VelidorInstanceRegistry::getGroupNameList() const
{
    const juce::ScopedLock sl (m_lock);

    int highest = 0;
    // Starts at 0, so an empty registry still lists groups 0 and 1.
    for (auto* p : m_instances)
        highest = juce::jmax (highest, p->getGroupNumber());

    // Taken after m_lock, keeping the lock order fixed.
    const juce::ScopedLock nl (m_groupNamesLock);
    juce::StringArray names;
    // One name beyond the highest group in use, capped at sixteen: if the highest group is 3,
    // groups 0 to 4 are listed.
    const int count = juce::jmin (highest + 2, (int) numGroups);
    for (int i = 0; i < count; ++i)
        names.add (i < m_groupNames.size() ? m_groupNames[i] : juce::String());
    return names;
}

//==============================================================================
void VelidorInstanceRegistry::notifyChannelListChanged()
{
    const juce::ScopedLock sl (m_lock);
    // Sets a flag on every instance, whatever its group.
    for (auto* p : m_instances)
        p->setChannelListChanged (true);
}

void VelidorInstanceRegistry::notifyGroupNamesChanged()
{
    const juce::ScopedLock sl (m_lock);
    // Group names are shared by all groups, so every instance is marked.
    for (auto* p : m_instances)
        p->markGroupNamesChanged();
}

void VelidorInstanceRegistry::notifyChannelValuesChanged (int group)
{
    const juce::ScopedLock sl (m_lock);
    // Only instances in the given group are flagged.
    for (auto* p : m_instances)
        if (p->getGroupNumber() == group)
            p->setChannelValuesChanged (true);
}

void VelidorInstanceRegistry::refreshGroupEditors (int group)
{
    const juce::ScopedLock sl (m_lock);
    for (auto* p : m_instances)
        if (p->getGroupNumber() == group)
            p->needsGuiRefresh = true;
}

void VelidorInstanceRegistry::setShowNoCorrelationReport (int group, bool show)
{
    const juce::ScopedLock sl (m_lock);
    for (auto* p : m_instances)
        if (p->getGroupNumber() == group)
            p->m_showNoCorrelationReport = show;
}
