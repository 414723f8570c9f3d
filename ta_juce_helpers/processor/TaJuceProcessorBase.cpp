/*
 * Implements the shared processor base by forwarding almost every host-facing call to one of
 * several helper objects. The helpers are the parameter store, change paths with the undo history,
 * programs, routing, transport, private commands, the CPU-load histogram and host value sync.
 * processBlock records which thread is calling and feeds the bypass latency delay. It then runs
 * the product's processing in the current mode (realtime, AudioSuite analysis or AudioSuite
 * render) and times it into the histogram. Timer ticks first do message-thread work outside any
 * lock, then take the program load lock (on the message thread only) before the timer lock, and
 * finally call timerWork. stopTimerAndWait relies on this order; the destructor calls it before
 * anything else so that no tick can reach a helper that is being torn down.
 */
#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"

#include "ta_juce_helpers/processor/TaJuceParamStore.h"
#include "ta_juce_helpers/processor/TaJuceChangePaths.h"
#include "ta_juce_helpers/processor/TaJucePrograms.h"
#include "ta_juce_helpers/processor/TaJuceRouting.h"
#include "ta_juce_helpers/processor/TaJuceTransport.h"
#include "ta_juce_helpers/processor/TaJuceCpuLoadHistogram.h"
#include "ta_juce_helpers/processor/TaJuceHostValueSync.h"
#include "ta_juce_helpers/platform/TaJuceSettings.h"
#include "ta_juce_helpers/platform/TaJuceXErrorGuard.h"
#include "ta_juce_helpers/core/TaJuceMessageThread.h"
#include "ta_juce_helpers/core/TaJuceNumberText.h"

#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

// The index-based parameter and program overrides below belong to JUCE's deprecated AudioProcessor
// interface.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

namespace
{
// Wrapper types without their own case, such as standalone, all get the undefined text.
juce::String pluginTypeTextOf (juce::AudioProcessor::WrapperType type)
{
    switch (type)
    {
        case juce::AudioProcessor::wrapperType_VST:       return "VST";
        case juce::AudioProcessor::wrapperType_VST3:      return "VST3";
        case juce::AudioProcessor::wrapperType_AudioUnit: return "AU";
        case juce::AudioProcessor::wrapperType_AAX:       return "AAX";
        default:                                          return "UNDEFINED_PLUGIN_TYPE";
    }
}
} // namespace

//==============================================================================
TaJuceProcessorBase::TaJuceProcessorBase()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input1", juce::AudioChannelSet::canonicalChannelSet (2), true)
                                .withOutput ("Output1", juce::AudioChannelSet::canonicalChannelSet (2), true)),
      wrapperKind ((int) wrapperType),
      pluginTypeText (pluginTypeTextOf (wrapperType)),
      // The process-wide log comes first so that anything the settings reads report is kept.
      m_processLogUser (pluginTypeText),
      m_paramStore (std::make_unique<TaJuceParamStore> (*this)),
      m_changePaths (std::make_unique<TaJuceChangePaths> (*this)),
      m_programs (std::make_unique<TaJucePrograms> (*this)),
      m_routing (std::make_unique<TaJuceRouting> (*this)),
      m_transport (std::make_unique<TaJuceTransport> (*this)),
      m_privateCommands (std::make_unique<TaJucePrivateCommands> (*this)),
      m_cpuLoadHistogram (std::make_unique<TaJuceCpuLoadHistogram>()),
      m_hostValueSync (std::make_unique<TaJuceHostValueSync> (*this, wrapperType == wrapperType_VST3))
{
    // Hosts make processors on their message thread: learn it for the lock-free checks.
    ta::noteMessageThread();
    m_weakSelf = this;

    // Leaves only the main stereo input and output declared above enabled.
    disableNonMainBuses();

    // Sized from the larger of the input and output channel counts; ensureLatencyDelayMatches
    // checks this again on every block.
    latencyDelay.setNumChannels (getNumChannels());
    latencyDelay.setDelay (getLatencySamples());

    // Per-instance support log, when the user turned it on.
    float exportSupport = 0.0f;
    // exportSupport stays 0 unless the read stores a value, so without the registry entry no
    // support log is made.
    ta::readProductRegistryFloat ("ExportSupport", exportSupport);
    if (exportSupport > 0.0f)
        supportLogger = TaJuceProcessLog::createSupportLog();

    float storedMapVersion = 0.0f;
    // True only when the value was read and differs from 1: a stored 2 gives true, while a missing
    // entry or a stored 1 gives false.
    persistentMapVersionSet = ta::readProductRegistryFloat ("PersistentParamMapVersion", storedMapVersion)
                              && storedMapVersion != 1.0f;

    // JUCE's display is open by now (a plug-in wrapper opens it before the first instance): no
    // X error of it reaches the host's handler from here on.
    TaJuceXErrorGuard::guardJucesDisplay();
}

