#pragma once

#include <juce_events/juce_events.h>

#include "ta_juce_helpers/processor/TaJuceParams.h"

#include <atomic>

class TaJuceProcessorBase;

/** Brings the values that a processor reports to its host off the message thread to the
    host at once, for wrappers that would hold them back.

    JUCE 7's VST3 wrapper tells its host about a changed value (performEdit) only on the
    plug-in's message thread. A value reported on another thread waits in the wrapper for the
    next audio block, or is dropped while the wrapper itself is setting a value (a program
    change that the host makes through the wrapper's program parameter). On Linux the
    plug-in's message thread is its own until an editor opens, so every program change, state
    restore or preset load made by a host thread would leave the host showing old values.

    The processor tells this object about every value it reports to the host; those reported
    off the message thread are marked, and one message on the message thread reports the
    current value of every marked parameter again, each in a gesture of its own (unless the
    user holds one). Marking takes no lock; the message is posted once per batch.
*/
class TaJuceHostValueSync : private juce::AsyncUpdater
{
public:
    /** 'enabled': the wrapper holds back values reported off the message thread (VST3). */
    TaJuceHostValueSync (TaJuceProcessorBase& owner, bool enabled);
    ~TaJuceHostValueSync() override;

    /** The value of host parameter 'index' was just reported to the host, on this thread. */
    void valueReported (int index);

    /** No more reports: waits for one in progress on the message thread. Call before the
        processor's parts go. */
    void shutdown();

    bool isEnabled() const noexcept { return m_enabled; }

    /** Parameters marked and not yet reported again (tests). */
    int getNumPending() const noexcept;

private:
    void handleAsyncUpdate() override;

    static constexpr int kWords = (kTaParamsPerBlock + 31) / 32;

    TaJuceProcessorBase& m_owner;
    const bool m_enabled;
    std::atomic<juce::uint32> m_marks[kWords] {};

    juce::CriticalSection m_reportLock;   // held while reporting; leaf apart from the host's own code
    bool m_shutDown = false;              // under m_reportLock

    JUCE_DECLARE_NON_COPYABLE (TaJuceHostValueSync)
};
