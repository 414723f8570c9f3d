#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ta_juce_helpers/processor/TaJuceParams.h"
#include "ta_juce_helpers/core/TaJuceChannelUser.h"
#include "ta_juce_helpers/processor/CircularAudioBuffer.h"
#include "ta_juce_helpers/processor/TaJuceProfiler.h"
#include "ta_juce_helpers/processor/TaJucePreset.h"
#include "ta_juce_helpers/processor/TaJuceHostParameter.h"
#include "ta_juce_helpers/processor/TaJucePrivateCommands.h"
#include "ta_juce_helpers/processor/TaJuceValueLists.h"
#include "ta_juce_helpers/processor/TaJuceDispatchHandler.h"
#include "ta_juce_helpers/processor/TaJuceDebugMessageRing.h"
#include "ta_juce_helpers/core/TaJuceProcessLog.h"
#include "ta_juce_helpers/core/TaJuceBuildPlatform.h"

#include <functional>
#include <memory>

class TaJucePresetNavUndoableAction;
class TaJuceParamStore;
class TaJuceChangePaths;
class TaJucePrograms;
class TaJuceRouting;
class TaJuceTransport;
class TaJuceCpuLoadHistogram;
class TaJuceHostValueSync;

namespace ta
{
/** What processBlock does with a block (TaJuceProcessorBase::processingMode). */
enum ProcessingMode : int
{
    realtimeProcessing         = 100,   // the product's processAudio
    audioSuiteAnalysis         = 101,   // the AudioSuite analysis hook
    audioSuiteRender           = 102,   // the AudioSuite render hook
    audioSuiteAnalysisFinished = 103,   // nothing is processed
    audioSuiteRenderFinished   = 104    // nothing is processed
};
} // namespace ta