void TaJuceProcessorBase::stopTimerAndWait()
{
    // Stopping first means no new tick gets scheduled while the waits below run.
    stopTimer();

    // A host that deletes us from its own thread may meet the message thread inside a tick,
    // in a part that runs before the tick's lock (a program's load, reports to the host):
    // wait until it has left. (JUCE's Linux wrappers delete with the message thread locked,
    // so no tick can have been entered and not yet counted there.) On the message thread no
    // timer tick is running but perhaps ours, which the lock below does not wait for.
    if (! ta::isMessageThread())
        while (m_ticksInFlight.load() != 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

    // Taking the lock and releasing it at once waits for any tick that is inside the locked part
    // on another thread, such as one started by prepareToPlay.
    const juce::ScopedLock sl (m_timerCallbackLock);
}

TaJuceProcessorBase::~TaJuceProcessorBase()
{
    // Done first, so that no tick reaches the helpers that the following lines shut down or clear.
    stopTimerAndWait();
    // X errors are logged only on the message thread, as in timerCallback.
    if (ta::isMessageThread())
        TaJuceXErrorGuard::logCaughtErrors();
    m_hostValueSync->shutdown();
    supportLogger.reset();
    // The undo history is emptied while the processor and its helpers are still fully alive.
    m_changePaths->getUndoManager().clearUndoHistory();
}

juce::File TaJuceProcessorBase::getProcessWideLogFile()
{
    return TaJuceProcessLog::getLogFile();
}

//==============================================================================
// Parameter store

TaJuceParamIndexClass TaJuceProcessorBase::classifyParamIndex (int index) const noexcept   { return m_paramStore->classify (index); }
TaJuceParamRecord& TaJuceProcessorBase::getParamRecord (int index) noexcept                { return m_paramStore->getRecord (index); }

const TaJuceParamRecord& TaJuceProcessorBase::getParamRecord (int index) const noexcept
{
    return m_paramStore->getRecord (index);
}

TaJuceParamBlock& TaJuceProcessorBase::programBlock (int program) noexcept     { return m_paramStore->programBlock (program); }
TaJuceParamBlock& TaJuceProcessorBase::secondBankBlock (int program) noexcept  { return m_paramStore->secondBankBlock (program); }
TaJuceParamBlock& TaJuceProcessorBase::internalParams() noexcept               { return m_paramStore->internalParams(); }
TaJuceParamBlock& TaJuceProcessorBase::persistentParams() noexcept             { return m_paramStore->persistentParams(); }
TaJuceParamBlock& TaJuceProcessorBase::abOtherBlock() noexcept                 { return m_paramStore->abOtherBlock(); }
TaJuceParamBlock& TaJuceProcessorBase::presetRestoreBlock() noexcept           { return m_paramStore->presetRestoreBlock(); }

int TaJuceProcessorBase::getNumHostParametersRegistered() const noexcept       { return m_paramStore->getNumHostParametersRegistered(); }
TaJuceHostParameter* TaJuceProcessorBase::getHostParameterObject (int index) const noexcept { return m_paramStore->getHostParameter (index); }

void TaJuceProcessorBase::addHostParameter (const juce::String& name, int index, float defaultValue)
{
    m_paramStore->addHostParameter (name, index, defaultValue);
}

void TaJuceProcessorBase::addPersistentParameter (const juce::String& name, int index, float defaultValue)
{
    m_paramStore->addPersistentParameter (name, index, defaultValue);
}

void TaJuceProcessorBase::addInternalParameter (const juce::String&, int index, float defaultValue)
{
    m_paramStore->addInternalParameter (index, defaultValue);
}

void TaJuceProcessorBase::storeParameterValue (int index, float value, bool notifyHost) { m_paramStore->store (index, value, notifyHost); }
void TaJuceProcessorBase::dispatchParameterChanged (int index)                          { m_paramStore->dispatchChanged (index); }
void TaJuceProcessorBase::dispatchAllParametersChanged()                                { m_paramStore->dispatchAllChanged(); }
void TaJuceProcessorBase::clearParameterChangedFlags()                                  { m_paramStore->setAllChangedFlags (false); }
void TaJuceProcessorBase::setAllParameterChangedFlags (bool changed)                    { m_paramStore->setAllChangedFlags (changed); }
void TaJuceProcessorBase::captureParameterValues (TaJuceParamBlock& block)              { m_paramStore->captureHostValues (block); }
float TaJuceProcessorBase::getDeclaredDefaultValue (int index) const noexcept           { return m_paramStore->getDeclaredDefaultValue (index); }

// Marks the GUI for a refresh only after the change has been dispatched.
void TaJuceProcessorBase::dispatchAndRefresh (int index)
{
    dispatchParameterChanged (index);
    needsGuiRefresh = true;
}

//==============================================================================
// Host-facing parameter operations

const juce::String TaJuceProcessorBase::getParameterName (int)
{
    // Every index gets an empty name.
    return {};
}

float TaJuceProcessorBase::getParameter (int index)
{
    // An index outside the registered host parameters reads as 0 and never touches a record.
    if (index >= 0 && index < getNumHostParametersRegistered())
        return getParamRecord (index).value;
    return 0.0f;
}

const juce::String TaJuceProcessorBase::getParameterText (int index)
{
    // Goes through getParameterTextForValue, so an override of that formatting also changes what
    // the host shows.
    return getParameterTextForValue (index, getParamRecord (index).value);
}

juce::String TaJuceProcessorBase::getParameterTextForValue (int, float value)
{
    // Two decimal places: 0.456 is shown as "0.46".
    return juce::String (value, 2);
}

float TaJuceProcessorBase::getParameterValueForText (int index, const juce::String& text)
{
    // The record's current value is handed to the parser along with the text.
    return ta::readNormalisedValueText (text, getParamRecord (index).value);
}

int TaJuceProcessorBase::getParameterNumSteps (int)
{
    return juce::AudioProcessor::getDefaultNumParameterSteps();
}

bool TaJuceProcessorBase::isParameterAutomatable (int) const   { return true; }
bool TaJuceProcessorBase::isMetaParameter (int) const          { return false; }

void TaJuceProcessorBase::setParameter (int index, float value)
{
    // Indices the store never registered are ignored.
    if (index < 0 || index >= getNumHostParametersRegistered())
        return;

    // While a program loads, the value waits for the load's end (TaJucePrograms).
    m_programs->setHostValue (index, value);
}

void TaJuceProcessorBase::storeHostValue (int index, float value, bool reportToHost)
{
    // hostSetting is true only while the value is stored, so code reached from the store can tell
    // that the change came from the host.
    auto& r = getParamRecord (index);
    r.hostSetting = true;
    storeParameterValue (index, value, reportToHost);
    r.hostSetting = false;

    // The host knows what it set: a report still waiting for it would be an echo.
    if (! reportToHost)
        m_hostValueSync->valueSetByHost (index);
}

void TaJuceProcessorBase::setParameterDefaultValue (int index, float value)
{
    // Does nothing for an index that has no host parameter object.
    if (auto* p = getHostParameterObject (index))
        p->setDefaultValue (value);
}

//==============================================================================
// Change paths and the undo history

void TaJuceProcessorBase::setParameterValue (int index, float value, bool force) { m_changePaths->setParameterValue (index, value, force); }
// The choice is encoded to a parameter value and set without forcing.
void TaJuceProcessorBase::setParameterChoice (int index, int choice)            { setParameterValue (index, ta::encodeParamChoice (choice), false); }
void TaJuceProcessorBase::ensureParameterGestureBegun (int index)               { m_changePaths->ensureParameterGestureBegun (index); }
void TaJuceProcessorBase::endParameterGesture (int index)                       { m_changePaths->endParameterGesture (index); }
void TaJuceProcessorBase::performUndoableAction (juce::UndoableAction* action)  { m_changePaths->performUndoableAction (action); }
void TaJuceProcessorBase::sendAllParameterValuesToHost()                        { m_changePaths->sendAllParameterValuesToHost(); }
int TaJuceProcessorBase::getNumHostValuesPending() const noexcept               { return m_hostValueSync->getNumPending(); }
void TaJuceProcessorBase::hostValuesChangedTogether()                           { m_hostValueSync->valuesChangedTogether(); }
void TaJuceProcessorBase::completeHostValueReports()                            { m_hostValueSync->completeReportsForHost(); }

void TaJuceProcessorBase::reportValueToHost (int index, float value)
{
    // When the sync defers this index, nothing is sent now and it is not marked as reported.
    if (m_hostValueSync->defersReport (index))
        return;

    sendParamChangeMessageToListeners (index, value);
    // Marked only after the listeners have been told.
    m_hostValueSync->valueReported (index);
}
void TaJuceProcessorBase::flushPendingUndoRecords()                             { m_changePaths->flushPendingUndoRecords(); }
void TaJuceProcessorBase::clearUndoHistoryFromAnyThread()                       { m_changePaths->clearUndoHistoryFromAnyThread(); }
int TaJuceProcessorBase::getNumDroppedUndoRecords() const noexcept              { return m_changePaths->getNumDroppedUndoRecords(); }
int TaJuceProcessorBase::getNumPendingUndoRecords() const noexcept              { return m_changePaths->getNumPendingUndoRecords(); }

juce::UndoManager& TaJuceProcessorBase::getUndoManager() noexcept               { return m_changePaths->getUndoManager(); }
bool TaJuceProcessorBase::undo()                                                { return getUndoManager().undo(); }
bool TaJuceProcessorBase::redo()                                                { return getUndoManager().redo(); }
void TaJuceProcessorBase::clearUndoHistory()                                    { getUndoManager().clearUndoHistory(); }
void TaJuceProcessorBase::beginNewTransaction()                                 { getUndoManager().beginNewTransaction(); }
void TaJuceProcessorBase::beginNewTransaction (const juce::String& actionName)  { getUndoManager().beginNewTransaction (actionName); }
bool TaJuceProcessorBase::canUndo() const                                       { return m_changePaths->getUndoManager().canUndo(); }
bool TaJuceProcessorBase::canRedo() const                                       { return m_changePaths->getUndoManager().canRedo(); }
int TaJuceProcessorBase::getNumActionsInCurrentTransaction() const              { return m_changePaths->getUndoManager().getNumActionsInCurrentTransaction(); }
bool TaJuceProcessorBase::isPerformingUndoRedo() const                          { return m_changePaths->getUndoManager().isPerformingUndoRedo(); }

//==============================================================================
// Programs and A/B

int TaJuceProcessorBase::getNumPrograms()                                       { return numPrograms; }
int TaJuceProcessorBase::getCurrentProgram()                                    { return m_programs->getCurrentProgram(); }
void TaJuceProcessorBase::setCurrentProgram (int index)                         { m_programs->setCurrentProgram (index); }
const juce::String TaJuceProcessorBase::getProgramName (int index)              { return m_programs->getProgramName (index); }
void TaJuceProcessorBase::changeProgramName (int index, const juce::String& name) { m_programs->changeProgramName (index, name); }
juce::String TaJuceProcessorBase::getSecondBankProgramName (int program) const  { return m_programs->getSecondBankName (program); }
void TaJuceProcessorBase::setSecondBankProgramName (int program, const juce::String& name) { m_programs->setSecondBankName (program, name); }
void TaJuceProcessorBase::restoreProgramParameters (int program, int first, int end) { m_programs->restoreProgramParameters (program, first, end); }
void TaJuceProcessorBase::switchAB (float value)                                { m_programs->switchAB (value); }
void TaJuceProcessorBase::copyAToB (float value)                                { m_programs->copyAToB (value); }

void TaJuceProcessorBase::applyParamValues (const TaJuceParamBlock& block, bool skipExcluded, bool force)
{
    m_programs->applyParamValues (block, skipExcluded, force);
}

//==============================================================================
// Routing and frame rate

int TaJuceProcessorBase::getRoutingForChannels (int numChannels)                { return m_routing->getRoutingForChannels (numChannels); }
int TaJuceProcessorBase::updateRouting (int numChannels)                        { return m_routing->updateRouting (numChannels); }
int TaJuceProcessorBase::getDefaultRoutingForChannels (int numChannels)         { return m_routing->getDefaultRoutingForChannels (numChannels); }
// Uses the current channel count, the larger of inputs and outputs.
int TaJuceProcessorBase::getDefaultRouting()                                    { return getDefaultRoutingForChannels (getNumChannels()); }
int TaJuceProcessorBase::getPreferredRoutingForChannels (int numChannels)       { return m_routing->getPreferredRoutingForChannels (numChannels); }
int TaJuceProcessorBase::getTimecodeFrameRateIndex()                            { return m_routing->getTimecodeFrameRateIndex(); }
void TaJuceProcessorBase::setTimecodeFrameRateIndex (int index)                 { m_routing->setTimecodeFrameRateIndex (index); }
int TaJuceProcessorBase::peekTimecodeFrameRateIndex()                           { return m_routing->peekTimecodeFrameRateIndex(); }
juce::String TaJuceProcessorBase::getTimecodeDisplayText()                      { return m_routing->getTimecodeDisplayText(); }

//==============================================================================
// Block frame

bool TaJuceProcessorBase::isOnAudioThread() const noexcept
{
    // Relaxed loads are enough because only the thread id is compared. A host that runs
    // processBlock on the message thread gets false here, because of the second test.
    return m_blockThread.load (std::memory_order_relaxed) == juce::Thread::getCurrentThreadId()
        && ! ta::isMessageThread();
}

int TaJuceProcessorBase::getNumChannels()
{
    // Mono in with stereo out counts as 2 channels.
    return juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels());
}

