#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"
#include "ta_juce_helpers/processor/TaJuceUndoActions.h"
#include "ta_juce_helpers/core/TaJuceProductIdentity.h"
#include "ta_juce_helpers/platform/TaJuceSettings.h"
#include "ta_juce_helpers/processor/TaJuceSpeakerFormats.h"

#include <cmath>
#include <chrono>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

//==============================================================================
void copyParamBlock (TaJuceParamBlock& dst, const TaJuceParamBlock& src)
{
    if (&dst == &src)
        return;
    dst.name = src.name;
    for (int i = 0; i < kTaParamsPerBlock; ++i)
        dst.records[i] = src.records[i];
    dst.flags = src.flags;
}

namespace
{
// The process-wide log is shared by every processor of the loaded plug-in file.
juce::CriticalSection& loggerLock()
{
    static juce::CriticalSection lock;
    return lock;
}

int loggerUsers = 0;
bool bannerWritten = false;
std::unique_ptr<juce::FileLogger> processWideLogger;

/** Per thread and per processor: the record of nested central sets.

    A set made from a product handler on one thread must not be mistaken for a nested set of
    another thread's change of the same processor, so the record lives per thread. */
struct SetterRecursionRecord
{
    const TaJuceProcessorBase* processor = nullptr;
    int stack[256] {};
    int depth = 0;
    bool inParameterSetter = false;
    bool settingMetaParameter = false;
    int programChanges = 0;   // program changes in progress: their values are not recorded one by one
};

constexpr int kMaxProcessorsPerThread = 16;

SetterRecursionRecord& recursionRecordFor (const TaJuceProcessorBase* p)
{
    thread_local SetterRecursionRecord records[kMaxProcessorsPerThread];

    SetterRecursionRecord* freeSlot = nullptr;
    for (auto& r : records)
    {
        if (r.processor == p)
            return r;
        if (freeSlot == nullptr && r.processor == nullptr)
            freeSlot = &r;
    }

    if (freeSlot == nullptr)
    {
        // Reuse an idle slot: one whose processor has no set in progress on this thread.
        for (auto& r : records)
            if (r.depth == 0 && ! r.inParameterSetter && r.programChanges == 0)
            {
                freeSlot = &r;
                break;
            }
    }

    if (freeSlot == nullptr)
        freeSlot = &records[0];

    *freeSlot = SetterRecursionRecord();
    freeSlot->processor = p;
    return *freeSlot;
}

bool isMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread();
}

/** While a program is applied on this thread, the values it sets make no undo steps: the
    program change is one step of its own (or, from the host, none, like host automation). */
struct ScopedProgramChange
{
    explicit ScopedProgramChange (const TaJuceProcessorBase* p) : record (recursionRecordFor (p)) { ++record.programChanges; }
    ~ScopedProgramChange() { if (record.programChanges > 0) --record.programChanges; }

    SetterRecursionRecord& record;
};

bool readStoredFloat (const juce::String& name, float& result)
{
    return readProductRegistryFloat (name, result);
}
} // namespace

//==============================================================================
TaJuceHostParameter::TaJuceHostParameter (TaJuceProcessorBase& owner, int index, const juce::String& id,
                                          const juce::String& name, float defaultValue)
    : juce::AudioProcessorParameterWithID (id, name),
      m_owner (owner), m_index (index), m_default (defaultValue), m_name (name)
{
}

float TaJuceHostParameter::getValue() const              { return m_owner.getParamRecord (m_index).value; }
void TaJuceHostParameter::setValue (float newValue)      { m_owner.setParameter (m_index, newValue); }
float TaJuceHostParameter::getDefaultValue() const       { return m_default; }
void TaJuceHostParameter::setDefaultValue (float d)      { m_default = d; }
int TaJuceHostParameter::getNumSteps() const             { return m_owner.getParameterNumSteps (m_index); }
bool TaJuceHostParameter::isDiscrete() const             { return getNumSteps() != juce::AudioProcessor::getDefaultNumParameterSteps(); }
bool TaJuceHostParameter::isAutomatable() const          { return m_owner.isParameterAutomatable (m_index); }
bool TaJuceHostParameter::isMetaParameter() const        { return m_owner.isMetaParameter (m_index); }

juce::String TaJuceHostParameter::getName (int maximumStringLength) const
{
    auto n = m_owner.getParameterName (m_index);
    return maximumStringLength > 0 ? n.substring (0, maximumStringLength) : n;
}

juce::String TaJuceHostParameter::getText (float value, int maximumStringLength) const
{
    auto t = m_owner.getParameterTextForValue (m_index, value);
    return maximumStringLength > 0 ? t.substring (0, maximumStringLength) : t;
}

float TaJuceHostParameter::getValueForText (const juce::String& text) const
{
    return juce::jlimit (0.0f, 1.0f, text.getFloatValue());
}

