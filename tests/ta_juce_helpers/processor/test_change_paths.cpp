// Parameter change paths: the central setter with its commands, tolerance, recursion and
// nesting checks, undo steps (single and merged), host gestures, the host's own path, and
// changes made off the message thread, also while the message thread undoes.
#include "ChangePathsSupport.h"
#include "support/DeadlockWatchdog.h"

#include <cmath>
#include <thread>

using namespace TestParam;
using namespace tatest;

namespace
{
juce::AudioBuffer<float> silentBlock (int channels, int samples)
{
    juce::AudioBuffer<float> b (channels, samples);
    b.clear();
    return b;
}

juce::AudioPlayHead::FrameRate framesPerSecond (int fps)
{
    return juce::AudioPlayHead::FrameRate().withBaseRate (fps);
}
} // namespace

//==============================================================================
TEST (ChangePaths, UndoAndRedoCommandsActOnlyOnExactlyOne)
{
    auto p = makeProbe();

    for (float v : { 0.1f, 0.2f, 0.3f })
    {
        p->beginNewTransaction();
        p->setParameterValue (LevelA, v, false);
    }

    struct Step { int command; float value; float delayAfter; };
    const Step steps[] =
    {
        { Undo, 0.5f,      0.3f },
        { Undo, 0.0f,      0.3f },
        { Undo, 0.999999f, 0.3f },
        { Undo, 1.0f,      0.2f },
        { Undo, 1.0f,      0.1f },   // 1.0 twice: two transactions
        { Redo, 0.5f,      0.1f },
        { Redo, 1.0f,      0.2f },
        { Redo, 1.0f,      0.3f },
        { Redo, 1.0f,      0.3f },   // nothing left to redo
        { Undo, 1.0f,      0.2f },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (juce::String (s.command == Undo ? "Undo " : "Redo ") + juce::String (s.value, 6));
        p->setParameterValue (s.command, s.value, false);
        EXPECT_FLOAT_EQ (p->value (LevelA), s.delayAfter);
    }

    // The commands are not values: their records keep 0.
    EXPECT_EQ (p->value (Undo), 0.0f);
    EXPECT_EQ (p->value (Redo), 0.0f);
}

TEST (ChangePaths, OneDragIsOneStepAndItsUndoReachesTheHost)
{
    auto p = makeProbe();
    p->setParameterValue (LevelA, 0.2f, false);   // before the drag, its own step

    // What the editor does for one drag of the "Level A" control.
    p->beginNewTransaction ("Level A");
    p->getParamRecord (LevelA).userGesture = true;
    p->ensureParameterGestureBegun (LevelA);
    for (float v : { 0.3f, 0.45f, 0.6f })
        p->setParameterValue (LevelA, v, false);
    p->getParamRecord (LevelA).userGesture = false;
    p->endParameterGesture (LevelA);

    EXPECT_EQ (p->getNumActionsInCurrentTransaction(), 1);

    HostListener host (*p);
    p->setParameterValue (Undo, 1.0f, false);
    EXPECT_FLOAT_EQ (p->value (LevelA), 0.2f);
    EXPECT_EQ (host.take(), (std::vector<HostListener::Event> { { 'v', LevelA, 0.2f } }));

    p->setParameterValue (Redo, 1.0f, false);
    EXPECT_FLOAT_EQ (p->value (LevelA), 0.6f);
    EXPECT_EQ (host.take(), (std::vector<HostListener::Event> { { 'v', LevelA, 0.6f } }));

    // A drag that changes two parameters: one undo reverts both.
    p->beginNewTransaction ("Toggle");
    p->setParameterValue (ToggleA, 1.0f, false);
    p->setParameterValue (LevelB, 0.125f, false);
    p->setParameterValue (ToggleA, 0.0f, false);
    p->setParameterValue (ToggleA, 1.0f, false);
    p->setParameterValue (Undo, 1.0f, false);
    EXPECT_EQ (p->value (ToggleA), 0.0f);
    EXPECT_EQ (p->value (LevelB), 0.0f);
    EXPECT_FLOAT_EQ (p->value (LevelA), 0.6f);
}

