#pragma once

/** The other copies of this framework in the process, told when the process ends.

    A host may load several plug-ins built on this framework (both formats of one product, or
    two products): each is a copy of its own, its symbols hidden from the others, with its own
    exit order, exit gate and driver's first use. exit() runs their exit handlers one after
    another, so each copy's waits for its threads and its host's calls would come after the
    waits of the copies before it (and a copy's work that only ends, such as its driver's first
    use, would go on unasked meanwhile). Instead the first copy whose exit handler runs tells
    every other copy at once (tellOthersTheProcessEnds, from its exit order), and each begins its
    end beside it: the functions it added with addBeginning run then, on the ending thread, and
    return at once (they start what must be waited for on threads of their own, or only mark it).
    Each copy's own exit handler still comes later and waits for what it began.

    Copies find each other by one exported function each (ta_juce_process_end_v1, C linkage, in
    every library that holds this framework), looked up among the objects the process has
    loaded as the process ends. A copy of another version without it is not told: its end comes
    after, as before. A library unloaded (dlclose: its exit handlers run then too) tells nobody.

    Threads: addBeginning on any thread (at static initialisation); tellOthersTheProcessEnds on
    the thread that ends the process. Nothing here is ever destroyed.
*/
class TaJuceProcessEndPeers
{
public:
    using Function = void (*)();

    /** Adds a function run when another copy says the process ends (once; on the ending thread;
        it must return at once). */
    static void addBeginning (Function function);

    /** Tells every other copy loaded in the process that the process ends (they run their
        beginnings). Once per process; later calls return at once. */
    static void tellOthersTheProcessEnds();

    /** This copy's beginnings, run once (what another copy's tellOthersTheProcessEnds calls). */
    static void beginHere();
};