/** Base class of every product's audio processor.

    The base keeps the host-facing interface and the block frame (latency-matched bypass,
    profiling, the 50 ms timer); each other concern is an object of its own that the base owns
    and forwards to: the parameter store (TaJuceParamStore, with TaJuceHostParameter), the
    change paths and the undo history (TaJuceChangePaths), programs and A/B (TaJucePrograms),
    routing and frame rate (TaJuceRouting), the host transport (TaJuceTransport), the private
    command channel (TaJucePrivateCommands), the CPU-load histogram (TaJuceCpuLoadHistogram) and
    the process-wide log (TaJuceProcessLog). The host state chunk, presets and stored defaults
    are the base's own operations in files of their own. A product derives from it, declares
    its parameters in its constructor and answers the property hooks.
*/
class TaJuceProcessorBase : public juce::AudioProcessor,
                            public juce::Timer,
                            public TaJuceChannelUser,
                            public TaJuceDispatchHandler::Listener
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

    /** The value a text stands for: the way back from getParameterTextForValue, for hosts and
        editors that let the user type a value. Without side effects. Text the parameter
        cannot read gives its current value, so that the value stays as it is. The base reads
        a decimal number (as the two-decimal texts show it) and limits it to 0..1. */
    virtual float getParameterValueForText (int index, const juce::String& text);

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
    int getNumHostParametersRegistered() const noexcept;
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

    /** Reports the value of host parameter 'index' to the host (JUCE's listeners, the wrapper
        among them). Where the wrapper would hold a report back (VST3: TaJuceHostValueSync), one
        made on the audio thread is made again on the message thread at once, and one of a host
        thread is made there instead, once the host's call is over, so that program changes and
        preset loads of host threads reach the host without waiting for audio. */
    void reportValueToHost (int index, float value);
    /** Values reported off the message thread that wait to be reported again there. */
    int getNumHostValuesPending() const noexcept;

    /** After many values changed together (a program, a preset, an A/B side): the host's copy
        of every host parameter, those never sent one by one included, follows the records
        (TaJuceHostValueSync): at once on the message thread, else through it. */
    void hostValuesChangedTogether();
    /** On the host's own thread: returns once the values waiting for the message thread have
        reached the host (bounded; getStateInformation does it first, so that a host saves what
        it shows). Call it holding none of the processor's locks. */
    void completeHostValueReports();

    /** Moves undo records made on other threads into the undo history (message thread). */
    void flushPendingUndoRecords();

    /** Undo records of changes made off the message thread that found the hand-over queue
        full and were not kept (counted over the processor's life; the timer logs a warning). */
    int getNumDroppedUndoRecords() const noexcept;
    /** Undo records waiting for the message thread. */
    int getNumPendingUndoRecords() const noexcept;

    /** The undo history (message thread). The calls below forward to it. */
    juce::UndoManager& getUndoManager() noexcept;
    bool undo();
    bool redo();
    void clearUndoHistory();
    void beginNewTransaction();
    void beginNewTransaction (const juce::String& actionName);
    bool canUndo() const;
    bool canRedo() const;
    int getNumActionsInCurrentTransaction() const;
    bool isPerformingUndoRedo() const;

    //==============================================================================
    // Programs and A/B
    virtual void applyParamValues (const TaJuceParamBlock& block, bool skipExcluded, bool force);
    void restoreProgramParameters (int program, int first, int end);
    /** A program's block and a block of the second bank, for reading (the preset browser
        lists their flags); an index outside 0..45 reads block 0. */
    const TaJuceParamBlock& getProgramBlock (int program) noexcept        { return programBlock (program); }
    const TaJuceParamBlock& getSecondBankBlock (int program) noexcept     { return secondBankBlock (program); }
    /** The name of a program of the second bank (any thread; under the names' lock). */
    juce::String getSecondBankProgramName (int program) const;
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

    /** True on the thread that runs this processor's blocks, unless it is the message thread
        (a host that processes on its message thread gets the message thread's behaviour).
        Lock-free; the block thread is the one that ran the last block. */
    bool isOnAudioThread() const noexcept;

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
    /** Whether a host parameter belongs to parameter dumps and to the comparison of a program
        with its stored values; all of them in the base. */
    virtual bool shouldDumpParameter (int) { return true; }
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

    /** Stops the 50 ms timer and waits for a tick that runs on another thread (the message
        thread's, when called on a host's thread). */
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

    /** The format field of web links: the build's platform prefix and the plug-in type
        ("LINUX_VST3" for a VST3 instance of a Linux build). */
    juce::String getPlatformFormatTag() const { return ta::getPlatformFormatPrefix() + pluginTypeText; }
    void restoreFileDetails (juce::XmlElement* xml);

    /** The framework's private command channel (not used by this product's hosts). Without
        the framework's key nothing happens and 0 is returned. What 'data' points to depends on
        the command: a juce::String for 105 and 219, a juce::XmlElement for 204, two ints
        (width, height) for 211. */
    virtual int handlePrivateCommand (juce::uint32 key, int command, void* data, float value);
    virtual void receivePrivateData (void* /*data*/) {}
    virtual int handleCommandTokens (const juce::StringArray& /*tokens*/) { return 1; }

    /** The key that private commands must carry. */
    static constexpr juce::uint32 privateCommandKey = TaJucePrivateCommands::key;

    /** Bucket of the CPU-load histogram for a block: the percentage of its real-time budget
        that processing took, at most 200; -1 when the block has no budget to compare with. */
    static int computeCpuLoadBucket (juce::int64 elapsedTicks, int numSamples, double sampleRate,
                                     juce::int64 ticksPerSecond) noexcept;

    //==============================================================================
    // TaJuceDispatchHandler::Listener (TaJuceProcessorDispatch.cpp)
    void showBaseMenuFromDispatch() override;
    void disableUiFromDispatch() override;
    void enableUiFromDispatch() override;
    void handleCommandString (const juce::String& text) override;
    void setDispatchFlag() override;
    void answerDispatchQuery (const std::function<void (int)>& callback) override;
    void dumpParameterList (const std::function<void (const char*, size_t)>& callback) override;
    /** On the message thread (a call from another thread is posted there): the window of the
        active editor to (0, 0, width, height); nothing without an editor or a window. */
    void setEditorWindowSize (juce::Point<int> size, bool fullScreen) override;

    /** Commas split, double quotes group (and are kept): "a,\"b,c\",d" gives three tokens. */
    static juce::StringArray splitCommandTokens (const juce::String& text);
    /** The listing of dumpParameterList: a header, one "ID | name: text" line per host
        parameter, "Persistent Parameters: " and one line per persistent parameter. */
    juce::String getParameterListing();
    bool getDispatchFlag() const noexcept { return m_dispatchFlag.load(); }

    /** Clears the CPU-load histogram (diagnostics). */
    void resetCpuLoadHistogram();
    /** Copy of the histogram's 201 buckets. */
    void getCpuLoadHistogram (int (&dest)[201]) const;

    /** The file of the process-wide log, or File() while no processor exists. */
    static juce::File getProcessWideLogFile();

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
    /** Per program, what it stores beyond its block, and the named sets of persistent values
        (message thread; empty until a product fills them). */
    juce::Array<TaJuceNamedValueList> programValueLists, persistentValueSets;

    bool usePresetFiles = false;
    TaRelaxed<bool> uiDisabled { false };
    juce::String filePath;
    bool persistentMapVersionSet = false;
    bool paramMapVersionFound = false;
    bool stateRestored = false;
    bool hasKeptPresetData = false;
    juce::MemoryBlock keptPresetData;     // written back unchanged, never interpreted

    /** The preset the instance is on; guarded by stateLock. */
    TaJucePreset currentPreset;

    TaRelaxed<int> processingMode { ta::realtimeProcessing };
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
    /** Messages the diagnostics overlay lists (F9); nothing in this product writes to it. */
    TaJuceDebugMessageRing debugMessageRing;

    juce::CriticalSection stateLock;
    juce::CriticalSection undoLock;

