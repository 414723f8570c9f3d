#pragma once

/** A host's call into the plug-in, on a thread of the host's, that reads what exit() destroys:
    JUCE's static objects (its string pool, fonts and images) besides the framework's own. VST3
    makes an editor in createView on the host's thread, which is not JUCE's message thread until
    the host gives the view its run loop; an instance's first preparation loads its startup
    preset (a file read into JUCE's XML and identifiers). A host may call exit() on another thread
    meanwhile: the exit order's handler waits for every such call under way on other threads
    before any static object goes, and after the framework's other copies in the process have
    been told (their waits run beside it): processEndWaitMs at most, and on while a thread that
    makes such a call is seen at work (a loaded machine makes an editor's making slow), up to
    processEndAtWorkWaitMs.

    Made around the call's work, on the calling thread; cheap (a lock and a counter). Threads:
    any; waitForTheOthers on the thread that ends the process. Nothing here is ever destroyed.
*/
class TaJuceHostCall
{
public:
    /** How long the process's end waits, at most, for the calls under way; and for calls whose
        threads are seen at work. */
    static constexpr int processEndWaitMs = 5000;
    static constexpr int processEndAtWorkWaitMs = 20000;

    TaJuceHostCall();
    ~TaJuceHostCall();

    /** The calling thread is inside such a call. */
    static bool isUnderWayOnThisThread() noexcept;

    /** Waits until no call is under way on another thread: at most timeoutMs, and on while the
        thread of such a call is seen at work (TaJuceThreadsAtWork), up to atWorkTimeoutMs in
        all; true when none is under way. */
    static bool waitForTheOthers (int timeoutMs, int atWorkTimeoutMs = 0);

    TaJuceHostCall (const TaJuceHostCall&) = delete;
    TaJuceHostCall& operator= (const TaJuceHostCall&) = delete;
};
