// The host's copy of the values (TaJuceHostValueSync): after a program change, a state restore
// or an A/B switch every host parameter, those never reported one by one included, reads the
// plug-in's own value in the host: at once when the change came on the message thread, before
// the host saves a state, and soon after anyway; no report brings the host a value from before
// a restore, or its own value back.
#include "ChangePathsSupport.h"
#include "support/DeadlockWatchdog.h"
#include "support/StateChunk.h"
#include "support/TaLogCapture.h"
#include "ta_juce_helpers/core/TaJuceMessageThread.h"
#include "ta_juce_helpers/processor/TaJuceHostValueSync.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <random>

using namespace TestParam;
using namespace tatest;

namespace
{
/** What a VST3 host knows of the values: its own copy of every host parameter, read when it
    loaded the instance (and again after each state restore, as VST3 hosts do), changed only by
    the plug-in's reports and by what the host sets itself. JUCE's VST3 hosting works this way.
    JUCE's VST3 wrapper passes a report on to the host only when it is made on the plug-in's
    message thread (one made elsewhere waits in the wrapper for an audio block, and these tests
    process none), so only those reach the copy.

    With 'defersControllerWrites', a report also leaves what JUCE's VST3 hosting leaves when it
    comes off the host's own thread: a write of that value to the plug-in, which the host makes
    later (flushDeferredWrites, at its next tick), whatever happened in between. */
class HostCopy : private juce::AudioProcessorListener
{
public:
    explicit HostCopy (TestProcessor& p, bool defersControllerWrites = false)
        : processor (p), defers (defersControllerWrites)
    {
        reReadAll();
        processor.addListener (this);
    }

    ~HostCopy() override { processor.removeListener (this); }

    /** The host sets a value (its automation): it knows the value from then on. */
    void sets (int index, float v)
    {
        {
            const std::lock_guard<std::mutex> l (lock);
            values[(size_t) index] = v;
        }
        processor.getParameters()[index]->setValue (v);
    }

    /** The host reads every value again (what a VST3 host does after a state restore). */
    void reReadAll()
    {
        const std::lock_guard<std::mutex> l (lock);
        for (int i = 0; i < numHost; ++i)
            values[(size_t) i] = processor.getParameter (i);
    }

    /** The parameters whose value in the host differs from the plug-in's; empty when all agree. */
    std::string differences()
    {
        const std::lock_guard<std::mutex> l (lock);
        std::string result;
        for (int i = 0; i < numHost; ++i)
            if (values[(size_t) i] != processor.getParameter (i))
                result += "parameter " + std::to_string (i) + ": the host has " + std::to_string (values[(size_t) i])
                        + ", the plug-in " + std::to_string (processor.getParameter (i)) + "; ";
        return result;
    }

    /** The host's next tick: the writes it deferred reach the plug-in (its own copy stays). */
    void flushDeferredWrites()
    {
        std::vector<std::pair<int, float>> writes;
        {
            const std::lock_guard<std::mutex> l (lock);
            writes = std::exchange (deferred, {});
        }
        for (auto& w : writes)
            processor.getParameters()[w.first]->setValue (w.second);
    }

    /** Reports of each parameter since the last call. */
    std::array<int, numHost> takeReportCounts()
    {
        const std::lock_guard<std::mutex> l (lock);
        return std::exchange (reports, {});
    }

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float v) override
    {
        if (! juce::MessageManager::existsAndIsCurrentThread())
            return;

        const std::lock_guard<std::mutex> l (lock);
        if (index >= 0 && index < numHost)
        {
            values[(size_t) index] = v;
            ++reports[(size_t) index];

            if (defers)
            {
                // One pending write per parameter: a later report replaces it.
                auto same = std::find_if (deferred.begin(), deferred.end(), [&] (auto& w) { return w.first == index; });
                if (same != deferred.end())
                    same->second = v;
                else
                    deferred.emplace_back (index, v);
            }
        }
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    TestProcessor& processor;
    const bool defers;
    std::mutex lock;
    std::array<float, numHost> values {};
    std::array<int, numHost> reports {};
    std::vector<std::pair<int, float>> deferred;
};

/** A value of host parameter i in program k, distinct for every program and valid for the
    parameter's kind; programs differ in the parameters never reported one by one too. */
float programValue (int k, int i)
{
    switch (i)
    {
        case Routing:           return ta::encodeParamChoice (k % 2 == 0 ? 52 : 99);
        case TimecodeFramerate: return ta::encodeParamChoice (k % 13);
        case ParamMapVersion:   return ta::encodeParamChoice (1 + k % 3);
        case LevelA:            return (float) (100 + k) / 240000.0f;
        case LevelB:            return (float) (200 + 3 * k) / 240000.0f;
        default:                return (float) ((k + i) % 2);
    }
}

void fillPrograms (TestProcessor& p)
{
    p.usePresetFiles = false;   // steps go through the 46 programs
    for (int k = 0; k < kTaNumPrograms; ++k)
        for (int i = 0; i < numHost; ++i)
            p.program (k).records[i].value = programValue (k, i);
}

/** Changes the parameters that are never reported one by one, as the product's own logic
    does (the frame rate from the host's transport, the routing from the layout): the host's
    copy of them is now stale. */
void changeUnreportedValues (TestProcessor& p, int n)
{
    p.setParameterValue (Routing, ta::encodeParamChoice (10 + n), false);
    p.setParameterValue (TimecodeFramerate, ta::encodeParamChoice (20 + n), false);
    p.setParameterValue (ParamMapVersion, ta::encodeParamChoice (30 + n), false);
}

/** A VST3 test product made on the calling thread, which is not the message thread: the
    calling thread stands for the host's own (plug-ins on Linux run a message thread of their
    own, and hosts call them on theirs). */
TestProcessorPtr makeOnThisThread()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    TestProcessorPtr p (new TestProcessor());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    prepareWithLayout (*p, 2, 48000.0, 256);
    return p;
}

