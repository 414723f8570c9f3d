/*
 * Implements the alignment processor: each instance registers its parameters from the table, joins
 * a process-wide instance registry, and forwards group work to that registry and to the alignment
 * coordinator, mostly under the registry lock (state lock first where both are held). Parameter
 * changes come in through parameterChanged; channel controls update the delay stage's targets
 * without locking and notify the group at once on the message thread, or set a flag that the 50 ms
 * timer work flushes later. The audio path meters, captures while CalculateAlignment is set, and
 * then runs the channel stage, while prepareAudio resizes the capture buffer. The product state
 * saves the track name, group, reference and, from the first registered instance only, the group
 * names.
 */
#include "velidor/VelidorProcessor.h"
#include "ta_juce_helpers/core/TaJuceText.h"
#include "ta_juce_helpers/platform/TaJuceSettings.h"
#include "ta_juce_helpers/core/TaJuceMessageThread.h"

#include <cmath>

using namespace VelidorParam;

// Silences deprecation warnings for the index-based parameter overrides that follow, up to the
// matching END after isParameterAutomatable.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

//==============================================================================
namespace
{
// fetch_add gives every constructed processor its own serial number starting at 1; it goes with
// the instance's address in the two-argument isRegistered.
std::atomic<juce::uint64> nextSerialNumber { 1 };
}

VelidorProcessor::VelidorProcessor()
    : m_serial (nextSerialNumber.fetch_add (1))
{
    // usePresetFiles starts false here and is turned on by initialisePresetCategories below,
    // before the check for stored defaults reads it.
    usePresetFiles = false;
    numHostParams = numHost;
    numPersistentParams = numPersistent;
    numInternalParams = numInternal;

    for (auto& p : allParams())
    {
        switch (p.kind)
        {
            // Host rows are added under their display name, persistent and internal rows under
            // their ID string.
            case kHost:       addHostParameter (p.name, p.index, p.defaultValue); break;
            case kPersistent: addPersistentParameter (p.id, p.index, p.defaultValue); break;
            case kInternal:   addInternalParameter (p.id, p.index, p.defaultValue); break;
        }
    }

    // Only the exact string "1" marks the venue version; any other result, an empty one included,
    // leaves it false.
    isVenueVersion = (ta::readMakerRegistryString ("ISVENUEVERSION") == "1");

    configureParamChangeThreshold();
    initialisePresetCategories();
    // Called directly so m_channelCount, which starts at 0, holds the real channel count from
    // construction on.
    numChannelsChanged();

    // The delay lines (two times 3.7 MB, every page touched) are made before the locks below:
    // other threads wait for the instance registry lock while this constructor holds it.
    m_channelStage.initialise();

    // From registration on, other instances reach this one through the registry: the rest of
    // the construction happens under the instance registry lock, so nobody sees it half made. The
    // state lock comes first, as everywhere (the stored defaults below touch the preset).
    const juce::ScopedLock stateGuard (stateLock);
    const juce::ScopedLock registryLock (getInstanceRegistryLock());

    initialiseInstance();

    // Defaults that an earlier version stored in the settings move into the preset "Default".
    if (usePresetFiles && hasDefaultParamValues())
        moveStoredDefaultsToDefaultPreset();

    // Runs after any stored defaults have moved into the preset, so the A/B block is seeded from
    // the current program as it ends up.
    ta::copyParamBlock (abOtherBlock(), programBlock (currentProgram));

    dispatchAllParametersChanged();
    constructionFinished();
    needsGuiRefresh = true;
}

// The timer stops first so timerWork, which reaches the registry and coordinator, cannot run
// during destruction; unregisterInstance returns early if shutdownInstance already removed this
// instance.
VelidorProcessor::~VelidorProcessor()
{
    stopTimerAndWait();
    unregisterInstance();
}

void VelidorProcessor::initialiseInstance()
{
    // -1 matches no group number, so the first handleGroupChange takes the full join path instead
    // of returning early as for an unchanged group.
    m_groupId = -1;

    for (int c = 0; c < 2; ++c)
    {
        // Both observers are made even for a mono layout; processAudio and getLevelObserver only
        // ever address channels 0 and 1.
        m_levelObservers[c] = new TaJuceObserverLevelMeter();
        m_levelObservers[c]->setChannel (c);
    }

    registerInstance();
    m_capture.setCalculating (0);
}

void VelidorProcessor::shutdownInstance()
{
    unregisterInstance();
}