void TaJuceProcessorBase::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    ta::noteMessageThread();
    // Resets any AudioSuite mode left from before, so playback starts in realtime processing.
    processingMode = ta::realtimeProcessing;

    // Size the bypass delay now so that the audio thread never grows it.
    ensureLatencyDelayMatches();
    // Negative values count as 0. A maximum block of 512 with a latency of 64 reserves 576
    // samples, so push never has to grow the buffer on the audio thread.
    latencyDelay.ensureCapacity (juce::jmax (0, maximumBlockSize) + juce::jmax (0, getLatencySamples()));

    if (! m_firstPrepareDone)
    {
        // Set before the layout work, so the work runs only on the first prepare, and only if no
        // layout change has done it already.
        m_firstPrepareDone = true;
        // JUCE 7 does not announce a layout that the processor already has: run the
        // layout work once so that the start-up state is set up all the same.
        if (! m_layoutWorkDone)
            processorLayoutsChanged();
    }

    // The product prepares first; then one tick runs at once on this thread, so pending timer work
    // is done before the first block.
    prepareAudio (sampleRate, maximumBlockSize);
    timerCallback();
}

void TaJuceProcessorBase::requestTimerWork()
{
    // Saturates at 2: 0 becomes 1, 1 becomes 2, and 2 stays 2. So at most one further request is
    // remembered while one is being handled.
    int expected = timerWorkRequests.load();
    while (! timerWorkRequests.compare_exchange_weak (expected, expected == 0 ? 1 : 2)) {}
}