/** The message thread, busy with something else for a while when the host's thread asks
    (holdMessageThread): it runs no message and no tick meanwhile. */
struct MessageThreadHold
{
    int busyMs = 0;
    std::atomic<bool> asked { false }, holding { false };

    /** On the host's thread: returns once the message thread has begun its busy time. */
    void holdMessageThread()
    {
        asked = true;
        while (! holding.load())
            std::this_thread::yield();
    }
};

/** Runs 'f' on a thread that stands for the host's own while this thread, the message thread,
    runs the message loop (and is busy for hold->busyMs once the host's thread asks). */
void onHostsOwnThread (std::function<void()> f, MessageThreadHold* hold = nullptr)
{
    ensureMessageManager();
    ta::noteMessageThread();

    std::atomic<bool> done { false };
    std::thread host ([&] { f(); done = true; });

    while (! done.load())
    {
        if (hold != nullptr && hold->asked.exchange (false))
        {
            hold->holding = true;
            std::this_thread::sleep_for (std::chrono::milliseconds (hold->busyMs));
        }
        pumpMessages (1);
    }

    host.join();
}

/** Runs the message loop and the processor's timer (the tests make processors without a
    running timer) until no report waits (at most 5 s), then a little longer. */
void pumpUntilReported (TestProcessor& p)
{
    for (int waited = 0; waited < 5000 && p.getNumHostValuesPending() > 0; waited += 5)
    {
        pumpMessages (5);
        p.timerCallback();
    }
    pumpMessages (20);
}

/** Runs the message loop and the processor's timer for a while. */
void pumpAndTick (TestProcessor& p, int milliseconds)
{
    for (int waited = 0; waited < milliseconds; waited += 5)
    {
        pumpMessages (5);
        p.timerCallback();
    }
}

int sum (const std::array<int, numHost>& counts)
{
    int n = 0;
    for (auto c : counts)
        n += c;
    return n;
}
} // namespace

TEST (HostValueSync, EveryBulkChangeOnTheMessageThreadIsInTheHostsCopyAtOnce)
{
    auto p = makeProbe();
    fillPrograms (*p);
    p->setCurrentProgram (1);
    HostCopy host (*p);

    struct Step { const char* what; std::function<void (TestProcessor&)> run; };
    const Step steps[] =
    {
        { "program change",      [] (TestProcessor& q) { q.setCurrentProgram (3); } },
        { "program step",        [] (TestProcessor& q) { q.beginNewTransaction ("Next"); q.setParameterValue (PresetNext, 1.0f, false); } },
        { "A/B switch",          [] (TestProcessor& q) { q.beginNewTransaction ("A/B"); q.setParameterValue (AB, 1.0f, false); } },
        { "A/B switch undone",   [] (TestProcessor& q) { q.setParameterValue (Undo, 1.0f, false); } },
        { "copy A to B, switch", [] (TestProcessor& q) { q.beginNewTransaction ("A to B"); q.setParameterValue (AtoB, 1.0f, false);
                                                         q.beginNewTransaction ("A/B"); q.setParameterValue (AB, 0.0f, false); } },
        { "reset to preset",     [] (TestProcessor& q) { q.setParameterValue (ResetToPreset, 1.0f, false); } },
    };

    int n = 0;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        changeUnreportedValues (*p, n++);
        ASSERT_NE (host.differences(), "");   // the host's copy of them is stale now

        step.run (*p);
        EXPECT_EQ (host.differences(), "");   // no message loop has run
    }
}