void VelidorProcessor::numChannelsChanged()
{
    // Runs on the thread that changed the layout, right after JUCE counted the channels.
    m_channelCount = juce::jmin (getNumChannels(), 2);
}

TaJuceObserverLevelMeter* VelidorProcessor::getLevelObserver (int channel) const
{
    // Any other channel, 2 or -1 for example, gives null rather than an out-of-range read.
    return (channel == 0 || channel == 1) ? m_levelObservers[channel].get() : nullptr;
}

//==============================================================================
void VelidorProcessor::registerInstance()
{
    auto& r = registry();
    // The JUCE CriticalSection is reentrant, so this also works when the constructor already holds
    // the registry lock.
    const juce::ScopedLock sl (r.getLock());

    r.add (*this);

    // A new instance joins the group last recorded in the registry, clamped into 0..numGroups-1; a
    // last group id of -1, for example, becomes group 0.
    setParameterValue (MyGroupID, ta::encodeParamChoice (juce::jlimit (0, numGroups - 1, r.getLastGroupId())), false);
    notifyChannelListChanged();
    refreshGroupEditors();
}

void VelidorProcessor::unregisterInstance()
{
    auto& r = registry();
    const juce::ScopedLock sl (r.getLock());

    // Read before removal, since afterwards getFirst would already name another instance.
    const bool wasFirst = (r.getFirst() == this);
    // false means this instance was not registered (for example a second call after
    // shutdownInstance), and nothing else is done.
    if (! r.remove (*this))
        return;

    const int group = getGroupNumber();
    // If this instance held the group's reference channel, the group is given a default reference
    // in its place.
    if (VelidorInstanceRegistry::referenceChannelOf (*this) != 0)
        assignDefaultReference (group);

    // Any alignment running in the group is cancelled because one of its members leaves.
    cancelGroupAlignment (group);
    coordinator().instanceLeft (*this, wasFirst);
    notifyChannelListChanged();
    refreshGroupEditors();
}

int VelidorProcessor::getGroupNumber() const
{
    // The conversion lives in the registry, so this and groupNumberOfValue agree; a stored value
    // past the last group counts as the last group.
    return groupNumberOfValue (getParamRecord (MyGroupID).value);
}

void VelidorProcessor::assignDefaultReference (int group)
{
    const juce::ScopedLock sl (getInstanceRegistryLock());
    // Editors are told only when the registry reports that it changed the reference.
    if (registry().assignDefaultReference (group))
        notifyChannelValuesChanged();
}

juce::Array<ChannelStripInfo> VelidorProcessor::getGroupChannels()
{
    const juce::ScopedLock sl (getInstanceRegistryLock());
    // Returns a copy taken under the lock, so callers can use it after the lock is released.
    return registry().getGroupChannels (getGroupNumber());
}

void VelidorProcessor::setGroupBypass (bool on)
{
    const juce::ScopedLock sl (getInstanceRegistryLock());
    registry().setGroupBypass (getGroupNumber(), on);
}

juce::String VelidorProcessor::getGroupName()
{
    const juce::ScopedLock sl (getInstanceRegistryLock());
    return getGroupNameByIndex (getGroupNumber());
}

void VelidorProcessor::renameGroup (juce::String name)
{
    const juce::ScopedLock sl (getInstanceRegistryLock());
    setGroupNameByIndex (getGroupNumber(), name);
}

void VelidorProcessor::notifyChannelValuesChanged()
{
    const juce::ScopedLock sl (getInstanceRegistryLock());
    registry().notifyChannelValuesChanged (getGroupNumber());
}

void VelidorProcessor::refreshGroupEditors()
{
    const juce::ScopedLock sl (getInstanceRegistryLock());
    registry().refreshGroupEditors (getGroupNumber());
}

void VelidorProcessor::setShowNoCorrelationReport (bool show)
{
    const juce::ScopedLock sl (getInstanceRegistryLock());
    registry().setShowNoCorrelationReport (getGroupNumber(), show);
}

juce::String VelidorProcessor::getTrackName() const
{
    const juce::ScopedLock sl (getInstanceRegistryLock());
    return m_trackName;
}

void VelidorProcessor::setTrackName (const juce::String& name)
{
    const juce::ScopedLock sl (getInstanceRegistryLock());
    m_trackName = name;
}