void TaJuceProcessorBase::timerCallback()
{
    // Counted from its first step: stopTimerAndWait waits for it on other threads.
    m_ticksInFlight.fetch_add (1);
    const juce::ScopeGuard leaving { [this] { m_ticksInFlight.fetch_sub (1); } };

    // A program asked for on the audio thread, then values of host threads that wait for the
    // host's copy: outside the timer lock (product handlers and the host's code run there).
    if (ta::isMessageThread())
    {
        // Runs before either lock is taken, because the program load takes the load lock itself
        // and calls into product handlers and the host.
        m_programs->loadRequestedProgram();
        m_hostValueSync->timerTick();

        // A display JUCE opened anew is guarded too; what its connection caught goes to the log.
        TaJuceXErrorGuard::guardJucesDisplay();
        TaJuceXErrorGuard::logCaughtErrors();
    }

    // The timer and prepareToPlay may run a tick on different threads: one at a time. The
    // message thread's tick may load a program (its undo, redo and preset steps): there the
    // load lock comes first. (Never on an audio thread: JUCE's answer takes its lock, and keeps
    // the lock-free one fresh.)
    const bool onMessageThread = ta::noteMessageThread();
    // Always load lock before timer lock; the reverse order on another path could deadlock against
    // a program load.
    std::optional<juce::ScopedLock> loads;
    if (onMessageThread)
        loads.emplace (m_programs->getLoadLock());
    const juce::ScopedLock sl (m_timerCallbackLock);
    const TaJuceProfilerScope measure (profiler.getItem (TaJuceProfiler::timerCallbackItem));

    if (onMessageThread)
        m_changePaths->messageThreadTick();

    // Takes back one request, and only when timer work is allowed: 2 becomes 1 and 1 becomes 0. A
    // disallowed request is kept for a later tick.
    if (timerWorkRequests.load() != 0 && isTimerWorkAllowed())
    {
        int expected = timerWorkRequests.load();
        while (! timerWorkRequests.compare_exchange_weak (expected, expected == 2 ? 1 : 0)) {}
    }

    // Runs on every tick, whether or not a request was taken back.
    timerWork();
}