TEST (HostValueSync, AProgramChangeIsInTheHostsCopyWhenTheHostSavesTheState)
{
    // The host's thread is not the plug-in's message thread: what a program change reported
    // there must be in the host's copy by the time the host saves the state (a validator
    // compares the two), whether the host changed the program or sent the change with a block.
    // The message thread may be busy for seconds meanwhile (the first editor's preparation on
    // a loaded machine, a product's long tick, a host's slow answer to a report): the save
    // waits for it.
    struct Case
    {
        const char* what;
        std::function<void (TestProcessor&)> change;   // on the host's thread
        int messageThreadBusyMs;                       // from just before the save
    };

    const auto hostChanges = [] (TestProcessor& p) { p.setCurrentProgram (4); };
    const Case cases[] =
    {
        { "the host changed the program", hostChanges, 0 },
        { "the audio thread changed the program", [] (TestProcessor& p)
          {
              std::thread audio ([&]
              {
                  juce::AudioBuffer<float> block (2, 64);
                  block.clear();
                  juce::MidiBuffer midi;
                  p.processBlock (block, midi);   // this is the audio thread from now on
                  p.setCurrentProgram (7);        // a program change the host sent with a block
              });
              audio.join();
          }, 0 },
        { "the host changed the program, the message thread busy for 3 s", hostChanges, 3000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::string differences = "not run";
        MessageThreadHold hold;
        hold.busyMs = c.messageThreadBusyMs;
        onHostsOwnThread ([&]
        {
            auto p = makeOnThisThread();
            fillPrograms (*p);
            p->setCurrentProgram (1);
            saveState (*p);
            HostCopy host (*p);

            c.change (*p);
            if (c.messageThreadBusyMs > 0)
                hold.holdMessageThread();
            saveState (*p);
            differences = host.differences();   // before anything else
        }, &hold);
        EXPECT_EQ (differences, "");
    }
}

TEST (HostValueSync, AHostThreadsChangeReachesTheHostOnceTheHostsCallIsOver)
{
    // A program change of a host thread reaches the host's copy through the message thread,
    // not while the host may still be in the same call (it may restore a state next), but
    // soon after it.
    auto p = makeProbe();
    fillPrograms (*p);
    HostCopy host (*p);

    onOtherThread ([&] { p->setCurrentProgram (5); });
    host.takeReportCounts();

    p->timerCallback();   // a tick at once: the host's call may not be over
    pumpMessages (5);
    EXPECT_EQ (sum (host.takeReportCounts()), 0);
    EXPECT_GT (p->getNumHostValuesPending(), 0);

    pumpAndTick (*p, 4 * TaJuceHostValueSync::kQuietMilliseconds);
    EXPECT_EQ (p->getNumHostValuesPending(), 0);
    EXPECT_EQ (sum (host.takeReportCounts()), numHost);
    EXPECT_EQ (host.differences(), "");
}

TEST (HostValueSync, AValueTheHostSetsIsNeverReportedBackToIt)
{
    // A program change on another thread leaves its values to be reported on the message
    // thread; the host then sets one of them itself before that happens. The host knows its
    // own value: reporting it back would be an echo of its automation (and, made later, could
    // bring it an older value).
    auto p = makeProbe();
    fillPrograms (*p);
    HostCopy host (*p);

    onOtherThread ([&] { p->setCurrentProgram (5); });
    host.sets (Bypass, 1.0f - programValue (5, Bypass));
    host.sets (LevelA, 0.375f);
    host.takeReportCounts();

    pumpUntilReported (*p);

    const auto reports = host.takeReportCounts();
    EXPECT_EQ (reports[Bypass], 0);
    EXPECT_EQ (reports[LevelA], 0);
    EXPECT_GT (reports[ToggleA], 0);
    EXPECT_EQ (host.differences(), "");
}

TEST (HostValueSync, AStateRestoreLeavesNothingToBeReportedLater)
{
    // A VST3 host reads every value again after it restores a state: a report that the restore
    // left for later (or one left by an earlier change) would reach the host after that, and
    // overwrite what it read with what a value was at some moment before.
    auto p = makeProbe();
    fillPrograms (*p);
    p->setCurrentProgram (2);
    const auto state = saveState (*p);
    HostCopy host (*p);

    onOtherThread ([&] { p->setCurrentProgram (6); });   // its values wait for the message thread
    ASSERT_GT (p->getNumHostValuesPending(), 0);

    onOtherThread ([&] { restoreState (*p, state); });
    EXPECT_EQ (p->getNumHostValuesPending(), 0);

    host.reReadAll();
    host.takeReportCounts();
    pumpAndTick (*p, 4 * TaJuceHostValueSync::kQuietMilliseconds);

    EXPECT_EQ (sum (host.takeReportCounts()), 0);
    EXPECT_EQ (host.differences(), "");
    EXPECT_EQ (p->getCurrentProgram(), 2);
}

TEST (HostValueSync, AReportMadeJustBeforeARestoreNeverUndoesIt)
{
    // A host that passes what the plug-in reported off its own thread on to the plug-in again
    // at its next tick (JUCE's VST3 hosting): the host changes the program and restores a state
    // in one call (pluginval's state test: its program parameter is written as the restore
    // begins). Had the program's values been reported meanwhile, they would come back after
    // the restore at the host's next tick and undo it. The processor's timer runs, as in a
    // plug-in, and the host takes a moment between the two.
    std::string differences = "not run", restored = "not run";
    onHostsOwnThread ([&]
    {
        auto p = makeOnThisThread();
        fillPrograms (*p);
        p->setCurrentProgram (1);
        const auto state = saveState (*p);
        HostCopy host (*p, true);
        p->startTimer (5);

        p->setCurrentProgram (5);
        std::this_thread::sleep_for (std::chrono::milliseconds (TaJuceHostValueSync::kQuietMilliseconds / 4));
        restoreState (*p, state);
        host.reReadAll();
        host.flushDeferredWrites();   // the host's next tick

        differences = host.differences();
        restored.clear();
        for (int i = 0; i < numHost; ++i)
            if (p->getParameter (i) != programValue (1, i))
                restored += "parameter " + std::to_string (i) + " holds " + std::to_string (p->getParameter (i)) + "; ";
        p->stopTimerAndWait();
    });

    EXPECT_EQ (differences, "");
    EXPECT_EQ (restored, "");
}

//==============================================================================
// The host's thread (which made the instance) changes programs, saves and restores states and
// sets values; the audio thread processes blocks, automates and changes programs; the message
// thread runs the reports and switches A/B sides. Nobody waits for long: a host call that
// waits for the message thread's reports never waits for a thread that waits for it. Run under
// ThreadSanitizer in CI.

TEST (HostValueSyncStress, HostAudioAndMessageThreadsChangeValuesTogether)
{
    ensureMessageManager();
    ta::noteMessageThread();
    LogCapture log;

    DeadlockWatchdog watchdog ("HostValueSyncStress");

    std::mutex made;
    std::condition_variable madeWake;
    TestProcessor* processor = nullptr;
    std::atomic<bool> stop { false }, hostDone { false };
    std::atomic<int> hostRounds { 0 }, audioBlocks { 0 };
    std::thread audio;

    std::thread host ([&]
    {
        auto p = makeOnThisThread();
        fillPrograms (*p);
        const auto state = saveState (*p);
        {
            const std::lock_guard<std::mutex> l (made);
            processor = p.get();
        }
        madeWake.notify_all();

        std::mt19937 rng (11);
        for (int n = 0; ! stop.load(); ++n)
        {
            switch (n % 4)
            {
                case 0:  p->setCurrentProgram ((int) (rng() % kTaNumPrograms)); break;
                case 1:  saveState (*p); break;
                case 2:  restoreState (*p, state); break;
                default: p->getParameters()[(int) (rng() % numHost)]->setValue ((float) (rng() % 1000) / 1000.0f); break;
            }
            hostRounds.fetch_add (1);
        }

        audio.join();   // the audio thread ends before the instance goes
        hostDone = true;
    });

    {
        std::unique_lock<std::mutex> l (made);
        madeWake.wait (l, [&] { return processor != nullptr; });
    }
    auto& p = *processor;

    audio = std::thread ([&]
    {
        std::mt19937 rng (12);
        juce::AudioBuffer<float> block (2, 128);
        juce::MidiBuffer midi;
        for (int n = 0; ! stop.load(); ++n)
        {
            block.clear();
            p.getParameters()[3 + (int) (rng() % 7)]->setValue ((float) (rng() % 1000) / 1000.0f);
            if (n % 16 == 0)
                p.setCurrentProgram ((int) (rng() % kTaNumPrograms));
            p.processBlock (block, midi);
            audioBlocks.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::microseconds (50));
        }
    });

    const auto end = juce::Time::getMillisecondCounter() + 3000;
    for (int n = 0; juce::Time::getMillisecondCounter() < end; ++n)
    {
        if (n % 8 == 0)
        {
            p.beginNewTransaction ("A/B");
            p.setParameterValue (AB, p.value (AB) != 0.0f ? 0.0f : 1.0f, false);
        }
        pumpMessages (1);
    }

    stop = true;
    while (! hostDone.load())
        pumpMessages (1);
    host.join();

    EXPECT_GT (hostRounds.load(), 20);
    EXPECT_GT (audioBlocks.load(), 100);
    EXPECT_TRUE (log.problems().isEmpty()) << log.all();
}
