#include "velidor/alignment/VelidorAlignmentCoordinator.h"
#include "velidor/alignment/CorrelationThreadPool.h"
#include "ta_juce_helpers/core/TaJuceText.h"
#include "velidor/registry/VelidorInstanceRegistry.h"
#include "velidor/VelidorProcessor.h"

using namespace VelidorParam;

VelidorAlignmentCoordinator& VelidorAlignmentCoordinator::getInstance()
{
    static VelidorAlignmentCoordinator coordinator { VelidorInstanceRegistry::getInstance() };
    return coordinator;
}

VelidorAlignmentCoordinator::VelidorAlignmentCoordinator (VelidorInstanceRegistry& registry)
    : m_registry (registry)
{
}

VelidorAlignmentCoordinator::~VelidorAlignmentCoordinator() = default;

void VelidorAlignmentCoordinator::setProgressListener (std::function<void (const DelayCalculation::Progress&)> listener)
{
    const juce::ScopedLock sl (m_registry.getLock());
    m_progressListener = std::move (listener);
}

DelayCalculation& VelidorAlignmentCoordinator::worker()
{
    if (m_worker == nullptr)
        m_worker = std::make_unique<DelayCalculation>();
    return *m_worker;
}

bool VelidorAlignmentCoordinator::isCalculating() const
{
    const juce::ScopedLock sl (m_registry.getLock());
    return m_worker != nullptr && m_worker->isCalculating();
}

juce::StringArray VelidorAlignmentCoordinator::getUncorrelatedTracks() const
{
    const juce::ScopedLock sl (m_registry.getLock());
    return m_uncorrelatedTracks;
}

void VelidorAlignmentCoordinator::setCorrelationMethod (CorrelationMethod method)
{
    const juce::ScopedLock sl (m_registry.getLock());
    m_correlationMethod = method;
}

CorrelationMethod VelidorAlignmentCoordinator::getCorrelationMethod() const
{
    const juce::ScopedLock sl (m_registry.getLock());
    return m_correlationMethod;
}

//==============================================================================
void VelidorAlignmentCoordinator::startGroupAlignment (VelidorProcessor* first, int group)
{
    const juce::ScopedLock sl (m_registry.getLock());

    // Results of a calculation that is still running belong to an earlier Align.
    m_alignGeneration.fetch_add (1);

    // The registry is read again after every change: the handlers that run inside may change it.
    for (int i = 0; i < m_registry.getInstances().size(); ++i)
    {
        auto* x = m_registry.getInstances()[i];

        if (x->getGroupNumber() != group)
        {
            x->setParameterValue (CancelAlignment, 1.0f, false);
            continue;
        }

        x->setParameterValue (CalculateAlignment, 1.0f, false);

        if (! m_registry.contains (x))
            continue;

        x->setParameterValue (CancelAlignment, 0.0f, false);

        // Whatever the group had completed or was calculating belongs to the capture that this
        // one replaces: the group is capturing again, and becomes ready only when this capture
        // ends (a calculation still running is stale and changes nothing of it).
        x->getCapture().setComplete (false);
        x->getCapture().setCalculating (0);
        x->getCapture().restart();
        x->getCapture().setArmed (true);
    }

    // (The handlers inside run this again for the same Align: the list is kept aside once.)
    if (first != nullptr && first == m_registry.getFirst() && ! m_uncorrelatedTracks.isEmpty())
    {
        m_tracksBeforeAlign = m_uncorrelatedTracks;
        m_uncorrelatedTracks.clear();
    }
}

void VelidorAlignmentCoordinator::finishGroupCapture (int group)
{
    const juce::ScopedLock sl (m_registry.getLock());

    for (int i = 0; i < m_registry.getInstances().size(); ++i)
    {
        auto* x = m_registry.getInstances()[i];
        if (x->getGroupNumber() != group)
            continue;

        x->getCapture().setArmed (false);
        x->getCapture().setComplete (true);
        x->setParameterValue (CalculateAlignment, 0.0f, false);
    }
}

void VelidorAlignmentCoordinator::cancelGroupAlignment (int group)
{
    const juce::ScopedLock sl (m_registry.getLock());

    // The whole group stops capturing first, so that clearing an instance's
    // `CalculateAlignment` below never finishes the capture (which would mark the instances
    // cancelled before it complete again).
    for (auto* x : m_registry.getInstances())
        if (x->getGroupNumber() == group)
            x->getCapture().setArmed (false);

    // Only this group's state changes: another group's calculation runs on and shows.
    for (int i = 0; i < m_registry.getInstances().size(); ++i)
    {
        auto* x = m_registry.getInstances()[i];

        if (x->getGroupNumber() != group)
            continue;

        x->getCapture().setCalculating (0);
        x->setParameterValue (CalculateAlignment, 0.0f, false);
        x->getCapture().setComplete (false);
        x->getCapture().setArmed (false);
    }
}

