#pragma once

#include "velidor/alignment/DelayCalculation.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class VelidorProcessor;
class VelidorInstanceRegistry;

/** Runs the alignments of one host process: arms, ends and cancels the capture of a group,
    schedules the calculation of a group whose capture is complete on the process's one worker
    (`DelayCalculation`, "Delay Calculations"), and turns its results into the delays and
    polarities of the instances.

    Each instance keeps its own capture and flags (VelidorCapture); a group is capturing while
    one of its instances is armed, ready when every one of its instances has completed its
    capture, and calculating while a calculation that includes it runs. The timer work runs only
    for the first registered instance, which therefore drives the worker.

    Every function takes the instance registry lock, which also guards the instances against
    destruction while their parameters are set.
*/
class VelidorAlignmentCoordinator
{
public:
    enum class GroupState { idle, capturing, calculating };

    /** The coordinator of this loaded library. */
    static VelidorAlignmentCoordinator& getInstance();

    explicit VelidorAlignmentCoordinator (VelidorInstanceRegistry& registry);

    /** Stops a running calculation (the worker's destructor waits for it). */
    ~VelidorAlignmentCoordinator();

    //==============================================================================
    /** Arms the capture of one group and cancels every other group. The group's completed
        capture and calculating marks are cleared: a calculation still running is stale. first
        is the first registered instance when the request comes from an Align, which also
        empties the list of uncorrelated tracks (kept aside: a capture too short to calculate
        puts it back). */
    void startGroupAlignment (VelidorProcessor* first, int group);

    /** Ends the capture of every instance of the group. */
    void finishGroupCapture (int group);

    /** Cancels capture and calculation of a group; other groups keep their state (a group
        outside 0..15 changes nothing). */
    void cancelGroupAlignment (int group);

    GroupState getGroupState (int group) const;

    //==============================================================================
    /** The timer's work (message thread, or the thread of prepareToPlay): for the first
        registered instance, schedules a ready group and applies finished results. */
    void timerWork (VelidorProcessor& caller);

    /** An instance has just left the registry (called under the instance registry lock). When it drove
        the running calculation, that calculation is stopped and its results are dropped: the
        next instance in the registry starts again. The last instance to leave releases the
        worker. */
    void instanceLeft (VelidorProcessor& instance, bool wasFirst);

    /** A calculation was started and its results are not yet applied. */
    bool isCalculationStarted() const noexcept   { return m_calculationStarted.load(); }

    /** True while the worker thread runs. */
    bool isCalculating() const;

    /** Track names of the channels without correlation of the last alignment. */
    juce::StringArray getUncorrelatedTracks() const;

    /** How the calculations started from now on correlate (screened by default; both find the
        same lags). */
    void setCorrelationMethod (CorrelationMethod method);
    CorrelationMethod getCorrelationMethod() const;

    /** Given to the calculations started from now on (DelayCalculation::setProgressListener):
        for tests and benchmarks that act at a given point of a calculation. */
    void setProgressListener (std::function<void (const DelayCalculation::Progress&)> listener);

private:
    void startPhase (VelidorProcessor& first);
    void resultPhase (VelidorProcessor& first);
    DelayCalculation& worker();

    /** A complete capture whose reference holds less than one correlation window ends as a
        Cancel ends it: nothing of the group changes, and the log says why. True when it did. */
    bool cancelCaptureTooShort (int group, int referenceSamples);

    /** One job of the running calculation. */
    struct JobInfo
    {
        VelidorProcessor* owner;
        juce::uint64 serial;
        int numChannels;
        juce::int64 startOffset;   // capture start of the owner minus that of the reference
        bool markedCalculating;    // the owner is of the calculated group: its calculating mark was set
        int referenceChannel;      // the job's channel that is the reference, or -1
    };

    VelidorInstanceRegistry& m_registry;
    std::unique_ptr<DelayCalculation> m_worker;    // made on first use; guarded by the instance registry lock
    std::atomic<bool> m_calculationStarted { false };
    CorrelationMethod m_correlationMethod = CorrelationMethod::screened;   // guarded by the instance registry lock
    std::function<void (const DelayCalculation::Progress&)> m_progressListener;   // the same lock
    std::vector<JobInfo> m_jobInfos;
    /** Bumped by every Align: a calculation started before it has stale results. */
    std::atomic<juce::uint64> m_alignGeneration { 1 };
    juce::uint64 m_calculationGeneration = 0;
    juce::StringArray m_uncorrelatedTracks;        // guarded by the instance registry lock
    juce::StringArray m_tracksBeforeAlign;         // the list the last Align emptied; the same lock

    JUCE_DECLARE_NON_COPYABLE (VelidorAlignmentCoordinator)
};