void TaJuceProcessorBase::ensureLatencyDelayMatches()
{
    const int channels = getNumChannels();
    const int latency = getLatencySamples();
    // The delay is touched only when the channel count or the latency has changed, so a steady
    // stream of blocks leaves it alone.
    if (latencyDelay.getNumChannels() != channels || latencyDelay.getDelay() != latency)
    {
        latencyDelay.setNumChannels (channels);
        latencyDelay.setDelay (latency);
    }
}

void TaJuceProcessorBase::copyMonoInputToStereo (juce::AudioBuffer<float>& buffer)
{
    // Only for a mono input with stereo output. Channel 0 is copied into channel 1, and empty or
    // cleared buffers, or buffers with fewer than two channels, are skipped.
    if (getTotalNumInputChannels() == 1 && getTotalNumOutputChannels() == 2
        && buffer.getNumSamples() > 0 && ! buffer.hasBeenCleared() && buffer.getNumChannels() >= 2)
        buffer.copyFrom (1, 0, buffer, 0, 0, buffer.getNumSamples());
}

int TaJuceProcessorBase::computeCpuLoadBucket (juce::int64 elapsedTicks, int numSamples, double sampleRate,
                                               juce::int64 ticksPerSecond) noexcept
{
    return TaJuceCpuLoadHistogram::computeBucket (elapsedTicks, numSamples, sampleRate, ticksPerSecond);
}

