#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include "velidor/alignment/CorrelationEngine.h"
#include "velidor/alignment/CaptureStore.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class VelidorProcessor;

/** The audio of one instance for one calculation. */
struct AlignmentJob
{
    int groupId = -1;                      // group of the owner when the job was made
    juce::AudioBuffer<float> audio;        // each channel: N captured samples, then W zeros
    VelidorProcessor* owner = nullptr;     // the instance (never dereferenced here)

    /** A job handed over as a capture still to be copied: the worker fills `audio` from
        the first `sourceSamples` samples of every channel of the store and releases the lease
        (`audio` is kept, and reused by the next calculation's copies). */
    CaptureStore::Lease source;
    int sourceSamples = 0;
    bool leased = false;
};

/** The outcome for one channel. */
struct CorrelationResult
{
    int lag = 0;                           // > 0: the channel is earlier than the reference
    bool invertPolarity = false;           // the best correlation was negative
    bool found = false;                    // |best correlation| reached the threshold
    VelidorProcessor* owner = nullptr;
    juce::int64 channelSlot = 0;           // 0 mono, 1 left of stereo, 2 right of stereo
};

/** The alignment worker ("Delay Calculations").

    It correlates every channel of every job whose group is marked ready against the reference
    and finds, per channel, the lag and polarity of the best match.

    Use from the timer (message thread):
      1. while isCalculating() is false: clearGroupReady / setGroupReady, setWindowLength,
         setReference, clearJobs / addJob (setThreshold may be called at any time);
      2. startCalculation();
      3. once isCalculating() is false again: takeResults() (empty and wasStopped() true when
         the calculation was stopped before it finished).
    Every input setter refuses (returns false) while a calculation runs, so the worker always
    reads a stable set of inputs, and the results belong to the calculation that made them.

    A stop request (stopCalculation) is looked at between stretches of every step whose length
    grows with the captures or the channels: the copies, the search for the first sample, the
    screening's check of the samples, its blocks, the direct sums and the channels. So the
    time from a request to the worker's end stays that of one such stretch, whatever the
    capture's length or the number of tracks.

    The process has one of these (VelidorAlignmentCoordinator owns it). The instances' captures
    reach it as leases on their stores (the overloads taking a CaptureStore::Lease): the message
    thread hands over pointers only, and the worker copies and pads the samples when it starts,
    on the correlation workers side by side, releasing each lease as soon as its copy is made
    (also when the calculation is stopped or cannot start). The copies are kept until the next
    calculation, which copies into them where they are large enough (no fresh memory to fault
    in) and gives back those it does not need.
*/
class DelayCalculation : public juce::Thread
{
public:
    static constexpr int numGroups = 16;
    static constexpr int maxWindowLength = 3072;

    DelayCalculation();
    ~DelayCalculation() override;

    //==============================================================================
    /** True from startCalculation() until the worker thread has ended. */
    bool isCalculating() const;

    /** The window W for N captured samples: min (N / 2, 3072), N / 2 rounded toward zero. */
    static int windowLengthFor (int numCapturedSamples) noexcept;

    bool clearGroupReady();
    bool setGroupReady (int group, bool ready);           // refuses a group outside 0..15
    bool isGroupReady (int group) const noexcept;

    /** W; negative values count as 0. Set it before setReference and addJob, which pad by it. */
    bool setWindowLength (int windowLength);
    int getWindowLength() const noexcept                  { return m_windowLength; }

    /** Minimum |correlation| for a found lag. Accepted at any time; a running calculation keeps
        the threshold it started with. */
    void setThreshold (float threshold) noexcept          { m_threshold.store (threshold, std::memory_order_relaxed); }
    float getThreshold() const noexcept                   { return m_threshold.load (std::memory_order_relaxed); }

    /** The reference: numSamples samples of one channel of source (missing samples read as 0),
        then W zeros. A channel the source does not have leaves no reference (every channel is
        then reported as not found) and answers false. */
    bool setReference (const juce::AudioBuffer<float>& source, int channel, int numSamples);
    /** The same from a leased capture: channel `channel` of the store, copied by the worker.
        The reference buffer is filled by the worker (read it only while no calculation runs). */
    bool setReference (CaptureStore::Lease source, int channel, int numSamples);
    const juce::AudioBuffer<float>& getReferenceBuffer() const noexcept  { return m_referenceBuffer; }

    bool clearJobs();

    /** Appends a job holding the first numSamples samples of every channel of capture (missing
        samples read as 0), each followed by W zeros. */
    bool addJob (int groupId, const juce::AudioBuffer<float>& capture, int numSamples,
                 VelidorProcessor* owner);

    /** Appends a job whose audio the worker copies from a leased capture: the first
        numSamples samples of every channel of the store, each followed by W zeros. */
    bool addJob (int groupId, CaptureStore::Lease source, int numSamples, VelidorProcessor* owner);

    /** Appends a ready-made job. */
    bool addJob (AlignmentJob job);

    const juce::Array<AlignmentJob>& getJobs() const noexcept { return m_jobs; }

    /** Threads the correlation of one channel is spread over (0: every available processor). */
    bool setNumCorrelationThreads (int numThreads);
    int getNumCorrelationThreads() const noexcept         { return m_engine.getNumThreads(); }