//==============================================================================
TaJuceProcessorBase::TaJuceProcessorBase()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input1", juce::AudioChannelSet::canonicalChannelSet (2), true)
                                .withOutput ("Output1", juce::AudioChannelSet::canonicalChannelSet (2), true)),
      programBlocks (new TaJuceParamBlock[kTaNumPrograms]),
      secondBankBlocks (new TaJuceParamBlock[kTaNumPrograms]),
      internalParams (new TaJuceParamBlock()),
      persistentParams (new TaJuceParamBlock()),
      abOtherBlock (new TaJuceParamBlock()),
      presetRestoreBlock (new TaJuceParamBlock())
{
    for (auto& bucket : m_cpuLoadHistogram)
        bucket.store (0, std::memory_order_relaxed);

    wrapperKind = (int) wrapperType;
    switch (wrapperType)
    {
        case wrapperType_VST:  pluginTypeText = "VST"; break;
        case wrapperType_VST3: pluginTypeText = "VST3"; break;
        case wrapperType_AudioUnit: pluginTypeText = "AU"; break;
        case wrapperType_AAX:  pluginTypeText = "AAX"; break;
        default:               pluginTypeText = "UNDEFINED_PLUGIN_TYPE"; break;
    }

    disableNonMainBuses();

    latencyDelay.setNumChannels (getNumChannels());
    latencyDelay.setDelay (getLatencySamples());

    // The process-wide log comes first so that anything the settings reads report is kept.
    {
        const juce::ScopedLock sl (loggerLock());
        if (loggerUsers++ == 0)
        {
            const auto host = juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFileNameWithoutExtension();
            const auto banner = getProductName() + " v" + getProductVersion() + " " + pluginTypeText
                              + " Windows" + " RELEASE" + " intel" + " 64bit"
                              + ", host = '" + host + "'"
                              + ", user = '" + juce::SystemStats::getComputerName() + "'"
                              + ", built " + __DATE__ + " @ " + __TIME__;

            // The banner goes into the log once per process, even when the last processor
            // closed the log and a new one opens it again.
            if (processWideLogger == nullptr)
                processWideLogger.reset (juce::FileLogger::createDefaultAppLogger ("TARVO Audio", "TaLog.log",
                                                                                   bannerWritten ? juce::String() : banner));
            bannerWritten = true;
        }
        // JUCE's current logger is a plain pointer that other processors' threads read while
        // they log: write it only when it really changes.
        if (juce::Logger::getCurrentLogger() != processWideLogger.get())
            juce::Logger::setCurrentLogger (processWideLogger.get());
    }

    // Per-instance support log, when the user turned it on.
    float exportSupport = 0.0f;
    readStoredFloat ("ExportSupport", exportSupport);
    if (exportSupport > 0.0f)
    {
        const auto folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                                .getChildFile ("TARVO Audio")
                                .getChildFile (getProductName());
        folder.createDirectory();
        supportLogger = std::make_unique<juce::FileLogger> (folder.getChildFile ("TaSupportLog.log"), "TaSupportLog");
    }

    float storedMapVersion = 0.0f;
    persistentMapVersionSet = readStoredFloat ("PersistentParamMapVersion", storedMapVersion)
                              && storedMapVersion != 1.0f;
}

void TaJuceProcessorBase::stopTimerAndWait()
{
    stopTimer();
    const juce::ScopedLock sl (m_timerCallbackLock);
}

TaJuceProcessorBase::~TaJuceProcessorBase()
{
    stopTimerAndWait();

    {
        const juce::ScopedLock sl (loggerLock());
        if (--loggerUsers == 0)
        {
            juce::Logger::setCurrentLogger (nullptr);
            processWideLogger.reset();
        }
    }

    supportLogger.reset();
    clearUndoHistory();
    m_hostParams.clear();
}

juce::FileLogger* TaJuceProcessorBase::getProcessWideLogger()
{
    const juce::ScopedLock sl (loggerLock());
    return processWideLogger.get();
}

//==============================================================================
// Parameter model

TaJuceParamIndexClass TaJuceProcessorBase::classifyParamIndex (int index) const noexcept
{
    if (index >= 0 && index < numHostParams)
        return kParamClassHost;
    if (index >= kTaFirstPersistentParam && index < kTaFirstPersistentParam + numPersistentParams)
        return kParamClassPersistent;
    if (index >= kTaFirstInternalParam && index < kTaFirstInternalParam + numInternalParams)
        return kParamClassInternal;
    if (index == kTaNoParam || index == 10000)
        return kParamClassSpecial;
    return kParamClassUnknown;
}

TaJuceParamBlock& TaJuceProcessorBase::programBlock (int program) noexcept
{
    if (program < 0 || program >= kTaNumPrograms)
        program = 0;
    return programBlocks[(size_t) program];
}

TaJuceParamBlock& TaJuceProcessorBase::secondBankBlock (int program) noexcept
{
    if (program < 0 || program >= kTaNumPrograms)
        program = 0;
    return secondBankBlocks[(size_t) program];
}

TaJuceParamRecord& TaJuceProcessorBase::getParamRecord (int index) noexcept
{
    auto entry = [] (int e) { return (e < 0 || e >= kTaParamsPerBlock) ? 0 : e; };

    switch (classifyParamIndex (index))
    {
        case kParamClassHost:       return programBlock (currentProgram).records[entry (index)];
        case kParamClassPersistent: return persistentParams->records[entry (index - kTaFirstPersistentParam)];
        case kParamClassInternal:   return internalParams->records[entry (index - kTaFirstInternalParam)];
        default:                    return spareRecord;
    }
}

const TaJuceParamRecord& TaJuceProcessorBase::getParamRecord (int index) const noexcept
{
    return const_cast<TaJuceProcessorBase*> (this)->getParamRecord (index);
}

TaJuceHostParameter* TaJuceProcessorBase::getHostParameterObject (int index) const noexcept
{
    return (index >= 0 && index < (int) m_hostParams.size()) ? m_hostParams[(size_t) index] : nullptr;
}

void TaJuceProcessorBase::addHostParameter (const juce::String& name, int index, float defaultValue)
{
    auto& r = getParamRecord (index);
    r.value = defaultValue;
    r.defaultValue = defaultValue;

    auto* p = new TaJuceHostParameter (*this, index, getParamIdString (index), name, defaultValue);
    addParameter (p);   // the processor owns it
    m_hostParams.push_back (p);
}

void TaJuceProcessorBase::addPersistentParameter (const juce::String& name, int index, float defaultValue)
{
    auto& r = getParamRecord (index);
    r.defaultValue = defaultValue;

    float stored = 0.0f;
    if (readStoredFloat (name, stored) && std::isfinite (stored))
    {
        r.value = stored;
    }
    else
    {
        r.value = defaultValue;
    }
}

void TaJuceProcessorBase::addInternalParameter (const juce::String&, int index, float defaultValue)
{
    auto& r = getParamRecord (index);
    r.value = defaultValue;
    r.defaultValue = defaultValue;
}

void TaJuceProcessorBase::storeParameterValue (int index, float value, bool notifyHost)
{
    const auto cls = classifyParamIndex (index);

    // A NaN would pass both comparisons of a plain clamp; it stores 0.
    if (! (value >= 0.0f))
        value = 0.0f;
    else if (value > 1.0f)
        value = 1.0f;

    auto& r = getParamRecord (index);

    if (cls == kParamClassPersistent && value != r.value.load())
        writeProductRegistryFloat (getParamIdString (index), value);

    r.previousValue = r.value.load();
    r.value = value;

    if (r.value.load() != r.previousValue.load())
    {
        r.changed = true;
        if (isParamReportedOnChange (index))
            lastReportedParam = index;
        needsGuiRefresh = true;
    }

    dispatchParameterChanged (index);

    if (notifyHost && cls == kParamClassHost && isParamSentToHost (index)
        && index < (int) m_hostParams.size())
        sendParamChangeMessageToListeners (index, value);
}