VelidorAlignmentCoordinator::GroupState VelidorAlignmentCoordinator::getGroupState (int group) const
{
    const juce::ScopedLock sl (m_registry.getLock());
    bool capturing = false, calculating = false;

    for (auto* x : m_registry.getInstances())
    {
        if (x->getGroupNumber() != group)
            continue;
        const auto& capture = x->getCapture();
        capturing = capturing || capture.isArmed();
        calculating = calculating || capture.isComplete() || capture.getCalculating() != 0;
    }

    return capturing ? GroupState::capturing : calculating ? GroupState::calculating : GroupState::idle;
}

//==============================================================================
void VelidorAlignmentCoordinator::instanceLeft (VelidorProcessor&, bool wasFirst)
{
    const juce::ScopedLock sl (m_registry.getLock());

    if (wasFirst)
    {
        // What the instance that drove the worker had started and listed goes with it. The
        // worker takes no lock, so waiting for it here cannot block it.
        if (m_calculationStarted.exchange (false) && m_worker != nullptr)
        {
            m_worker->stopCalculation();
            m_worker->takeResults();
        }
        m_jobInfos.clear();
        m_uncorrelatedTracks.clear();
        m_tracksBeforeAlign.clear();
    }

    if (m_registry.isEmpty())
        m_worker.reset();
}

void VelidorAlignmentCoordinator::timerWork (VelidorProcessor& caller)
{
    startPhase (caller);
    resultPhase (caller);
}

void VelidorAlignmentCoordinator::startPhase (VelidorProcessor& first)
{
    const juce::ScopedLock sl (m_registry.getLock());

    if (m_registry.getFirst() != &first)
        return;

    const auto instances = m_registry.getInstances();
    constexpr int numGroups = VelidorInstanceRegistry::numGroups;

    bool ready[numGroups] = {};
    for (auto* x : instances)
        ready[x->getGroupNumber()] = true;
    for (auto* x : instances)
        if (! x->getCapture().isComplete())
            ready[x->getGroupNumber()] = false;

    int group = -1;
    for (int g = 0; g < numGroups; ++g)
        if (ready[g]) { group = g; break; }

    if (group < 0)
        return;

    if (m_calculationStarted || (m_worker != nullptr && m_worker->isCalculating()))
        return;

    const auto ref = m_registry.findGroupReference (group);
    if (ref.instance == nullptr)
    {
        cancelGroupAlignment (group);
        return;
    }

    if (! m_registry.contains (ref.instance))
        return;

    const auto& refCapture = ref.instance->getCapture();
    const int refChannels = refCapture.getNumChannels();
    if (refChannels == 0)
    {
        cancelGroupAlignment (group);
        return;
    }

    const int n = refCapture.getCapturedSamples();
    if (cancelCaptureTooShort (group, n))
        return;

    const int w = DelayCalculation::windowLengthFor (n);
    // A reference channel that the reference instance does not have: use its last channel.
    const int refChannel = juce::jlimit (0, refChannels - 1, ref.channel);

    // Under the instance registry lock only pointers change hands: each capture is leased to
    // the worker, which copies its samples when it starts (the audio thread does not start a
    // new capture in a buffer before the worker has copied it).
    auto& calc = worker();
    calc.setCorrelationMethod (m_correlationMethod);
    calc.setProgressListener (m_progressListener);
    calc.clearGroupReady();
    for (int g = 0; g < numGroups; ++g)
        if (ready[g])
            calc.setGroupReady (g, true);
    calc.setWindowLength (w);
    calc.setThreshold (first.getCorrelationThreshold());
    calc.setReference (refCapture.lease(), refChannel, n);
    calc.clearJobs();
    m_jobInfos.clear();

    const bool refStartKnown = refCapture.isStartKnown();
    const auto refStart = refCapture.getStartSample();
    bool marked = false;

    for (auto* x : instances)
    {
        const int xGroup = x->getGroupNumber();
        if (! ready[xGroup])
            continue;   // only ready groups are correlated; others need no copy

        // At most what the instance captured this time; the rest stays zero.
        const auto& capture = x->getCapture();
        const int captured = juce::jmin (n, capture.getCapturedSamples());
        calc.addJob (xGroup, capture.lease(), captured, x);

        juce::int64 offset = 0;
        if (refStartKnown && capture.isStartKnown())
            offset = capture.getStartSample() - refStart;

        m_jobInfos.push_back ({ x, x->getSerialNumber(), capture.getNumChannels(), offset,
                                xGroup == group, x == ref.instance ? refChannel : -1 });

        if (xGroup == group)
        {
            x->getCapture().setCalculating (1);
            marked = true;
        }
    }

    if (marked)
        m_calculationStarted = true;

    m_calculationGeneration = m_alignGeneration.load();

    // Without a worker thread (the system refused one) the result phase finds no results and
    // returns the group to idle; the leases are already released.
    if (! calc.startCalculation())
        juce::Logger::writeToLog ("ERROR: the delay calculation could not be started");
}