    bool setCorrelationKernel (CorrelationKernel kernel);
    CorrelationKernel getCorrelationKernel() const noexcept { return m_engine.getKernel(); }

    /** Screened (the default) or exact: both find the same lags. */
    bool setCorrelationMethod (CorrelationMethod method);
    CorrelationMethod getCorrelationMethod() const noexcept { return m_engine.getMethod(); }

    //==============================================================================
    /** Starts the worker on the prepared inputs. Returns false (and changes nothing) while a
        calculation still runs. Results of an earlier calculation that were not taken are
        dropped. */
    bool startCalculation();

    /** Asks a running calculation to stop and waits until the worker has ended. */
    void stopCalculation();

    /** Asks a running calculation to stop and waits at most timeoutMs for the worker to end
        (never ending it by force); true when it has ended. */
    bool stopCalculation (int timeoutMs);

    /** True when the last calculation ended on a stop request before it had finished. */
    bool wasStopped() const noexcept                      { return m_wasStopped.load(); }

    /** When the worker last ended (steadyNanoseconds()); 0 before its first end. */
    std::int64_t getEndTime() const noexcept              { return m_endTime.load(); }

    /** The steady clock in nanoseconds: the clock of getEndTime(). */
    static std::int64_t steadyNanoseconds() noexcept;

    /** True on the worker thread of this calculation. */
    bool isWorkerThread() const noexcept;

    //==============================================================================
    /** How far the running (or last) calculation has come. */
    struct Progress
    {
        bool copied = false;     // the captures are copied
        int channels = 0;        // channels it correlates (known once copied)
        int channelsDone = 0;    // channels correlated so far
    };

    /** Any thread. */
    Progress getProgress() const noexcept;

    /** Called on the worker thread each time the calculation moves on: once the captures are
        copied, then after every channel, with the progress made (never after a stop request
        was seen). For tests and benchmarks that act at a given point of a calculation.
        Refused while a calculation runs. */
    bool setProgressListener (std::function<void (const Progress&)> listener);

    /** Hands over the results of the last finished calculation, in job order and channel
        order, and leaves none behind. Empty while a calculation runs and after a stop. */
    juce::Array<CorrelationResult> takeResults();

    //==============================================================================
    /** Correlates channel x with reference y (both `length` samples) using the current window
        length and threshold. owner is null and channelSlot 0 in the result. */
    CorrelationResult correlateChannel (const float* x, const float* y, int length);

    /** As above, and hands out the two correlation tables (for tests). */
    CorrelationResult correlateChannel (const float* x, const float* y, int length,
                                        CorrelationTables* tables);

    /** The choice among the tables: A[0], B[0], A[1], B[1], ... visited in order, a value
        replacing the best only when its magnitude is strictly greater; A[k] is lag +k, B[k]
        lag -k; found when |best| >= the threshold taken to double. */
    static CorrelationResult pickBestLag (const double* a, const double* b, int numLags,
                                          float threshold) noexcept;

    void run() override;

private:
    /** The reference channel exists and the length is one a job may have; logs a warning if not. */
    static bool isUsableReference (int channel, int numChannels, int numSamples);
    /** A job's length is positive and at most maxJobSamples; logs a warning if not. */
    static bool isUsableJobLength (int numSamples);
    /** Returns false when the calculation was asked to stop before it finished. */
    bool correlate (const float* x, const float* y, int length, int windowLength, float threshold,
                    CorrelationResult& result, CorrelationTables* tables);
    bool processJob (const AlignmentJob& job, float threshold);
    AlignmentJob makePaddedJob (const juce::AudioBuffer<float>& source, int firstChannel,
                                int numChannels, int numSamples) const;
    /** Worker: false when asked to stop before the copy was made. */
    bool fillPadded (juce::AudioBuffer<float>& dest, const CaptureStore& source, int firstChannel,
                     int numChannels, int numSamples) const;
    void reportProgress();

    /** Worker: copies every leased capture (false when asked to stop first). */
    bool copyLeasedSources();
    /** Ends every lease not yet copied from. */
    void releaseSources() noexcept;

    juce::AudioBuffer<float> m_referenceBuffer;
    CaptureStore::Lease m_referenceSource;
    int m_referenceChannel = 0, m_referenceSamples = 0;
    bool m_referenceLeased = false;
    std::vector<juce::AudioBuffer<float>> m_spareCopies;   // copies of the last calculation, for reuse
    juce::Array<AlignmentJob> m_jobs;
    bool m_groupReady[numGroups] = {};
    std::atomic<float> m_threshold { 0.6f };
    int m_windowLength = 0;

    CorrelationEngine m_engine;
    float m_runThreshold = 0.6f;                 // the threshold of the running calculation
    juce::Array<CorrelationResult> m_results;    // written only by the worker
    std::atomic<bool> m_wasStopped { false };
    std::atomic<std::int64_t> m_endTime { 0 };

    std::atomic<bool> m_copied { false };
    std::atomic<int> m_channels { 0 }, m_channelsDone { 0 };
    std::function<void (const Progress&)> m_progressListener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayCalculation)
};
