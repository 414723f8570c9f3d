#pragma once

#include <juce_core/juce_core.h>

#include "ta_juce_helpers/processor/TaJuceParams.h"
#include "ta_juce_helpers/processor/TaJuceProgramHandOver.h"
#include "ta_juce_helpers/processor/TaJuceProgramNames.h"

class TaJuceProcessorBase;

/** Programs and A/B comparison of one processor: the switch between the 46 programs, their
    names, applying a block of values, the second bank, and the A/B switch and copy.

    The names of both banks are kept here (TaJuceProgramNames: every read and write takes the
    bank's lock). A host may change the program on its audio thread (VST2's effSetProgram, a
    validator while it processes): there the change is only recorded (TaJuceProgramHandOver),
    and the message thread loads it at its next tick (or a host's save first); the host reads
    the program it asked for at once. Every load, on any thread, runs under the load lock, one
    at a time; a value the host sets while one runs is set after the program's own values
    (TaJuceProgramHandOver). Everything else runs on the thread of the change.
*/
class TaJucePrograms
{
public:
    explicit TaJucePrograms (TaJuceProcessorBase& owner);

    /** The host's program change, on any thread. On the processor's audio thread it records
        the program and returns (no lock, no allocation, no system call); elsewhere it loads
        the program now (loadProgram). A program number outside 0..45 means program 0. */
    void setCurrentProgram (int index);
    /** The program the host asked for last: one waiting to be loaded or loading, else the
        current one. */
    int getCurrentProgram() const noexcept;
    /** The program whose block holds the live host values: one loading, else one waiting to
        be loaded (what the host reads and sets is its own), else the current one. Lock-free. */
    int getLiveProgram() const noexcept;
    /** The host's value of host parameter 'index', on any thread (lock-free, no allocation):
        stored now, or, while a program loads, set after its values (see the class). */
    void setHostValue (int index, float value);
    /** Loads a program now, on the calling thread (never the audio thread), under the load
        lock: the host's change elsewhere, a restored session, a preset step. A program still
        waiting is dropped: this change is the later one. One asked for from inside a load on
        its own thread (a host answering a report) waits for the next tick instead. */
    void loadProgram (int index);
    /** Forgets a program waiting to be loaded (a session restore, which sets its own). */
    void dropRequestedProgram() noexcept                          { m_handOver.dropRequest(); }
    /** Loads the program waiting from the audio thread, if any (the message thread's tick, or
        a host thread before it saves the state). Holding no lock of the processor. */
    void loadRequestedProgram();
    /** Held around every program load. A caller that must not run beside one (a state save
        or restore, the timer's tick, whose commands may load one) takes it first, holding no
        other lock of the processor. */
    juce::CriticalSection& getLoadLock() noexcept                 { return m_loadLock; }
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
    /** Applies program 'index' (0..45), whose load has begun (under the load lock), then the
        host's values held meanwhile, and ends the load. */
    void loadBegun (int index);
    /** Applies program 'index' (0..45) on the calling thread. */
    void apply (int index);

    TaJuceProcessorBase& m_owner;
    TaJuceProgramNames m_names, m_secondBankNames;

    /** The program asked for on the audio thread, the one loading, and the host's values
        meanwhile. */
    TaJuceProgramHandOver m_handOver;
    /** Around every load (apply and its hand-over): one at a time. Never on the audio thread. */
    juce::CriticalSection m_loadLock;

    JUCE_DECLARE_NON_COPYABLE (TaJucePrograms)
};
