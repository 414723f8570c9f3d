// Instances come and go on host threads while editors work on their groups; editors and the
// host go on reading while another thread ends the process.
#include "velidor/registry/RegistryTestSupport.h"
#include "support/ProcessEndChildren.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <unordered_set>

using namespace VelidorParam;
using namespace tatest;

namespace
{
//==============================================================================
// Instances are made and destroyed on several host threads while editors on other threads read
// and change their group's rows and names, and the message thread runs every instance's timer.
TEST (RegistryStress, InstancesComeAndGoWhileEditorsWorkOnTheirGroups)
{
    tatest::ensureMessageManager();
    ASSERT_TRUE (VelidorProcessor::getRegisteredInstances().isEmpty());

    constexpr int numEditors = 3;
    constexpr int numHosts = 3;
    constexpr int numGroupsUsed = 4;

    std::mutex deadLock;
    std::unordered_set<juce::uint64> deadSerials;
    auto isDead = [&] (juce::uint64 s) { std::lock_guard<std::mutex> g (deadLock); return deadSerials.count (s) != 0; };

    std::atomic<bool> stop { false };
    std::atomic<int> running { numEditors + numHosts };
    std::atomic<int> created { 0 }, destroyed { 0 }, rowCalls { 0 }, staleRowsRefused { 0 };
    std::atomic<int> staleRowsAccepted { 0 }, badRows { 0 }, badNameLists { 0 };

    // Each editor works through its own instance, as an editor does through its processor.
    std::vector<ProcessorPtr> editorInstances;
    for (int i = 0; i < numEditors; ++i)
    {
        editorInstances.push_back (makeProcessor (i == 0 ? 1 : 2));
        putInGroup (*editorInstances.back(), i % numGroupsUsed);
    }

    auto makeOnThisThread = [] (int channels)
    {
        // What a host adapter does on its own thread: factory, layout, prepare.
        ProcessorPtr p (dynamic_cast<VelidorProcessor*> (createPluginFilter()));
        prepareWithLayout (*p, channels, 48000.0, 256);
        return p;
    };

    auto destroyOnThisThread = [&] (ProcessorPtr& p)
    {
        const auto serial = p->getSerialNumber();
        {
            // JUCE's Linux plug-in wrappers delete the processor under the message-manager lock.
            const juce::MessageManagerLock mml;
            p.reset();
        }
        std::lock_guard<std::mutex> g (deadLock);
        deadSerials.insert (serial);
        ++destroyed;
    };

    std::vector<std::thread> threads;

    for (int h = 0; h < numHosts; ++h)
        threads.emplace_back ([&, h]
        {
            std::mt19937 rng ((unsigned) (100 + h));
            std::vector<ProcessorPtr> mine;
            while (! stop)
            {
                if (mine.size() < 3 || rng() % 2 == 0)
                {
                    mine.push_back (makeOnThisThread (1 + (int) (rng() % 2)));
                    putInGroup (*mine.back(), (int) (rng() % numGroupsUsed));
                    ++created;
                }
                else
                {
                    auto it = mine.begin() + (long) (rng() % mine.size());
                    destroyOnThisThread (*it);
                    mine.erase (it);
                }
            }
            for (auto& p : mine)
                destroyOnThisThread (p);
            --running;
        });

    for (int e = 0; e < numEditors; ++e)
        threads.emplace_back ([&, e]
        {
            std::mt19937 rng ((unsigned) (200 + e));
            auto& self = *editorInstances[(size_t) e];
            int n = 0;
            juce::Array<ChannelStripInfo> keptRows;   // rows an editor still shows a while later
            while (! stop)
            {
                const auto rows = self.getGroupChannels();
                for (const auto& r : rows)
                    if (r.owner == nullptr || r.channel < 0 || r.channel > 1)
                        ++badRows;
                if (++n % 256 == 0 || keptRows.isEmpty())
                    keptRows = rows;

                const auto& from = rng() % 2 == 0 ? rows : keptRows;
                if (! from.isEmpty())
                {
                    auto row = from[(int) (rng() % (unsigned) from.size())];
                    const bool deadBefore = isDead (row.ownerSerial);
                    bool accepted = false;
                    switch (rng() % 5)
                    {
                        case 0: row.delayAmount = (float) (rng() % 480) / 240000.0f;
                                accepted = VelidorProcessor::setChannelDelay (row); break;
                        case 1: row.polarity = ! row.polarity;
                                accepted = VelidorProcessor::setChannelPolarity (row); break;
                        case 2: row.bypass = ! row.bypass;
                                accepted = VelidorProcessor::setChannelBypass (row); break;
                        case 3: accepted = VelidorProcessor::setGroupReference (row); break;
                        default: row.trackName = "Track " + juce::String (++n) + "[L]";
                                 accepted = VelidorProcessor::renameTrack (row); break;
                    }
                    ++rowCalls;
                    if (deadBefore)
                        ++(accepted ? staleRowsAccepted : staleRowsRefused);
                }

                switch (rng() % 8)
                {
                    case 0:
                    {
                        const auto names = VelidorProcessor::getGroupNameList();
                        if (names.size() < 2 || names.size() > 16)
                            ++badNameLists;
                        break;
                    }
                    case 1: self.renameGroup ("Editor " + juce::String (e) + " " + juce::String (++n)); break;
                    case 2: self.getGroupName(); VelidorProcessor::notifyGroupNamesChanged(); break;
                    case 3: self.setGroupBypass (rng() % 2 == 0); break;
                    case 4: putInGroup (self, (int) (rng() % numGroupsUsed)); break;
                    case 5: VelidorProcessor::getUncorrelatedTracks(); self.setShowNoCorrelationReport (false); break;
                    default: break;
                }
            }
            --running;
        });

    // The message thread runs the timers (and the deletions that lock it) meanwhile, for at
    // least three seconds and until enough instances came and went and rows went stale (slower
    // under a sanitizer).
    const auto start = juce::Time::getMillisecondCounterHiRes();
    auto enough = [&]
    {
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
        return elapsed > 120000.0
            || (elapsed > 3000.0 && created >= 40 && staleRowsRefused >= 5);
    };
    while (! enough())
        tatest::pumpMessages (10);
    stop = true;

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 120000.0;
    while (running > 0)
    {
        tatest::pumpMessages (10);
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
        {
            std::fprintf (stderr, "FATAL: registry stress threads did not finish: deadlock\n");
            std::abort();
        }
    }
    for (auto& t : threads)
        t.join();

    EXPECT_GE (created.load(), 40);
    EXPECT_EQ (destroyed.load(), created.load());
    EXPECT_GE (staleRowsRefused.load(), 5);
    EXPECT_EQ (staleRowsAccepted.load(), 0) << "a row of a destroyed instance changed something";
    EXPECT_EQ (badRows.load(), 0);
    EXPECT_EQ (badNameLists.load(), 0);
    std::printf ("[ stress   ] %d instances made and destroyed, %d row calls, %d stale rows refused\n",
                 created.load(), rowCalls.load(), staleRowsRefused.load());

    // Settled: only the editors' instances are left, and each group in use has one reference.
    tatest::pumpMessages (100);
    const auto left = VelidorProcessor::getRegisteredInstances();
    EXPECT_EQ (left.size(), numEditors);
    std::map<int, int> refs;
    for (auto* p : left)
        refs[p->getGroupNumber()] += refOf (*p) != 0 ? 1 : 0;
    for (auto [g, n] : refs)
        EXPECT_EQ (n, 1) << "group " << g;

    editorInstances.clear();
    EXPECT_TRUE (VelidorProcessor::getRegisteredInstances().isEmpty());
    for (int g = 0; g < VelidorProcessor::numGroups; ++g)
        VelidorProcessor::setGroupNameByIndex (g, {});
}

//==============================================================================
// A host may keep its threads running while another of its threads calls exit(): its message
// thread, where the editors' ticks copy their group's rows and the group names from the
// registry, and its GUI thread, which asks the parameters' texts (parameter 0, the routing, is
// a speaker format's name). In a child process a thread of its own stands for those reads, and
// an exit handler registered before the instances were made for the host's own exit code,
// which exit() runs after the static objects made later would have gone.
TEST (RegistryStress, WhatEditorsAndHostsReadWhileTheProcessEndsIsNeverFreed)
{
    struct EndPoint
    {
        const char* name;
        void (*read) (VelidorProcessor&);
    };
    static const EndPoint points[] =
    {
        { "editors copy the registry while the process ends",
          [] (VelidorProcessor& p) { p.getGroupChannels(); VelidorProcessor::getGroupNameList(); } },
        { "the host reads parameter texts while the process ends",
          [] (VelidorProcessor& p) { for (int i = 0; i < 3; ++i) p.getParameterText (i); } },
    };

    tatest::expectEveryEndPointEndsCleanly (points, [] (const EndPoint& point)
    {
        tatest::removeScratchHomeAtExit();
        tatest::waitAtExitForTheWorkingThread();

        static auto* const first = makeProcessor (2).release();    // alive when the process ends
        static auto* const second = makeProcessor (1).release();
        putInGroup (*first, 3);
        putInGroup (*second, 3);
        VelidorProcessor::setGroupNameByIndex (3, "Drums");

        static auto* const read = point.read;
        tatest::endProcessWhileAThreadWorks ([] (int) { read (*first); });
    });
}
} // namespace
