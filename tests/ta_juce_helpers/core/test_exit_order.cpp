// The process's exit order: what is added runs as the process ends, before the static objects
// made before the latest refresh are destroyed (and after those made since), and a preparation
// runs once per process, its objects made before the refresh that follows it. Each case ends a
// child process of its own and reads the order it printed.
#include "ta_juce_helpers/core/TaJuceExitOrder.h"
#include "support/ProcessEndChildren.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace
{
/** A static object that says when it is destroyed. */
struct Noted
{
    explicit Noted (const char* n) : name (n) {}
    ~Noted() { std::printf ("[%s destroyed]", name); std::fflush (stdout); }
    const char* name;
};

Noted& madeBefore()     { static Noted n ("before"); return n; }
Noted& madeAfter()      { static Noted n ("after"); return n; }
Noted& madePrepared()   { static Noted n ("prepared"); return n; }

int preparations = 0;

void theAddedFunction()
{
    std::printf ("[added runs]");
    std::fflush (stdout);
}

struct Case
{
    const char* name;
    bool prepare;       // prepare() twice instead of refresh()
};

const Case cases[] = {
    { "a static object made before the refresh, one made after it", false },
    { "the preparation's object, prepared twice", true },
};
} // namespace

TEST (ExitOrder, WhatIsAddedRunsBeforeTheStaticObjectsMadeBeforeTheLatestRefresh)
{
    const auto runs = tatest::runEveryEndPoint (cases, [] (const Case& c)
    {
        TaJuceExitOrder::add (theAddedFunction);
        TaJuceExitOrder::add (theAddedFunction);         // once only
        if (c.prepare)
        {
            TaJuceExitOrder::addPreparation ([] { madePrepared(); ++preparations; });
            TaJuceExitOrder::prepare();
            TaJuceExitOrder::prepare();
            std::printf ("[%d preparation(s)]", preparations);
        }
        else
        {
            madeBefore();
            TaJuceExitOrder::refresh();
            madeAfter();
        }
        tatest::endProcessNow();
    });

    ASSERT_EQ (runs.size(), 2u);
    for (const auto& run : runs)
        tatest::expectEndedCleanly (run);

    const auto& plain = runs[0].output;
    const auto added = plain.find ("[added runs]");
    ASSERT_NE (added, std::string::npos) << plain;
    EXPECT_EQ (plain.find ("[added runs]", added + 1), std::string::npos) << "ran more than once\n" << plain;
    EXPECT_LT (plain.find ("[after destroyed]"), added) << plain;
    EXPECT_GT (plain.find ("[before destroyed]"), added) << plain;

    const auto& prepared = runs[1].output;
    EXPECT_NE (prepared.find ("[1 preparation(s)]"), std::string::npos) << prepared;
    EXPECT_GT (prepared.find ("[prepared destroyed]"), prepared.find ("[added runs]")) << prepared;
}

TEST (ExitOrder, APrepareBesideOneUnderWayReturnsOnlyOnceThePreparationHasEnded)
{
    // Two threads that may each open a window (a host's thread making an editor, the message
    // thread showing a box): the one that comes second must not go on before what the first
    // one's preparation makes is made.
    static std::atomic<bool> begun { false }, secondAsks { false }, ended { false };
    TaJuceExitOrder::addPreparation ([]
    {
        begun = true;
        while (! secondAsks.load())
            std::this_thread::yield();
        std::this_thread::sleep_for (std::chrono::milliseconds (200));   // the second is inside prepare()
        ended = true;
    });

    std::thread first ([] { TaJuceExitOrder::prepare(); });
    while (! begun.load())
        std::this_thread::yield();

    secondAsks = true;
    TaJuceExitOrder::prepare();
    EXPECT_TRUE (ended.load());
    first.join();
}
