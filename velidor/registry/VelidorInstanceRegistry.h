#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

class VelidorProcessor;

/** One channel row exchanged with the alignment editor. */
struct ChannelStripInfo
{
    bool isReference = false;
    float delayAmount = 0.0f;
    bool polarity = false;
    bool bypass = false;
    VelidorProcessor* owner = nullptr;
    int channel = 0;
    juce::String trackName;
    /** Serial number of the owner: a row never reaches an instance that merely reuses the
        address of a destroyed one. */
    juce::uint64 ownerSerial = 0;
};

/** The group's reference channel: null instance when the group has none. */
struct ReferenceChannel
{
    VelidorProcessor* instance = nullptr;
    int channel = 0;
};

/** The instances of one host process, their sixteen groups and the group names.

    The first registered instance runs the alignments of the whole process. Every function
    here takes the instance registry lock (recursive: parameter changes made inside run
    change handlers that take it again); the group-name functions take the group-names lock,
    which always comes after the instance registry lock. Parameters of other instances change
    only through their central setter, so their change handlers run on the calling thread.
*/
class VelidorInstanceRegistry
{
public:
    static constexpr int numGroups = 16;

    /** The registry of this loaded library. */
    static VelidorInstanceRegistry& getInstance();

    VelidorInstanceRegistry();

    //==============================================================================
    /** The instance registry lock. */
    juce::CriticalSection& getLock() const noexcept { return m_lock; }

    /** Every live instance, in registration order. */
    juce::Array<VelidorProcessor*> getInstances() const;
    VelidorProcessor* getFirst() const;
    bool isEmpty() const;

    /** Appends the instance unless it is already there and names its track "Audio <n>" after
        its position. */
    void add (VelidorProcessor& instance);

    /** Removes every occurrence; false when the instance was not registered. */
    bool remove (VelidorProcessor& instance);

    bool contains (const VelidorProcessor* instance) const;
    /** Registered and still the instance with this serial number. */
    bool contains (const VelidorProcessor* instance, juce::uint64 serial) const;

    /** The group a new instance joins: the one chosen last for any instance. */
    int getLastGroupId() const noexcept          { return m_lastGroupId.load(); }
    void setLastGroupId (int group) noexcept;

    //==============================================================================
    /** Group number (0..15) of a `MyGroupID` value; a larger stored number counts as the last
        group, so no 16-entry table is ever indexed past its end. */
    static int groupNumberOfValue (float value);

    /** k of `GroupReference`: 0 none, else channel k - 1 is the group's reference. */
    static int referenceChannelOf (const VelidorProcessor& instance);

    ReferenceChannel findGroupReference (int group) const;
    bool groupHasReference (int group) const;

    /** The first registered instance of the group becomes its reference on channel 0; false
        when the group has no instance. */
    bool assignDefaultReference (int group);

    bool setGroupReference (VelidorProcessor* instance, int channel);
    bool setGroupReference (const ChannelStripInfo& row);

    /** Every other instance of the holder's group gives up its reference. */
    void clearOtherReferences (VelidorProcessor& holder);

    //==============================================================================
    juce::Array<ChannelStripInfo> getGroupChannels (int group) const;
    bool renameTrack (ChannelStripInfo row);
    bool setChannelBypass (const ChannelStripInfo& row);
    bool setChannelPolarity (const ChannelStripInfo& row);
    bool setChannelDelay (const ChannelStripInfo& row);
    void setGroupBypass (int group, bool on);

    //==============================================================================
    static juce::String getGroupDefaultName (int group);
    juce::String getGroupNameByIndex (int index) const;
    /** An empty name restores the group's default name. */
    void setGroupNameByIndex (int index, const juce::String& name);
    /** Replaces the sixteen names as a session stored them (empty names included). */
    void setGroupNamesFromState (const juce::StringArray& names);
    /** The names of every group in use and one more. */
    juce::StringArray getGroupNameList() const;

    //==============================================================================
    // Flags that editors poll
    void notifyChannelListChanged();
    void notifyGroupNamesChanged();
    void notifyChannelValuesChanged (int group);
    void refreshGroupEditors (int group);
    void setShowNoCorrelationReport (int group, bool show);

private:
    mutable juce::CriticalSection m_lock;             // instanceRegistryLock (recursive)
    juce::Array<VelidorProcessor*> m_instances;
    mutable juce::CriticalSection m_groupNamesLock;   // taken after m_lock, never before it
    juce::StringArray m_groupNames;
    std::atomic<int> m_lastGroupId { 0 };

    JUCE_DECLARE_NON_COPYABLE (VelidorInstanceRegistry)
};
