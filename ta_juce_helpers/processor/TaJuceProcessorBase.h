#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ta_juce_helpers/processor/TaJuceParams.h"
#include "ta_juce_helpers/core/TaJuceChannelUser.h"
#include "ta_juce_helpers/processor/CircularAudioBuffer.h"
#include "ta_juce_helpers/processor/TaJuceProfiler.h"
#include "ta_juce_helpers/processor/TaJucePreset.h"

#include <functional>
#include <memory>

class TaJuceProcessorBase;
class TaJucePresetNavUndoableAction;

/** The JUCE parameter object registered for one host parameter.

    JUCE 7's wrappers talk to these objects only, so each one forwards to the processor's
    records and hooks: the value lives in the current program's record, never in here.
    `setValue` is the host's automation path (`TaJuceProcessorBase::setParameter`).
*/
class TaJuceHostParameter : public juce::AudioProcessorParameterWithID
{
public:
    TaJuceHostParameter (TaJuceProcessorBase& owner, int index, const juce::String& id,
                         const juce::String& name, float defaultValue);

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    juce::String getName (int maximumStringLength) const override;
    juce::String getLabel() const override { return {}; }
    juce::String getText (float value, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isAutomatable() const override;
    bool isMetaParameter() const override;

    /** The framework's default-value hook: stores a new default for hosts that ask again. */
    virtual void setDefaultValue (float newDefault);

    int getHostIndex() const noexcept { return m_index; }

private:
    TaJuceProcessorBase& m_owner;
    const int m_index;
    TaRelaxed<float> m_default;
    juce::String m_name;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TaJuceHostParameter)
};

