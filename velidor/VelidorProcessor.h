#pragma once

#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"
#include "ta_juce_helpers/processor/TaJuceObserver.h"
#include "velidor/VelidorParameters.h"
#include "velidor/registry/VelidorInstanceRegistry.h"
#include "velidor/alignment/VelidorAlignmentCoordinator.h"
#include "velidor/alignment/VelidorCapture.h"
#include "velidor/dsp/VelidorChannelStage.h"
#include "velidor/state/VelidorStateInfo.h"

#include <atomic>

/** The track-alignment processor: one per track of a group of microphones. */
class VelidorProcessor : public TaJuceProcessorBase
{
public:
    static constexpr int numGroups = VelidorInstanceRegistry::numGroups;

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

    /** What createEditor makes after asking for a full refresh: the alignment editor, whose
        library registers its factory when it is loaded (velidor/editor/VelidorEditorFactory.cpp;
        the factory also starts the editor's timer). The engine alone has no editor and hands
        hosts JUCE's generic one. */
    using EditorFactory = juce::AudioProcessorEditor* (*) (VelidorProcessor&);
    static void setEditorFactory (EditorFactory factory) noexcept;

    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    const juce::String getParameterName (int index) override;
    int getParameterNumSteps (int index) override;
    bool isParameterAutomatable (int index) const override;
    bool isMetaParameter (int index) const override;
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    juce::String getParameterTextForValue (int index, float value) override;
    float getParameterValueForText (int index, const juce::String& text) override;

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
    static constexpr size_t maxProductStateBytes = VelidorStateInfo::maxBytes;
    void initialiseInstance() override;
    void shutdownInstance() override;
    void prepareAudio (double sampleRate, int samplesPerBlock) override;
    void processAudio (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void timerWork() override;

    //==============================================================================
    // Instance registry and groups: thin forwards to the process's VelidorInstanceRegistry
    // (every function takes the instance registry lock).
    static VelidorInstanceRegistry& registry()              { return VelidorInstanceRegistry::getInstance(); }
    static juce::CriticalSection& getInstanceRegistryLock() { return registry().getLock(); }
    static juce::Array<VelidorProcessor*> getRegisteredInstances() { return registry().getInstances(); }
    static VelidorProcessor* getFirstRegisteredInstance()   { return registry().getFirst(); }

    void registerInstance();
    void unregisterInstance();
    static bool isRegistered (const VelidorProcessor* instance)  { return registry().contains (instance); }
    static bool isRegistered (const VelidorProcessor* instance, juce::uint64 serial) { return registry().contains (instance, serial); }

    /** Group number of this instance (0..15): `MyGroupID` on the 1/1000 grid. A stored value
        beyond the last group counts as the last group. */
    int getGroupNumber() const;
    static int groupNumberOfValue (float value)             { return VelidorInstanceRegistry::groupNumberOfValue (value); }
    juce::uint64 getSerialNumber() const noexcept           { return m_serial; }

    /** Channels of the present layout (1 or 2), readable from any thread: other instances and
        editors read it while the host may be changing this instance's layout on its own thread. */
    int getChannelCount() const noexcept { return m_channelCount.load(); }
    void numChannelsChanged() override;

    static ReferenceChannel findGroupReference (int group)  { return registry().findGroupReference (group); }
    void assignDefaultReference (int group);
    static bool groupHasReference (int group)               { return registry().groupHasReference (group); }
    static bool setGroupReference (VelidorProcessor* instance, int channel) { return registry().setGroupReference (instance, channel); }
    static bool setGroupReference (const ChannelStripInfo& row) { return registry().setGroupReference (row); }

    juce::Array<ChannelStripInfo> getGroupChannels();
    static bool renameTrack (ChannelStripInfo row)          { return registry().renameTrack (row); }
    static bool setChannelBypass (ChannelStripInfo row)     { return registry().setChannelBypass (row); }
    static bool setChannelPolarity (ChannelStripInfo row)   { return registry().setChannelPolarity (row); }
    static bool setChannelDelay (ChannelStripInfo row)      { return registry().setChannelDelay (row); }
    void setGroupBypass (bool on);

    static juce::String getGroupNameByIndex (int index)     { return registry().getGroupNameByIndex (index); }
    juce::String getGroupName();
    void renameGroup (juce::String name);
    static juce::StringArray getGroupNameList()             { return registry().getGroupNameList(); }
    static void setGroupNameByIndex (int index, const juce::String& name) { registry().setGroupNameByIndex (index, name); }
    static juce::String getGroupDefaultName (int group)     { return VelidorInstanceRegistry::getGroupDefaultName (group); }

    static void notifyChannelListChanged()                  { registry().notifyChannelListChanged(); }
    static void notifyGroupNamesChanged()                   { registry().notifyGroupNamesChanged(); }
    void notifyChannelValuesChanged();
    void refreshGroupEditors();
    void setShowNoCorrelationReport (bool show);
    static juce::StringArray getUncorrelatedTracks()        { return coordinator().getUncorrelatedTracks(); }

    /** The track name (guarded by the instance registry lock). */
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
    // Alignment: forwards to the process's VelidorAlignmentCoordinator, and this instance's
    // capture and delay stage.
    static VelidorAlignmentCoordinator& coordinator()       { return VelidorAlignmentCoordinator::getInstance(); }
    static void startGroupAlignment (VelidorProcessor* first, int group) { coordinator().startGroupAlignment (first, group); }
    static void finishGroupCapture (int group)              { coordinator().finishGroupCapture (group); }
    static void cancelGroupAlignment (int group)            { coordinator().cancelGroupAlignment (group); }
    void updateDelayAndGainTargets();

    VelidorCapture& getCapture() noexcept                   { return m_capture; }
    const VelidorCapture& getCapture() const noexcept       { return m_capture; }
    /** Samples stored by the current capture. */
    int getCapturedSamples() const noexcept                 { return m_capture.getCapturedSamples(); }
    bool isCaptureArmed() const noexcept                    { return m_capture.isArmed(); }
    bool isCaptureComplete() const noexcept                 { return m_capture.isComplete(); }
    int getCalculating() const noexcept                     { return m_capture.getCalculating(); }
    /** This instance drives a calculation whose results are not yet applied. */
    bool isCalculationStarted() const;
    /** `CorrThreshold` as its change handler last copied it; the calculations that this
        instance drives use it. */
    float getCorrelationThreshold() const noexcept          { return m_correlationThreshold.load(); }
    const VelidorChannelStage& getChannelStage() const noexcept { return m_channelStage; }
    TaJuceObserverLevelMeter* getLevelObserver (int channel) const;

    /** Delay in samples of a normalised delay value (single precision, ties to even). */
    static int delayValueToSamples (float value);

private:
    friend class VelidorInstanceRegistry;     // sets the no-correlation report flag

    void handleGroupChange();
    void finishFullCapture();
    void flushDeferredGroupNotifications();

    juce::ReferenceCountedObjectPtr<TaJuceObserverLevelMeter> m_levelObservers[2];
    VelidorCapture m_capture;
    VelidorChannelStage m_channelStage;

    const juce::uint64 m_serial;
    std::atomic<int> m_channelCount { 0 };
    std::atomic<float> m_correlationThreshold { 0.6f };
    juce::String m_trackName;                    // guarded by the instance registry lock
    int m_groupId = -1;

    // Group-wide notifications owed by a change made off the message thread
    std::atomic<bool> m_deferredGroupNotify { false };

    std::atomic<bool> m_showNoCorrelationReport { false };
    std::atomic<bool> m_channelValuesChanged { false };
    std::atomic<bool> m_channelListChanged { false };
    std::atomic<bool> m_groupNamesChanged { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelidorProcessor)
};

/** The plug-in entry: constructs a processor and starts its 50 ms timer. */
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();