TEST (ChangePaths, ToleranceDecidesWhetherAnythingHappensUnlessForced)
{
    auto p = makeProbe();
    ASSERT_FLOAT_EQ (p->paramChangeTolerance, 1.0e-6f);
    const float nan = std::numeric_limits<float>::quiet_NaN();

    struct Case { float from, to; bool force; bool proceeds; float stored; };
    const Case cases[] =
    {
        { 0.5f, 0.5000005f, false, false, 0.5f },
        { 0.5f, 0.5000005f, true,  true,  0.5000005f },
        { 0.5f, 0.5f,       true,  true,  0.5f },        // forced: stored and dispatched again
        { 0.5f, 0.500002f,  false, true,  0.500002f },
        { 0.5f, 0.499998f,  false, true,  0.499998f },
        { 0.5f, nan,        false, false, 0.5f },
        { 0.5f, nan,        true,  true,  0.0f },
        { 0.0f, 1.5f,       false, true,  1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from, 7) + " -> " + juce::String (c.to, 7) + (c.force ? " forced" : ""));
        p->storeParameterValue (LevelA, c.from, false);
        p->clearUndoHistory();
        p->resetHandlerCalls();

        p->setParameterValue (LevelA, c.to, c.force);

        EXPECT_EQ (p->value (LevelA), c.stored);
        EXPECT_EQ (p->handlerCallsOf (LevelA), c.proceeds ? 1 : 0);
        EXPECT_EQ (p->canUndo(), c.proceeds);
    }
}

TEST (ChangePaths, NestedChangeOfANonMetaParameterIsReportedAndStillMade)
{
    struct Case { int outer; bool reported; const char* stackLine; };
    const Case cases[] =
    {
        { SwitchA, true,  "0: Switch A" },
        { Routing, false, nullptr },   // a meta parameter may change others
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.outer);
        auto p = makeProbe();
        bool armed = true;
        p->onChanged = [&] (int index)
        {
            if (index == c.outer && armed)
            {
                armed = false;
                p->setParameterValue (LevelB, 0.25f, false);
            }
        };

        DebugOutputCapture out;
        p->setParameterValue (c.outer, 0.052f, false);

        EXPECT_FLOAT_EQ (p->value (LevelB), 0.25f);
        EXPECT_FLOAT_EQ (p->value (c.outer), 0.052f);
        const auto text = out.text();
        EXPECT_EQ (text.contains ("ERROR: A parameter was changed by another parameter without the META flag set"), c.reported) << text;
        if (c.stackLine != nullptr)
        {
            EXPECT_TRUE (text.contains (c.stackLine)) << text;
            EXPECT_TRUE (text.contains ("1: Level B")) << text;
        }
    }

    // A meta parameter's handler that sets another internal parameter reports nothing.
    auto p = makeProbe();
    p->onChanged = [&] (int index)
    {
        if (index == Choice)
            p->setParameterValue (Selector, 0.001f, false);
    };
    DebugOutputCapture out;
    p->setParameterValue (Choice, 0.003f, false);
    EXPECT_EQ (ta::decodeParamChoice (p->value (Choice)), 3);
    EXPECT_FLOAT_EQ (p->value (Selector), 0.001f);
    EXPECT_FALSE (out.text().contains ("META")) << out.text();
}

