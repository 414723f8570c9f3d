// The process-wide instance registry: instances entering and leaving in any order and on any
// thread, the groups new instances join, track names after the registry position, and group
// numbers past the last group.
#include "velidor/registry/RegistryTestSupport.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <thread>

using namespace VelidorParam;
using namespace tatest;

namespace
{
//==============================================================================
TEST_F (RegistryGroups, TrackNamesFollowTheRegistryPosition)
{
    auto a = makeProcessor();
    auto b = makeProcessor();
    auto c = makeProcessor();

    EXPECT_EQ (a->getTrackName(), "Audio 1");
    EXPECT_EQ (b->getTrackName(), "Audio 2");
    EXPECT_EQ (c->getTrackName(), "Audio 3");
    EXPECT_EQ (registered(), (std::vector<VelidorProcessor*> { a.get(), b.get(), c.get() }));

    a.reset();
    EXPECT_EQ (b->getTrackName(), "Audio 2");
    EXPECT_EQ (c->getTrackName(), "Audio 3");
    EXPECT_EQ (VelidorProcessor::getFirstRegisteredInstance(), b.get());

    // The number is the position at registration, not a running count.
    auto d = makeProcessor();
    EXPECT_EQ (d->getTrackName(), "Audio 3");
}

TEST_F (RegistryGroups, NewInstancesJoinTheLastChosenGroup)
{
    for (const int group : { 0, 3, 15 })
    {
        SCOPED_TRACE (group);
        chooseLastGroup (group);

        auto first = makeProcessor (2);
        auto second = makeProcessor (1);

        EXPECT_EQ (first->getGroupNumber(), group);
        EXPECT_EQ (second->getGroupNumber(), group);
        EXPECT_EQ (refOf (*first), 1) << "the first instance of an empty group holds its reference on channel 0";
        EXPECT_EQ (refOf (*second), 0);

        const auto rows = second->getGroupChannels();
        ASSERT_EQ (rows.size(), 3);
        EXPECT_TRUE (rows[0].isReference);
        EXPECT_FALSE (rows[1].isReference);
        EXPECT_FALSE (rows[2].isReference);
        EXPECT_EQ (rows[2].owner, second.get());
    }
}

//==============================================================================
// Instances leave in every order; a leaving reference hands its role to the first remaining
// instance of its group (channel 0), other groups keep theirs, and the first registered
// instance is always the first one left.
struct LeaveCase
{
    const char* name;
    std::vector<int> groups;        // group of each instance, in creation order
    std::vector<int> channels;      // layout of each instance
    int referenceHolder;            // -1: keep the default references
    int referenceChannel;
};

TEST_F (RegistryGroups, InstancesLeaveInAnyOrder)
{
    const LeaveCase cases[] =
    {
        { "one group, first is reference",      { 5, 5, 5 },    { 2, 2, 1 }, -1, 0 },
        { "one group, middle holds channel 1",  { 5, 5, 5 },    { 2, 2, 1 },  1, 1 },
        { "two groups interleaved",             { 6, 7, 6, 7 }, { 1, 2, 2, 1 }, 2, 1 },
    };

    for (const auto& c : cases)
    {
        std::vector<int> order (c.groups.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = (int) i;

        do
        {
            SCOPED_TRACE (juce::String (c.name) + ", leaving order " + [&] {
                juce::String s; for (int i : order) s << i << " "; return s; }());

            std::vector<ProcessorPtr> p;
            for (size_t i = 0; i < c.groups.size(); ++i)
            {
                p.push_back (makeProcessor (c.channels[i]));
                putInGroup (*p.back(), c.groups[i]);
            }
            if (c.referenceHolder >= 0)
            {
                ASSERT_TRUE (VelidorProcessor::setGroupReference (p[(size_t) c.referenceHolder].get(), c.referenceChannel));
            }

            // Expected reference per group: instance index and k.
            std::map<int, std::pair<int, int>> expected;
            for (size_t i = 0; i < p.size(); ++i)
                if (refOf (*p[i]) != 0)
                {
                    ASSERT_EQ (expected.count (c.groups[i]), 0u) << "two references in one group";
                    expected[c.groups[i]] = { (int) i, refOf (*p[i]) };
                }
            ASSERT_EQ (expected.size(), std::set<int> (c.groups.begin(), c.groups.end()).size());

            std::vector<bool> alive (p.size(), true);
            for (int leaving : order)
            {
                const int group = c.groups[(size_t) leaving];
                p[(size_t) leaving].reset();
                alive[(size_t) leaving] = false;

                if (expected[group].first == leaving)
                {
                    expected.erase (group);
                    for (size_t i = 0; i < p.size(); ++i)
                        if (alive[i] && c.groups[i] == group)
                        {
                            expected[group] = { (int) i, 1 };
                            break;
                        }
                }

                std::vector<VelidorProcessor*> remaining;
                for (size_t i = 0; i < p.size(); ++i)
                {
                    if (! alive[i])
                        continue;
                    remaining.push_back (p[i].get());
                    const auto& e = expected[c.groups[i]];
                    EXPECT_EQ (refOf (*p[i]), e.first == (int) i ? e.second : 0) << "instance " << i;

                    const auto ref = VelidorProcessor::findGroupReference (c.groups[i]);
                    EXPECT_EQ (ref.instance, p[(size_t) e.first].get());
                    EXPECT_EQ (ref.channel, e.second - 1);
                }
                EXPECT_EQ (registered(), remaining);
                EXPECT_EQ (VelidorProcessor::getFirstRegisteredInstance(), remaining.empty() ? nullptr : remaining.front());
                bool groupInUse = false;
                for (size_t i = 0; i < p.size(); ++i)
                    groupInUse = groupInUse || (alive[i] && c.groups[i] == group);
                EXPECT_EQ (VelidorProcessor::groupHasReference (group), groupInUse);
            }
        }
        while (std::next_permutation (order.begin(), order.end()));
    }
}

TEST_F (RegistryGroups, InstancesEnterAndLeaveOnOtherThreads)
{
    auto a = makeProcessor (2);
    putInGroup (*a, 9);
    ASSERT_EQ (refOf (*a), 1);

    // Made on one host thread, the reference role moved to it, destroyed on another thread.
    ProcessorPtr b;
    std::thread ([&]
    {
        b.reset (dynamic_cast<VelidorProcessor*> (createPluginFilter()));
        putInGroup (*b, 9);
        VelidorProcessor::setGroupReference (b.get(), 1);
    }).join();

    ASSERT_NE (b, nullptr);
    EXPECT_TRUE (VelidorProcessor::isRegistered (b.get()));
    EXPECT_EQ (refOf (*a), 0);
    EXPECT_EQ (refOf (*b), 2);
    EXPECT_EQ (b->getTrackName(), "Audio 2");

    std::thread ([&] { b.reset(); }).join();

    EXPECT_EQ (registered(), std::vector<VelidorProcessor*> { a.get() });
    EXPECT_EQ (refOf (*a), 1);
}

//==============================================================================
TEST_F (RegistryGroups, GroupNumbersPastTheLastGroupCountAsTheLastGroup)
{
    struct Case { float value; int group; };
    const Case decoded[] =
    {
        { 0.0f, 0 }, { 0.015f, 15 }, { 0.0154f, 15 }, { 0.016f, 15 }, { 0.5f, 15 }, { 1.0f, 15 },
        { std::numeric_limits<float>::quiet_NaN(), 0 }, { -1.0f, 0 },
    };
    for (const auto& c : decoded)
        EXPECT_EQ (VelidorProcessor::groupNumberOfValue (c.value), c.group) << c.value;

    for (const float stored : { 0.016f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (stored);
        auto last = makeProcessor (2);
        auto moved = makeProcessor (2);
        putInGroup (*last, 15);
        putInGroup (*moved, 1);
        ASSERT_EQ (refOf (*last), 1);

        // What a session or an outside caller might store.
        moved->setParameterValue (MyGroupID, stored, false);

        // The stored record says the last group (the getter would say so for any value).
        EXPECT_FLOAT_EQ (valueOf (*moved, MyGroupID), 0.015f);
        EXPECT_EQ (moved->getParameterTextForValue (MyGroupID, valueOf (*moved, MyGroupID)), "Group P");
        EXPECT_EQ (refOf (*moved), 0);
        EXPECT_EQ (refOf (*last), 1);
        EXPECT_EQ (last->getGroupChannels().size(), 4);
        EXPECT_EQ (VelidorProcessor::getGroupNameList().size(), 16);
        EXPECT_TRUE (lastLogLines().contains ("WARNING: group number " + juce::String (ta::decodeParamChoice (stored))));

        // The last group is the one that new instances now join.
        auto next = makeProcessor (1);
        EXPECT_FLOAT_EQ (valueOf (*next, MyGroupID), 0.015f);
    }
}
} // namespace
