#pragma once

#include <juce_core/juce_core.h>

#include "ta_juce_helpers/processor/TaJuceParams.h"
#include "ta_juce_helpers/processor/TaJuceProgramNames.h"

#include <atomic>

class TaJuceProcessorBase;

/** Programs and A/B comparison of one processor: the switch between the 46 programs, their
    names, applying a block of values, the second bank, and the A/B switch and copy.

    The names of both banks are kept here (TaJuceProgramNames: every read and write takes the
    bank's lock). A host may change the program on its audio thread (VST2's effSetProgram, a
    validator while it processes): there the change is only recorded, in an atomic, and the
    message thread loads it at its next tick (or a host's save first); the host reads the
    program it asked for at once. Everything else runs on the thread of the change.
*/
class TaJucePrograms
{
public:
    explicit TaJucePrograms (TaJuceProcessorBase& owner);

    /** The host's program change, on any thread. On the processor's audio thread it records
        the program and returns (no lock, no allocation, no system call); elsewhere it loads
        the program now (loadProgram). A program number outside 0..45 means program 0. */
    void setCurrentProgram (int index);
    /** The program the host asked for last: one waiting to be loaded, else the current one. */
    int getCurrentProgram() const noexcept;
    /** The program whose block holds the live host values: one waiting to be loaded already
        does (what the host reads and sets is its own), except while a load runs. Lock-free. */
    int getLiveProgram() const noexcept;
    /** Loads a program now, on the calling thread (never the audio thread): the host's change
        elsewhere, a restored session, a preset step. A program still waiting is dropped: this
        change is the later one. */
    void loadProgram (int index);
    /** Forgets a program waiting to be loaded (a session restore, which sets its own). */
    void dropRequestedProgram() noexcept                          { m_requestedProgram.store (kNoProgram); }
    /** Loads the program waiting from the audio thread, if any (the message thread's tick, or
        a host thread before it saves the state). Holding no lock of the processor. */
    void loadRequestedProgram();
    juce::String getProgramName (int index) const                 { return m_names.get (index); }
    void changeProgramName (int index, const juce::String& name);
    /** The names of the second bank's programs (the factory items of a preset browser). */
    juce::String getSecondBankName (int index) const              { return m_secondBankNames.get (index); }
    void setSecondBankName (int index, const juce::String& name)  { m_secondBankNames.set (index, name); }

    /** Sets every host value of the block through the central setter (except the A/B and
        the Pro Tools-only parameters, and with 'skipExcluded' those left out of presets), then
        takes the values as the restore point. */
    void applyParamValues (const TaJuceParamBlock& block, bool skipExcluded, bool force);
    void restoreProgramParameters (int program, int first, int end);
    void switchAB (float value);
    void copyAToB (float value);

private:
    static constexpr int kNoProgram = -1;

    /** Applies program 'index' (0..45) on the calling thread. */
    void apply (int index);

    TaJuceProcessorBase& m_owner;
    TaJuceProgramNames m_names, m_secondBankNames;

    /** The program asked for on the audio thread and not loaded yet (kNoProgram: none). */
    std::atomic<int> m_requestedProgram { kNoProgram };
    /** Loads in progress (apply), on any thread. */
    std::atomic<int> m_loadsRunning { 0 };
    /** One thread at a time loads the waiting program (the tick, or a host's save); taken
        holding no lock of the processor. */
    juce::CriticalSection m_requestLoadLock;
    bool m_loadingRequest = false;   // under m_requestLoadLock

    JUCE_DECLARE_NON_COPYABLE (TaJucePrograms)
};
