// Peak hold with a clock stepped by hand: holding, decaying, resets, both directions, the
// strict test for new peaks; the process-wide clock seam.

#include "AnalysisTestClock.h"
#include "ta_juce_helpers/analysis/base/PeakHold.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using anatest::ManualAnalysisClock;

// Every scripted time is an offset from this start, and the clock is set to absolute times, so
// each script begins at the same instant.
constexpr juce::int64 t0 = 1700000000000;   // ms since 1970

// One scripted action at a time offset: offer a value, reset, or read the value and compare it
// with x.
struct Step
{
    enum Action { update, reset, read } action;
    juce::int64 atMs;       // relative to t0
    float x;                // offered value (update) or expected value (read)
};

struct Script
{
    const char* name;
    float direction, holdSeconds, decayRate, initial;
    std::vector<Step> steps;
};

// Each script gets its own clock and PeakHold, so no state carries between scripts; the clock
// moves to the step's time before every action, reads included, because getValue works out the
// decay from the clock at the moment it is called.
void run (const Script& script)
{
    ManualAnalysisClock clock (t0);
    PeakHold hold;
    hold.clock = &ManualAnalysisClock::read;
    // initial is the value before any step; reset ignores it and restarts from -1000 for direction
    // 1, or +1000 for directions -1 and 0.5, so -1000 decaying for 0.5 s at 20 per second reads
    // -1010.
    hold.value = script.initial;
    hold.direction = script.direction;
    hold.holdSeconds = script.holdSeconds;
    hold.decayRate = script.decayRate;

    for (const auto& s : script.steps)
    {
        clock.set (t0 + s.atMs);
        switch (s.action)
        {
            case Step::update: hold.update (s.x); break;
            case Step::reset:  hold.reset(); break;
            case Step::read:   EXPECT_FLOAT_EQ (hold.getValue(), s.x) << script.name << ", at " << s.atMs << " ms"; break;
        }
    }
}
}

TEST (PeakHold, HoldThenDecayScripts)
{
    using S = Step;
    // Traced for the first script: the peak 0 at 0 ms is held for 1.5 s, so it reads 0 at 1000 ms,
    // then -10 at 2000 ms after 0.5 s at 20 per second, then -20 at 2500 ms. In the third, -5
    // offered at 2000 ms beats the decayed -13, so -5 becomes the peak and is held until 3000 ms,
    // then falls to -10 by 3500 ms. With direction -1, -1 at 10 ms is not below -3, so -3 is kept
    // and rises to 7 by 1500 ms.
    const Script scripts[] = {
        { "hold 1.5 s, rate 20: only the time beyond the hold decays", 1.0f, 1.5f, 20.0f, -1000.0f,
          { { S::update, 0, 0.0f }, { S::read, 1000, 0.0f }, { S::read, 2000, -10.0f }, { S::read, 2500, -20.0f } } },
        { "a reading during the hold changes nothing", 1.0f, 1.5f, 20.0f, -1000.0f,
          { { S::update, 0, 0.0f }, { S::read, 2000, -10.0f } } },
        { "a new peak while decaying starts the hold again", 1.0f, 1.0f, 10.0f, -1000.0f,
          { { S::update, 0, -3.0f }, { S::read, 2000, -13.0f }, { S::update, 2000, -5.0f },
            { S::read, 2900, -5.0f }, { S::read, 3500, -10.0f } } },
        { "a smaller value offered while decaying is not a peak", 1.0f, 0.0f, 10.0f, -1000.0f,
          { { S::update, 0, 0.0f }, { S::read, 1000, -10.0f }, { S::update, 1000, -20.0f }, { S::read, 1500, -15.0f } } },
        { "hold -1 keeps the peak however much time passes", 1.0f, -1.0f, 20.0f, -1000.0f,
          { { S::update, 0, 4.0f }, { S::read, 100000000, 4.0f }, { S::update, 100000000, 5.0f },
            { S::read, 200000000, 5.0f } } },
        { "a reset decays at once, without a hold", 1.0f, 1.5f, 20.0f, 7.0f,
          { { S::reset, 0, 0.0f }, { S::read, 500, -1010.0f } } },
        { "a reset of a held-for-ever value decays too", 1.0f, -1.0f, 20.0f, 7.0f,
          { { S::reset, 0, 0.0f }, { S::read, 1000, -1020.0f } } },
        { "direction -1 keeps minima and rises", -1.0f, 1.0f, 20.0f, 1000.0f,
          { { S::update, 0, -3.0f }, { S::update, 10, -1.0f }, { S::read, 1000, -3.0f },
            { S::read, 1500, 7.0f } } },
        { "direction -1 resets to +1000 and rises", -1.0f, 1.0f, 20.0f, 0.0f,
          { { S::reset, 0, 0.0f }, { S::read, 500, 1010.0f } } },
        { "direction 0.5 resets to +1000", 0.5f, 1.0f, 20.0f, 0.0f,
          { { S::reset, 0, 0.0f }, { S::read, 0, 1000.0f } } },
        { "the value is not limited", 1.0f, 0.0f, 1000.0f, -1000.0f,
          { { S::update, 0, 0.0f }, { S::read, 3600000, -3600000.0f } } },
    };
    for (const auto& script : scripts)
        run (script);
}

