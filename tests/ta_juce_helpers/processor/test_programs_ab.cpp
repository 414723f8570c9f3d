// Programs (host program changes, preset steps through programs, names) and the A/B
// comparison with its undo steps.
#include "ChangePathsSupport.h"
#include "support/DeadlockWatchdog.h"
#include "support/StateChunk.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <random>
#include <thread>

using namespace TestParam;
using namespace tatest;

namespace
{
/** A value of host parameter i in program k, distinct for every program and valid for the
    parameter's kind. */
float abProgramValue (int k, int i)
{
    switch (i)
    {
        case Routing:           return ta::encodeParamChoice (k % 2 == 0 ? 52 : 99);
        case TimecodeFramerate: return ta::encodeParamChoice (k % 13);
        case ParamMapVersion:   return 0.001f;
        case LevelA:      return (float) (100 + k) / 240000.0f;
        case LevelB:      return (float) (200 + 3 * k) / 240000.0f;
        default:                return (float) ((k + i) % 2);   // switches
    }
}

class ProgramsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        p = makeProbe();
        p->usePresetFiles = false;   // steps go through the 46 programs
        for (int k = 0; k < kTaNumPrograms; ++k)
        {
            for (int i = 0; i < numHost; ++i)
                p->program (k).records[i].value = abProgramValue (k, i);
            p->changeProgramName (k, "Program " + juce::String (k));
        }
    }

    /** Live values are program k's, and no program block lost its own values. */
    void expectLiveValuesOf (int k)
    {
        for (int i = 0; i < numHost; ++i)
            EXPECT_EQ (p->value (i), abProgramValue (k, i)) << "parameter " << i << " of program " << k;
        for (int j = 0; j < kTaNumPrograms; ++j)
            for (int i = 0; i < numHost; ++i)
                ASSERT_EQ (p->program (j).records[i].value.load(), abProgramValue (j, i)) << "program block " << j << " parameter " << i;
    }

    ProbePtr p;
};
} // namespace

TEST_F (ProgramsTest, FortySixProgramsAndIndicesOutsideMeanProgramZero)
{
    EXPECT_EQ (p->getNumPrograms(), 46);

    struct Case { int asked; int expected; };
    const Case cases[] = { { 3, 3 }, { 45, 45 }, { 0, 0 }, { 46, 0 }, { -1, 0 }, { 1000, 0 }, { INT_MIN, 0 }, { INT_MAX, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.asked);
        p->setCurrentProgram (7);
        p->setCurrentProgram (c.asked);
        EXPECT_EQ (p->getCurrentProgram(), c.expected);
        expectLiveValuesOf (c.expected);
    }

    for (int k : { 0, 1, 44, 45 })
        EXPECT_EQ (p->getProgramName (k), "Program " + juce::String (k));
    for (int k : { 46, 50, -3, INT_MAX, INT_MIN })
        EXPECT_EQ (p->getProgramName (k), "Program 0") << k;
}

TEST_F (ProgramsTest, ProgramChangeAppliesEveryValueWithForce)
{
    p->setCurrentProgram (3);
    p->resetHandlerCalls();
    HostListener host (*p);

    p->setCurrentProgram (3);   // the values are already there: forced, every handler runs

    for (int i = 0; i < numHost; ++i)
        EXPECT_EQ (p->handlerCallsOf (i), 1) << i;   // excluded-from-preset ones too

    // Each value sent to the host is reported as it is stored; then the host's copy of those
    // never sent one by one (0..2) is brought to the program's values too.
    std::vector<HostListener::Event> reports;
    for (int i = 3; i < numHost; ++i)
        reports.push_back ({ 'v', i, abProgramValue (3, i) });
    for (int i = 0; i < 3; ++i)
        reports.push_back ({ 'v', i, abProgramValue (3, i) });
    EXPECT_EQ (host.take(), reports);

    // The values as applied are what Reset To Preset goes back to.
    p->setParameterValue (LevelA, 0.5f, false);
    p->setParameterValue (ResetToPreset, 1.0f, false);
    EXPECT_EQ (p->value (LevelA), abProgramValue (3, LevelA));
}

