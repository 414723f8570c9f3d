#pragma once

#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"
#include "ta_juce_helpers/processor/TaJuceObserver.h"
#include "velidor/VelidorParameters.h"
#include "velidor/DelayCalculation.h"
#include "velidor/CDelayDoubleBufferFilter.h"
#include "velidor/GainRamp.h"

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

/** The track-alignment processor: one per track of a group of microphones. */
class VelidorProcessor : public TaJuceProcessorBase
{
public:
    static constexpr int numGroups = 16;

    VelidorProcessor();
    ~VelidorProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "TARVO Velidor"; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    juce::AudioProcessorEditor* createEditor() override;

    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    const juce::String getParameterName (int index) override;
    int getParameterNumSteps (int index) override;
    bool isParameterAutomatable (int index) const override;
    bool isMetaParameter (int index) const override;
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    juce::String getParameterTextForValue (int index, float value) override;

    //==============================================================================
    juce::String getParamIdString (int index) override;
    int findParamIndexById (const juce::String& id) override;
    float getParamMinValue (int) override { return 0.0f; }
    float getParamMaxValue (int) override { return 1.0f; }
    bool isParamExcludedFromPresets (int index) override;
    bool isParamReportedOnChange (int index) override;
    bool isParamUndoable (int index) override;
    bool isParamIncludedInAB (int) override { return true; }
    bool isParamSentToHost (int index) override;
    virtual bool isSwitchParameter (int index);
    void parameterChanged (int index) override;

    int getShowBaseMenuParamIndex() override            { return VelidorParam::ShowBaseMenu; }
    int getUndoParamIndex() override                    { return VelidorParam::Undo; }
    int getRedoParamIndex() override                    { return VelidorParam::Redo; }
    int getABParamIndex() override                      { return VelidorParam::AB; }
    int getAtoBParamIndex() override                    { return VelidorParam::AtoB; }
    int getPresetNextParamIndex() override              { return VelidorParam::PresetNext; }
    int getPresetPrevParamIndex() override              { return VelidorParam::PresetPrev; }
    int getShowProfilingParamIndex() override           { return VelidorParam::ShowProfiling; }
    int getExportSupportParamIndex() override           { return VelidorParam::ExportSupport; }
    int getRoutingParamIndex() override                 { return VelidorParam::Routing; }
    int getRoutingDefaultParamIndex() override          { return VelidorParam::RoutingDefault; }
    int getRoutingDefault71ParamIndex() override        { return VelidorParam::RoutingDefault_7_1; }
    int getRoutingDefault712ParamIndex() override       { return VelidorParam::RoutingDefault_7_1_2; }
    int getTimecodeFramerateParamIndex() override       { return VelidorParam::TimecodeFramerate; }
    int getTimecodeFramerateDefaultParamIndex() override { return VelidorParam::TimecodeFramerateDefault; }
    int getParamMapVersionParamIndex() override         { return VelidorParam::ParamMapVersion; }
    int getPersistentParamMapVersionParamIndex() override { return VelidorParam::PersistentParamMapVersion; }
    int getResetToPresetParamIndex() override           { return VelidorParam::ResetToPreset; }
    int getTimecodeSupportParamIndex() override         { return VelidorParam::TimecodeSupport; }

    bool isTimerWorkAllowed() override { return true; }
    void configureParamChangeThreshold() override { paramChangeTolerance = 1.0e-6f; }
    int initialisePresetCategories() override;
    juce::File getLayoutPresetFolder (const juce::File& folder) override;