void TaJuceProcessorBase::dispatchParameterChanged (int index)
{
    if (index == getRoutingParamIndex() && getParamRecord (index).userGesture)
    {
        const float routing = getParamRecord (index).value;
        const int channels = getNumChannels();

        if (channels <= 6)
            storeParameterValue (getRoutingDefaultParamIndex(), routing, false);
        else if (channels == 8)
            storeParameterValue (getRoutingDefault71ParamIndex(), routing, false);
        else if (channels == 10)
            storeParameterValue (getRoutingDefault712ParamIndex(), routing, false);
    }

    if (index == getResetToPresetParamIndex() && getParamRecord (index).value != 0.0f)
        applyParamValues (*presetRestoreBlock, false, false);

    parameterChanged (index);
}

void TaJuceProcessorBase::dispatchAllParametersChanged()
{
    for (int i = 0; i < getNumHostParametersRegistered(); ++i)
    {
        dispatchParameterChanged (i);
        needsGuiRefresh = true;
    }
    for (int i = 0; i < numPersistentParams; ++i)
    {
        dispatchParameterChanged (kTaFirstPersistentParam + i);
        needsGuiRefresh = true;
    }
    for (int i = 0; i < numInternalParams; ++i)
    {
        dispatchParameterChanged (kTaFirstInternalParam + i);
        needsGuiRefresh = true;
    }
}

void TaJuceProcessorBase::dispatchAndRefresh (int index)
{
    dispatchParameterChanged (index);
    needsGuiRefresh = true;
}

void TaJuceProcessorBase::clearParameterChangedFlags()
{
    setAllParameterChangedFlags (false);
}

void TaJuceProcessorBase::setAllParameterChangedFlags (bool changed)
{
    for (int i = 0; i < getNumHostParametersRegistered(); ++i)
        getParamRecord (i).changed = changed;
    for (int i = 0; i < numPersistentParams; ++i)
        getParamRecord (kTaFirstPersistentParam + i).changed = changed;
    for (int i = 0; i < numInternalParams; ++i)
        getParamRecord (kTaFirstInternalParam + i).changed = changed;
}

void TaJuceProcessorBase::captureParameterValues (TaJuceParamBlock& block)
{
    for (int i = 0; i < getNumHostParametersRegistered() && i < kTaParamsPerBlock; ++i)
        block.records[i].value = getParamRecord (i).value.load();
}

//==============================================================================
// Host-facing parameter operations

const juce::String TaJuceProcessorBase::getParameterName (int)
{
    return {};
}

float TaJuceProcessorBase::getParameter (int index)
{
    if (index >= 0 && index < getNumHostParametersRegistered())
        return getParamRecord (index).value;
    return 0.0f;
}

const juce::String TaJuceProcessorBase::getParameterText (int index)
{
    return getParameterTextForValue (index, getParamRecord (index).value);
}

juce::String TaJuceProcessorBase::getParameterTextForValue (int, float value)
{
    return juce::String (value, 2);
}

int TaJuceProcessorBase::getParameterNumSteps (int)
{
    return juce::AudioProcessor::getDefaultNumParameterSteps();
}

bool TaJuceProcessorBase::isParameterAutomatable (int) const   { return true; }
bool TaJuceProcessorBase::isMetaParameter (int) const          { return false; }

void TaJuceProcessorBase::setParameter (int index, float value)
{
    if (index < 0 || index >= getNumHostParametersRegistered())
        return;

    auto& r = getParamRecord (index);
    r.hostSetting = true;
    storeParameterValue (index, value, false);
    r.hostSetting = false;
}

void TaJuceProcessorBase::setParameterDefaultValue (int index, float value)
{
    if (auto* p = getHostParameterObject (index))
        p->setDefaultValue (value);
}

//==============================================================================
// Central setter

void TaJuceProcessorBase::setParameterValue (int index, float value, bool force)
{
    ensureParameterGestureBegun (index);

    if (index == getUndoParamIndex() || index == getRedoParamIndex())
    {
        if (value != 1.0f)
            return;

        const bool isUndo = (index == getUndoParamIndex());

        if (! isMessageThread())
        {
            // The undo history belongs to the message thread: the timer carries it out.
            (isUndo ? m_pendingUndoCommands : m_pendingRedoCommands).fetch_add (1);
            return;
        }

        flushPendingUndoRecords();
        if (isUndo) undo(); else redo();
        needsGuiRefresh = true;
        return;
    }

    if (index == getABParamIndex())
    {
        if (! isMessageThread())
        {
            m_pendingABValue = value;
            m_pendingABSwitch = true;
            return;
        }

        switchAB (value);
        return;
    }

    if (index == getAtoBParamIndex())
    {
        if (value != 1.0f)
            return;

        if (! isMessageThread())
        {
            m_pendingAtoBCommands.fetch_add (1);
            return;
        }

        copyAToB (value);
        return;
    }

    if (index == getPresetPrevParamIndex() || index == getPresetNextParamIndex())
    {
        if (value != 1.0f)
            return;

        if (! isMessageThread())
        {
            (index == getPresetNextParamIndex() ? m_pendingPresetNextCommands : m_pendingPresetPrevCommands).fetch_add (1);
            return;
        }

        auto action = std::make_unique<TaJucePresetNavUndoableAction> (this, index == getPresetNextParamIndex() ? 1 : 0);

        if (! usePresetFiles)
        {
            const int current = currentProgram;
            action->previousProgram = current;

            if (action->mode == 0)
                action->targetProgram = (current - 1 < 0) ? getNumPrograms() - 1 : current - 1;
            else
                action->targetProgram = (current + 1 > getNumPrograms() - 1) ? 0 : current + 1;
        }

        // The step is taken first; the undo manager then only records it. (Loaded preset
        // values are recorded before it, so undoing returns to the exact values before the
        // step; program values make no steps of their own, see setCurrentProgram.)
        flushPendingUndoRecords();
        action->redo();
        action->markAlreadyPerformed();
        performUndoableAction (action.release());
        return;
    }

    auto& rec = recursionRecordFor (this);

    if (rec.depth < 256)
        rec.stack[rec.depth++] = index;
    else
        juce::Logger::outputDebugString ("ERROR: check for recursion. Your callstack is likely going infinitely recur through setParam. Check that you have proper recursion checks or change your code to avoid this!");

    if (rec.inParameterSetter && ! rec.settingMetaParameter)
    {
        juce::Logger::outputDebugString ("ERROR: A parameter was changed by another parameter without the META flag set");
        for (int i = 0; i < rec.depth; ++i)
            juce::Logger::outputDebugString (juce::String (i) + ": " + getParameterName (rec.stack[i]));
    }

    const bool savedInSetter = rec.inParameterSetter;
    const bool savedMeta = rec.settingMetaParameter;
    rec.inParameterSetter = true;
    rec.settingMetaParameter = isMetaParameter (index);

    const float old = getParamRecord (index).value;
    const float t = paramChangeTolerance;

    if (force || value > old + t || value < old - t)
    {
        // The value is stored (and the product's handler runs) before the undo step is
        // recorded, so that no product code runs under the undo lock.
        storeParameterValue (index, value, true);

        if (isParamUndoable (index) && rec.programChanges == 0)
            recordUndoStep (index, old, value);
    }

    rec.inParameterSetter = savedInSetter;
    rec.settingMetaParameter = savedMeta;
    if (rec.depth > 0)
        --rec.depth;
}

