#pragma once

#include "ta_juce_helpers/processor/TaJuceParams.h"

#include <atomic>
#include <cstdint>

/** Which program the host asked for and which one a load is switching to, and the host values
    that arrive while a load runs, between the threads of one processor.

    A host may change the program on its audio thread: there the program is only recorded
    (request), and another thread loads it later (beginRequestedLoad takes it and begins the
    load in one step). While a load runs, its thread moves the values of the program left and
    of the program loaded through the live parameter records, so a value the host sets then
    (on its audio thread or a host thread, setHostValue) does not go there:
    - for the program loading (also when the host asked for it again), it is held here, and
      the load's thread sets it at the load's end, after the program's own values (endLoad);
    - for another program asked for after it (waiting for the next load), it goes into that
      program's block, as a value set while a program waits does.
    A store that began before a load and ended inside it is handed over in the same way (the
    load may have written over it).

    Threads: request, dropRequest, setHostValue and the readers on any thread: lock-free, no
    allocation, no system call (a compare-and-swap is repeated when another thread changed
    the state in between). beginLoad, beginRequestedLoad and endLoad on the loading thread,
    one load at a time (the caller's lock), never on the audio thread.
*/
class TaJuceProgramHandOver
{
public:
    static constexpr int kNone = -1;

    TaJuceProgramHandOver();

    /** The program asked for and not taken by a load yet, else kNone. */
    int requestedProgram() const noexcept      { return requestedOf (m_state.load()); }
    /** The program a load is switching to, else kNone. */
    int loadingProgram() const noexcept        { return loadingOf (m_state.load()); }
    /** The program the host asked for last and that is not loaded yet: one waiting, else one
        loading; kNone when neither. */
    int askedProgram() const noexcept;
    /** The program whose block takes the host's values now: one loading (its load moves them,
        and holds the host's), else one waiting; kNone when neither (the current one). */
    int liveProgram() const noexcept;

    /** Records 'program' (0..45) as asked for; a program waiting before is replaced. */
    void request (int program) noexcept;
    /** Forgets a program waiting to be loaded. */
    void dropRequest() noexcept;

    /** Takes the program asked for and begins its load, in one step; kNone (and no load) when
        none waits. */
    int beginRequestedLoad() noexcept;
    /** Begins a load of 'program' (0..45); a program waiting is dropped: this change is the
        later one. */
    void beginLoad (int program) noexcept;

    /** Ends the load: passes each value held for it to 'setHeld' (parameter index, value), the
        last one the host set of each parameter, until none is left. */
    template <typename SetHeld>
    void endLoad (SetHeld&& setHeld)
    {
        while (! tryEndLoad())
            for (int i = 0; i < kTaParamsPerBlock; ++i)
                if (m_held[i].load() != 0)
                    if (const auto entry = m_held[i].exchange (0); entry != 0)
                        setHeld (i, valueOf (entry));
    }

    /** The host's value of host parameter 'index' (0..kTaParamsPerBlock - 1). No load runs:
        'storeLive' (index, value) stores it now, into the live records. A load runs: it is
        held for the load's end, or, when the host asked for another program since, handed to
        'storeWaiting' (program, index, value) for that program's block, which no load writes
        meanwhile. */
    template <typename StoreLive, typename StoreWaiting>
    void setHostValue (int index, float value, StoreLive&& storeLive, StoreWaiting&& storeWaiting)
    {
        for (;;)
        {
            const auto seen = m_state.load();
            const int loading = loadingOf (seen), waiting = requestedOf (seen);

            // (The program loading asked for again waits to be loaded anew: its values still
            // come after its load's.)
            if (loading != kNone && (waiting == kNone || waiting == loading))
            {
                if (hold (index, value, seen))
                    return;
                continue;   // that load ended before it could take the value: set it again
            }

            if (loading == kNone)
                storeLive (index, value);
            else
                storeWaiting (waiting, index, value);

            if (! loadsChangedSince (seen))
                return;
            // A load began or ended during the store, and may have written over it: again.
        }
    }

private:
    /** Holds 'value' for the load seen in 'seen'. False when that load ended before it could
        take it: the value was taken back into 'value' (the last one held for the parameter)
        and is to be set again. */
    bool hold (int index, float& value, std::uint64_t seen) noexcept;
    /** Ends the load unless values were held since the last look; false (and the mark of
        held values cleared) when some were. */
    bool tryEndLoad() noexcept;
    /** True when a load began or ended since 'seen' (after the caller's stores, in order). */
    bool loadsChangedSince (std::uint64_t seen) const noexcept;

    // The state in one word, so that a request, the start of its load and the loads begun and
    // ended are seen together: bits 0-7 the program asked for + 1, bits 8-15 the program
    // loading + 1 (0: none), bit 16 values held since the loading thread last looked, bits 17
    // and up a count of load starts and ends.
    static constexpr std::uint64_t kProgramMask = 0xff, kHeldMark = 1u << 16, kLoadStep = 1u << 17;
    static int requestedOf (std::uint64_t s) noexcept   { return (int) (s & kProgramMask) - 1; }
    static int loadingOf (std::uint64_t s) noexcept     { return (int) ((s >> 8) & kProgramMask) - 1; }
    static std::uint64_t loadsOf (std::uint64_t s) noexcept { return s / kLoadStep; }
    static std::uint64_t withRequested (std::uint64_t s, int program) noexcept { return (s & ~kProgramMask) | (std::uint64_t) (program + 1); }
    static std::uint64_t withLoading (std::uint64_t s, int program) noexcept   { return (s & ~(kProgramMask << 8)) | ((std::uint64_t) (program + 1) << 8); }
    /** A load of 'program' begun: nothing asked for waits, nothing is held yet. */
    static std::uint64_t begun (std::uint64_t s, int program) noexcept { return (withLoading (withRequested (s, kNone), program) & ~kHeldMark) + kLoadStep; }

    // A held value: its bits with bit 32 set (0: none).
    static std::uint64_t entryOf (float value) noexcept;
    static float valueOf (std::uint64_t entry) noexcept;

    std::atomic<std::uint64_t> m_state { 0 };
    std::atomic<std::uint64_t> m_held[kTaParamsPerBlock];

    JUCE_DECLARE_NON_COPYABLE (TaJuceProgramHandOver)
};