bool VelidorProcessor::isCalculationStarted() const
{
    const juce::ScopedLock sl (getInstanceRegistryLock());
    // True only for the first registered instance, the one passed as driver when an alignment
    // starts, and only while the coordinator reports a calculation.
    return coordinator().isCalculationStarted() && getFirstRegisteredInstance() == this;
}

//==============================================================================
bool VelidorProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    // Input and output must match and be mono or stereo; mono in with stereo out, for example, is
    // refused.
    return (in == juce::AudioChannelSet::mono() && out == juce::AudioChannelSet::mono())
        || (in == juce::AudioChannelSet::stereo() && out == juce::AudioChannelSet::stereo());
}

namespace
{
// Atomic so a factory registered on one thread and read by createEditor on another do not race; it
// stays null until setEditorFactory is called.
std::atomic<VelidorProcessor::EditorFactory> editorFactory { nullptr };
}

void VelidorProcessor::setEditorFactory (EditorFactory factory) noexcept
{
    editorFactory = factory;
}

juce::AudioProcessorEditor* VelidorProcessor::createEditor()
{
    // Flags are set before the editor is built so that the new editor shows every value on its
    // first update.
    needsGuiRefresh = true;
    setAllParameterChangedFlags (true);

    if (auto* factory = editorFactory.load())
        return factory (*this);

    // A build without the alignment editor: JUCE's generic parameter editor.
    return new juce::GenericAudioProcessorEditor (*this);
}

//==============================================================================
juce::String VelidorProcessor::getParamIdString (int index)
{
    if (auto* p = findParam (index))
        return p->id;
    // An index with no table row gives an empty ID.
    return {};
}

const juce::String VelidorProcessor::getParameterName (int index)
{
    if (auto* p = findParam (index))
        return p->name;
    return {};
}

int VelidorProcessor::findParamIndexById (const juce::String& id)
{
    // Internal rows are skipped, so an ID such as "Undo" gives -1; the comparison is
    // case-sensitive and the first matching row wins.
    for (auto& p : allParams())
        if (p.kind != kInternal && id == p.id)
            return p.index;
    return -1;
}

int VelidorProcessor::getParameterNumSteps (int index)
{
    // A step count of 0 marks a continuous parameter and falls back to JUCE's default; MyGroupID
    // gives 16, DelayAmountL the default.
    if (auto* p = findParam (index))
        if (p->steps != 0)
            return p->steps;
    return juce::AudioProcessor::getDefaultNumParameterSteps();
}

bool VelidorProcessor::isParamUndoable (int index)
{
    // The ranges depend on the enum's numbering: Bypass..PolarityR is 3..9 (bypasses, delays,
    // polarities) and ResetToPreset..GroupReference is 9109..9113, so any index added inside those
    // numbers changes the answer.
    return index == TimecodeFramerate
        || (index >= Bypass && index <= PolarityR)
        || index == CorrThreshold
        || (index >= ResetToPreset && index <= GroupReference);
}

bool VelidorProcessor::isParamReportedOnChange (int index)
{
    // ShowBaseMenu..GroupReference (9100..9113) takes in every internal index.
    return (index >= Bypass && index <= PolarityR)
        || index == AutomationOverride || index == CorrThreshold
        || (index >= ShowBaseMenu && index <= GroupReference);
}

bool VelidorProcessor::isParamExcludedFromPresets (int index)
{
    // These three are exactly the ones isParamSentToHost refuses, so a parameter is left out of
    // presets if and only if it is not sent to the host.
    return index == Routing || index == TimecodeFramerate || index == ParamMapVersion;
}

bool VelidorProcessor::isParamSentToHost (int index)
{
    return ! (index == Routing || index == TimecodeFramerate || index == ParamMapVersion);
}

bool VelidorProcessor::isMetaParameter (int index) const
{
    return index == Routing || index == TimecodeFramerate || index == ParamMapVersion
        || index == CalculateAlignment || index == CancelAlignment
        || index == MyGroupID || index == GroupReference;
}

bool VelidorProcessor::isSwitchParameter (int index)
{
    return index == Bypass || index == BypassL || index == BypassR
        || index == PolarityL || index == PolarityR;
}