void TaJuceProcessorBase::setParameterChoice (int index, int choice)
{
    setParameterValue (index, encodeParamChoice (choice), false);
}

void TaJuceProcessorBase::recordUndoStep (int index, float oldValue, float newValue)
{
    if (isMessageThread())
    {
        // A change made by a product handler while an undo or redo runs cannot be recorded
        // (the undo manager refuses new actions then); its value is stored all the same.
        if (isPerformingUndoRedo())
            return;

        flushPendingUndoRecords();
        auto* action = new TaJuceUndoableAction (this, index, oldValue, newValue, true);
        action->markAlreadyPerformed();
        performUndoableAction (action);
        return;
    }

    // Audio, automation or host threads: no allocation and no waiting on the message
    // thread; the record is handed over through a fixed queue that the timer drains.
    const juce::SpinLock::ScopedLockType sl (m_pendingUndoWriteLock);
    int start1, size1, start2, size2;
    m_pendingUndoFifo.prepareToWrite (1, start1, size1, start2, size2);
    if (size1 > 0)
    {
        m_pendingUndo[start1] = { index, oldValue, newValue };
        m_pendingUndoFifo.finishedWrite (1);
    }
    else
    {
        m_droppedUndoRecords.fetch_add (1);   // the timer reports it
    }
}

void TaJuceProcessorBase::flushPendingUndoRecords()
{
    jassert (isMessageThread() || ! juce::MessageManager::getInstanceWithoutCreating());

    // While an undo or redo runs the undo manager would refuse the records: they wait.
    if (isPerformingUndoRedo())
        return;

    for (;;)
    {
        int start1, size1, start2, size2;
        m_pendingUndoFifo.prepareToRead (1, start1, size1, start2, size2);
        if (size1 <= 0)
            break;

        const auto rec = m_pendingUndo[start1];
        m_pendingUndoFifo.finishedRead (1);

        auto* action = new TaJuceUndoableAction (this, rec.index, rec.oldValue, rec.newValue, true);
        action->markAlreadyPerformed();
        performUndoableAction (action);
    }
}

void TaJuceProcessorBase::performUndoableAction (juce::UndoableAction* action)
{
    if (isPerformingUndoRedo())
    {
        // The undo manager refuses new actions while it undoes or redoes.
        delete action;
        return;
    }

    const juce::ScopedLock sl (undoLock);
    perform (action);
}

void TaJuceProcessorBase::ensureParameterGestureBegun (int index)
{
    if (index == getProToolsOnlyParamIndex() || classifyParamIndex (index) != kParamClassHost)
        return;

    if (! isParamSentToHost (index))
        return;

    auto* param = getHostParameterObject (index);

    // Test and add in one step under the array's lock, so that a gesture is begun once only.
    if (getParamRecord (index).userGesture || userGestureParams.contains (index))
    {
        if (userGestureParams.addIfNotAlreadyThere (index) && param != nullptr)
            param->beginChangeGesture();
        return;
    }

    if (! userGestureParams.isEmpty() && autoGestureParams.addIfNotAlreadyThere (index) && param != nullptr)
        param->beginChangeGesture();
}

void TaJuceProcessorBase::endParameterGesture (int index)
{
    if (index < 0 || index >= numHostParams || ! isParamSentToHost (index))
        return;

    if (auto* param = getHostParameterObject (index))
        param->endChangeGesture();
    userGestureParams.removeFirstMatchingValue (index);

    if (userGestureParams.isEmpty())
    {
        // Taken out and emptied in one step: a gesture begun meanwhile on another thread is
        // either ended here or left for the next release, never dropped unended.
        juce::Array<int, juce::CriticalSection> autos;
        autoGestureParams.swapWith (autos);
        for (auto i : autos)
            if (auto* p = getHostParameterObject (i))
                p->endChangeGesture();

        userGestureParams.clear();
    }
}

void TaJuceProcessorBase::sendAllParameterValuesToHost()
{
    for (int i = 0; i < getNumHostParametersRegistered(); ++i)
        if (isParamSentToHost (i))
            sendParamChangeMessageToListeners (i, getParamRecord (i).value);
}

//==============================================================================
// Undo records

bool TaJuceUndoableAction::redo()
{
    if (processor == nullptr)
        return false;
    processor->storeParameterValue (parameterIndex, newValue, notifyHost);
    return true;
}

bool TaJuceUndoableAction::undo()
{
    if (processor == nullptr)
        return false;
    processor->storeParameterValue (parameterIndex, oldValue, notifyHost);
    return true;
}