TEST_F (ProgramsTest, ProgramChangeReachesTheProductAsTheChangeHeard)
{
    // Channel 0 inverted in program 0, not in program 5: the switch must reach the audio.
    for (int k : { 0, 5 })
        for (int i : { (int) Bypass, (int) SwitchA, (int) LevelA })
            p->program (k).records[i].value = 0.0f;
    p->program (0).records[ToggleA].value = 1.0f;
    p->program (5).records[ToggleA].value = 0.0f;

    auto outputSign = [&]
    {
        juce::MidiBuffer midi;
        float sign = 0.0f;
        for (int block = 0; block < 4; ++block)   // past the 500-sample polarity ramp
        {
            auto buffer = noise (2, 256, 7u + (unsigned) block);
            const float in = buffer.getSample (0, 255);
            p->processBlock (buffer, midi);
            sign = buffer.getSample (0, 255) / in;
        }
        return sign;
    };

    struct Step { int program; float sign; };
    const Step steps[] = { { 5, 1.0f }, { 0, -1.0f }, { 5, 1.0f }, { 0, -1.0f } };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.program);
        const float before = p->value (ToggleA);
        p->lastReportedParam = kTaNoParam;
        p->setCurrentProgram (s.program);
        EXPECT_FLOAT_EQ (outputSign(), s.sign);

        // The store saw the live change: the value before it is the other program's.
        auto& r = p->getParamRecord (ToggleA);
        EXPECT_EQ (r.previousValue.load(), before);
        EXPECT_EQ (r.value.load(), s.sign < 0 ? 1.0f : 0.0f);
        EXPECT_TRUE (r.changed);
        EXPECT_NE (p->lastReportedParam.load(), (int) kTaNoParam);
    }

    // The other program kept its own value throughout.
    EXPECT_EQ (p->program (5).records[ToggleA].value.load(), 0.0f);
}

TEST_F (ProgramsTest, AProgramChangeOfAHostThreadIsReportedOnTheMessageThread)
{
    // JUCE's VST3 wrapper tells its host only what is reported on the message thread (what is
    // reported elsewhere it keeps for the next audio block): a program change of a host thread
    // is reported there instead, each value in a gesture, once the host's call is over; VST2's
    // wrapper passes on any thread's reports, which are made where the values change.
    for (auto type : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_VST })
    {
        SCOPED_TRACE (type == juce::AudioProcessor::wrapperType_VST3 ? "VST3" : "VST");
        auto probe = makeProbe (2, 48000.0, 256, type);
        for (int k : { 3, 4 })
            for (int i = 0; i < numHost; ++i)
                probe->program (k).records[i].value = abProgramValue (k, i);
        probe->setCurrentProgram (3);

        struct ThreadedListener : HostListener
        {
            using HostListener::HostListener;
            void audioProcessorParameterChanged (juce::AudioProcessor* a, int index, float v) override
            {
                if (juce::MessageManager::existsAndIsCurrentThread())
                    HostListener::audioProcessorParameterChanged (a, index, v);
                else
                    ++offThread;
            }
            std::atomic<int> offThread { 0 };
        } host (*probe);

        std::thread hostThread ([&] { probe->setCurrentProgram (4); });
        hostThread.join();
        const bool vst3 = (type == juce::AudioProcessor::wrapperType_VST3);
        EXPECT_EQ (host.offThread.load(), vst3 ? 0 : numHost - 3);

        // Every host parameter, those never sent one by one (0..2) included.
        std::vector<HostListener::Event> again;
        if (vst3)
            for (int i = 0; i < numHost; ++i)
                again.insert (again.end(), { { 'b', i, 0.0f }, { 'v', i, abProgramValue (4, i) }, { 'e', i, 0.0f } });

        // The message thread reports them again without waiting for audio, once the host's
        // call is over (the processor's timer: the probe's does not run by itself).
        for (int waited = 0; waited < 5000 && probe->getNumHostValuesPending() > 0; waited += 5)
        {
            pumpMessages (5);
            probe->timerCallback();
        }
        pumpMessages (20);

        EXPECT_EQ (probe->getNumHostValuesPending(), 0);
        EXPECT_EQ (host.take(), again);
        for (int i = 0; i < numHost; ++i)
            EXPECT_EQ (probe->value (i), abProgramValue (4, i)) << i;
    }
}

