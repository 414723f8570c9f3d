// Alignment control: the change handler, capture of input audio, the delay and polarity stage,
// and the timer work that schedules calculations and applies their results.
#include "velidor/VelidorProcessor.h"

#include <cmath>

using namespace VelidorParam;

namespace
{
bool onMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread();
}

/** Bumped by every Align: a calculation started before it has stale results. */
std::atomic<juce::uint64> alignGeneration { 1 };
} // namespace

//==============================================================================
void VelidorProcessor::parameterChanged (int index)
{
    // Reads the stored value and the one before the change; an unchanged value returns at once, so
    // re-storing the same value triggers none of the group work below.
    auto& record = getParamRecord (index);
    const float value = record.value;
    const float previous = record.previousValue;

    if (previous == value)
        return;

    switch (index)
    {
        // Every parameter that shapes the audio path only recomputes the delay and gain targets;
        // the editors of the group are told at once on the message thread and otherwise at the
        // next timer tick.
        case Bypass: case BypassL: case BypassR:
        case DelayAmountL: case DelayAmountR:
        case PolarityL: case PolarityR:
            // Lock-free: host automation may arrive on the audio thread.
            updateDelayAndGainTargets();

            if (onMessageThread())
            {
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
            m_delayCalculation.setThreshold (value);
            break;

        // On: starts an alignment for this instance's whole group. Off, while the capture is armed
        // and Cancel is off, ends the group's capture early with what has been captured so far.
        // Cancel is cleared by startGroupAlignment, so an Align turned off by the user takes this
        // path.
        case CalculateAlignment:
        {
            const juce::ScopedLock sl (getInstanceRegistryLock());
            if (value != 0.0f)
                startGroupAlignment (getFirstRegisteredInstance(), getGroupNumber());
            else if (getParamRecord (CancelAlignment).value == 0.0f && m_captureArmed)
                finishGroupCapture (getGroupNumber());
            break;
        }

        case CancelAlignment:
            if (value != 0.0f)
            {
                const juce::ScopedLock sl (getInstanceRegistryLock());
                cancelGroupAlignment (getGroupNumber());
            }
            break;

        case MyGroupID:
            handleGroupChange();
            break;

        // A value that decodes to 0 means this instance is not the reference. Otherwise every
        // other instance of the same group has its reference cleared, which leaves at most this
        // one as the group's reference.
        case GroupReference:
        {
            if (ta::decodeParamChoice (value) == 0)
                break;

            const juce::ScopedLock sl (getInstanceRegistryLock());
            const int group = getGroupNumber();
            for (auto* p : getRegisteredInstances())
                if (p != this && p->getGroupNumber() == group)
                    p->setParameterValue (GroupReference, 0.0f, false);
            break;
        }

        case ShowBaseMenu:
            break;

        default:
            // Parameters with no case of their own only ask for timer work; nothing is done for
            // them here.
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

    // e is the group the parameter now names; m_groupId still holds the group the instance was in
    // until it is updated below.
    const int e = getGroupNumber();

    if (e == m_groupId)
    {
        setLastGroupId (e);
        return;
    }

    // Any alignment running in either the new group or the old one is cancelled, since the set of
    // instances in both has changed.
    cancelGroupAlignment (e);
    cancelGroupAlignment (m_groupId);

    // k is the reference channel choice this instance held; if it was the old group's reference,
    // that group is given a default reference before this instance leaves it.
    const int k = ta::decodeParamChoice (getParamRecord (GroupReference).value);
    if (k != 0)
        assignDefaultReference (m_groupId);

    setParameterValue (GroupReference, 0.0f, false);

    // In a new group with no reference, this instance becomes its reference, keeping channel k
    // when it had one.
    if (! groupHasReference (e))
        setParameterValue (GroupReference, k != 0 ? ta::encodeParamChoice (k) : 0.001f, false);

    m_groupId = e;
    setLastGroupId (e);

    notifyChannelListChanged();
    refreshGroupEditors();
}

//==============================================================================
void VelidorProcessor::startGroupAlignment (VelidorProcessor* first, int group)
{
    const juce::ScopedLock sl (getInstanceRegistryLock());

    // Results of a calculation that is still running belong to an earlier Align.
    alignGeneration.fetch_add (1);

    for (int i = 0; i < getRegisteredInstances().size(); ++i)
    {
        auto* x = getRegisteredInstances()[i];

        // Instances of other groups are marked cancelled.
        if (x->getGroupNumber() != group)
        {
            x->setParameterValue (CancelAlignment, 1.0f, false);
            continue;
        }

        x->setParameterValue (CalculateAlignment, 1.0f, false);

        if (! isRegistered (x))
            continue;

        // Cancel is cleared so that turning Align off later finishes the capture instead of being
        // ignored; parameterChanged checks Cancel is 0.
        x->setParameterValue (CancelAlignment, 0.0f, false);
        x->restartCapture();
        x->m_captureArmed = true;
    }

    // Only the first registered instance runs calculations and collects the report of uncorrelated
    // tracks, so its list is emptied for the new run.
    if (first != nullptr && first == getFirstRegisteredInstance())
    {
        first->m_uncorrelatedTracks.clear();
    }
}

void VelidorProcessor::restartCapture()
{
    // The audio thread starts the capture again from sample 0 at its next block.
    m_fullEpoch = 0;
    // Clearing m_fullEpoch first drops a "capture full" notice left over from the previous
    // capture; the epoch bump makes captureBlock reset its counters.
    m_captureEpoch.fetch_add (1, std::memory_order_acq_rel);
}

void VelidorProcessor::finishGroupCapture (int group)
{
    const juce::ScopedLock sl (getInstanceRegistryLock());

    for (int i = 0; i < getRegisteredInstances().size(); ++i)
    {
        auto* x = getRegisteredInstances()[i];
        if (x->getGroupNumber() != group)
            continue;

        x->m_captureArmed = false;
        // m_captureComplete is what timerStartPhase waits for: a group is calculated only when
        // each of its instances has it set.
        x->m_captureComplete = true;
        x->setParameterValue (CalculateAlignment, 0.0f, false);
    }
}

void VelidorProcessor::cancelGroupAlignment (int group)
{
    const juce::ScopedLock sl (getInstanceRegistryLock());

    for (int i = 0; i < getRegisteredInstances().size(); ++i)
    {
        auto* x = getRegisteredInstances()[i];
        // The calculating flag is cleared on every registered instance, not only those in the
        // group.
        x->m_calculating.exchange (0);

        if (x->getGroupNumber() != group)
            continue;

        x->setParameterValue (CalculateAlignment, 0.0f, false);
        x->m_captureComplete = false;
        x->m_captureArmed = false;
    }
}

//==============================================================================
void VelidorProcessor::prepareAudio (double sampleRate, int)
{
    const juce::ScopedLock sl (getInstanceRegistryLock());

    auto& capture = m_delayCalculation.getCaptureBuffer();
    capture.clear();

    const int channels = getTotalNumInputChannels();
    // Five seconds of input: at 48000 Hz, 240000 samples; the rate is truncated to a whole number
    // before multiplying.
    const int length = (int) sampleRate * 5;

    if (channels != capture.getNumChannels() || length != capture.getNumSamples())
    {
        capture.setSize (juce::jmax (0, channels), juce::jmax (0, length));
        capture.clear();
    }

    // The audio thread writes through these pointers only: AudioBuffer's own write access
    // would touch its "clear" flag on every block, which the timer reads while copying.
    capture.setNotClear();
    // Only the first two input channels are ever captured.
    for (int c = 0; c < 2; ++c)
        m_captureChannels[c] = c < capture.getNumChannels() ? capture.getWritePointer (c) : nullptr;
    m_captureChannelCount = juce::jmin (2, capture.getNumChannels());

    m_captureLimit = capture.getNumSamples();
    m_captureComplete = false;
}

// Before the audio thread has seen the new epoch, the count may still be the previous capture's,
// so 0 is returned instead.
int VelidorProcessor::getCapturedSamples() const noexcept
{
    // The count belongs to the current capture only once the audio thread has started it.
    if (m_capturedEpoch.load (std::memory_order_acquire) != m_captureEpoch.load (std::memory_order_acquire))
        return 0;
    return m_capturedSamples.load (std::memory_order_acquire);
}

void VelidorProcessor::captureBlock (const juce::AudioBuffer<float>& buffer)
{
    // Input is captured only while Align is on.
    if (getParamRecord (CalculateAlignment).value == 0.0f)
        return;

    const auto epoch = m_captureEpoch.load (std::memory_order_acquire);
    // A new epoch resets the count and start position before anything is copied; this runs even
    // while the transport is stopped, so getCapturedSamples reads 0 right after a restart.
    if (m_capturedEpoch.load (std::memory_order_relaxed) != epoch)
    {
        m_capturedSamples.store (0, std::memory_order_relaxed);
        m_captureStartKnown.store (false, std::memory_order_relaxed);
        m_capturedEpoch.store (epoch, std::memory_order_release);
    }

    if (! isPlayingCached)
        return;

    const int limit = m_captureLimit;
    const int captured = m_capturedSamples.load (std::memory_order_relaxed);
    const int n = buffer.getNumSamples();

    if (captured < limit)
    {
        // Copies at most what still fits: with limit 240000, 239000 captured and a 2048-sample
        // block, m is 1000 and the capture becomes full.
        const int m = juce::jmin (n, limit - captured);
        const int channels = juce::jmin (buffer.getNumChannels(), (int) m_captureChannelCount);

        if (captured == 0)
        {
            // The host position of the first captured sample is kept so that timerStartPhase can
            // correct lags by the difference between two instances' start positions.
            m_captureStartSample.store (positionSamples, std::memory_order_relaxed);
            m_captureStartKnown.store (hostGivesSamplePosition, std::memory_order_relaxed);
        }

        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::copy (m_captureChannels[c] + captured, buffer.getReadPointer (c), m);

        // The release store publishes the copied samples together with the new count to the
        // timer's acquire load.
        m_capturedSamples.store (captured + m, std::memory_order_release);

        if (captured + m < limit)
            return;
    }

    // Five seconds are stored: the timer ends the capture of the whole group.
    m_fullEpoch.store (epoch, std::memory_order_release);
}

void VelidorProcessor::processAudio (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int channels = juce::jmin (buffer.getNumChannels(), 2);
    const int n = buffer.getNumSamples();

    // Level observers see the input before any delay or polarity change.
    for (int c = 0; c < channels; ++c)
        if (m_levelObservers[c] != nullptr)
            m_levelObservers[c]->observeAudio (buffer);

    // Capture takes the input before the delay and gain stages, so alignment measures the
    // unaligned signal.
    captureBlock (buffer);

    for (int c = 0; c < channels; ++c)
    {
        buffer.setNotClear();
        // Delay first, then the polarity gain ramp, per channel, for at most two channels.
        m_delayLines[c].processChannel (buffer.getWritePointer (c), n);
        m_gainRamps[c].apply (buffer, c);
    }
}

void VelidorProcessor::updateDelayAndGainTargets()
{
    auto value = [this] (int index) { return getParamRecord (index).value.load(); };

    const int dL = delayValueToSamples (value (DelayAmountL));
    const int dR = delayValueToSamples (value (DelayAmountR));
    const float gL = value (PolarityL) != 0.0f ? -1.0f : 1.0f;
    const float gR = value (PolarityR) != 0.0f ? -1.0f : 1.0f;

    // A bypass, overall or per channel, sets a zero delay and a gain of 1; otherwise polarity on
    // gives a gain of -1.
    const bool all = value (Bypass) != 0.0f;
    const bool bypassL = all || value (BypassL) != 0.0f;
    const bool bypassR = all || value (BypassR) != 0.0f;

    m_delayLines[0].requestDelay (bypassL ? 0 : dL);
    m_delayLines[1].requestDelay (bypassR ? 0 : dR);
    m_gainRamps[0].setTarget (bypassL ? 1.0f : gL);
    m_gainRamps[1].setTarget (bypassR ? 1.0f : gR);
}

//==============================================================================
void VelidorProcessor::timerWork()
{
    // Deferred notifications go out first, then a filled capture ends Align, then a calculation
    // may start, and results of a finished one are applied last.
    flushDeferredGroupNotifications();
    finishFullCapture();
    timerStartPhase();
    timerResultPhase();
}

void VelidorProcessor::flushDeferredGroupNotifications()
{
    if (m_deferredGroupNotify.exchange (false))
    {
        const juce::ScopedLock sl (getInstanceRegistryLock());
        notifyChannelValuesChanged();
        refreshGroupEditors();
    }
}

void VelidorProcessor::finishFullCapture()
{
    // exchange consumes the notice once; a notice from an epoch older than the current capture is
    // ignored.
    const auto full = m_fullEpoch.exchange (0, std::memory_order_acq_rel);
    if (full == 0 || full != m_captureEpoch.load (std::memory_order_acquire))
        return;

    const juce::ScopedLock sl (getInstanceRegistryLock());
    if (getParamRecord (CalculateAlignment).value != 0.0f)
        setParameterValue (CalculateAlignment, 0.0f, false);
}

void VelidorProcessor::timerStartPhase()
{
    const juce::ScopedLock sl (getInstanceRegistryLock());

    // Only the first registered instance schedules calculations, for every group.
    if (getFirstRegisteredInstance() != this)
        return;

    const auto instances = getRegisteredInstances();

    // A group is ready when it has at least one instance and every instance in it has completed
    // its capture.
    bool ready[numGroups] = {};
    for (auto* x : instances)
        ready[x->getGroupNumber()] = true;
    for (auto* x : instances)
        if (! x->m_captureComplete)
            ready[x->getGroupNumber()] = false;

    // The lowest-numbered ready group is the one calculated.
    int group = -1;
    for (int g = 0; g < numGroups; ++g)
        if (ready[g]) { group = g; break; }

    if (group < 0)
        return;

    m_calculatingGroup = group;

    // One calculation at a time: a new one waits until the previous results have been taken.
    if (m_calculationStarted || m_delayCalculation.isCalculating())
        return;

    const auto ref = findGroupReference (group);
    if (ref.instance == nullptr)
    {
        cancelGroupAlignment (group);
        return;
    }

    if (! isRegistered (ref.instance))
        return;

    const auto& refCapture = ref.instance->m_delayCalculation.getCaptureBuffer();
    if (refCapture.getNumChannels() == 0)
    {
        cancelGroupAlignment (group);
        return;
    }

    // The reference's captured length sets the window length and the length of every job.
    const int n = ref.instance->getCapturedSamples();
    const int w = DelayCalculation::windowLengthFor (n);
    // A reference channel that the reference instance does not have: use its last channel.
    const int refChannel = juce::jlimit (0, refCapture.getNumChannels() - 1, ref.channel);

    auto& calc = m_delayCalculation;
    calc.clearGroupReady();
    for (int g = 0; g < numGroups; ++g)
        if (ready[g])
            calc.setGroupReady (g, true);
    calc.setWindowLength (w);
    calc.setReference (refCapture, refChannel, n);
    calc.clearJobs();
    m_jobInfos.clear();

    const bool refStartKnown = ref.instance->m_captureStartKnown.load (std::memory_order_relaxed);
    const auto refStart = ref.instance->m_captureStartSample.load (std::memory_order_relaxed);

    // Jobs are added for instances of every ready group, in the same order as m_jobInfos, which
    // timerResultPhase relies on to map results back.
    for (auto* x : instances)
    {
        const int xGroup = x->getGroupNumber();
        if (! ready[xGroup])
            continue;   // only ready groups are correlated; others need no copy

        // At most what the instance captured this time; the rest stays zero.
        const int captured = juce::jmin (n, x->getCapturedSamples());
        const auto& capture = x->m_delayCalculation.getCaptureBuffer();
        calc.addJob (xGroup, capture, captured, x);

        // The offset is the instance's start position minus the reference's, e.g. 1000 - 400 =
        // 600; 0 when either host gave no position.
        juce::int64 offset = 0;
        if (refStartKnown && x->m_captureStartKnown.load (std::memory_order_relaxed))
            offset = x->m_captureStartSample.load (std::memory_order_relaxed) - refStart;

        m_jobInfos.push_back ({ x, x->m_serial, capture.getNumChannels(), offset });

        // Only the chosen group's instances are marked calculating; because the group is ready it
        // has one, so the started flag is always set here.
        if (xGroup == group)
        {
            x->m_calculating.exchange (1);
            m_calculationStarted = true;
        }
    }

    m_calculationGeneration = alignGeneration.load();
    calc.startCalculation();
}

void VelidorProcessor::timerResultPhase()
{
    // A check without the lock first, so most timer ticks skip locking.
    if (m_delayCalculation.isCalculating() || ! m_calculationStarted)
        return;

    const juce::ScopedLock sl (getInstanceRegistryLock());

    // Check again under the lock.
    if (getFirstRegisteredInstance() != this || ! m_calculationStarted || m_delayCalculation.isCalculating())
        return;

    m_calculationStarted = false;
    auto results = m_delayCalculation.takeResults();
    // The job list is moved out so that a calculation started later fills a fresh one.
    const auto jobs = std::move (m_jobInfos);
    m_jobInfos.clear();

    if (m_delayCalculation.wasStopped() || m_calculationGeneration != alignGeneration.load())
        return;   // stopped, or an Align since its start made it stale

    // Each result belongs to the job whose channels it walks through, in job order.
    struct Owned { CorrelationResult result; const JobInfo* job; };
    std::vector<Owned> owned;
    {
        size_t jobIndex = 0;
        int channelInJob = 0;
        for (auto& r : results)
        {
            while (jobIndex < jobs.size() && channelInJob >= jobs[jobIndex].numChannels)
            {
                ++jobIndex;
                channelInJob = 0;
            }
            if (jobIndex >= jobs.size())
                break;

            auto corrected = r;
            // The offset between capture starts is taken off the lag, e.g. 700 - 600 = 100,
            // clamped to ±2^30 so the int cast stays in range.
            corrected.lag = (int) juce::jlimit<juce::int64> (-(1 << 30), 1 << 30,
                                                            (juce::int64) r.lag - jobs[jobIndex].startOffset);
            owned.push_back ({ corrected, &jobs[jobIndex] });
            ++channelInJob;
        }
    }

    auto groupOf = [] (const Owned& o) { return o.job->owner->getGroupNumber(); };
    auto registered = [] (const Owned& o) { return isRegistered (o.job->owner, o.job->serial); };

    // minLag starts at 0, so only negative lags lower it; after subtraction the earliest found
    // track of each group has lag 0 and the rest are positive, e.g. -50 and 30 become 0 and 80.
    int minLag[numGroups] = {};
    for (auto& o : owned)
        if (o.result.found && registered (o))
            minLag[groupOf (o)] = juce::jmin (minLag[groupOf (o)], o.result.lag);

    for (auto& o : owned)
        if (registered (o))
        {
            o.result.lag -= minLag[groupOf (o)];
            // Beyond the largest delay a parameter holds: not a usable match.
            if (o.result.lag > (int) delayScale)
                o.result.found = false;
        }

    bool change = false;

    for (auto& o : owned)
    {
        if (! registered (o))
            continue;

        auto* owner = o.job->owner;
        const auto& r = o.result;
        // Slot 2 writes the right channel's parameters, any other slot the left channel's.
        const bool right = (r.channelSlot == 2);
        const int delayIndex = right ? DelayAmountR : DelayAmountL;
        const int polarityIndex = right ? PolarityR : PolarityL;

        if (r.found)
        {
            // Compared in samples, so a value that already gives this delay is not rewritten.
            if (delayValueToSamples (owner->getParamRecord (delayIndex).value) != r.lag)
            {
                // The lag becomes a normalised value, e.g. 480 samples / 240000 = 0.002.
                owner->setParameterValue (delayIndex, (float) r.lag / delayScale, false);
                change = true;
            }
            if (r.invertPolarity != (owner->getParamRecord (polarityIndex).value != 0.0f))
            {
                owner->setParameterValue (polarityIndex, r.invertPolarity ? 1.0f : 0.0f, false);
                change = true;
            }
        }
        else
        {
            // With no usable match the track is listed for the report, with [L] or [R] when the
            // slot says so, and its delay and polarity return to zero.
            owner->setShowNoCorrelationReport (true);
            m_uncorrelatedTracks.add (owner->m_trackName
                                      + (r.channelSlot == 1 ? "[L]" : r.channelSlot == 2 ? "[R]" : ""));

            if (delayValueToSamples (owner->getParamRecord (delayIndex).value) != 0)
            {
                owner->setParameterValue (delayIndex, 0.0f, false);
                change = true;
            }
            if (owner->getParamRecord (polarityIndex).value != 0.0f)
            {
                owner->setParameterValue (polarityIndex, 0.0f, false);
                change = true;
            }
        }

    }

    // Every instance of the calculation returns to idle, also one whose job gave no result
    // (an empty capture buffer).
    for (const auto& job : jobs)
    {
        // Instances unregistered since the start are skipped; the serial tells a reused pointer
        // from the instance the job was made for.
        if (! isRegistered (job.owner, job.serial))
            continue;
        job.owner->setParameterValue (CalculateAlignment, 0.0f, false);
        job.owner->m_captureComplete = false;
        job.owner->m_calculating.exchange (0);
    }

    // Editors are told only when a delay or polarity actually changed.
    if (change)
        notifyChannelValuesChanged();
}