bool VelidorAlignmentCoordinator::cancelCaptureTooShort (int group, int referenceSamples)
{
    if (referenceSamples >= DelayCalculation::maxWindowLength)
        return false;

    juce::Logger::writeToLog ("WARNING: the capture of " + ta::escapeControlCharacters (m_registry.getGroupNameByIndex (group)) + " ended with "
                              + juce::String (referenceSamples) + " samples of its reference channel, less than one "
                              "correlation window (" + juce::String (DelayCalculation::maxWindowLength)
                              + "): nothing was calculated, and the group keeps its delays, polarities and report");

    cancelGroupAlignment (group);

    // The list that the Align emptied is the report the group still shows.
    if (m_uncorrelatedTracks.isEmpty())
        m_uncorrelatedTracks = m_tracksBeforeAlign;
    return true;
}

void VelidorAlignmentCoordinator::resultPhase (VelidorProcessor& first)
{
    if (! m_calculationStarted)
        return;

    const juce::ScopedLock sl (m_registry.getLock());

    if (m_registry.getFirst() != &first || ! m_calculationStarted || m_worker == nullptr || m_worker->isCalculating())
        return;

    m_calculationStarted = false;
    auto results = m_worker->takeResults();
    const auto jobs = std::move (m_jobInfos);
    m_jobInfos.clear();

    if (m_worker->wasStopped() || m_calculationGeneration != m_alignGeneration.load())
    {
        // Stopped, or an Align since its start made it stale: its results are dropped, and
        // what it marked returns (a new capture of the group is not touched).
        for (const auto& job : jobs)
            if (job.markedCalculating && m_registry.contains (job.owner, job.serial))
                job.owner->getCapture().setCalculating (0);
        return;
    }

    // Whatever these results list replaces the list that their Align emptied.
    m_tracksBeforeAlign.clear();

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
            corrected.lag = (int) juce::jlimit<juce::int64> (-(1 << 30), 1 << 30,
                                                            (juce::int64) r.lag - jobs[jobIndex].startOffset);

            // The reference matches itself, also where it holds no signal to correlate: it is
            // never reported as without correlation.
            if (channelInJob == jobs[jobIndex].referenceChannel)
            {
                corrected.lag = 0;
                corrected.found = true;
                corrected.invertPolarity = false;
            }

            owned.push_back ({ corrected, &jobs[jobIndex] });
            ++channelInJob;
        }
    }

    auto groupOf = [] (const Owned& o) { return o.job->owner->getGroupNumber(); };
    auto registered = [this] (const Owned& o) { return m_registry.contains (o.job->owner, o.job->serial); };

    int minLag[VelidorInstanceRegistry::numGroups] = {};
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
        const bool right = (r.channelSlot == 2);
        const int delayIndex = right ? DelayAmountR : DelayAmountL;
        const int polarityIndex = right ? PolarityR : PolarityL;

        if (r.found)
        {
            if (VelidorProcessor::delayValueToSamples (owner->getParamRecord (delayIndex).value) != r.lag)
            {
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
            owner->setShowNoCorrelationReport (true);
            m_uncorrelatedTracks.add (owner->getTrackName()
                                      + (r.channelSlot == 1 ? "[L]" : r.channelSlot == 2 ? "[R]" : ""));

            if (VelidorProcessor::delayValueToSamples (owner->getParamRecord (delayIndex).value) != 0)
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
        if (! m_registry.contains (job.owner, job.serial))
            continue;
        job.owner->setParameterValue (CalculateAlignment, 0.0f, false);
        job.owner->getCapture().setComplete (false);
        job.owner->getCapture().setCalculating (0);
    }

    if (change)
        first.notifyChannelValuesChanged();
}