TEST_F (ProgramsTest, AProgramAskedForOnTheAudioThreadIsTheHostsAtOnceAndLoadedByTheMessageThread)
{
    // VST2's effSetProgram may come on the audio thread: there the change is only recorded.
    // Until the message thread loads it, the host reads that program and its values, and what
    // it sets belongs to it; then the handlers run with its values, once.
    struct Case
    {
        const char* what;
        std::function<void (TestProcessor&, const juce::MemoryBlock& sessionOnFour)> then;   // on the message thread
        int expectedProgram;
    };

    const Case cases[] =
    {
        { "the next tick loads it",        [] (TestProcessor& q, auto&) { q.timerCallback(); },                                  9 },
        { "a save loads it first",         [] (TestProcessor& q, auto&) { saveState (q); },                                      9 },
        { "a later change elsewhere wins", [] (TestProcessor& q, auto&) { onOtherThread ([&] { q.setCurrentProgram (2); }); },   2 },
        { "a restore drops it",            [] (TestProcessor& q, auto& session) { restoreState (q, session); },                  4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        p->setCurrentProgram (4);
        const auto sessionOnFour = saveState (*p);
        p->resetHandlerCalls();

        onOtherThread ([&]
        {
            juce::AudioBuffer<float> block (2, 256);
            block.clear();
            juce::MidiBuffer midi;
            p->processBlock (block, midi);   // this is the audio thread from now on
            p->setCurrentProgram (9);
            EXPECT_EQ (p->getCurrentProgram(), 9);
            hostSets (*p, LevelB, 0.5f);     // automation right after the change
        });

        EXPECT_EQ (p->getCurrentProgram(), 9);
        EXPECT_EQ (p->handlerCallsOf (LevelA), 0) << "loaded on the audio thread";
        EXPECT_EQ (p->value (LevelA), abProgramValue (9, LevelA));
        EXPECT_EQ (p->value (LevelB), 0.5f);
        EXPECT_EQ (p->program (4).records[LevelB].value.load(), abProgramValue (4, LevelB)) << "the program left keeps its values";

        c.then (*p, sessionOnFour);
        EXPECT_EQ (p->getCurrentProgram(), c.expectedProgram);
        p->timerCallback();
        EXPECT_EQ (p->getCurrentProgram(), c.expectedProgram) << "nothing is loaded after it";
        if (c.expectedProgram == 9)
        {
            EXPECT_EQ (p->handlerCallsOf (LevelA), 1);
            EXPECT_EQ (p->value (LevelB), 0.5f) << "the host's value belongs to the program it asked for";
            EXPECT_EQ (p->value (LevelA), abProgramValue (9, LevelA));
            EXPECT_TRUE (settingsTextOf (saveState (*p)).contains ("CURRENTPRESET=\"9\""));
        }
        EXPECT_EQ (p->program (4).records[LevelB].value.load(), abProgramValue (4, LevelB));
        EXPECT_FALSE (p->canUndo());

        // The fixture's values again.
        p->program (9).records[LevelB].value = abProgramValue (9, LevelB);
        p->clearUndoHistory();
    }
}

//==============================================================================
// The message thread's tick loads a program asked for on the audio thread while host threads
// restore a session, save, or change the program, and the audio thread goes on setting values.
// These tests stop the tick's load inside its handlers (the product's hook, at Level A: Level B
// and the toggles are still to come) while another thread acts.

namespace
{
void processSilence (TestProcessor& p)
{
    juce::AudioBuffer<float> block (2, 256);
    block.clear();
    juce::MidiBuffer midi;
    p.processBlock (block, midi);
}

/** Asks for 'program' on an audio thread (a thread that processed a block), then makes the
    message thread the block thread again: other threads are host threads. */
void askOnAudioThread (TestProcessor& p, int program)
{
    onOtherThread ([&] { processSilence (p); p.setCurrentProgram (program); });
    processSilence (p);
}

/** Runs the message thread's tick, whose load stops in the handler of Level A while
    'meanwhile' runs on a thread of its own; the load goes on once 'meanwhile' has returned or
    after 200 ms (a call that waits for the load's end). Returns once both are over. */
void tickWithLoadHeldWhile (TestProcessor& p, std::function<void()> meanwhile)
{
    std::thread other;
    std::atomic<bool> done { false };
    p.onChanged = [&] (int index)
    {
        if (! juce::MessageManager::existsAndIsCurrentThread() || index != LevelA || other.joinable())
            return;
        other = std::thread ([&] { meanwhile(); done = true; });
        for (int waited = 0; waited < 200 && ! done.load(); ++waited)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    };

    p.timerCallback();
    EXPECT_TRUE (other.joinable()) << "the tick loaded no program";
    if (other.joinable())
        other.join();
    p.onChanged = nullptr;
}
} // namespace

TEST_F (ProgramsTest, AHostThreadsRestoreSaveOrProgramChangeWaitsForTheLoadOfTheTick)
{
    // Whatever the host thread does lands on a whole program: the later change wins, no
    // program block takes another's values, and the live values are the program's own.
    p->setCurrentProgram (2);
    const auto sessionOnTwo = saveState (*p);
    juce::MemoryBlock saved;

    struct Case
    {
        const char* what;
        std::function<void()> onHostThread;
        int expectedProgram;
    };

    const Case cases[] =
    {
        { "a restore",        [&] { restoreState (*p, sessionOnTwo); }, 2 },
        { "a program change", [&] { p->setCurrentProgram (2); },         2 },
        { "a save",           [&] { saved = saveState (*p); },           9 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        p->setCurrentProgram (4);
        askOnAudioThread (*p, 9);
        tickWithLoadHeldWhile (*p, c.onHostThread);
        p->timerCallback();

        EXPECT_EQ (p->getCurrentProgram(), c.expectedProgram);
        expectLiveValuesOf (c.expectedProgram);
        EXPECT_TRUE (settingsTextOf (saveState (*p)).contains ("CURRENTPRESET=\"" + juce::String (c.expectedProgram) + "\""));

        if (saved.getSize() > 0)
        {
            // What was saved is the whole program, as the session brings it back.
            restoreState (*p, std::exchange (saved, {}));
            EXPECT_EQ (p->getCurrentProgram(), 9);
            expectLiveValuesOf (9);
        }

        for (int k = 0; k < kTaNumPrograms; ++k)   // the fixture's values again
            for (int i = 0; i < numHost; ++i)
                p->program (k).records[i].value = abProgramValue (k, i);
    }
}

TEST_F (ProgramsTest, StoppingTheTimerOnAHostThreadWaitsForTheTickTheMessageThreadIsIn)
{
    // A host deletes an instance from its own thread while the message thread is inside a
    // tick, here in the load of a program asked for on the audio thread (before the tick's
    // lock): the processor's stop must not return, and its members go, before the tick is over.
    p->setCurrentProgram (4);
    askOnAudioThread (*p, 9);

    std::atomic<bool> inHandler { false }, stopReturnedDuringTheTick { false };
    std::thread host;
    p->onChanged = [&] (int index)
    {
        if (! juce::MessageManager::existsAndIsCurrentThread() || index != LevelA || host.joinable())
            return;
        inHandler = true;
        host = std::thread ([&] { p->stopTimerAndWait(); stopReturnedDuringTheTick = inHandler.load(); });
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        inHandler = false;
    };

    p->timerCallback();
    ASSERT_TRUE (host.joinable()) << "the tick loaded no program";
    host.join();
    p->onChanged = nullptr;

    EXPECT_FALSE (stopReturnedDuringTheTick.load()) << "the stop returned while the tick was still loading";
    EXPECT_EQ (p->getCurrentProgram(), 9);
}

TEST_F (ProgramsTest, HostValuesSetOnTheAudioThreadWhileTheTickLoadsBelongToTheProgramTheHostIsOn)
{
    // What the host sets while the program it asked for loads is that program's and is not
    // lost: not into the program left, nor under the values the load sets after it. A value
    // set after the host asked for yet another program is that one's.
    struct Value { int program; int index; float value; };
    struct Case
    {
        const char* what;
        std::function<void()> onAudioThread;
        std::vector<Value> expected;
        int expectedProgram;
    };

    const Case cases[] =
    {
        { "a value the load has still to set", [&] { hostSets (*p, LevelB, 0.5f); },
          { { 9, LevelB, 0.5f } }, 9 },
        { "a value the load has set already",  [&] { hostSets (*p, SwitchA, 0.0f); },
          { { 9, SwitchA, 0.0f } }, 9 },
        { "a value, another program, a value", [&] { hostSets (*p, LevelB, 0.5f); p->setCurrentProgram (11); hostSets (*p, ToggleB, 1.0f); },
          { { 9, LevelB, 0.5f }, { 11, ToggleB, 1.0f } }, 11 },
        { "the same program again, a value",   [&] { p->setCurrentProgram (9); hostSets (*p, LevelB, 0.5f); },
          { { 9, LevelB, 0.5f } }, 9 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        p->setCurrentProgram (4);
        askOnAudioThread (*p, 9);
        tickWithLoadHeldWhile (*p, [&] { processSilence (*p); c.onAudioThread(); });
        p->timerCallback();   // a program asked for meanwhile is loaded now

        EXPECT_EQ (p->getCurrentProgram(), c.expectedProgram);
        for (int k = 0; k < kTaNumPrograms; ++k)
            for (int i = 0; i < numHost; ++i)
            {
                float expected = abProgramValue (k, i);
                for (const auto& v : c.expected)
                    if (v.program == k && v.index == i)
                        expected = v.value;

                EXPECT_EQ (p->program (k).records[i].value.load(), expected) << "program block " << k << " parameter " << i;
                if (k == c.expectedProgram)
                {
                    EXPECT_EQ (p->value (i), expected) << "live parameter " << i;
                }
            }

        for (const auto& v : c.expected)   // the fixture's values again
            p->program (v.program).records[v.index].value = abProgramValue (v.program, v.index);
    }
}

TEST_F (ProgramsTest, ProgramValuesMakeNoUndoStepsOfTheirOwn)
{
    // A host's program change is the host's own action, like its automation: no step.
    p->setCurrentProgram (4);
    onOtherThread ([&] { p->setCurrentProgram (9); });
    p->timerCallback();
    EXPECT_FALSE (p->canUndo());
    expectLiveValuesOf (9);

    // A preset step through programs is one step.
    p->beginNewTransaction ("Next");
    p->setParameterValue (PresetNext, 1.0f, false);
    EXPECT_EQ (p->getNumActionsInCurrentTransaction(), 1);
    expectLiveValuesOf (10);
}

TEST_F (ProgramsTest, PresetStepsWrapAroundAndUndoReturnsToThePreviousProgram)
{
    struct Case { int start; int command; int target; };
    const Case cases[] =
    {
        { 45, PresetNext, 0 },
        { 0,  PresetPrev, 45 },
        { 10, PresetNext, 11 },
        { 10, PresetPrev, 9 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.start) + (c.command == PresetNext ? " next" : " previous"));
        p->setCurrentProgram (c.start);
        p->clearUndoHistory();

        p->setParameterValue (c.command, 0.5f, false);   // only exactly 1.0 steps
        EXPECT_EQ (p->getCurrentProgram(), c.start);

        HostListener host (*p);
        p->beginNewTransaction ("step");
        p->setParameterValue (c.command, 1.0f, false);
        EXPECT_EQ (p->getCurrentProgram(), c.target);
        expectLiveValuesOf (c.target);
        EXPECT_FALSE (host.take().empty());   // the host hears the new values

        p->setParameterValue (Undo, 1.0f, false);
        EXPECT_EQ (p->getCurrentProgram(), c.start);
        expectLiveValuesOf (c.start);

        p->setParameterValue (Redo, 1.0f, false);
        EXPECT_EQ (p->getCurrentProgram(), c.target);
        expectLiveValuesOf (c.target);

        p->setParameterValue (Undo, 1.0f, false);
        EXPECT_EQ (p->getCurrentProgram(), c.start);
        expectLiveValuesOf (c.start);
    }
}

TEST (PresetSteps, UndoingAStepThroughPresetFilesReturnsToTheExactValuesBefore)
{
    auto p = makeProbe();
    ASSERT_TRUE (p->usePresetFiles);

    // Two presets standing in for files: the step loads the next one, its undo the one before.
    auto first = std::make_unique<TaJuceParamBlock>();
    auto second = std::make_unique<TaJuceParamBlock>();
    first->records[LevelA].value = 0.1f;
    second->records[LevelA].value = 0.3f;
    second->records[ToggleA].value = 1.0f;
    p->onNavigate = [&] (TaJucePresetNavUndoableAction&, bool undoing)
    {
        p->applyParamValues (undoing ? *first : *second, true, false);
    };

    p->applyParamValues (*first, true, false);
    p->beginNewTransaction ("tweak");
    p->setParameterValue (LevelA, 0.15f, false);   // changed after loading, not saved

    p->beginNewTransaction ("Next");
    p->setParameterValue (PresetNext, 1.0f, false);
    EXPECT_FLOAT_EQ (p->value (LevelA), 0.3f);
    EXPECT_EQ (p->value (ToggleA), 1.0f);

    p->setParameterValue (Undo, 1.0f, false);
    EXPECT_FLOAT_EQ (p->value (LevelA), 0.15f);
    EXPECT_EQ (p->value (ToggleA), 0.0f);

    p->setParameterValue (Redo, 1.0f, false);
    EXPECT_FLOAT_EQ (p->value (LevelA), 0.3f);
    EXPECT_EQ (p->value (ToggleA), 1.0f);
}

TEST_F (ProgramsTest, NamesRoundTrip)
{
    for (int k = 0; k < kTaNumPrograms; ++k)
        p->changeProgramName (k, juce::String::fromUTF8 (u8"Mélodie ") + juce::String (k));
    for (int k = 0; k < kTaNumPrograms; ++k)
        EXPECT_EQ (p->getProgramName (k), juce::String::fromUTF8 (u8"Mélodie ") + juce::String (k));

    // A name for a program that does not exist lands on program 0, never outside the 46.
    p->changeProgramName (50, "Far away");
    EXPECT_EQ (p->getProgramName (0), "Far away");
    EXPECT_EQ (p->getProgramName (45), juce::String::fromUTF8 (u8"Mélodie 45"));
}

//==============================================================================
TEST (ABComparison, RoundTripsStepByStep)
{
    auto p = makeProbe();
    p->storeParameterValue (LevelA, 0.1f, false);
    p->storeParameterValue (ToggleB, 1.0f, false);
    p->bSide().records[LevelA].value = 0.7f;
    p->bSide().records[ToggleB].value = 0.0f;
    const float threshold = p->value (Threshold);
    p->clearUndoHistory();

    enum Op { Switch0, Switch1, AtoBCopy, UndoOp, RedoOp };
    struct Step { const char* what; Op op; float live, b, ab; float polarityLive; };
    const Step steps[] =
    {
        { "switch to B",              Switch1,  0.7f, 0.1f, 1, 0 },
        { "switch back to A",         Switch0,  0.1f, 0.7f, 0, 1 },
        { "undo the second switch",   UndoOp,   0.7f, 0.1f, 1, 0 },
        { "undo the first switch",    UndoOp,   0.1f, 0.7f, 0, 1 },
        { "redo the first switch",    RedoOp,   0.7f, 0.1f, 1, 0 },
        { "copy A to B",              AtoBCopy, 0.7f, 0.7f, 1, 0 },
        { "switch: nothing audible",  Switch0,  0.7f, 0.7f, 0, 0 },
        { "undo that switch",         UndoOp,   0.7f, 0.7f, 1, 0 },
        { "undo the copy",            UndoOp,   0.7f, 0.1f, 1, 0 },
        { "switch to the same side",  Switch1,  0.7f, 0.1f, 1, 0 },   // swaps nothing
        { "undo it",                  UndoOp,   0.7f, 0.1f, 1, 0 },
        { "undo the redone switch",   UndoOp,   0.1f, 0.7f, 0, 1 },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        p->beginNewTransaction (s.what);
        switch (s.op)
        {
            case Switch0:  p->setParameterValue (AB, 0.0f, false); break;
            case Switch1:  p->setParameterValue (AB, 1.0f, false); break;
            case AtoBCopy: p->setParameterValue (AtoB, 1.0f, false); break;
            case UndoOp:   p->setParameterValue (Undo, 1.0f, false); break;
            case RedoOp:   p->setParameterValue (Redo, 1.0f, false); break;
        }

        EXPECT_FLOAT_EQ (p->value (LevelA), s.live);
        EXPECT_FLOAT_EQ (p->bSide().records[LevelA].value, s.b);
        EXPECT_EQ (p->value (AB), s.ab);
        EXPECT_EQ (p->value (ToggleB), s.polarityLive);
        if (s.op != UndoOp && s.op != RedoOp)
        {
            EXPECT_EQ (p->getNumActionsInCurrentTransaction(), 1);   // every step is recorded, as one action
        }
    }

    // A/B moves host values only.
    EXPECT_FLOAT_EQ (p->value (Threshold), threshold);
    EXPECT_EQ (p->value (AtoB), 0.0f);
}

TEST (ABComparison, UndoRestoresParametersLeftOutOfAB)
{
    auto p = makeProbe();
    p->notInAB = { SwitchA };
    p->storeParameterValue (SwitchA, 1.0f, false);
    p->storeParameterValue (LevelA, 0.25f, false);
    p->bSide().records[SwitchA].value = 0.0f;
    p->bSide().records[LevelA].value = 0.5f;
    HostListener host (*p);

    p->setParameterValue (AB, 1.0f, false);
    EXPECT_EQ (p->value (SwitchA), 1.0f);              // not part of the comparison
    EXPECT_FLOAT_EQ (p->value (LevelA), 0.5f);
    EXPECT_EQ (p->bSide().records[SwitchA].value.load(), 0.0f);

    bool delayReported = false;
    for (const auto& e : host.take())
        delayReported = delayReported || (e.kind == 'v' && e.index == LevelA && e.value == 0.5f);
    EXPECT_TRUE (delayReported);

    hostSets (*p, SwitchA, 0.0f);                       // changed afterwards by the host
    p->setParameterValue (Undo, 1.0f, false);
    EXPECT_EQ (p->value (SwitchA), 1.0f);              // back to its value at the switch
    EXPECT_FLOAT_EQ (p->value (LevelA), 0.25f);
    EXPECT_FLOAT_EQ (p->bSide().records[LevelA].value, 0.5f);
    EXPECT_EQ (p->value (AB), 0.0f);
}

//==============================================================================
// Program names change on host threads (the host renames a program, restores a session) and on
// the message thread (a preset browser names the current program after a preset), and are read
// on others: the host's program list, a saved session, a copy of a program's block (as the
// product takes its B side). Every name read is whole. Run under ThreadSanitizer in CI.

TEST (ProgramNamesStress, RenamesAndRestoresWhileOtherThreadsReadAndCopyPrograms)
{
    auto p = makeProbe();
    p->usePresetFiles = false;
    const auto nameOf = [] (int k, int take) { return "Program " + juce::String (k) + " take " + juce::String (take); };
    for (int k = 0; k < kTaNumPrograms; ++k)
        p->changeProgramName (k, nameOf (k, 0));
    const auto session = saveState (*p);   // every program at take 0

    // Anything that hangs for a minute is a deadlock: stop the whole run with a message.
    DeadlockWatchdog watchdog ("ProgramNamesStress");

    std::atomic<bool> stop { false };
    std::atomic<int> renames { 0 }, reads { 0 }, torn { 0 };

    std::thread host ([&]
    {
        std::mt19937 rng (21);
        for (int n = 1; ! stop.load(); ++n)
        {
            if (n % 64 == 0)
                restoreState (*p, session);
            else
                p->changeProgramName ((int) (rng() % kTaNumPrograms), nameOf ((int) (rng() % kTaNumPrograms), n));
            renames.fetch_add (1);
        }
    });

    std::thread reader ([&]
    {
        std::mt19937 rng (22);
        auto copy = std::make_unique<TaJuceParamBlock>();
        for (int n = 0; ! stop.load(); ++n)
        {
            const int k = (int) (rng() % kTaNumPrograms);
            if (! p->getProgramName (k).startsWith ("Program "))
                torn.fetch_add (1);
            if (n % 8 == 0)
                ta::copyParamBlock (*copy, p->getProgramBlock (k));
            if (n % 256 == 0)
                saveState (*p);
            reads.fetch_add (1);
        }
    });

    std::mt19937 rng (23);
    const auto end = juce::Time::getMillisecondCounter() + 1000;
    for (int n = 0; juce::Time::getMillisecondCounter() < end; ++n)
    {
        p->changeProgramName (p->getCurrentProgram(), nameOf ((int) (rng() % kTaNumPrograms), -n));
        if (n % 16 == 0)
            pumpMessages (1);
    }

    stop = true;
    host.join();
    reader.join();

    EXPECT_GT (renames.load(), 100);
    EXPECT_GT (reads.load(), 100);
    EXPECT_EQ (torn.load(), 0);
    for (int k = 0; k < kTaNumPrograms; ++k)
        EXPECT_TRUE (p->getProgramName (k).startsWith ("Program ")) << k;
}

//==============================================================================
// The audio thread asks for programs and sets values in a stream while the message thread's
// ticks load what it asked for and a host thread saves. Every value belongs to the program the
// audio thread was on when it set it: each program's block ends with the last value set for
// it, whatever loads ran meanwhile. Run under ThreadSanitizer in CI.

TEST (ProgramLoadsStress, ValuesOfTheAudioThreadStayWithTheProgramItAskedFor)
{
    auto p = makeProbe();
    p->usePresetFiles = false;
    DeadlockWatchdog watchdog ("ProgramLoadsStress");

    // Level A's values name the program and the step: 0.5 + (program x 4096 + step) / 2^22.
    const auto marker = [] (int program, int step) { return 0.5f + (float) (program * 4096 + step % 4096) / 4194304.0f; };
    std::vector<float> lastSet;
    for (int k = 0; k < kTaNumPrograms; ++k)
        lastSet.push_back (p->program (k).records[LevelA].value.load());
    std::atomic<bool> stop { false };
    int asked = p->getCurrentProgram();

    std::thread audio ([&]
    {
        std::mt19937 rng (31);
        juce::AudioBuffer<float> block (2, 64);
        juce::MidiBuffer midi;
        for (int step = 0; ! stop.load(); ++step)
        {
            if (step % 16 == 0)
            {
                block.clear();
                p->processBlock (block, midi);   // the audio thread from the first block on
            }
            if (step % 8 == 1)
            {
                asked = (int) (rng() % kTaNumPrograms);
                p->setCurrentProgram (asked);
            }
            const float v = marker (asked, step);
            hostSets (*p, LevelA, v);
            lastSet[(size_t) asked] = v;
        }
    });

    std::thread host ([&]
    {
        while (! stop.load())
        {
            saveState (*p);
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
        }
    });

    const auto end = juce::Time::getMillisecondCounter() + 1000;
    int ticks = 0;
    for (; juce::Time::getMillisecondCounter() < end; ++ticks)
        p->timerCallback();

    stop = true;
    audio.join();
    host.join();
    p->timerCallback();

    EXPECT_GT (ticks, 10);
    EXPECT_EQ (p->getCurrentProgram(), asked);
    EXPECT_EQ (p->value (LevelA), lastSet[(size_t) asked]);
    const auto programOf = [] (float v) { return v >= 0.5f ? (int) ((v - 0.5f) * 4194304.0f) / 4096 : -1; };
    for (int k = 0; k < kTaNumPrograms; ++k)
    {
        const float v = p->program (k).records[LevelA].value.load();
        EXPECT_EQ (v, lastSet[(size_t) k]) << "program " << k << " holds a value set for program " << programOf (v);
    }
}