// Only a value strictly beyond the held one restarts the hold: 2 is smaller and the second 3 is
// equal, so lastTime stays at the first peak's time, and inside the 10 s hold nothing decays.
TEST (PeakHold, NewPeaksAreStrict)
{
    ManualAnalysisClock clock (t0);
    PeakHold hold;
    hold.clock = &ManualAnalysisClock::read;
    hold.value = -1000.0f;
    hold.holdSeconds = 10.0f;

    hold.update (3.0f);
    clock.advance (100);
    hold.update (2.0f);
    EXPECT_EQ (hold.value, 3.0f);
    EXPECT_EQ (hold.lastTime.toMilliseconds(), t0);
    clock.advance (100);
    hold.update (3.0f);   // equal: not a new peak
    EXPECT_EQ (hold.lastTime.toMilliseconds(), t0);
    EXPECT_FALSE (hold.decaying);
}

// Reading every 16 ms must end where a single read at 2000 ms ends: 0.25 s of hold, then 1.75 s at
// 12 per second, takes -6 to -27. The decay therefore follows elapsed time and does not drift when
// it is read often, and each decaying read moves lastTime to that read's time.
TEST (PeakHold, DecayIsLinearHoweverOftenItIsRead)
{
    ManualAnalysisClock clock (t0);
    PeakHold often, once;
    for (auto* h : { &often, &once })
    {
        h->clock = &ManualAnalysisClock::read;
        h->value = -1000.0f;
        h->holdSeconds = 0.25f;
        h->decayRate = 12.0f;
        h->update (-6.0f);
    }
    // 125 steps of 16 ms land exactly on 2000 ms.
    for (int ms = 0; ms <= 2000; ms += 16)
    {
        clock.set (t0 + ms);
        often.getValue();
    }
    clock.set (t0 + 2000);
    EXPECT_FLOAT_EQ (once.getValue(), -6.0f - 1.75f * 12.0f);
    EXPECT_NEAR (often.getValue(), once.getValue(), 1e-4f);
    EXPECT_TRUE (often.decaying);
    EXPECT_EQ (often.lastTime.toMilliseconds(), t0 + 2000);
}

// With no clock assigned, PeakHold reads the live ManualAnalysisClock: reset records t0, and 500
// ms later -1000 has decayed by 10 at 20 per second.
TEST (PeakHold, DefaultClockIsTheProcessWideSeam)
{
    ManualAnalysisClock clock (t0);
    PeakHold hold;   // default clock
    hold.decayRate = 20.0f;
    hold.reset();
    EXPECT_EQ (hold.lastTime.toMilliseconds(), t0);
    clock.advance (500);
    EXPECT_FLOAT_EQ (hold.getValue(), -1010.0f);
}

// Without a ManualAnalysisClock alive, the time that reset records must lie between two wall-clock
// readings taken around it.
TEST (PeakHold, DefaultClockWithoutATestClockIsTheWallClock)
{
    PeakHold hold;
    const auto before = juce::Time::currentTimeMillis();
    hold.reset();
    const auto after = juce::Time::currentTimeMillis();
    EXPECT_GE (hold.lastTime.toMilliseconds(), before);
    EXPECT_LE (hold.lastTime.toMilliseconds(), after);
}
