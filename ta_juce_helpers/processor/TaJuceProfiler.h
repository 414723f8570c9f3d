#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** One timing channel of the profiler: measures how long its section takes,
    smooths the durations and, with a time budget, the load relative to it.

    Threads: an item is measured by the one thread that runs its section and read
    by a display thread without a lock; every value is a relaxed atomic, so a
    report may mix two measurements but never reads a torn value. Measuring
    allocates nothing; a disabled item costs one flag test.
*/
class TaJuceProfilerItem
{
public:
    explicit TaJuceProfilerItem (const juce::String& itemName, bool showFrequency = false);
    virtual ~TaJuceProfilerItem() = default;

    /** Turning an item on starts its interval average afresh (the first start after
        that only marks the time). */
    void setEnabled (bool shouldBeEnabled) noexcept;
    bool isEnabled() const noexcept                 { return enabled.load (relaxed); }

    /** Starts a measurement when enabled; budgetMs 0 means no budget. */
    void start (double budgetMs = 0.0) noexcept     { if (isEnabled()) startAt (now(), budgetMs); }
    /** start at a given time on the counter of now() (for callers that know it, and tests). */
    void startAt (double nowMs, double budgetMs = 0.0) noexcept;

    /** Ends the running measurement; nothing when disabled or none runs. */
    void stop() noexcept                            { if (isEnabled()) stopAt (now()); }
    /** stop at a given time on the counter of now(). */
    void stopAt (double nowMs) noexcept;

    /** Zeroes the times, averages, peaks, budget and the frequency flag; the last
        duration stays. */
    void reset() noexcept;

    /** The report line: "<name> <avg> (<peak>)", or with a budget
        "<name> <avg load>% (<peak load>%)", plus ", freq = <f>Hz" where shown. */
    juce::String getDescription() const;

    /** The real-time budget of a block in ms, 0 (none) without samples or rate. */
    static double getBlockBudgetMs (int numSamples, double sampleRate) noexcept;

    /** The high-resolution millisecond counter the measurements use. */
    static double now() noexcept                    { return juce::Time::getMillisecondCounterHiRes(); }

    const juce::String& getName() const noexcept    { return name; }
    void setShowFrequency (bool shouldShow) noexcept { showFrequency.store (shouldShow, relaxed); }
    bool getShowFrequency() const noexcept          { return showFrequency.load (relaxed); }
    float getSmoothing() const noexcept             { return smoothing; }
    bool isRunning() const noexcept                 { return startTime.load (relaxed) != 0.0; }

    double getLastDuration() const noexcept         { return lastDuration.load (relaxed); }
    double getSmoothedDuration() const noexcept     { return smoothedDuration.load (relaxed); }
    double getSmoothedLoad() const noexcept         { return smoothedLoad.load (relaxed); }
    double getSmoothedInterval() const noexcept     { return smoothedInterval.load (relaxed); }
    double getPeakDuration() const noexcept         { return peakDuration.load (relaxed); }
    double getPeakLoad() const noexcept             { return peakLoad.load (relaxed); }

private:
    static constexpr auto relaxed = std::memory_order_relaxed;

    std::atomic<bool> enabled { false };
    std::atomic<bool> showFrequency { false };
    const float smoothing = 0.99f;
    const juce::String name;
    std::atomic<double> startTime { 0.0 };
    std::atomic<double> previousStart { 0.0 };
    std::atomic<double> lastDuration { 0.0 };
    std::atomic<double> smoothedDuration { 0.0 };
    std::atomic<double> smoothedLoad { 0.0 };
    std::atomic<double> smoothedInterval { 0.0 };
    std::atomic<double> peakDuration { 0.0 };
    std::atomic<double> peakLoad { 0.0 };
    std::atomic<double> budget { 0.0 };

    JUCE_DECLARE_NON_COPYABLE (TaJuceProfilerItem)
};

//==============================================================================
/** Measures the enclosing scope with one profiler item: starts on construction
    and stops when the scope is left, also by an exception. A null item measures
    nothing. */
class TaJuceProfilerScope
{
public:
    explicit TaJuceProfilerScope (TaJuceProfilerItem* itemToMeasure, double budgetMs = 0.0) noexcept
        : item (itemToMeasure)
    {
        if (item != nullptr)
            item->start (budgetMs);
    }

    explicit TaJuceProfilerScope (TaJuceProfilerItem& itemToMeasure, double budgetMs = 0.0) noexcept
        : TaJuceProfilerScope (&itemToMeasure, budgetMs) {}

    ~TaJuceProfilerScope()
    {
        if (item != nullptr)
            item->stop();
    }

private:
    TaJuceProfilerItem* const item;

    JUCE_DECLARE_NON_COPYABLE (TaJuceProfilerScope)
};

//==============================================================================
/** The processor's profiler: four timing channels, in this order, for the audio
    block, the processor's timer, the editor's frame rendering and its GUI update.
*/
class TaJuceProfiler
{
public:
    enum ItemIndex
    {
        processBlockItem = 0,    // "Processor_processBlock (vs sampleRate)", budget = block duration
        timerCallbackItem = 1,   // "Processor_timerCallback"
        editorRenderItem = 2,    // "Editor_render", reports its frequency
        editorUpdateGuiItem = 3  // "Editor_updateGui"
    };

    TaJuceProfiler();
    ~TaJuceProfiler() = default;

    /** Appends an item. Only while setting up: the item list is read without a lock. */
    TaJuceProfilerItem* addItem (const juce::String& itemName);

    /** mode = the argument; every item on when it is not 0, off otherwise. */
    void setEnabled (int newMode) noexcept;

    void setMode (int newMode) noexcept              { mode.store (newMode, std::memory_order_relaxed); }
    int getMode() const noexcept                     { return mode.load (std::memory_order_relaxed); }

    int getNumItems() const noexcept                 { return items.size(); }

    /** The item at index, or nullptr outside the list. */
    TaJuceProfilerItem* getItem (int index) const noexcept { return items[index]; }

private:
    std::atomic<int> mode { 0 };
    juce::OwnedArray<TaJuceProfilerItem> items;

    JUCE_DECLARE_NON_COPYABLE (TaJuceProfiler)
};