bool VelidorProcessor::isParameterAutomatable (int index) const
{
    // const_cast because getProToolsOnlyParamIndex is not const.
    auto* self = const_cast<VelidorProcessor*> (this);

    // Checked first, so this index depends on the host alone, even if it is one of the three
    // below.
    if (index == self->getProToolsOnlyParamIndex())
        return juce::PluginHostType().isProTools();
    if (index == Routing || index == TimecodeFramerate || index == ParamMapVersion)
        return false;
    // A non-zero AutomationOverride makes every remaining index automatable, MyGroupID included;
    // without it only MyGroupID is refused.
    if (getParamRecord (AutomationOverride).value != 0.0f)
        return true;
    return index != MyGroupID;
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* p = new VelidorProcessor();
    // The timer starts only after construction has finished and the instance is registered.
    p->startTimer (50);
    return p;
}

//==============================================================================
// The change handler: runs on the thread that changed the parameter.
namespace
{
/** Lock-free: host automation may run the handler on an audio thread. */
bool onMessageThread() noexcept
{
    return ta::isMessageThread();
}
} // namespace

void VelidorProcessor::parameterChanged (int index)
{
    auto& record = getParamRecord (index);
    const float value = record.value;
    const float previous = record.previousValue;

    // An exact comparison: storing the same value again triggers no handler.
    if (previous == value)
        return;

    switch (index)
    {
        case Bypass: case BypassL: case BypassR:
        case DelayAmountL: case DelayAmountR:
        case PolarityL: case PolarityR:
            // Lock-free: host automation may arrive on the audio thread.
            updateDelayAndGainTargets();

            // Only the message thread takes the registry lock here, so an audio thread never waits
            // on it and sets the flag instead.
            if (onMessageThread())
            {
                // notifyChannelValuesChanged and refreshGroupEditors lock again (reentrant);
                // holding the lock across both keeps the two notifications in one locked section.
                const juce::ScopedLock sl (getInstanceRegistryLock());
                notifyChannelValuesChanged();
                refreshGroupEditors();
            }
            else
            {
                // The group-wide flags wait for this instance's next timer tick.
                m_deferredGroupNotify = true;
            }
            break;

        case CorrThreshold:
            // Copied into an atomic so the calculations this instance drives can read it from any
            // thread.
            m_correlationThreshold = value;
            break;

        case CalculateAlignment:
        {
            const juce::ScopedLock sl (getInstanceRegistryLock());
            // A non-zero value starts the group's alignment with the first registered instance as
            // driver; a return to zero finishes the capture only if it is still armed and Cancel
            // is not set, which is the path finishFullCapture triggers when it clears the
            // parameter.
            if (value != 0.0f)
                startGroupAlignment (getFirstRegisteredInstance(), getGroupNumber());
            else if (getParamRecord (CancelAlignment).value == 0.0f && m_capture.isArmed())
                finishGroupCapture (getGroupNumber());
            break;
        }

        case CancelAlignment:
            // Only a change to non-zero cancels; setting the parameter back to zero does nothing.
            if (value != 0.0f)
            {
                const juce::ScopedLock sl (getInstanceRegistryLock());
                cancelGroupAlignment (getGroupNumber());
            }
            break;

        case MyGroupID:
            handleGroupChange();
            break;

        case GroupReference:
            // Any non-zero reference choice makes the registry clear the other references relative
            // to this instance; a change to none does nothing.
            if (ta::decodeParamChoice (value) != 0)
                registry().clearOtherReferences (*this);
            break;

        case ShowBaseMenu:
            break;

        default:
            // Every other parameter just asks for timer work.
            requestTimerWork();
            break;
    }
}

void VelidorProcessor::handleGroupChange()
{
    const juce::ScopedLock sl (getInstanceRegistryLock());

    // A number past the last group (from a session or a value set from outside) counts as the
    // last group; the stored value is made to say so, so that its text, the saved state and
    // the group selector agree with the group the instance is in. The store runs this
    // handler again with the last group.
    const int stored = ta::decodeParamChoice (getParamRecord (MyGroupID).value);
    if (stored >= numGroups)
    {
        juce::Logger::writeToLog ("WARNING: group number " + juce::String (stored)
                                  + " is out of range; the instance joins the last group");
        storeParameterValue (MyGroupID, ta::encodeParamChoice (numGroups - 1), false);
        return;
    }

    const int e = getGroupNumber();

    // The same group again only records it as the last group; references and alignments are left
    // alone.
    if (e == m_groupId)
    {
        registry().setLastGroupId (e);
        return;
    }

    // Alignments in both the new and the old group are cancelled, since membership of each
    // changes.
    cancelGroupAlignment (e);
    cancelGroupAlignment (m_groupId);

    // Read before the reset below; if this instance was a reference in its old group, that group
    // gets a default reference.
    const int k = ta::decodeParamChoice (getParamRecord (GroupReference).value);
    if (k != 0)
        assignDefaultReference (m_groupId);

    // The reference is cleared and then restored only if the new group has none: the instance
    // keeps its own channel k if it had one, otherwise it gets 0.001f, and an instance joining a
    // group that already has a reference drops its own.
    setParameterValue (GroupReference, 0.0f, false);

    if (! groupHasReference (e))
        setParameterValue (GroupReference, k != 0 ? ta::encodeParamChoice (k) : 0.001f, false);

    // Updated only after every use of the old group number above.
    m_groupId = e;
    registry().setLastGroupId (e);

    notifyChannelListChanged();
    refreshGroupEditors();
}

