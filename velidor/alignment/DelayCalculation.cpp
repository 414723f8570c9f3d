#include "velidor/alignment/DelayCalculation.h"
#include "velidor/alignment/CorrelationThreadPool.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <new>

namespace
{
    // Longest job or reference accepted (samples per channel before padding): far above five
    // seconds at any sample rate a host uses, far below what would overflow the sizes.
    constexpr int maxJobSamples = 1 << 24;

    // Samples of a channel copied between two looks at the stop request (256 KiB).
    constexpr int samplesPerCopyStretch = 1 << 16;
}

DelayCalculation::DelayCalculation()
    : juce::Thread ("Delay Calculations")
{
}

DelayCalculation::~DelayCalculation()
{
    // The worker polls the stop request between blocks of lags, so this returns promptly.
    stopThread (-1);
    releaseSources();
}

//==============================================================================
bool DelayCalculation::isCalculating() const
{
    return isThreadRunning();
}

int DelayCalculation::windowLengthFor (int numCapturedSamples) noexcept
{
    return std::max (0, std::min (numCapturedSamples / 2, maxWindowLength));
}

bool DelayCalculation::clearGroupReady()
{
    if (isCalculating())
        return false;

    std::fill (std::begin (m_groupReady), std::end (m_groupReady), false);
    return true;
}

bool DelayCalculation::setGroupReady (int group, bool ready)
{
    if (isCalculating() || ! juce::isPositiveAndBelow (group, numGroups))
        return false;

    m_groupReady[group] = ready;
    return true;
}

bool DelayCalculation::isGroupReady (int group) const noexcept
{
    return juce::isPositiveAndBelow (group, numGroups) && m_groupReady[group];
}

bool DelayCalculation::setWindowLength (int windowLength)
{
    if (isCalculating())
        return false;

    m_windowLength = juce::jlimit (0, maxJobSamples, windowLength);
    return true;
}

AlignmentJob DelayCalculation::makePaddedJob (const juce::AudioBuffer<float>& source, int firstChannel,
                                              int numChannels, int numSamples) const
{
    AlignmentJob job;
    const int available = juce::jlimit (0, numSamples, source.getNumSamples());
    job.audio.setSize (numChannels, numSamples + m_windowLength);
    job.audio.clear();

    // Read the samples through the channel pointers: the owner of a capture may already be
    // writing later samples of it on its audio thread, and copyFrom would also read the
    // buffer's clear flag, which every such write sets. A cleared buffer holds zeros.
    for (int c = 0; c < numChannels; ++c)
        if (available > 0 && firstChannel + c < source.getNumChannels())
            juce::FloatVectorOperations::copy (job.audio.getWritePointer (c),
                                               source.getReadPointer (firstChannel + c), available);

    return job;
}

bool DelayCalculation::fillPadded (juce::AudioBuffer<float>& dest, const CaptureStore& source, int firstChannel,
                                   int numChannels, int numSamples) const
{
    const int available = juce::jlimit (0, numSamples, source.getNumSamples());
    const int total = numSamples + m_windowLength;

    // The buffer of an earlier calculation is reused where it is large enough: its pages are
    // in memory already.
    dest.setSize (numChannels, total, false, false, true);

    // Only the samples the capture had stored when it was handed over: the instance's audio
    // thread may still be storing later ones of the same capture. The rest is zero. In
    // stretches: a copy (and the pages it faults in) grows with the capture.
    for (int c = 0; c < numChannels; ++c)
    {
        auto* to = dest.getWritePointer (c);
        const auto* from = source.getChannel (firstChannel + c);
        const int copied = from != nullptr ? available : 0;

        for (int i = 0; i < total; i += samplesPerCopyStretch)
        {
            if (threadShouldExit())
                return false;

            const int end = std::min (total, i + samplesPerCopyStretch);
            const int copyEnd = std::min (end, copied);

            if (copyEnd > i)
                juce::FloatVectorOperations::copy (to + i, from + i, copyEnd - i);
            if (end > std::max (i, copyEnd))
                juce::FloatVectorOperations::clear (to + std::max (i, copyEnd), end - std::max (i, copyEnd));
        }
    }

    return true;
}