void TaJuceProcessorBase::resetCpuLoadHistogram()                   { m_cpuLoadHistogram->reset(); }
// The destination holds 201 buckets.
void TaJuceProcessorBase::getCpuLoadHistogram (int (&dest)[201]) const { m_cpuLoadHistogram->copyTo (dest); }

void TaJuceProcessorBase::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Denormal numbers cost tens of cycles each on x86: flush them (FTZ and DAZ) for the
    // block, and give the host back its own floating-point mode afterwards.
    const juce::ScopedNoDenormals noDenormals;
    // Recorded on every block, so isOnAudioThread follows a host that changes its audio thread.
    m_blockThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);

    const int numSamples = buffer.getNumSamples();
    processingStarted = true;
    lastBlockSize = numSamples;

    const double sampleRate = getSampleRate();
    const TaJuceProfilerScope measure (profiler.getItem (TaJuceProfiler::processBlockItem),
                                       TaJuceProfilerItem::getBlockBudgetMs (numSamples, sampleRate));

    // The input is pushed before the mono copy and before processing, so the delay keeps the
    // unprocessed input that the bypass path plays back.
    ensureLatencyDelayMatches();
    latencyDelay.push (buffer);
    copyMonoInputToStereo (buffer);

    updateTransportInfo (&buffer);
    updatePlayingState();

    // Only the product's processing is timed; the delay, the transport update and the mono copy
    // are left out.
    const auto start = juce::Time::getHighResolutionTicks();
    switch (processingMode.load())
    {
        case ta::realtimeProcessing: processAudio (buffer, midi); break;
        case ta::audioSuiteAnalysis: updateAudioSuiteTransport (&buffer); analyseAudioSuiteBlock (buffer, midi); break;
        case ta::audioSuiteRender:   updateAudioSuiteTransport (&buffer); renderAudioSuiteBlock (buffer, midi); break;
        // The two AudioSuite finished modes end up here, and the buffer then stays as it was after
        // the mono copy.
        default: break;
    }
    const auto end = juce::Time::getHighResolutionTicks();

    m_cpuLoadHistogram->add (end - start, numSamples, sampleRate);
    // AudioSuite starts reset this to 0, so during a render it counts the samples rendered so far.
    processedSamples += numSamples;
}