/** Base class of every product's audio processor.

    It owns the parameter store (host, persistent and internal parameters in blocks of
    records), the change paths with undo, programs and A/B, the block frame with the
    latency-matched bypass, transport reading, profiling and the CPU-load histogram, and the
    process-wide log. A product derives from it, declares its parameters in its constructor
    and answers the property hooks.
*/
class TaJuceProcessorBase : public juce::AudioProcessor,
                            public juce::Timer,
                            public juce::UndoManager,
                            public TaJuceChannelUser
{
public:
    TaJuceProcessorBase();
    ~TaJuceProcessorBase() override;

    //==============================================================================
    // juce::AudioProcessor
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    bool hasEditor() const override { return true; }

    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    const juce::String getParameterName (int index) override;
    float getParameter (int index) override;
    const juce::String getParameterText (int index) override;
    int getParameterNumSteps (int index) override;
    void setParameter (int index, float value) override;
    bool isParameterAutomatable (int index) const override;
    bool isMetaParameter (int index) const override;
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    /** Forwards a new default to the registered host parameter, when there is one. */
    virtual void setParameterDefaultValue (int index, float value);

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& name) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void processorLayoutsChanged() override;
    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }

    //==============================================================================
    // Text of a host parameter at an arbitrary value, without side effects (hosts call it
    // with values the parameter does not hold). The base formats two decimals.
    virtual juce::String getParameterTextForValue (int index, float value);

    //==============================================================================
    // Parameter model
    TaJuceParamIndexClass classifyParamIndex (int index) const noexcept;
    TaJuceParamRecord& getParamRecord (int index) noexcept;
    const TaJuceParamRecord& getParamRecord (int index) const noexcept;
    virtual int getNumPersistentParams() { return numPersistentParams; }
    virtual int getNumInternalParams() { return numInternalParams; }

    void addHostParameter (const juce::String& name, int index, float defaultValue);
    void addPersistentParameter (const juce::String& name, int index, float defaultValue);
    void addInternalParameter (const juce::String& name, int index, float defaultValue);

    void storeParameterValue (int index, float value, bool notifyHost);
    void dispatchParameterChanged (int index);
    void dispatchAllParametersChanged();
    void dispatchAndRefresh (int index);
    void clearParameterChangedFlags();
    /** Sets or clears `changed` of every host record of the current program and of every
        persistent and internal record. */
    void setAllParameterChangedFlags (bool changed);
    void captureParameterValues (TaJuceParamBlock& block);

    /** Number of host parameters registered with JUCE. */
    int getNumHostParametersRegistered() const noexcept { return (int) m_hostParams.size(); }
    TaJuceHostParameter* getHostParameterObject (int index) const noexcept;

    //==============================================================================
    // Product hooks: identity and properties of each parameter
    virtual juce::String getParamIdString (int index) = 0;
    virtual int findParamIndexById (const juce::String& id) = 0;
    virtual float getParamMinValue (int index) = 0;
    virtual float getParamMaxValue (int index) = 0;
    virtual bool isParamExcludedFromPresets (int index) = 0;
    virtual bool isParamReportedOnChange (int index) = 0;
    virtual bool isParamUndoable (int index) = 0;
    virtual bool isParamIncludedInAB (int index) = 0;
    virtual bool isParamSentToHost (int index) = 0;
    virtual void parameterChanged (int index) = 0;

    // Role parameters of the framework
    virtual int getShowBaseMenuParamIndex() = 0;
    virtual int getUndoParamIndex() = 0;
    virtual int getRedoParamIndex() = 0;
    virtual int getABParamIndex() = 0;
    virtual int getAtoBParamIndex() = 0;
    virtual int getPresetNextParamIndex() = 0;
    virtual int getPresetPrevParamIndex() = 0;
    virtual int getShowProfilingParamIndex() = 0;
    virtual int getExportSupportParamIndex() = 0;
    virtual int getRoutingParamIndex() = 0;
    virtual int getRoutingDefaultParamIndex() = 0;
    virtual int getRoutingDefault71ParamIndex() = 0;
    virtual int getRoutingDefault712ParamIndex() = 0;
    virtual int getTimecodeFramerateParamIndex() = 0;
    virtual int getTimecodeFramerateDefaultParamIndex() = 0;
    virtual int getParamMapVersionParamIndex() = 0;
    virtual int getPersistentParamMapVersionParamIndex() = 0;
    virtual int getResetToPresetParamIndex() = 0;
    virtual int getTimecodeSupportParamIndex() = 0;
    virtual int getProToolsOnlyParamIndex() { return kTaNoParam; }

    //==============================================================================
    // Change paths
    void setParameterValue (int index, float value, bool force);
    void setParameterChoice (int index, int choice);
    void ensureParameterGestureBegun (int index);
    void endParameterGesture (int index);
    void performUndoableAction (juce::UndoableAction* action);
    void sendAllParameterValuesToHost();

    /** Moves undo records made on other threads into the undo history (message thread). */
    void flushPendingUndoRecords();

    /** Undo records of changes made off the message thread that found the hand-over queue
        full and were not kept (counted over the processor's life; the timer logs a warning). */
    int getNumDroppedUndoRecords() const noexcept { return m_droppedUndoRecords.load(); }
    /** Undo records waiting for the message thread. */
    int getNumPendingUndoRecords() const noexcept { return m_pendingUndoFifo.getNumReady(); }

    //==============================================================================
    // Programs and A/B
    virtual void applyParamValues (const TaJuceParamBlock& block, bool skipExcluded, bool force);
    void restoreProgramParameters (int program, int first, int end);
    virtual void switchAB (float value);
    virtual void copyAToB (float value);
    /** One step through preset files (usePresetFiles set): forward, or back when undoing. */
    virtual void navigatePresetFiles (TaJucePresetNavUndoableAction& step, bool undoing);

    //==============================================================================
    // Routing and frame rate
    virtual int getRoutingForChannels (int numChannels);
    virtual int updateRouting (int numChannels);
    virtual int getDefaultRoutingForChannels (int numChannels);
    virtual int getDefaultRouting();
    int getPreferredRoutingForChannels (int numChannels);
    virtual int getTimecodeFrameRateIndex();
    virtual void setTimecodeFrameRateIndex (int index);
    /** Side-effect free reading of the frame-rate index (for texts). */
    int peekTimecodeFrameRateIndex();
    juce::String getTimecodeDisplayText();

    //==============================================================================
    // Block frame and product hooks
    virtual int getNumChannels();
    virtual void configureParamChangeThreshold() {}
    virtual void initialiseInstance() {}
    virtual void shutdownInstance() {}
    virtual void processAudio (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) = 0;
    virtual void prepareAudio (double /*sampleRate*/, int /*blockSize*/) {}
    virtual bool isTimerWorkAllowed() { return true; }
    virtual void timerWork() {}
    virtual int initialisePresetCategories() { return 0; }
    virtual void constructionFinished() {}
    virtual void audioSuiteActiveChanged (bool) {}
    virtual void writeProductState (juce::MemoryBlock&) {}
    virtual void readProductState (const void*, int) {}
    virtual int getParamMapVersion() { return 1; }
    virtual int getPersistentParamMapVersion() { return 1; }
    virtual void upgradeParamMap (int) {}
    virtual void upgradePersistentParamMap (int) {}

    //==============================================================================
    // Host state chunk: "VC2!", the 32-bit length L of the settings text (least significant
    // byte first), the settings element as one line of UTF-8 XML without declaration, a zero
    // byte, then the product's block to the end of the chunk.
    virtual void writeFrameworkState (juce::MemoryBlock& destData);
    /** Reads a settings block of 'size' bytes (magic, length, text, zero byte); the caller
        has checked that the length stays inside it. */
    virtual void readFrameworkState (const void* data, int size);
    virtual void addExtraSettingsToXml (juce::XmlElement&) {}
    virtual void readExtraSettingsFromXml (const juce::XmlElement&) {}
    /** After every restore: upgrades state saved by an older parameter map, warns (once per
        process) about state saved by a newer one. */
    void checkParamMapVersionCompatibility();
    void updatePersistentParamMapVersion();

    /** Largest chunk that setStateInformation reads. */
    static constexpr size_t maxStateChunkBytes = 64u * 1024u * 1024u;

    /** What happens instead of the newer-version message box (tests; null restores the box).
        The handler runs on the message thread. */
    static void setNewerVersionWarningHandler (std::function<void (const juce::String&)> handler);
    /** How many newer-version warnings this process has posted (at most one). */
    static int getNumNewerVersionWarningsPosted();

    //==============================================================================
    // Presets (files, when usePresetFiles is set)
    virtual juce::File getLayoutPresetFolder (const juce::File& folder) { return folder; }
    virtual bool loadFirstPreset();
    virtual bool loadPreset (const juce::String& category, const juce::String& name);
    virtual bool readCurrentPresetFile();
    virtual bool loadCurrentPreset();

    /** True while the start-up preset of a new instance is being applied. */
    bool isLoadingStartupPreset() const noexcept { return m_loadingStartupPreset; }
    virtual void selectNextPreset();
    virtual void selectPreviousPreset();
    virtual bool loadNextPreset();
    virtual bool loadPreviousPreset();
    virtual bool isPresetModified();
    virtual bool isParamComparedForPresetModified (int) { return true; }
    /** May adjust a preset document of an older format before it is read. */
    virtual bool upgradePresetXml (juce::XmlElement&) { return false; }
    /** The preset "Default" of the root category when there is one, else the first preset. */
    virtual void loadStartupPreset();
    /** Writes the current settings as the preset "Default" of the root category (creating
        the folder first); true when the file was written. */
    bool saveDefaultPreset();
    bool loadDefaultPreset();
    void enablePresetFiles() { usePresetFiles = true; }
    /** A copy of the current preset. */
    TaJucePreset getCurrentPreset();

    /** Default of host parameter 'index' as declared (0 for other indices). */
    float getDeclaredDefaultValue (int index) const noexcept;

    //==============================================================================
    // Stored defaults: "TJDEFAULT " + parameter name per host parameter in the product's
    // settings key (-1e8 means none), plus the default preset's folder and file.
    virtual void beginSaveAsDefault() {}
    virtual void saveAsDefault();
    virtual void endSaveAsDefault() {}
    virtual bool loadDefaultParamValues();
    bool hasDefaultParamValues();
    void deleteDefaultParamValues();
    virtual void logParamValue (int index);
    /** Moves stored defaults into the preset "Default": applies them, writes the preset and
        deletes them only when the preset was written. True when they were moved. */
    bool moveStoredDefaultsToDefaultPreset();

    void timerCallback() override;

    /** Stops the 50 ms timer and waits for a tick that runs on another thread. */
    void stopTimerAndWait();

    // AudioSuite hooks (offline passes)
    virtual void setAudioSuiteActive (bool active);
    virtual void audioSuiteAnalysisStarting();
    virtual void audioSuiteRenderStarting();
    virtual void analyseAudioSuiteBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    virtual void renderAudioSuiteBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    virtual void audioSuiteAnalysisFinished() {}
    virtual void audioSuiteRenderFinished() {}

    void updateTransportInfo (juce::AudioBuffer<float>* buffer);
    bool updatePlayingState();
    void updateAudioSuiteTransport (juce::AudioBuffer<float>* buffer);

    juce::String getPlatformFormatTag() const { return "WIN_" + pluginTypeText; }
    void restoreFileDetails (juce::XmlElement* xml);

    /** The framework's private command channel (not used by this product's hosts). Without
        the framework's key nothing happens and 0 is returned. What 'data' points to depends on
        the command: a juce::String for 105 and 219, a juce::XmlElement for 204, two ints
        (width, height) for 211. */
    virtual int handlePrivateCommand (juce::uint32 key, int command, void* data, float value);
    virtual void receivePrivateData (void* /*data*/) {}
    virtual int handleCommandTokens (const juce::StringArray& /*tokens*/) { return 1; }

    /** The key that private commands must carry. */
    static constexpr juce::uint32 privateCommandKey = 0x54414a42;   // "TAJB"

    /** Bucket of the CPU-load histogram for a block: the percentage of its real-time budget
        that processing took, at most 200; -1 when the block has no budget to compare with. */
    static int computeCpuLoadBucket (juce::int64 elapsedTicks, int numSamples, double sampleRate,
                                     juce::int64 ticksPerSecond) noexcept;

    /** Clears the CPU-load histogram (diagnostics). */
    void resetCpuLoadHistogram();
    /** Copy of the histogram's 201 buckets. */
    void getCpuLoadHistogram (int (&dest)[201]) const;

    /** The process-wide log, or null while no processor exists. */
    static juce::FileLogger* getProcessWideLogger();

    /** Requests one run of the timer work counter logic (1, or 2 when one is pending). */
    void requestTimerWork();

    //==============================================================================
    // Members named by the framework's design; public so that editors and tests can read them.
    int numHostParams = 0, numPersistentParams = 0, numInternalParams = 0;
    TaRelaxed<int> lastReportedParam { kTaNoParam };
    float paramChangeTolerance = 1.0e-5f;
    TaRelaxed<bool> needsGuiRefresh { true };

    int numPrograms = kTaNumPrograms;
    TaRelaxed<int> currentProgram { 0 };
    int numFactoryPrograms = 0, numUserPrograms = 0;
    bool fillUserPrograms = true;

    bool usePresetFiles = false;
    bool uiDisabled = false;
    juce::String filePath;
    bool persistentMapVersionSet = false;
    bool paramMapVersionFound = false;
    bool stateRestored = false;
    bool hasKeptPresetData = false;
    juce::MemoryBlock keptPresetData;     // written back unchanged, never interpreted

    /** The preset the instance is on; guarded by stateLock. */
    TaJucePreset currentPreset;

    TaRelaxed<int> processingMode { 100 };
    TaRelaxed<bool> processingStarted { false };
    TaRelaxed<int> lastBlockSize { 0 };
    std::atomic<juce::int64> processedSamples { 0 };
    bool audioSuiteActive = false;
    std::atomic<int> timerWorkRequests { 1 };

    // Host transport (audio thread)
    TaRelaxed<double> positionSeconds { 0.0 }, nextPositionSeconds { 0.0 }, audioSuiteStartSeconds { 0.0 };
    TaRelaxed<juce::int64> positionSamples { 0 };
    TaRelaxed<int> blockLength { 0 };
    TaRelaxed<bool> hostFrameRateKnown { false }, positionJumped { false }, isPlayingCached { false };
    /** The host gave a position in samples for the current block. */
    TaRelaxed<bool> hostGivesSamplePosition { false };

    int wrapperKind = 0;
    juce::String pluginTypeText;
    int isDspVersion = 0;
    bool isVenueVersion = false;

    TaJuceProfiler profiler;

    juce::CriticalSection stateLock;
    juce::CriticalSection undoLock;