juce::UndoableAction* TaJuceUndoableAction::createCoalescedAction (juce::UndoableAction* next)
{
    auto* n = dynamic_cast<TaJuceUndoableAction*> (next);
    if (n == nullptr || n->parameterIndex != parameterIndex || n->newValue == newValue)
        return nullptr;

    return new TaJuceUndoableAction (processor, parameterIndex, oldValue, n->newValue, notifyHost);
}

bool TaJucePresetNavUndoableAction::redo()
{
    if (processor == nullptr)
        return false;

    if (processor->usePresetFiles)
        processor->navigatePresetFiles (*this, false);
    else
        processor->setCurrentProgram (targetProgram);

    finish();
    return true;
}

bool TaJucePresetNavUndoableAction::undo()
{
    if (processor == nullptr)
        return false;

    if (processor->usePresetFiles)
        processor->navigatePresetFiles (*this, true);
    else
        processor->setCurrentProgram (previousProgram);

    finish();
    return true;
}

void TaJucePresetNavUndoableAction::finish()
{
    if (! processor->usePresetFiles)
        for (int i = 0; i < processor->getNumHostParametersRegistered(); ++i)
            processor->getParamRecord (i).changed = true;

    processor->sendAllParameterValuesToHost();
    processor->needsGuiRefresh = true;
}

TaJuceABUndoableAction::TaJuceABUndoableAction (TaJuceProcessorBase* p, int m, int index, float oldVal, float newVal)
    : processor (p), mode (m), parameterIndex (index), oldValue (oldVal), newValue (newVal)
{
    m_valid = (p != nullptr);
    if (p == nullptr)
        return;

    const int n = p->getNumHostParametersRegistered();
    sideA.resize (n);
    sideB.resize (n);
    for (int i = 0; i < n; ++i)
    {
        sideA.set (i, p->getParamRecord (i).value);
        sideB.set (i, p->abOtherBlock->records[i].value);
    }
}

bool TaJuceABUndoableAction::redo()
{
    if (processor == nullptr)
        return false;

    auto& p = *processor;
    const int n = sideA.size();

    if (mode == 0)
    {
        p.storeParameterValue (parameterIndex, newValue, true);

        if (newValue != oldValue)
            for (int i = 0; i < n; ++i)
                if (p.isParamIncludedInAB (i))
                {
                    p.storeParameterValue (i, sideB[i], true);
                    p.abOtherBlock->records[i].value = sideA[i];
                }
    }
    else
    {
        for (int i = 0; i < n; ++i)
            p.abOtherBlock->records[i].value = sideA[i];
    }

    p.needsGuiRefresh = true;
    return true;
}