bool DelayCalculation::isUsableReference (int channel, int numChannels, int numSamples)
{
    if (! juce::isPositiveAndBelow (channel, numChannels))
    {
        juce::Logger::writeToLog ("WARNING: Alignment reference channel " + juce::String (channel + 1)
                                  + " does not exist; no channel can be aligned");
        return false;
    }

    if (! juce::isPositiveAndNotGreaterThan (numSamples, maxJobSamples))
    {
        juce::Logger::writeToLog ("WARNING: Alignment reference of " + juce::String (numSamples)
                                  + " samples refused");
        return false;
    }
    return true;
}

bool DelayCalculation::isUsableJobLength (int numSamples)
{
    if (juce::isPositiveAndNotGreaterThan (numSamples, maxJobSamples))
        return true;

    juce::Logger::writeToLog ("WARNING: Alignment job of " + juce::String (numSamples) + " samples refused");
    return false;
}

bool DelayCalculation::setReference (CaptureStore::Lease source, int channel, int numSamples)
{
    if (isCalculating())
        return false;

    // Emptied, its memory kept for the worker's copy.
    m_referenceBuffer.setSize (0, 0, false, false, true);
    m_referenceSource.release();
    m_referenceLeased = false;

    const int channels = source ? source.get()->getNumChannels() : 0;

    if (! isUsableReference (channel, channels, numSamples))
        return false;

    m_referenceSource = std::move (source);
    m_referenceChannel = channel;
    m_referenceSamples = numSamples;
    m_referenceLeased = true;
    return true;
}

bool DelayCalculation::setReference (const juce::AudioBuffer<float>& source, int channel, int numSamples)
{
    if (isCalculating())
        return false;

    m_referenceBuffer.setSize (0, 0);
    m_referenceSource.release();
    m_referenceLeased = false;

    if (! isUsableReference (channel, source.getNumChannels(), numSamples))
        return false;

    m_referenceBuffer = makePaddedJob (source, channel, 1, numSamples).audio;
    return true;
}

bool DelayCalculation::clearJobs()
{
    if (isCalculating())
        return false;

    // The copies of leased captures are kept for the next calculation's copies, last job
    // first: addJob takes them from the back, so jobs made in the same order as before get
    // the buffers they had.
    for (int i = m_jobs.size(); --i >= 0;)
    {
        auto& job = m_jobs.getReference (i);
        if (job.leased && job.audio.getNumChannels() > 0)
            m_spareCopies.push_back (std::move (job.audio));
    }

    m_jobs.clear();
    m_jobs.minimiseStorageOverheads();
    return true;
}

bool DelayCalculation::addJob (int groupId, const juce::AudioBuffer<float>& capture, int numSamples,
                               VelidorProcessor* owner)
{
    if (isCalculating())
        return false;

    if (! isUsableJobLength (numSamples))
        return false;

    AlignmentJob job = makePaddedJob (capture, 0, capture.getNumChannels(), numSamples);
    job.groupId = groupId;
    job.owner = owner;
    m_jobs.add (std::move (job));
    return true;
}

bool DelayCalculation::addJob (int groupId, CaptureStore::Lease source, int numSamples, VelidorProcessor* owner)
{
    if (isCalculating())
        return false;

    if (! isUsableJobLength (numSamples))
        return false;

    AlignmentJob job;
    job.groupId = groupId;
    job.owner = owner;
    job.source = std::move (source);
    job.sourceSamples = numSamples;
    job.leased = true;

    if (! m_spareCopies.empty())
    {
        job.audio = std::move (m_spareCopies.back());
        m_spareCopies.pop_back();
    }
    m_jobs.add (std::move (job));
    return true;
}

bool DelayCalculation::addJob (AlignmentJob job)
{
    if (isCalculating())
        return false;

    m_jobs.add (std::move (job));
    return true;
}

bool DelayCalculation::setNumCorrelationThreads (int numThreads)
{
    if (isCalculating())
        return false;

    m_engine.setNumThreads (numThreads);
    return true;
}

bool DelayCalculation::setCorrelationKernel (CorrelationKernel kernel)
{
    if (isCalculating())
        return false;

    m_engine.setKernel (kernel);
    return true;
}

bool DelayCalculation::setCorrelationMethod (CorrelationMethod method)
{
    if (isCalculating())
        return false;

    m_engine.setMethod (method);
    return true;
}