    //==============================================================================
    // Product state: one "StateInfo" element (track name, group, reference, group names)
    void writeProductState (juce::MemoryBlock& destData) override;
    void readProductState (const void* data, int sizeInBytes) override;
    /** Largest product block that readProductState reads. */
    static constexpr size_t maxProductStateBytes = 1024u * 1024u;
    void initialiseInstance() override;
    void shutdownInstance() override;
    void prepareAudio (double sampleRate, int samplesPerBlock) override;
    void processAudio (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void timerWork() override;

    //==============================================================================
    // Instance registry and groups (process-wide; every function takes the registry lock)
    static juce::CriticalSection& getInstanceRegistryLock();
    static juce::Array<VelidorProcessor*> getRegisteredInstances();
    static VelidorProcessor* getFirstRegisteredInstance();

    void registerInstance();
    void unregisterInstance();
    static bool isRegistered (const VelidorProcessor* instance);
    static bool isRegistered (const VelidorProcessor* instance, juce::uint64 serial);

    /** Group number of this instance (0..15): `MyGroupID` on the 1/1000 grid. A stored value
        beyond the last group counts as the last group. */
    int getGroupNumber() const;
    static int groupNumberOfValue (float value);
    juce::uint64 getSerialNumber() const noexcept { return m_serial; }

    /** Channels of the present layout (1 or 2), readable from any thread: other instances and
        editors read it while the host may be changing this instance's layout on its own thread. */
    int getChannelCount() const noexcept { return m_channelCount.load(); }
    void numChannelsChanged() override;

    static ReferenceChannel findGroupReference (int group);
    void assignDefaultReference (int group);
    static bool groupHasReference (int group);
    static bool setGroupReference (VelidorProcessor* instance, int channel);
    static bool setGroupReference (const ChannelStripInfo& row);

    juce::Array<ChannelStripInfo> getGroupChannels();
    static bool renameTrack (ChannelStripInfo row);
    static bool setChannelBypass (ChannelStripInfo row);
    static bool setChannelPolarity (ChannelStripInfo row);
    static bool setChannelDelay (ChannelStripInfo row);
    void setGroupBypass (bool on);

    static juce::String getGroupNameByIndex (int index);
    juce::String getGroupName();
    void renameGroup (juce::String name);
    static juce::StringArray getGroupNameList();
    static void setGroupNameByIndex (int index, const juce::String& name);
    /** Replaces the sixteen names as a session stored them (empty names included). */
    static void setGroupNamesFromState (const juce::StringArray& names);

    static void notifyChannelListChanged();
    static void notifyGroupNamesChanged();
    void notifyChannelValuesChanged();
    void refreshGroupEditors();
    void setShowNoCorrelationReport (bool show);
    static juce::StringArray getUncorrelatedTracks();

    juce::String getTrackName() const;
    void setTrackName (const juce::String& name);

    // Flags that editors poll
    void setChannelListChanged (bool b) noexcept     { m_channelListChanged = b; }
    void setChannelValuesChanged (bool b) noexcept   { m_channelValuesChanged = b; }
    bool getChannelListChanged() const noexcept      { return m_channelListChanged; }
    bool getChannelValuesChanged() const noexcept    { return m_channelValuesChanged; }
    bool getShowNoCorrelationReport() const noexcept { return m_showNoCorrelationReport; }
    bool getGroupNamesChanged() const noexcept       { return m_groupNamesChanged; }
    void markGroupNamesChanged() noexcept            { m_groupNamesChanged = true; }
    /** The editor clears the flag once it has refilled its group names. */
    void setGroupNamesChanged (bool b) noexcept      { m_groupNamesChanged = b; }

    //==============================================================================
    // Alignment
    static void startGroupAlignment (VelidorProcessor* first, int group);
    static void finishGroupCapture (int group);
    static void cancelGroupAlignment (int group);
    void updateDelayAndGainTargets();

    /** Samples stored by the current capture. */
    int getCapturedSamples() const noexcept;
    bool isCaptureArmed() const noexcept      { return m_captureArmed; }
    bool isCaptureComplete() const noexcept   { return m_captureComplete; }
    int getCalculating() const noexcept       { return m_calculating.load(); }
    bool isCalculationStarted() const noexcept { return m_calculationStarted; }
    DelayCalculation& getDelayCalculation() noexcept { return m_delayCalculation; }
    TaJuceObserverLevelMeter* getLevelObserver (int channel) const;

    /** Delay in samples of a normalised delay value (single precision, ties to even). */
    static int delayValueToSamples (float value);

    static juce::String getGroupDefaultName (int group);

private:
    void handleGroupChange();
    void finishFullCapture();
    void flushDeferredGroupNotifications();
    void timerStartPhase();
    void timerResultPhase();
    static int lastGroupId();
    static void setLastGroupId (int group);
    void restartCapture();
    void captureBlock (const juce::AudioBuffer<float>& buffer);

    juce::ReferenceCountedObjectPtr<TaJuceObserverLevelMeter> m_levelObservers[2];
    DelayCalculation m_delayCalculation;
    CDelayDoubleBufferFilter<float> m_delayLines[2];
    GainRamp m_gainRamps[2];

    const juce::uint64 m_serial;
    std::atomic<int> m_channelCount { 0 };
    std::atomic<int> m_capturedSamples { 0 };
    std::atomic<bool> m_captureArmed { false };
    std::atomic<bool> m_captureComplete { false };
    std::atomic<int> m_calculating { 0 };
    juce::String m_trackName;                    // guarded by the registry lock
    juce::StringArray m_uncorrelatedTracks;      // guarded by the registry lock
    int m_calculatingGroup = -1;
    bool m_calculationStarted = false;
    int m_groupId = -1;

    // Capture hand-over from the audio thread
    // Every Align starts a new capture epoch; the audio thread restarts its count when it sees
    // one, and reports a full buffer with the epoch it belongs to.
    std::atomic<juce::uint32> m_captureEpoch { 1 };
    std::atomic<juce::uint32> m_capturedEpoch { 1 };
    std::atomic<juce::uint32> m_fullEpoch { 0 };
    std::atomic<bool> m_captureStartKnown { false };
    std::atomic<juce::int64> m_captureStartSample { 0 };
    std::atomic<int> m_captureLimit { 0 };
    float* m_captureChannels[2] = { nullptr, nullptr };   // set by prepareAudio
    std::atomic<int> m_captureChannelCount { 0 };

    // Group-wide notifications owed by a change made off the message thread
    std::atomic<bool> m_deferredGroupNotify { false };

    // Book-keeping of the running calculation (first registered instance only)
    struct JobInfo
    {
        VelidorProcessor* owner;
        juce::uint64 serial;
        int numChannels;
        juce::int64 startOffset;   // capture start of the owner minus that of the reference
    };
    std::vector<JobInfo> m_jobInfos;
    juce::uint64 m_calculationGeneration = 0;

    std::atomic<bool> m_showNoCorrelationReport { false };
    std::atomic<bool> m_channelValuesChanged { false };
    std::atomic<bool> m_channelListChanged { false };
    std::atomic<bool> m_groupNamesChanged { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelidorProcessor)
};

/** The plug-in entry: constructs a processor and starts its 50 ms timer. */
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();