//==============================================================================
void VelidorProcessor::prepareAudio (double sampleRate, int)
{
    const int channels = getTotalNumInputChannels();
    // Five seconds of samples; the cast binds to sampleRate before the multiplication, so 48000 Hz
    // gives 240000 and 44100.5 Hz gives 44100 * 5 = 220500.
    const int length = (int) sampleRate * 5;

    // A buffer of a new size is made, and its pages touched, before the lock is taken (only
    // this thread changes the buffer's size).
    std::shared_ptr<CaptureStore> fresh;
    // A new buffer is made only when the size differs; otherwise fresh stays null when it is
    // handed to prepare.
    if (! m_capture.hasSize (channels, length))
        fresh = VelidorCapture::makeStore (channels, length);

    const juce::ScopedLock sl (getInstanceRegistryLock());

    // A new rate (or layout) sizes the buffer anew and loses what it holds. A capture of this
    // instance's group that still needs it (armed, or complete and not yet handed to a
    // calculation) ends as a Cancel ends it: nothing is calculated from an emptied buffer, and
    // the delays and polarities set so far stay.
    const bool captureOpen = m_capture.isArmed() || (m_capture.isComplete() && m_capture.getCalculating() == 0);
    // A capture is cancelled only when the size really changes; preparing again at the same rate
    // and layout keeps it.
    if (captureOpen && ! m_capture.hasSize (channels, length))
        cancelGroupAlignment (getGroupNumber());

    m_capture.prepare (channels, length, std::move (fresh));
}

void VelidorProcessor::processAudio (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int channels = juce::jmin (buffer.getNumChannels(), 2);

    // Only as many observers as the buffer has channels, at most two, are fed; each gets the whole
    // buffer and the channel it was given at creation.
    for (int c = 0; c < channels; ++c)
        if (m_levelObservers[c] != nullptr)
            m_levelObservers[c]->observeAudio (buffer);

    if (getParamRecord (CalculateAlignment).value != 0.0f)
        m_capture.captureBlock (buffer, isPlayingCached, positionSamples, hostGivesSamplePosition);

    // The stage runs after metering, so the meters see the signal before delay and polarity are
    // applied.
    m_channelStage.process (buffer);
}

void VelidorProcessor::updateDelayAndGainTargets()
{
    auto value = [this] (int index) { return getParamRecord (index).value.load(); };
    // Reads atomics only, so this can run on the audio thread; the master Bypass overrides both
    // channels, e.g. Bypass 1 with BypassL 0 still bypasses left.
    const bool all = value (Bypass) != 0.0f;

    VelidorChannelStage::Target left, right;
    left.delaySamples = delayValueToSamples (value (DelayAmountL));
    right.delaySamples = delayValueToSamples (value (DelayAmountR));
    left.inverted = value (PolarityL) != 0.0f;
    right.inverted = value (PolarityR) != 0.0f;
    left.bypassed = all || value (BypassL) != 0.0f;
    right.bypassed = all || value (BypassR) != 0.0f;

    m_channelStage.setTargets (left, right);
}

//==============================================================================
void VelidorProcessor::timerWork()
{
    // Deferred notifications go first; finishFullCapture may then clear CalculateAlignment, whose
    // handler finishes the capture before the coordinator's own timer work runs.
    flushDeferredGroupNotifications();
    finishFullCapture();
    coordinator().timerWork (*this);
}

void VelidorProcessor::flushDeferredGroupNotifications()
{
    // exchange reads and clears in one step, so a flag the audio thread sets in between is not
    // lost.
    if (m_deferredGroupNotify.exchange (false))
    {
        const juce::ScopedLock sl (getInstanceRegistryLock());
        notifyChannelValuesChanged();
        refreshGroupEditors();
    }
}

