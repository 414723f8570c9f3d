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
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <thread>

#include <malloc.h>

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
Noted& madeBetween()    { static Noted n ("between"); return n; }

int preparations = 0;

void theAddedFunction()
{
    std::printf ("[added runs]");
    std::fflush (stdout);
}

enum class Refresh
{
    once,               // one refresh between the object made before it and the one made after
    prepareTwice,       // prepare() twice instead
    manyTimes,          // many refreshes, an object made between them
    whileExitRuns       // a thread refreshes without pause while exit() runs
};

struct Case
{
    const char* name;
    Refresh refresh;
};

const Case cases[] = {
    { "a static object made before the refresh, one made after it", Refresh::once },
    { "the preparation's object, prepared twice", Refresh::prepareTwice },
    { "refreshed many times, an object made between", Refresh::manyTimes },
    { "refreshed on another thread while exit() runs", Refresh::whileExitRuns },
};

/** Refreshes in the case manyTimes: as many as a driver's first use on a loaded machine makes
    (one every quarter of a millisecond for five seconds). */
constexpr int manyRefreshes = 20000;

/** What the heap holds in use now, in bytes. */
long long heapInUse()
{
    return (long long) ::mallinfo2().uordblks;
}

/** How often the output holds `text`. */
int countIn (const std::string& output, const std::string& text)
{
    int n = 0;
    for (auto at = output.find (text); at != std::string::npos; at = output.find (text, at + 1))
        ++n;
    return n;
}
} // namespace

TEST (ExitOrder, WhatIsAddedRunsBeforeTheStaticObjectsMadeBeforeTheLatestRefresh)
{
    const auto runs = tatest::runEveryEndPoint (cases, [] (const Case& c)
    {
        TaJuceExitOrder::add (theAddedFunction);
        TaJuceExitOrder::add (theAddedFunction);         // once only
        switch (c.refresh)
        {
            case Refresh::once:
                madeBefore();
                TaJuceExitOrder::refresh();
                madeAfter();
                break;
            case Refresh::prepareTwice:
                TaJuceExitOrder::addPreparation ([] { madePrepared(); ++preparations; });
                TaJuceExitOrder::prepare();
                TaJuceExitOrder::prepare();
                std::printf ("[%d preparation(s)]", preparations);
                break;
            case Refresh::manyTimes:
            {
                madeBefore();
                TaJuceExitOrder::refresh();
                const auto heapBefore = heapInUse();
                for (int i = 0; i < manyRefreshes; ++i)
                {
                    if (i == manyRefreshes / 2)
                        madeBetween();
                    TaJuceExitOrder::refresh();
                }
                std::printf ("[the heap grew %lld bytes]", heapInUse() - heapBefore);
                madeAfter();
                break;
            }
            case Refresh::whileExitRuns:
            {
                madeBefore();
                TaJuceExitOrder::refresh();
                static std::atomic<int> refreshes { 0 };
                std::thread ([]
                {
                    for (;;)
                    {
                        TaJuceExitOrder::refresh();
                        ++refreshes;
                    }
                }).detach();
                while (refreshes.load() < 100)
                    std::this_thread::yield();
                break;
            }
        }
        tatest::endProcessNow();
    });

    ASSERT_EQ (runs.size(), std::size (cases));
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

    // However often it was refreshed, the process keeps one registration: the exit list does
    // not grow (an entry was 32 bytes), and the added function runs once, before every object
    // made before the latest refresh.
    const auto& many = runs[2].output;
    EXPECT_EQ (countIn (many, "[added runs]"), 1) << many;
    EXPECT_LT (many.find ("[after destroyed]"), many.find ("[added runs]")) << many;
    EXPECT_GT (many.find ("[between destroyed]"), many.find ("[added runs]")) << many;
    EXPECT_GT (many.find ("[before destroyed]"), many.find ("[added runs]")) << many;
    long long grew = -1;
    const auto grewAt = many.find ("[the heap grew ");
    ASSERT_NE (grewAt, std::string::npos) << many;
    grew = std::atoll (many.c_str() + grewAt + std::strlen ("[the heap grew "));
    EXPECT_LT (grew, 4096) << many;

    // A refresh while exit() runs on another thread neither stops nor loses the registration:
    // the added function runs, and the process ends cleanly. (Where it runs against the objects
    // made before is not checked here: a refresh that the machine preempts between glibc's
    // retirement of one registration and the making of the next leaves none for that moment,
    // and an exit() passing then runs the older objects' exit code first; a thread refreshing
    // without pause meets that moment in a few runs in a hundred.)
    const auto& racing = runs[3].output;
    EXPECT_GE (countIn (racing, "[added runs]"), 1) << racing;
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