bool TaJuceABUndoableAction::undo()
{
    if (processor == nullptr)
        return false;

    auto& p = *processor;
    const int n = sideA.size();

    if (mode == 0)
    {
        p.storeParameterValue (parameterIndex, oldValue, false);
        for (int i = 0; i < n; ++i)
        {
            p.storeParameterValue (i, sideA[i], true);
            p.abOtherBlock->records[i].value = sideB[i];
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
            p.abOtherBlock->records[i].value = sideB[i];
    }

    p.needsGuiRefresh = true;
    return true;
}

//==============================================================================
// Programs and A/B

int TaJuceProcessorBase::getNumPrograms()          { return numPrograms; }
int TaJuceProcessorBase::getCurrentProgram()       { return currentProgram; }

void TaJuceProcessorBase::setCurrentProgram (int index)
{
    // A program number outside 0..45 (from a host or a file) means program 0.
    if (index < 0 || index >= kTaNumPrograms)
        index = 0;

    // The program's own values are applied from a copy, after its records took the live
    // values: each store then sees the change as it is heard (a product handler that ignores a
    // store leaving its record as it was still follows the switch), and the other programs'
    // values are never touched.
    auto& target = programBlock (index);
    const int n = juce::jmin (getNumHostParametersRegistered(), (int) kTaParamsPerBlock);
    auto programValues = std::make_unique<TaJuceParamBlock>();
    programValues->name = getProgramName (index);
    programValues->flags = target.flags;

    for (int i = 0; i < n; ++i)
        programValues->records[i].value = target.records[i].value.load();

    if (index != currentProgram)
        for (int i = 0; i < n; ++i)
            if (i != getABParamIndex() && i != getProToolsOnlyParamIndex())
                target.records[i].value = getParamRecord (i).value.load();

    currentProgram = index;

    {
        const ScopedProgramChange programChange (this);
        applyParamValues (*programValues, false, true);
    }

    needsGuiRefresh = true;
}

const juce::String TaJuceProcessorBase::getProgramName (int index)
{
    const juce::ScopedLock sl (m_programNameLock);
    return programBlock (index).name;
}

void TaJuceProcessorBase::changeProgramName (int index, const juce::String& name)
{
    {
        const juce::ScopedLock sl (m_programNameLock);
        programBlock (index).name = name;
    }
    needsGuiRefresh = true;
}

void TaJuceProcessorBase::applyParamValues (const TaJuceParamBlock& block, bool skipExcluded, bool force)
{
    // Take the values first: applying may be the current program's own block.
    const int n = juce::jmin (getNumHostParametersRegistered(), (int) kTaParamsPerBlock);
    juce::HeapBlock<float> values ((size_t) juce::jmax (1, n));
    for (int i = 0; i < n; ++i)
        values[i] = block.records[i].value;

    for (int i = 0; i < n; ++i)
    {
        if (i == getABParamIndex() || i == getProToolsOnlyParamIndex())
            continue;
        if (skipExcluded && isParamExcludedFromPresets (i))
            continue;
        setParameterValue (i, values[i], force);
    }

    captureParameterValues (*presetRestoreBlock);
}

void TaJuceProcessorBase::restoreProgramParameters (int program, int first, int end)
{
    end = juce::jmin (end, getNumHostParametersRegistered());
    if (isMessageThread())
        beginNewTransaction();   // the undo manager belongs to the message thread

    const auto& src = secondBankBlock (program);
    for (int i = juce::jmax (first, 0); i < end; ++i)
        if (! isParamExcludedFromPresets (i))
            setParameterValue (i, src.records[i].value, false);

    juce::String name;
    {
        const juce::ScopedLock sl (m_programNameLock);
        name = src.name;
    }
    changeProgramName (currentProgram, name);
    captureParameterValues (*presetRestoreBlock);
}

void TaJuceProcessorBase::switchAB (float value)
{
    flushPendingUndoRecords();   // earlier changes stay earlier in the history
    const int idx = getABParamIndex();
    auto* action = new TaJuceABUndoableAction (this, 0, idx, getParamRecord (idx).value, value);
    action->perform();               // the swap itself runs outside the undo lock
    action->markAlreadyPerformed();
    performUndoableAction (action);
}

void TaJuceProcessorBase::copyAToB (float value)
{
    flushPendingUndoRecords();
    const int idx = getAtoBParamIndex();
    auto* action = new TaJuceABUndoableAction (this, 1, idx, getParamRecord (idx).value, value);
    action->perform();
    action->markAlreadyPerformed();
    performUndoableAction (action);
}

//==============================================================================
// Routing and frame rate

int TaJuceProcessorBase::getRoutingForChannels (int n)
{
    if (n == -1)
        n = getNumChannels();

    const int id = decodeParamChoice (getParamRecord (getRoutingParamIndex()).value);
    if (id == kSpeakerFormatAuto)
        return getDefaultRoutingForChannels (n);
    if (getSpeakerFormatChannelCount (id) == n)
        return id;
    return getPreferredRoutingForChannels (n);
}

int TaJuceProcessorBase::updateRouting (int n)
{
    const int r = getRoutingForChannels (n);
    const float v = getParamRecord (getRoutingParamIndex()).value;
    const int unlimited = (v * 1000.0f + 0.5f >= 0.0f) ? (int) (v * 1000.0f + 0.5f) : 0;

    if (unlimited != kSpeakerFormatAuto && juce::jmin (unlimited, 1000) != r)
        setParameterValue (getRoutingParamIndex(), encodeParamChoice (r), false);

    return r;
}

int TaJuceProcessorBase::getDefaultRoutingForChannels (int n)
{
    const bool aax = (wrapperType == wrapperType_AAX);
    const bool au = (wrapperType == wrapperType_AudioUnit);
    const bool vst = (wrapperType == wrapperType_VST || wrapperType == wrapperType_VST3);
    static const juce::PluginHostType hostType;
    const bool logic = hostType.isLogic();

    switch (n)
    {
        case 0: case 1: return 54;
        case 2: return 52;
        case 3: return 37;
        case 4: return 39;
        case 5: return 41;
        case 6: return aax ? 0 : (au ? (logic ? 2 : 1) : 1);
        case 7: return 46;
        case 8:
            if (vst) return 9;
            if (au) return logic ? 10 : 4;
            if (aax)
            {
                if (auto* bus = getBus (true, 0))
                    if (bus->getCurrentLayout() == juce::AudioChannelSet::create7point1SDDS())
                        return 7;
                return 3;
            }
            return 3;
        case 9: return 48;
        case 10: return aax ? 15 : 16;
        case 11: case 12: return aax ? 24 : 25;
        default: return kSpeakerFormatUnset;
    }
}

int TaJuceProcessorBase::getDefaultRouting()
{
    return getDefaultRoutingForChannels (getNumChannels());
}

int TaJuceProcessorBase::getPreferredRoutingForChannels (int n)
{
    const bool aax = (wrapperType == wrapperType_AAX);
    auto remembered = [this] (int paramIndex) { return decodeParamChoice (getParamRecord (paramIndex).value); };

    switch (n)
    {
        case 0: return kSpeakerFormatUnset;
        case 1: return 54;
        case 2: return 52;
        case 3: return 37;
        case 4: return 38;
        case 5: return 41;
        case 6:
        {
            const int d = remembered (getRoutingDefaultParamIndex());
            if (d != kSpeakerFormatAuto && getSpeakerFormatChannelCount (d) == 6)
                return d;
            return getDefaultRoutingForChannels (6);
        }
        case 7: return 46;
        case 8:
        {
            const int d = remembered (getRoutingDefault71ParamIndex());
            if (d != kSpeakerFormatAuto && getSpeakerFormatChannelCount (d) == 8)
                return d;
            return getDefaultRoutingForChannels (8);
        }
        case 9: return 48;
        case 10:
        {
            const int d = remembered (getRoutingDefault712ParamIndex());
            if (d != kSpeakerFormatAuto && d != kSpeakerFormatUnset && getSpeakerFormatChannelCount (d) == 10)
                return d;
            return aax ? 15 : 16;
        }
        case 11: case 12: return aax ? 24 : 25;
        default: return kSpeakerFormatUnset;
    }
}

int TaJuceProcessorBase::peekTimecodeFrameRateIndex()
{
    const int f = decodeParamChoice (getParamRecord (getTimecodeFramerateParamIndex()).value);
    if (f <= 12)
        return f;
    const int d = decodeParamChoice (getParamRecord (getTimecodeFramerateDefaultParamIndex()).value);
    return d <= 12 ? d : 6;
}

int TaJuceProcessorBase::getTimecodeFrameRateIndex()
{
    const int f = decodeParamChoice (getParamRecord (getTimecodeFramerateParamIndex()).value);
    if (f <= 12)
        return f;

    const int repaired = peekTimecodeFrameRateIndex();
    setParameterValue (getTimecodeFramerateParamIndex(), encodeParamChoice (repaired), false);
    return repaired;
}

void TaJuceProcessorBase::setTimecodeFrameRateIndex (int index)
{
    setParameterValue (getTimecodeFramerateParamIndex(), encodeParamChoice (index), false);
}

juce::String TaJuceProcessorBase::getTimecodeDisplayText()
{
    const int idx = peekTimecodeFrameRateIndex();
    return formatTimecode (positionSeconds, idx) + " (" + getFrameRateName (idx) + ")";
}

//==============================================================================
// Block frame

int TaJuceProcessorBase::getNumChannels()
{
    return juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels());
}