TEST (ChangePaths, RunawayRecursionStopsGrowingTheStackButEverySetRuns)
{
    auto p = makeProbe();
    int nested = 0;
    p->onChanged = [&] (int index)
    {
        if (index == LevelA && nested < 299)
        {
            ++nested;
            p->setParameterValue (LevelA, (nested % 2) != 0 ? 0.7f : 0.3f, false);
        }
    };

    {
        DebugOutputCapture out;
        p->setParameterValue (LevelA, 0.3f, false);   // 300 sets, one inside the other

        EXPECT_EQ (p->handlerCallsOf (LevelA), 300);
        EXPECT_FLOAT_EQ (p->value (LevelA), 0.7f);
        EXPECT_EQ (out.count ("ERROR: check for recursion."), 300 - 256);
    }

    // Afterwards the setter is back at its outermost level: a plain set reports nothing.
    p->onChanged = nullptr;
    DebugOutputCapture out;
    p->setParameterValue (SwitchA, 1.0f, false);
    EXPECT_TRUE (out.text().isEmpty()) << out.text();
}

TEST (ChangePaths, ConsequenceOfAUserGestureGetsItsOwnHostGesture)
{
    auto p = makeProbe();
    HostListener host (*p);

    p->getParamRecord (LevelA).userGesture = true;   // the user grabs control A
    p->ensureParameterGestureBegun (LevelA);
    p->setParameterValue (LevelA, 0.4f, false);
    p->setParameterValue (ToggleB, 1.0f, false);        // the product changes B
    p->setParameterValue (ToggleB, 0.0f, false);        // B again: no second gesture
    p->setParameterValue (Routing, 0.052f, false);        // not sent to the host: no gesture
    hostSets (*p, SwitchB, 1.0f);                          // the host's own change: nothing back
    p->getParamRecord (LevelA).userGesture = false;  // the user lets go
    p->endParameterGesture (LevelA);
    p->setParameterValue (ToggleB, 1.0f, false);        // no gesture in progress any more

    using E = HostListener::Event;
    const std::vector<E> expected =
    {
        { 'b', LevelA, 0 }, { 'v', LevelA, 0.4f },
        { 'b', ToggleB, 0 }, { 'v', ToggleB, 1.0f }, { 'v', ToggleB, 0.0f },
        { 'e', LevelA, 0 }, { 'e', ToggleB, 0 },
        { 'v', ToggleB, 1.0f },
    };
    EXPECT_EQ (host.take(), expected);
}

TEST (ChangePaths, HostChangesAreNeitherEchoedNorUndoable)
{
    auto p = makeProbe();
    HostListener host (*p);

    // A user gesture on another parameter does not pull host changes into gestures.
    p->getParamRecord (LevelA).userGesture = true;
    p->ensureParameterGestureBegun (LevelA);
    host.take();

    for (bool fromAnotherThread : { false, true })
        for (int i = 0; i < numHost; ++i)
        {
            SCOPED_TRACE (juce::String (i) + (fromAnotherThread ? " from another thread" : " on the message thread"));
            p->clearUndoHistory();
            p->resetHandlerCalls();
            const float v = fromAnotherThread ? 0.75f : 0.25f;

            if (fromAnotherThread)
                onOtherThread ([&] { hostSets (*p, i, v); });
            else
                hostSets (*p, i, v);
            p->timerCallback();   // would hand over anything queued

            EXPECT_FLOAT_EQ (p->value (i), v);
            EXPECT_EQ (p->hostHandlerCallsOf (i), 1);   // the handler saw the host's store
            EXPECT_FALSE (p->getParamRecord (i).hostSetting);
            EXPECT_FALSE (p->canUndo());
            EXPECT_EQ (p->getNumPendingUndoRecords(), 0);
            EXPECT_TRUE (host.take().empty());
        }

    p->getParamRecord (LevelA).userGesture = false;
    p->endParameterGesture (LevelA);
}

