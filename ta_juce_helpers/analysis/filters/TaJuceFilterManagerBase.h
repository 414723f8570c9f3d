#pragma once

#include "ta_juce_helpers/analysis/filters/TaJuceFilter.h"
#include "ta_juce_helpers/core/TaAtomics.h"

/** Changes the filter a processor runs without a click: of two filters (supplied by the
    subclass through getFilter), the current one runs on every block; a switch accepted by
    switchFilters runs both on the same input for one block and crossfades linearly from the
    current filter's output to the other's (after the processor's latency) before the other
    becomes current. A partner manager switches on the same block and feeds its input to this
    manager's other filter.

    Threads: process on the audio thread; switchFilters on another thread. The flags are
    atomics and process reads the switch request once per block, so a request that arrives
    during a block takes effect in the next one. A block's switch publishes the new current
    filter before it clears the request (release, acquire), so a request accepted after it
    checks the filter that is now the other one.

    The audio thread allocates nothing: prepare sizes the scratch for the processor's channels
    and block size, and the input is copied into it without reallocating while it fits.

    The manager owns only its scratch buffer: destroying it leaves both filters as they are. */
class TaJuceFilterManagerBase
{
public:
    /** How long the first switchFilters waits for the current filter to become ready. */
    static constexpr int readyWaitMs = 2000;

    explicit TaJuceFilterManagerBase (TaJuceProcessorBase* processor) noexcept : m_processor (processor) {}
    virtual ~TaJuceFilterManagerBase() = default;

    /** Makes filter 0 current, sizes the scratch for the processor's channels and block size
        and prepares both filters (nothing without a processor). */
    virtual void prepare (double sampleRate);
    virtual void release();

    /** Audio thread: runs the current filter on the buffer (and the other on a copy of the
        input, or of the partner's, when forced, always, or switching); crossfades and switches
        when allowed and a switch is due. Nothing before the manager is initialised. */
    virtual void process (juce::AudioBuffer<float>& buffer, bool forceBoth, bool allowCrossfade,
                          TaJuceFilterManagerBase* partner);

    /** Asks for a switch to the other filter. The first call instead waits (yielding, at most
        readyWaitMs) for the current filter to become ready, marks the manager initialised and
        returns true, or logs an error and returns false when it never does. Later calls return
        false while a switch is due or the other filter is not ready; before the processor has
        processed audio the switch happens at once, afterwards by crossfade in process. */
    virtual bool switchFilters();

    virtual TaJuceFilter* getFilter (int index) = 0;

    void setAlwaysRunBoth (bool on) noexcept        { m_alwaysRunBoth = on; }
    int getCurrent() const noexcept                 { return m_current; }
    bool isSwitching() const noexcept               { return m_switching.load (std::memory_order_acquire); }
    bool isInitialised() const noexcept             { return m_initialised; }
    const juce::AudioBuffer<float>& getScratch() const noexcept     { return m_scratch; }

private:
    /** The block's input (or the partner's scratch) into the scratch, reallocating only when it
        does not fit. */
    void copyIntoScratch (const juce::AudioBuffer<float>& source);

    TaRelaxed<bool> m_alwaysRunBoth { false };
    TaRelaxed<int> m_current { 0 };
    TaJuceProcessorBase* const m_processor;
    std::atomic<bool> m_switching { false };
    juce::AudioBuffer<float> m_scratch;
    TaRelaxed<bool> m_initialised { false };

    JUCE_DECLARE_NON_COPYABLE (TaJuceFilterManagerBase)
};