void TaJuceProcessorBase::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // A suspended processor leaves the buffer exactly as the host gave it.
    if (isSuspended())
        return;

    const juce::ScopedNoDenormals noDenormals;
    ensureLatencyDelayMatches();
    // Processing still runs, so the product's state keeps moving, but its output is then
    // overwritten.
    processBlock (buffer, midi);
    // Replaces the output with the input delayed by the reported latency: with a latency of 64,
    // output sample n is input sample n - 64.
    latencyDelay.readDelayed (buffer);
    // The delayed input may again be mono in channel 0, so channel 1 is filled once more.
    copyMonoInputToStereo (buffer);
}

void TaJuceProcessorBase::updateTransportInfo (juce::AudioBuffer<float>* buffer)  { m_transport->update (buffer); }
bool TaJuceProcessorBase::updatePlayingState()                                     { return m_transport->updatePlayingState(); }
void TaJuceProcessorBase::updateAudioSuiteTransport (juce::AudioBuffer<float>* buffer) { m_transport->updateAudioSuite (buffer); }

void TaJuceProcessorBase::setAudioSuiteActive (bool active)
{
    // The hook is called only when the state actually changes; repeated calls with the same value
    // do nothing.
    if (active != audioSuiteActive)
    {
        audioSuiteActive = active;
        audioSuiteActiveChanged (active);
    }
}

void TaJuceProcessorBase::audioSuiteAnalysisStarting()
{
    processingMode = ta::audioSuiteAnalysis;
    // The sample count restarts for each analysis pass. The start time is taken from the transport
    // position that updateTransportInfo refreshes without a buffer.
    processedSamples = 0;
    updateTransportInfo (nullptr);
    audioSuiteStartSeconds = (double) positionSeconds;
}

void TaJuceProcessorBase::audioSuiteRenderStarting()
{
    // Works the same way as the analysis start, but switches to render mode.
    processingMode = ta::audioSuiteRender;
    processedSamples = 0;
    updateTransportInfo (nullptr);
    audioSuiteStartSeconds = (double) positionSeconds;
}

void TaJuceProcessorBase::analyseAudioSuiteBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // By default, analysis and render both process exactly as in realtime.
    processAudio (buffer, midi);
}

void TaJuceProcessorBase::renderAudioSuiteBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processAudio (buffer, midi);
}

int TaJuceProcessorBase::handlePrivateCommand (juce::uint32 key, int command, void* data, float value)
{
    return m_privateCommands->handle (key, command, data, value);
}

void TaJuceProcessorBase::restoreFileDetails (juce::XmlElement* xml)
{
    // Takes ownership: the element is always deleted, even when its tag is not FILEDETAILS, and in
    // that case filePath keeps its old value.
    std::unique_ptr<juce::XmlElement> owned (xml);
    if (owned != nullptr && owned->hasTagName ("FILEDETAILS"))
        filePath = owned->getStringAttribute ("FULLPATHNAME");
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