TEST (ChangePaths, ChangesAndCommandsOffTheMessageThreadWaitForTheTimer)
{
    auto p = makeProbe();
    p->usePresetFiles = false;
    p->program (1).records[LevelB].value = 0.5f;

    // A value is stored at once on its own thread; its undo step reaches the history at the
    // next tick.
    onOtherThread ([&]
    {
        p->setParameterValue (LevelA, 0.4f, false);
        EXPECT_FLOAT_EQ (p->value (LevelA), 0.4f);
    });
    EXPECT_FALSE (p->canUndo());
    EXPECT_EQ (p->getNumPendingUndoRecords(), 1);
    p->timerCallback();
    EXPECT_EQ (p->getNumPendingUndoRecords(), 0);
    ASSERT_TRUE (p->canUndo());

    // Commands: nothing happens on the other thread, the timer carries them out.
    struct Case
    {
        const char* what;
        int command;
        std::function<bool()> done;
    };
    const Case cases[] =
    {
        { "undo",       Undo,       [&] { return p->value (LevelA) == 0.0f; } },
        { "redo",       Redo,       [&] { return p->value (LevelA) == 0.4f; } },
        { "A/B",        AB,         [&] { return p->value (AB) == 1.0f && p->value (LevelA) == 0.0f; } },
        { "A to B",     AtoB,       [&] { return p->bSide().records[LevelA].value == 0.0f; } },
        { "next",       PresetNext, [&] { return p->getCurrentProgram() == 1 && p->value (LevelB) == 0.5f; } },
        { "previous",   PresetPrev, [&] { return p->getCurrentProgram() == 0; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        p->beginNewTransaction();
        onOtherThread ([&] { p->setParameterValue (c.command, 1.0f, false); });
        EXPECT_FALSE (c.done());
        p->timerCallback();
        EXPECT_TRUE (c.done());
    }
}

TEST (ChangePaths, ChangesMadeWhileAnUndoRunsAreStoredAndTheirStepsKept)
{
    auto p = makeProbe (2, 48000.0, 256);
    TestPlayHead head;
    head.hasFrameRate = true;
    head.frameRate = framesPerSecond (25);
    p->setPlayHead (&head);

    p->setParameterValue (LevelA, 0.5f, false);   // the step to undo
    ASSERT_EQ (p->peekTimecodeFrameRateIndex(), 6);

    bool done = false;
    p->onChanged = [&] (int index)
    {
        if (index != LevelA || ! p->isPerformingUndoRedo() || done)
            return;
        done = true;

        // While the message thread is inside the undo: the audio thread writes the host's
        // frame rate back, and the host automates a parameter.
        onOtherThread ([&]
        {
            auto block = silentBlock (2, 256);
            juce::MidiBuffer midi;
            p->processBlock (block, midi);
            hostSets (*p, LevelB, 0.25f);
        });

        // A handler's own change during the undo: stored, though not recordable.
        p->setParameterValue (ToggleA, 1.0f, false);
    };

    p->setParameterValue (Undo, 1.0f, false);
    ASSERT_TRUE (done);
    p->onChanged = nullptr;

    EXPECT_EQ (p->value (LevelA), 0.0f);
    EXPECT_EQ (p->peekTimecodeFrameRateIndex(), 2);
    EXPECT_EQ (p->getParameterText (TimecodeFramerate), "25 fps");
    EXPECT_FLOAT_EQ (p->value (LevelB), 0.25f);
    EXPECT_EQ (p->value (ToggleA), 1.0f);

    // The write-back's step waited through the undo and reaches the history now.
    EXPECT_EQ (p->getNumPendingUndoRecords(), 1);
    p->timerCallback();
    EXPECT_EQ (p->getNumPendingUndoRecords(), 0);
    p->setParameterValue (Undo, 1.0f, false);
    EXPECT_EQ (p->peekTimecodeFrameRateIndex(), 6);
    EXPECT_EQ (p->getNumDroppedUndoRecords(), 0);

    p->setPlayHead (nullptr);
}

TEST (ChangePaths, FullHandOverQueueIsReportedNotSilent)
{
    auto p = makeProbe();
    LogCapture log;
    constexpr int numChanges = 1100;

    onOtherThread ([&]
    {
        for (int i = 0; i < numChanges; ++i)
            p->setParameterValue (LevelA, (i % 2) != 0 ? 0.25f : 0.75f, false);
    });

    // Every value was stored; what the queue could not hold is counted.
    EXPECT_FLOAT_EQ (p->value (LevelA), 0.25f);
    const int dropped = p->getNumDroppedUndoRecords();
    EXPECT_GT (dropped, 0);
    EXPECT_EQ (dropped + p->getNumPendingUndoRecords(), numChanges);

    p->timerCallback();
    p->timerCallback();
    EXPECT_EQ (p->getNumPendingUndoRecords(), 0);
    EXPECT_TRUE (p->canUndo());

    int warnings = 0;
    for (const auto& line : log.lines())
        if (line.startsWith ("WARNING: ") && line.contains (juce::String (dropped) + " undo steps"))
            ++warnings;
    EXPECT_EQ (warnings, 1) << log.lines().joinIntoString ("\n");
}

//==============================================================================
// One thread acts as the audio thread (host automation through the parameter objects, blocks
// with a playing transport whose frame rate changes), another as a host thread (program
// changes and names, parameter texts), while the message thread undoes, redoes, switches
// programs and A/B sides and makes user changes. Run under ThreadSanitizer in CI.

TEST (ChangePathsStress, AudioAndHostThreadsAgainstUndoProgramsAndAB)
{
    constexpr int blockSize = 128;
    auto p = makeProbe (2, 48000.0, blockSize);
    p->usePresetFiles = false;
    for (int k = 0; k < kTaNumPrograms; ++k)
    {
        auto& b = p->program (k);
        b.records[LevelA].value = (float) k / 100.0f;
        b.records[ToggleA].value = (float) (k % 2);
        b.records[TimecodeFramerate].value = ta::encodeParamChoice (k % 13);
        p->changeProgramName (k, "Program " + juce::String (k));
    }
    p->startTimer (50);

    // Anything that hangs for a minute is a deadlock: stop the whole run with a message.
    DeadlockWatchdog watchdog ("ChangePathsStress");

    std::atomic<bool> stop { false };
    std::atomic<int> audioBlocks { 0 }, hostRounds { 0 };

    std::thread audio ([&]
    {
        TestPlayHead head;
        head.hasFrameRate = true;
        p->setPlayHead (&head);
        std::mt19937 rng (1);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        const int automated[] = { LevelA, LevelB, SwitchA, ToggleB };
        auto block = silentBlock (2, blockSize);
        juce::MidiBuffer midi;

        for (int n = 0; ! stop.load(); ++n)
        {
            for (int index : automated)
                hostSets (*p, index, unit (rng));

            head.frameRate = framesPerSecond ((n / 50) % 2 == 0 ? 25 : 30);
            p->processBlock (block, midi);
            head.advance (blockSize);
            audioBlocks.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::microseconds (50));   // many more blocks than real time
        }
        p->setPlayHead (nullptr);
    });

    std::thread hostThread ([&]
    {
        std::mt19937 rng (2);
        for (int n = 0; ! stop.load(); ++n)
        {
            if (n % 4 == 0)
                p->setCurrentProgram ((int) (rng() % 52) - 3);   // a few outside 0..45
            p->changeProgramName ((int) (rng() % 46), "Host " + juce::String (n));
            EXPECT_TRUE (p->getProgramName ((int) (rng() % 50)).isNotEmpty());
            for (int i : { (int) Routing, (int) TimecodeFramerate, (int) LevelA })
                EXPECT_TRUE (p->getParameters()[i]->getCurrentValueAsText().isNotEmpty());
            hostRounds.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });

    std::mt19937 rng (3);
    const auto end = juce::Time::getMillisecondCounter() + 3000;
    int operations = 0;
    while (juce::Time::getMillisecondCounter() < end)
    {
        switch (rng() % 10)
        {
            case 0: p->setParameterValue (Undo, 1.0f, false); break;
            case 1: p->setParameterValue (Redo, 1.0f, false); break;
            case 2: p->beginNewTransaction ("A/B"); p->setParameterValue (AB, p->value (AB) != 0.0f ? 0.0f : 1.0f, false); break;
            case 3: p->beginNewTransaction ("A to B"); p->setParameterValue (AtoB, 1.0f, false); break;
            case 4: p->beginNewTransaction ("Next"); p->setParameterValue (PresetNext, 1.0f, false); break;
            case 5: p->beginNewTransaction ("Previous"); p->setParameterValue (PresetPrev, 1.0f, false); break;
            case 6:
            {
                // A drag of a control, as the editor makes it.
                const int index = (rng() % 2) != 0 ? LevelA : ToggleA;
                p->beginNewTransaction ("drag");
                p->getParamRecord (index).userGesture = true;
                p->ensureParameterGestureBegun (index);
                for (int i = 0; i < 3; ++i)
                    p->setParameterValue (index, (float) (rng() % 1000) / 1000.0f, false);
                p->getParamRecord (index).userGesture = false;
                p->endParameterGesture (index);
                break;
            }
            case 7: p->timerCallback(); break;
            case 8: p->changeProgramName (p->getCurrentProgram(), p->getProgramName ((int) (rng() % 46)) + "+"); break;
            default: pumpMessages (1); break;
        }
        ++operations;
    }

    stop = true;
    audio.join();
    hostThread.join();
    p->stopTimer();

    EXPECT_GT (audioBlocks.load(), 100);
    EXPECT_GT (hostRounds.load(), 100);
    EXPECT_GT (operations, 1000);

    // Every undo step handed over by the other threads reaches the history.
    p->timerCallback();
    EXPECT_EQ (p->getNumDroppedUndoRecords(), 0);
    EXPECT_EQ (p->getNumPendingUndoRecords(), 0);

    // Every stored value is a valid one.
    auto valid = [] (float v) { return std::isfinite (v) && v >= 0.0f && v <= 1.0f; };
    for (int k = 0; k < kTaNumPrograms; ++k)
        for (int i = 0; i < numHost; ++i)
        {
            EXPECT_TRUE (valid (p->program (k).records[i].value)) << k << "/" << i;
            EXPECT_TRUE (valid (p->bSide().records[i].value)) << i;
        }
    EXPECT_TRUE (p->value (AB) == 0.0f || p->value (AB) == 1.0f);
    EXPECT_GE (p->getCurrentProgram(), 0);
    EXPECT_LT (p->getCurrentProgram(), kTaNumPrograms);

    // The history is whole: from its newest end it undoes to the start and redoes back.
    for (int i = 0; p->canRedo() && i < 100000; ++i)
        p->setParameterValue (Redo, 1.0f, false);
    int undos = 0, redos = 0;
    while (p->canUndo() && undos < 100000) { p->setParameterValue (Undo, 1.0f, false); ++undos; }
    while (p->canRedo() && redos < 100000) { p->setParameterValue (Redo, 1.0f, false); ++redos; }
    EXPECT_GT (undos, 0);
    EXPECT_EQ (undos, redos);
    EXPECT_FALSE (p->canRedo());

    // And the paths still work: a write-back from an audio thread is stored, recorded, undone.
    p->setTimecodeFrameRateIndex (6);
    p->beginNewTransaction();
    onOtherThread ([&]
    {
        TestPlayHead head;
        head.hasFrameRate = true;
        head.frameRate = framesPerSecond (25);
        p->setPlayHead (&head);
        auto block = silentBlock (2, blockSize);
        juce::MidiBuffer midi;
        p->processBlock (block, midi);
        p->setPlayHead (nullptr);
    });
    EXPECT_EQ (p->getParameterText (TimecodeFramerate), "25 fps");
    p->timerCallback();
    p->setParameterValue (Undo, 1.0f, false);
    EXPECT_EQ (p->getParameterText (TimecodeFramerate), "30 fps");
}