void TaJuceProcessorBase::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    processingMode = 100;

    // Size the bypass delay now so that the audio thread never grows it.
    ensureLatencyDelayMatches();
    latencyDelay.ensureCapacity (juce::jmax (0, maximumBlockSize) + juce::jmax (0, getLatencySamples()));

    if (! m_firstPrepareDone)
    {
        m_firstPrepareDone = true;
        // JUCE 7 does not announce a layout that the processor already has: run the
        // layout work once so that the start-up state is set up all the same.
        if (! m_layoutWorkDone)
            processorLayoutsChanged();
    }

    prepareAudio (sampleRate, maximumBlockSize);
    timerCallback();
}

void TaJuceProcessorBase::requestTimerWork()
{
    int expected = timerWorkRequests.load();
    while (! timerWorkRequests.compare_exchange_weak (expected, expected == 0 ? 1 : 2)) {}
}

void TaJuceProcessorBase::timerCallback()
{
    // The timer and prepareToPlay may run a tick on different threads: one at a time.
    const juce::ScopedLock sl (m_timerCallbackLock);
    const TaJuceProfilerScope measure (profiler.getItem (TaJuceProfiler::timerCallbackItem));

    if (isMessageThread())
    {
        flushPendingUndoRecords();
        if (m_clearUndoRequested.exchange (false))
            clearUndoHistory();

        for (int n = m_pendingUndoCommands.exchange (0); n > 0; --n) { undo(); needsGuiRefresh = true; }
        for (int n = m_pendingRedoCommands.exchange (0); n > 0; --n) { redo(); needsGuiRefresh = true; }

        if (m_pendingABSwitch.exchange (false))
            switchAB (m_pendingABValue);
        for (int n = m_pendingAtoBCommands.exchange (0); n > 0; --n)
            copyAToB (1.0f);
        for (int n = m_pendingPresetPrevCommands.exchange (0); n > 0; --n)
            setParameterValue (getPresetPrevParamIndex(), 1.0f, false);
        for (int n = m_pendingPresetNextCommands.exchange (0); n > 0; --n)
            setParameterValue (getPresetNextParamIndex(), 1.0f, false);

        const int dropped = m_droppedUndoRecords.load();
        if (dropped != m_reportedDroppedUndoRecords)
        {
            juce::Logger::writeToLog ("WARNING: " + juce::String (dropped - m_reportedDroppedUndoRecords)
                                      + " undo steps of changes made outside the message thread were not kept (hand-over queue full)");
            m_reportedDroppedUndoRecords = dropped;
        }
    }

    if (timerWorkRequests.load() != 0 && isTimerWorkAllowed())
    {
        int expected = timerWorkRequests.load();
        while (! timerWorkRequests.compare_exchange_weak (expected, expected == 2 ? 1 : 0)) {}
    }

    timerWork();
}

void TaJuceProcessorBase::ensureLatencyDelayMatches()
{
    const int channels = getNumChannels();
    const int latency = getLatencySamples();
    if (latencyDelay.getNumChannels() != channels || latencyDelay.getDelay() != latency)
    {
        latencyDelay.setNumChannels (channels);
        latencyDelay.setDelay (latency);
    }
}

void TaJuceProcessorBase::copyMonoInputToStereo (juce::AudioBuffer<float>& buffer)
{
    if (getTotalNumInputChannels() == 1 && getTotalNumOutputChannels() == 2
        && buffer.getNumSamples() > 0 && ! buffer.hasBeenCleared() && buffer.getNumChannels() >= 2)
        buffer.copyFrom (1, 0, buffer, 0, 0, buffer.getNumSamples());
}

int TaJuceProcessorBase::computeCpuLoadBucket (juce::int64 elapsedTicks, int numSamples, double sampleRate,
                                               juce::int64 ticksPerSecond) noexcept
{
    if (numSamples <= 0 || ! (sampleRate > 0.0))
        return -1;

    const auto budget = (juce::int64) ((double) numSamples / sampleRate * (double) ticksPerSecond);
    if (budget <= 0)
        return -1;   // a budget below one counter tick: no load to compare with (and no division by 0)

    const juce::int64 load = (elapsedTicks * 100) / budget;
    return (int) juce::jlimit<juce::int64> (0, 200, load);
}

void TaJuceProcessorBase::addToCpuLoadHistogram (juce::int64 elapsedTicks, int numSamples)
{
    const int bucket = computeCpuLoadBucket (elapsedTicks, numSamples, getSampleRate(),
                                             juce::Time::getHighResolutionTicksPerSecond());
    if (bucket >= 0)
        m_cpuLoadHistogram[bucket].fetch_add (1, std::memory_order_relaxed);
}

void TaJuceProcessorBase::resetCpuLoadHistogram()
{
    for (auto& b : m_cpuLoadHistogram)
        b.store (0, std::memory_order_relaxed);
}

void TaJuceProcessorBase::getCpuLoadHistogram (int (&dest)[201]) const
{
    for (int i = 0; i < 201; ++i)
        dest[i] = m_cpuLoadHistogram[i].load (std::memory_order_relaxed);
}

void TaJuceProcessorBase::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int numSamples = buffer.getNumSamples();
    processingStarted = true;
    lastBlockSize = numSamples;

    const double sampleRate = getSampleRate();
    const TaJuceProfilerScope measure (profiler.getItem (TaJuceProfiler::processBlockItem),
                                       TaJuceProfilerItem::getBlockBudgetMs (numSamples, sampleRate));

    ensureLatencyDelayMatches();
    latencyDelay.push (buffer);
    copyMonoInputToStereo (buffer);

    updateTransportInfo (&buffer);
    updatePlayingState();

    const auto start = juce::Time::getHighResolutionTicks();
    switch (processingMode.load())
    {
        case 100: processAudio (buffer, midi); break;
        case 101: updateAudioSuiteTransport (&buffer); analyseAudioSuiteBlock (buffer, midi); break;
        case 102: updateAudioSuiteTransport (&buffer); renderAudioSuiteBlock (buffer, midi); break;
        default: break;
    }
    const auto end = juce::Time::getHighResolutionTicks();

    addToCpuLoadHistogram (end - start, numSamples);
    processedSamples += numSamples;
}