protected:
    // The parameter store's blocks.
    TaJuceParamBlock& programBlock (int program) noexcept;
    TaJuceParamBlock& secondBankBlock (int program) noexcept;
    /** Names a program of the second bank (the product's factory programs). */
    void setSecondBankProgramName (int program, const juce::String& name);
    TaJuceParamBlock& internalParams() noexcept;
    TaJuceParamBlock& persistentParams() noexcept;
    /** The host values of the other A/B side. */
    TaJuceParamBlock& abOtherBlock() noexcept;
    /** The values that ResetToPreset goes back to. */
    TaJuceParamBlock& presetRestoreBlock() noexcept;

    AudioBufferDelay latencyDelay;
    std::unique_ptr<juce::FileLogger> supportLogger;

private:
    friend class TaJuceParamStore;
    friend class TaJuceChangePaths;
    friend class TaJucePrograms;
    friend class TaJuceABUndoableAction;
    friend class TaJuceHostValueSync;

    /** The host's value, stored now (TaJucePrograms::setHostValue decides when); reported
        back to the host only with 'reportToHost' (a value held while a program loaded, which
        the host may have heard the program's value of since). */
    void storeHostValue (int index, float value, bool reportToHost);
    void ensureLatencyDelayMatches();
    void copyMonoInputToStereo (juce::AudioBuffer<float>& buffer);

    /** The thread that ran the last block. */
    std::atomic<juce::Thread::ThreadID> m_blockThread { nullptr };

    // Before the owned concerns: the log is open while they are made and while they go.
    const TaJuceProcessLog::User m_processLogUser;

    std::unique_ptr<TaJuceParamStore> m_paramStore;
    std::unique_ptr<TaJuceChangePaths> m_changePaths;
    std::unique_ptr<TaJucePrograms> m_programs;
    std::unique_ptr<TaJuceRouting> m_routing;
    std::unique_ptr<TaJuceTransport> m_transport;
    std::unique_ptr<TaJucePrivateCommands> m_privateCommands;
    std::unique_ptr<TaJuceCpuLoadHistogram> m_cpuLoadHistogram;
    std::unique_ptr<TaJuceHostValueSync> m_hostValueSync;

    bool m_loadingStartupPreset = false;   // under stateLock
    std::atomic<bool> m_dispatchFlag { false };
    /** Made by the constructor, so the weak references of other threads only copy it. */
    juce::WeakReference<TaJuceProcessorBase> m_weakSelf;
    juce::CriticalSection m_timerCallbackLock;
    std::atomic<int> m_ticksInFlight { 0 };   // ticks between their first and last step
    bool m_firstPrepareDone = false;

    /** The layout work (start-up preset) has run once. */
    std::atomic<bool> m_layoutWorkDone { false };
    void clearUndoHistoryFromAnyThread();

    JUCE_DECLARE_WEAK_REFERENCEABLE (TaJuceProcessorBase)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TaJuceProcessorBase)
};