void VelidorProcessor::finishFullCapture()
{
    // Goes on only when takeFullCapture returns true.
    if (! m_capture.takeFullCapture())
        return;

    const juce::ScopedLock sl (getInstanceRegistryLock());
    // Cleared only if still set, so the change handler runs the finish path once.
    if (getParamRecord (CalculateAlignment).value != 0.0f)
        setParameterValue (CalculateAlignment, 0.0f, false);
}

//==============================================================================
// Product state and presets
int VelidorProcessor::initialisePresetCategories()
{
    numFactoryPrograms = 0;
    numUserPrograms = 0;
    // A single category, "Installed", and no factory or user program counts.
    ta::setPresetCategories ({ TaJucePresetCategory { "Installed", true } });
    usePresetFiles = true;
    return numUserPrograms;
}

juce::File VelidorProcessor::getLayoutPresetFolder (const juce::File& folder)
{
    // Mono and stereo layouts get their own subfolders; any other count uses the given folder as
    // it is.
    switch (getNumChannels())
    {
        case 1:  return folder.getChildFile ("Mono");
        case 2:  return folder.getChildFile ("Stereo");
        default: return folder;
    }
}

void VelidorProcessor::writeProductState (juce::MemoryBlock& destData)
{
    VelidorStateInfo state;

    {
        // Values are copied under the lock and serialised outside it; only the first registered
        // instance writes the group names.
        const juce::ScopedLock sl (getInstanceRegistryLock());
        state.trackName = m_trackName;
        state.groupId = ta::decodeParamChoice (getParamRecord (MyGroupID).value);
        state.groupReference = ta::decodeParamChoice (getParamRecord (GroupReference).value);
        state.storedGroupNames = (getFirstRegisteredInstance() == this);

        if (state.storedGroupNames)
            for (int i = 0; i < numGroups; ++i)
                state.groupNames.add (getGroupNameByIndex (i));
    }

    const auto text = state.toText();

    // Empty text leaves destData untouched.
    if (text.isNotEmpty())
        destData.replaceAll (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

void VelidorProcessor::readProductState (const void* data, int sizeInBytes)
{
    // Null or empty data restores nothing.
    if (data == nullptr || sizeInBytes <= 0)
        return;

    // Blocks over the limit are logged and ignored before any parsing.
    if ((size_t) sizeInBytes > maxProductStateBytes)
    {
        juce::Logger::writeToLog ("WARNING: the track settings of the session (" + juce::String (sizeInBytes)
                                  + " bytes, more than the " + juce::String ((juce::int64) maxProductStateBytes)
                                  + " accepted) were not restored");
        return;
    }

    VelidorStateInfo state;
    juce::String problem;

    if (! state.read (data, (size_t) sizeInBytes, problem))
    {
        juce::Logger::writeToLog ("WARNING: the track settings of the session were not restored: " + ta::escapeControlCharacters (problem));
        return;
    }

    // The instance registry lock before anything that the group handlers take (state lock, if any, is the
    // caller's and comes first).
    const juce::ScopedLock sl (getInstanceRegistryLock());

    m_trackName = state.trackName;

    // Group names are restored only when the block carries them.
    if (state.storedGroupNames)
    {
        registry().setGroupNamesFromState (state.groupNames);
        notifyGroupNamesChanged();
    }

    // Blocks older than version 2 restore only the track name and group names; group and reference
    // stay as they are.
    if (state.version >= 2)
    {
        // Negative numbers store as 0; group numbers past the last group count as the last.
        // (A number past the last group is reported by the group handler.)
        if (state.groupId < 0)
            juce::Logger::writeToLog ("WARNING: the session's group number " + juce::String (state.groupId)
                                      + " is negative; group 0 was taken");

        if (state.groupReference < 0 || state.groupReference > 2)
            juce::Logger::writeToLog ("WARNING: the session's reference channel " + juce::String (state.groupReference)
                                      + " is not one of 0..2 (none, left, right)");

        // Values go to the 1/1000 grid, e.g. group 3 is stored as 0.003f and reference 2 as
        // 0.002f; out-of-range numbers are logged above but still stored, and the group handler
        // then clamps a group number past the last.
        setParameterValue (MyGroupID, (float) state.groupId / 1000.0f, false);
        setParameterValue (GroupReference, (float) state.groupReference / 1000.0f, false);
    }

    // Editors are told even when no group value changed.
    notifyChannelListChanged();
}