void TaJuceProcessorBase::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (isSuspended())
        return;

    ensureLatencyDelayMatches();
    processBlock (buffer, midi);
    latencyDelay.readDelayed (buffer);
    copyMonoInputToStereo (buffer);
}

void TaJuceProcessorBase::updateTransportInfo (juce::AudioBuffer<float>* buffer)
{
    auto* head = getPlayHead();
    juce::Optional<juce::AudioPlayHead::PositionInfo> pos;
    if (head != nullptr)
        pos = head->getPosition();

    if (! pos.hasValue() || ! pos->getIsPlaying())
    {
        positionSeconds = 0.0;
        nextPositionSeconds = 0.0;
        hostGivesSamplePosition = false;
        return;
    }

    const double expected = nextPositionSeconds;
    positionSeconds = pos->getTimeInSeconds().orFallback (0.0);
    positionSamples = pos->getTimeInSamples().orFallback (0);
    hostGivesSamplePosition = pos->getTimeInSamples().hasValue();
    blockLength = buffer != nullptr ? buffer->getNumSamples() : 0;

    int mapped = -1;
    if (auto fr = pos->getFrameRate())
    {
        using FPS = juce::AudioPlayHead::FrameRateType;
        switch (fr->getType())
        {
            case FPS::fps24:       mapped = 1; break;
            case FPS::fps25:       mapped = 2; break;
            case FPS::fps2997:     mapped = 4; break;
            case FPS::fps30:       mapped = 6; break;
            case FPS::fps2997drop: mapped = 3; break;
            case FPS::fps30drop:   mapped = 5; break;
            default: break;
        }
    }

    // The current index (an invalid stored index is repaired here); only a known host rate
    // is followed.
    const int current = getTimecodeFrameRateIndex();
    hostFrameRateKnown = (mapped >= 0);
    if (mapped >= 0 && mapped != current)
        setTimecodeFrameRateIndex (mapped);

    if (std::abs (expected - (double) positionSeconds) > 0.01)
        positionJumped = true;

    const double sr = getSampleRate();
    nextPositionSeconds = (sr > 0.0 ? (double) blockLength / sr : 0.0) + (double) positionSeconds;
}

bool TaJuceProcessorBase::updatePlayingState()
{
    if (auto* head = getPlayHead())
        if (auto pos = head->getPosition())
            isPlayingCached = pos->getIsPlaying();
    return isPlayingCached;
}

void TaJuceProcessorBase::updateAudioSuiteTransport (juce::AudioBuffer<float>* buffer)
{
    const double sr = getSampleRate();
    blockLength = buffer != nullptr ? buffer->getNumSamples() : 0;
    positionSamples = processedSamples.load();
    positionSeconds = (sr > 0.0 ? (double) processedSamples.load() / sr : 0.0) + (double) audioSuiteStartSeconds;
    nextPositionSeconds = (sr > 0.0 ? (double) blockLength / sr : 0.0) + (double) positionSeconds;
}

void TaJuceProcessorBase::setAudioSuiteActive (bool active)
{
    if (active != audioSuiteActive)
    {
        audioSuiteActive = active;
        audioSuiteActiveChanged (active);
    }
}

void TaJuceProcessorBase::audioSuiteAnalysisStarting()
{
    processingMode = 101;
    processedSamples = 0;
    updateTransportInfo (nullptr);
    audioSuiteStartSeconds = (double) positionSeconds;
}

void TaJuceProcessorBase::audioSuiteRenderStarting()
{
    processingMode = 102;
    processedSamples = 0;
    updateTransportInfo (nullptr);
    audioSuiteStartSeconds = (double) positionSeconds;
}

void TaJuceProcessorBase::analyseAudioSuiteBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processAudio (buffer, midi);
}

void TaJuceProcessorBase::renderAudioSuiteBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processAudio (buffer, midi);
}

int TaJuceProcessorBase::handlePrivateCommand (juce::uint32 key, int command, void* data, float value)
{
    if (key != privateCommandKey)
        return 0;

    auto* editor = getActiveEditor();

    switch (command)
    {
        case 101: processingMode = 101; audioSuiteAnalysisStarting(); return 0;
        case 102: processingMode = 102; audioSuiteRenderStarting(); return 0;
        case 103: processingMode = 103; audioSuiteAnalysisFinished(); return 0;
        case 104: processingMode = 104; audioSuiteRenderFinished(); return 0;

        case 105:
            // A framework flag that is set from construction on.
            if (auto* text = static_cast<juce::String*> (data))
                *text = "False";
            return 0;

        case 201: receivePrivateData (data); return 0;
        case 202: return getParamRecord (getShowBaseMenuParamIndex()).value != 0.0f ? 1 : 0;
        case 203: setParameterValue (getShowBaseMenuParamIndex(), 1.0f, false); return 0;

        case 204:
            if (auto* xml = static_cast<const juce::XmlElement*> (data))
                restoreFileDetails (new juce::XmlElement (*xml));
            return 0;

        case 206: return updateRouting (-1);

        case 211:
            if (editor != nullptr && data != nullptr)
                if (auto* peer = editor->getPeer())
                {
                    const auto* size = static_cast<const int*> (data);
                    peer->setBounds ({ 0, 0, size[0], size[1] }, value > 1.0f);
                }
            return 0;

        case 212: return editor != nullptr ? editor->getWidth() : 0;
        case 213: return editor != nullptr ? editor->getHeight() : 0;
        case 214: m_privateFlag = (value > 0.0f); return m_privateFlag ? 1 : 0;
        case 215: return m_secondPrivateFlag ? 1 : 0;
        case 216: m_thirdPrivateFlag = true; return 0;
        case 217: uiDisabled = true; return 0;
        case 218: uiDisabled = false; return 0;

        case 219:
        {
            juce::StringArray tokens;
            if (auto* text = static_cast<const juce::String*> (data))
                tokens.addTokens (*text, ",", "\"");
            return handleCommandTokens (tokens);
        }

        default: return 0;
    }
}

void TaJuceProcessorBase::restoreFileDetails (juce::XmlElement* xml)
{
    std::unique_ptr<juce::XmlElement> owned (xml);
    if (owned != nullptr && owned->hasTagName ("FILEDETAILS"))
        filePath = owned->getStringAttribute ("FULLPATHNAME");
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