//==============================================================================
bool DelayCalculation::startCalculation()
{
    if (isCalculating())
        return false;

    m_results.clear();
    m_wasStopped = false;
    m_runThreshold = getThreshold();
    m_copied = false;
    m_channels = 0;
    m_channelsDone = 0;

    if (startThread (juce::Thread::Priority::normal))
        return true;

    // No worker: nothing will copy the leased captures, so their instances may capture again.
    releaseSources();
    return false;
}

void DelayCalculation::releaseSources() noexcept
{
    m_referenceSource.release();
    for (auto& job : m_jobs)
        job.source.release();
}

bool DelayCalculation::copyLeasedSources()
{
    // Copies left over from an earlier, larger calculation are given back.
    m_spareCopies.clear();

    std::vector<AlignmentJob*> toCopy;
    for (auto& job : m_jobs)
    {
        if (! job.source)
            continue;
        if (isGroupReady (job.groupId))
            toCopy.push_back (&job);
        else
            job.source.release();   // a group that is not correlated needs no copy
    }

    const bool copyReference = m_referenceLeased && m_referenceSource;
    const int count = (int) toCopy.size() + (copyReference ? 1 : 0);

    if (count == 0 || threadShouldExit())
        return ! threadShouldExit();

    // Side by side on the correlation workers; each lease ends as soon as its copy is made
    // (or when the copy stops on a stop request).
    auto copyOne = [&] (int i)
    {
        if (copyReference && i == count - 1)
        {
            fillPadded (m_referenceBuffer, *m_referenceSource.get(), m_referenceChannel, 1, m_referenceSamples);
            m_referenceSource.release();
            return;
        }

        auto& job = *toCopy[(size_t) i];
        const auto& store = *job.source.get();
        fillPadded (job.audio, store, 0, store.getNumChannels(), job.sourceSamples);
        job.source.release();
    };

    try
    {
        CorrelationThreadPool::getInstance().run (count, 0, copyOne);
    }
    catch (const std::bad_alloc&)
    {
        juce::Logger::writeToLog ("ERROR: Not enough memory to copy the captures of a calculation");
        releaseSources();
        for (auto* job : toCopy)
            job->audio = juce::AudioBuffer<float>();
        m_referenceBuffer = juce::AudioBuffer<float>();
    }

    return ! threadShouldExit();
}

void DelayCalculation::stopCalculation()
{
    stopThread (-1);
}

bool DelayCalculation::stopCalculation (int timeoutMs)
{
    signalThreadShouldExit();
    return waitForThreadToExit (timeoutMs);
}