protected:
    TaJuceParamBlock& programBlock (int program) noexcept;
    TaJuceParamBlock& secondBankBlock (int program) noexcept;

    std::unique_ptr<TaJuceParamBlock[]> programBlocks;      // 46
    std::unique_ptr<TaJuceParamBlock[]> secondBankBlocks;   // 46
    std::unique_ptr<TaJuceParamBlock> internalParams, persistentParams, abOtherBlock, presetRestoreBlock;
    TaJuceParamRecord spareRecord;

    AudioBufferDelay latencyDelay;
    std::unique_ptr<juce::FileLogger> supportLogger;

private:
    friend class TaJuceHostParameter;
    friend class TaJuceUndoableAction;
    friend class TaJuceABUndoableAction;
    friend class TaJucePresetNavUndoableAction;

    struct PendingUndoRecord { int index; float oldValue; float newValue; };

    void recordUndoStep (int index, float oldValue, float newValue);
    void ensureLatencyDelayMatches();
    void copyMonoInputToStereo (juce::AudioBuffer<float>& buffer);
    void addToCpuLoadHistogram (juce::int64 elapsedTicks, int numSamples);

    std::vector<std::unique_ptr<TaJuceHostParameter>> m_hostParamOwners;
    std::vector<TaJuceHostParameter*> m_hostParams;

    juce::Array<int, juce::CriticalSection> userGestureParams, autoGestureParams;

    // Undo records of changes made off the message thread wait here for the timer.
    static constexpr int kPendingUndoCapacity = 1024;
    juce::AbstractFifo m_pendingUndoFifo { kPendingUndoCapacity };
    PendingUndoRecord m_pendingUndo[kPendingUndoCapacity];
    juce::SpinLock m_pendingUndoWriteLock;
    std::atomic<int> m_pendingUndoCommands { 0 };
    std::atomic<int> m_pendingRedoCommands { 0 };
    std::atomic<int> m_droppedUndoRecords { 0 };
    int m_reportedDroppedUndoRecords = 0;   // message thread

    // A/B, A-to-B and preset steps asked for off the message thread, carried out by the timer.
    std::atomic<bool> m_pendingABSwitch { false };
    TaRelaxed<float> m_pendingABValue { 0.0f };
    std::atomic<int> m_pendingAtoBCommands { 0 };
    std::atomic<int> m_pendingPresetPrevCommands { 0 };
    std::atomic<int> m_pendingPresetNextCommands { 0 };

    // Program names are read and written by host threads and the message thread.
    juce::CriticalSection m_programNameLock;

    std::atomic<int> m_cpuLoadHistogram[201];
    bool m_loadingStartupPreset = false;   // under stateLock
    bool m_privateFlag = false, m_secondPrivateFlag = false, m_thirdPrivateFlag = false;
    juce::CriticalSection m_timerCallbackLock;
    bool m_firstPrepareDone = false;

    /** The layout work (start-up preset) has run once. */
    std::atomic<bool> m_layoutWorkDone { false };
    /** The undo history is to be cleared by the next tick on the message thread. */
    std::atomic<bool> m_clearUndoRequested { false };
    void clearUndoHistoryFromAnyThread();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TaJuceProcessorBase)
};