std::int64_t DelayCalculation::steadyNanoseconds() noexcept
{
    return (std::int64_t) std::chrono::duration_cast<std::chrono::nanoseconds> (
        std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool DelayCalculation::isWorkerThread() const noexcept
{
    // By the thread's id: JUCE's record of the current thread is a static object of its own,
    // which exit() may destroy while a calculation left running goes on.
    return isThreadRunning() && juce::Thread::getCurrentThreadId() == getThreadId();
}

DelayCalculation::Progress DelayCalculation::getProgress() const noexcept
{
    Progress p;
    p.copied = m_copied.load();
    p.channels = m_channels.load();
    p.channelsDone = m_channelsDone.load();
    return p;
}

bool DelayCalculation::setProgressListener (std::function<void (const Progress&)> listener)
{
    if (isCalculating())
        return false;

    m_progressListener = std::move (listener);
    return true;
}

void DelayCalculation::reportProgress()
{
    if (m_progressListener && ! threadShouldExit())
        m_progressListener (getProgress());
}

juce::Array<CorrelationResult> DelayCalculation::takeResults()
{
    if (isCalculating())
        return {};

    juce::Array<CorrelationResult> results;
    results.swapWith (m_results);
    return results;
}

//==============================================================================
void DelayCalculation::run()
{
    // The system keeps 15 bytes of a thread's name, and refuses a longer one (JUCE's own
    // naming of this thread fails): "Delay Calculati" in debuggers, crash reports and /proc.
    juce::Thread::setCurrentThreadName (getThreadName().substring (0, 15));

    const float threshold = m_runThreshold;

    // The leased captures first, each released as soon as it is copied: their instances may
    // then start a new capture while this calculation runs.
    bool finished = copyLeasedSources();
    releaseSources();

    if (finished)
    {
        int channels = 0;
        for (const auto& job : m_jobs)
            if (isGroupReady (job.groupId))
                channels += job.audio.getNumChannels();

        m_channels = channels;
        m_copied = true;
        reportProgress();

        for (const auto& job : m_jobs)
        {
            if (! isGroupReady (job.groupId))
                continue;

            if (threadShouldExit() || ! processJob (job, threshold))
            {
                finished = false;
                break;
            }
        }
    }

    if (! finished)
    {
        // A stopped calculation leaves no partial results behind.
        m_results.clear();
        m_wasStopped = true;
    }

    m_endTime = steadyNanoseconds();
}

bool DelayCalculation::processJob (const AlignmentJob& job, float threshold)
{
    const int numChannels = job.audio.getNumChannels();
    const bool hasReference = m_referenceBuffer.getNumChannels() > 0;
    const float* y = hasReference ? m_referenceBuffer.getReadPointer (0) : nullptr;

    // Both buffers are normally N + W long; never read past the shorter one.
    const int length = hasReference ? std::min (job.audio.getNumSamples(), m_referenceBuffer.getNumSamples())
                                    : job.audio.getNumSamples();

    for (int c = 0; c < numChannels; ++c)
    {
        CorrelationResult result;

        if (! correlate (job.audio.getReadPointer (c), y, length, m_windowLength, threshold, result, nullptr))
            return false;

        result.owner = job.owner;
        result.channelSlot = numChannels == 1 ? 0 : c + 1;
        m_results.add (result);

        ++m_channelsDone;
        reportProgress();
    }

    return true;
}

bool DelayCalculation::correlate (const float* x, const float* y, int length, int windowLength,
                                  float threshold, CorrelationResult& result, CorrelationTables* tables)
{
    result = {};

    if (tables != nullptr)
        *tables = {};

    if (x == nullptr || y == nullptr)
        return true;

    std::function<bool()> shouldStop;

    if (isWorkerThread())
        shouldStop = [this] { return threadShouldExit(); };

    try
    {
        if (tables != nullptr)
        {
            // Whole tables wanted: direct sums at every lag.
            if (! m_engine.computeTables (x, y, length, windowLength, *tables, shouldStop))
                return false;

            // No lag to compare (silence on both sides, or a window longer than what is left).
            if (! tables->a.empty())
                result = pickBestLag (tables->a.data(), tables->b.data(), (int) tables->a.size(), threshold);

            return true;
        }

        CorrelationOutcome outcome;

        if (! m_engine.findBestLag (x, y, length, windowLength, outcome, shouldStop))
            return false;

        if (outcome.numLags > 0)
        {
            result.lag = outcome.lag;
            result.invertPolarity = outcome.best < 0.0;
            result.found = std::abs (outcome.best) >= (double) threshold;
        }
    }
    catch (const std::bad_alloc&)
    {
        juce::Logger::writeToLog ("ERROR: Not enough memory to correlate a channel of "
                                  + juce::String (length) + " samples");
        result = {};

        if (tables != nullptr)
            *tables = {};
    }

    return true;
}

CorrelationResult DelayCalculation::correlateChannel (const float* x, const float* y, int length)
{
    return correlateChannel (x, y, length, nullptr);
}

CorrelationResult DelayCalculation::correlateChannel (const float* x, const float* y, int length,
                                                      CorrelationTables* tables)
{
    CorrelationResult result;
    correlate (x, y, length, m_windowLength, getThreshold(), result, tables);
    return result;
}

CorrelationResult DelayCalculation::pickBestLag (const double* a, const double* b, int numLags,
                                                 float threshold) noexcept
{
    double best = 0.0;
    int lag = 0;

    for (int k = 0; k < numLags; ++k)
    {
        if (std::abs (a[k]) > std::abs (best)) { best = a[k]; lag = k; }
        if (std::abs (b[k]) > std::abs (best)) { best = b[k]; lag = -k; }
    }

    CorrelationResult result;
    result.lag = lag;
    result.invertPolarity = best < 0.0;
    result.found = std::abs (best) >= (double) threshold;
    return result;
}
