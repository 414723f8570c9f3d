// The process-wide instance registry: instances entering and leaving, groups and their
// references, track and group names, the channel rows editors read and change, and the flags
// editors poll. The registry and the last chosen group live for the whole test process, so
// every test starts from an empty registry and puts its instances into groups explicitly.
#include "VelidorTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <unordered_set>

using namespace VelidorParam;
using tatest::makeProcessor;
using tatest::ProcessorPtr;

namespace
{
// Sets the instance's MyGroupID parameter to the encoded choice for `group`; the tests rely on
// this one call both to move an instance and to trigger the registry's reference bookkeeping for
// the old and new group.
void putInGroup (VelidorProcessor& p, int group)
{
    p.setParameterValue (MyGroupID, ta::encodeParamChoice (group), false);
}

/** k of `GroupReference`: 0 none, else channel k - 1 is the group's reference. */
int refOf (const VelidorProcessor& p)
{
    // Decodes the stored GroupReference value back to k. In this file's expectations a stored
    // 0.002 reads back as 2, so a k of 2 means the instance's channel 1 holds the group's
    // reference.
    return ta::decodeParamChoice (p.getParamRecord (GroupReference).value);
}

float valueOf (const VelidorProcessor& p, int index)
{
    return p.getParamRecord (index).value;
}

/** Makes `group` the group that the next new instance joins, leaving no instance behind. */
void chooseLastGroup (int group)
{
    // The helper exists only so that its group change is recorded as the last chosen group. It is
    // destroyed when this function returns, so the registry is empty again afterwards.
    auto helper = makeProcessor (2);
    putInGroup (*helper, group);
}

// Fixture for the single-threaded registry tests; every test owns all of its instances and
// destroys them before TearDown runs.
class RegistryGroups : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tatest::ensureMessageManager();
        // The registry is process-wide, so an instance leaked by an earlier test would shift track
        // numbers, row lists and references here; the test stops at once rather than report
        // misleading failures.
        ASSERT_TRUE (VelidorProcessor::getRegisteredInstances().isEmpty())
            << "an earlier test left instances in the registry";
    }

    void TearDown() override
    {
        // Group names also outlive the instances, so each one is reset to empty, which the rename
        // test shows restores the default name.
        for (int g = 0; g < VelidorProcessor::numGroups; ++g)
            VelidorProcessor::setGroupNameByIndex (g, {});
    }

    /** Registered instances in registry order. */
    static std::vector<VelidorProcessor*> registered()
    {
        // Copies the registry snapshot into a std::vector so whole orderings can be compared with
        // EXPECT_EQ.
        const auto all = VelidorProcessor::getRegisteredInstances();
        return { all.begin(), all.end() };
    }

    static juce::String lastLogLines()
    {
        // The process-wide logger may not exist; in that case the text is empty and any search of
        // it for a warning fails.
        auto* log = TaJuceProcessorBase::getProcessWideLogger();
        return log != nullptr ? log->getLogFile().loadFileAsString() : juce::String();
    }
};

//==============================================================================
TEST_F (RegistryGroups, TrackNamesFollowTheRegistryPosition)
{
    auto a = makeProcessor();
    auto b = makeProcessor();
    auto c = makeProcessor();

    // Names come from registry positions counted from 1: a, b and c register first, second and
    // third.
    EXPECT_EQ (a->getTrackName(), "Audio 1");
    EXPECT_EQ (b->getTrackName(), "Audio 2");
    EXPECT_EQ (c->getTrackName(), "Audio 3");
    EXPECT_EQ (registered(), (std::vector<VelidorProcessor*> { a.get(), b.get(), c.get() }));

    // After a leaves, b and c keep the names they got at registration and do not renumber, and b
    // becomes the first registered instance.
    a.reset();
    EXPECT_EQ (b->getTrackName(), "Audio 2");
    EXPECT_EQ (c->getTrackName(), "Audio 3");
    EXPECT_EQ (VelidorProcessor::getFirstRegisteredInstance(), b.get());

    // The number is the position at registration, not a running count.
    auto d = makeProcessor();
    // After a has left, the registry holds b and c, so d registers third and gets the same "Audio
    // 3" name that c already has.
    EXPECT_EQ (d->getTrackName(), "Audio 3");
}

TEST_F (RegistryGroups, NewInstancesJoinTheLastChosenGroup)
{
    for (const int group : { 0, 3, 15 })
    {
        SCOPED_TRACE (group);
        // Each pass starts from a different last chosen group, so joining cannot be a coincidence
        // of the default group; groups 0 and 15 are the two ends of the range.
        chooseLastGroup (group);

        auto first = makeProcessor (2);
        // A mono instance after a stereo one gives the group three rows: channels 0 and 1 of
        // first, then channel 0 of second.
        auto second = makeProcessor (1);

        EXPECT_EQ (first->getGroupNumber(), group);
        EXPECT_EQ (second->getGroupNumber(), group);
        EXPECT_EQ (refOf (*first), 1) << "the first instance of an empty group holds its reference on channel 0";
        EXPECT_EQ (refOf (*second), 0);

        // Rows are read through second, but they describe the whole group in registry order. Only
        // row 0, first's channel 0, carries the reference, and the last row belongs to second.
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
    // Label shown in the failure trace.
    const char* name;
    std::vector<int> groups;        // group of each instance, in creation order
    std::vector<int> channels;      // layout of each instance
    // Index into `groups` of the instance whose channel `referenceChannel` becomes the group's
    // reference before any instance leaves.
    int referenceHolder;            // -1: keep the default references
    int referenceChannel;
};

// For every case, every leaving order is tried. Three instances give 3! = 6 orders, four give 24,
// and each order builds a fresh set of instances.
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
        // Starts from the sorted order 0..n-1, which std::next_permutation needs in order to visit
        // every permutation exactly once before it returns false.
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
                // Setting channel 1 as the reference gives that instance a k of 2, so later
                // hand-offs can be told apart from the starting state by k alone.
                ASSERT_TRUE (VelidorProcessor::setGroupReference (p[(size_t) c.referenceHolder].get(), c.referenceChannel));
            }

            // Expected reference per group: instance index and k.
            std::map<int, std::pair<int, int>> expected;
            // Builds the expected state from what the instances report: for each group, the index
            // of the instance that holds the reference and its k. Finding two holders in one group
            // fails at once.
            for (size_t i = 0; i < p.size(); ++i)
                if (refOf (*p[i]) != 0)
                {
                    ASSERT_EQ (expected.count (c.groups[i]), 0u) << "two references in one group";
                    expected[c.groups[i]] = { (int) i, refOf (*p[i]) };
                }
            // Each group in the case must have exactly one reference before anything leaves. For
            // example, { 6, 7, 6, 7 } needs two entries.
            ASSERT_EQ (expected.size(), std::set<int> (c.groups.begin(), c.groups.end()).size());

            std::vector<bool> alive (p.size(), true);
            // After each departure the model is updated and the whole registry is checked again,
            // so a fault shows at the step where it occurs.
            for (int leaving : order)
            {
                const int group = c.groups[(size_t) leaving];
                p[(size_t) leaving].reset();
                alive[(size_t) leaving] = false;

                // Only the departure of the holder moves a reference. The role goes to the first
                // live member of that group in creation order, on channel 0 (k = 1). If no member
                // is left, the group has no entry.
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
                    // Instances that are not the expected holder must report k = 0. The holder
                    // must report the k recorded in the model, which is the original k until a
                    // hand-off resets it to 1.
                    EXPECT_EQ (refOf (*p[i]), e.first == (int) i ? e.second : 0) << "instance " << i;

                    // The registry's own lookup must agree with the model: the holder's address,
                    // and the channel k - 1.
                    const auto ref = VelidorProcessor::findGroupReference (c.groups[i]);
                    EXPECT_EQ (ref.instance, p[(size_t) e.first].get());
                    EXPECT_EQ (ref.channel, e.second - 1);
                }
                EXPECT_EQ (registered(), remaining);
                // Registry order is creation order minus the instances that have gone, so the
                // first registered instance is the earliest survivor, or null once all have left.
                EXPECT_EQ (VelidorProcessor::getFirstRegisteredInstance(), remaining.empty() ? nullptr : remaining.front());
                // groupHasReference for the departed instance's group must be true exactly while
                // that group still has a live member, because every hand-off above keeps a
                // reference whenever a member remains.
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
    // a is the only member of group 9, so it holds the reference on channel 0.
    ASSERT_EQ (refOf (*a), 1);

    // Made on one host thread, the reference role moved to it, destroyed on another thread.
    ProcessorPtr b;
    // The instance is made straight from the factory on a second thread, without makeProcessor's
    // layout and prepare steps, and joins group 9 there. It then takes the reference on channel 1,
    // which clears a's.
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
    // b registered second, after a, so its name is position 2.
    EXPECT_EQ (b->getTrackName(), "Audio 2");

    // Destroying b on yet another thread must still unregister it and give the reference back to
    // a.
    std::thread ([&] { b.reset(); }).join();

    EXPECT_EQ (registered(), std::vector<VelidorProcessor*> { a.get() });
    // a is group 9's only remaining member, so it holds the reference again on channel 0, k = 1.
    EXPECT_EQ (refOf (*a), 1);
}

//==============================================================================
// A group change moves the reference as the group's state requires.
TEST_F (RegistryGroups, GroupChangesMoveReferences)
{
    struct Case
    {
        const char* name;
        // Index of the instance that changes group. Instances 0 and 1 start in group 1 and
        // instance 2 starts alone in group 2, so instance 0 and instance 2 begin as references.
        int mover;                   // 0 and 1 start in group 1 (0 is its reference), 2 in group 2
        int moverReferenceChannel;   // -1: as created
        int target;
        // Expected k of instances 0..2 after the move. In the first case instance 0 holds channel
        // 1 (k = 2) and takes it into empty group 3, and instance 1, left alone in group 1, gets k
        // = 1.
        int expectedK[3];
    };

    const Case cases[] =
    {
        { "reference on channel 1 into an empty group",  0,  1, 3, { 2, 1, 1 } },
        { "reference into a group with a reference",      0, -1, 2, { 0, 1, 1 } },
        { "non-reference into a group with a reference",  1, -1, 2, { 1, 0, 1 } },
        { "non-reference into an empty group",            1, -1, 4, { 1, 1, 1 } },
        { "only member into an empty group keeps it",     2, -1, 4, { 1, 0, 1 } },
        { "same group again changes nothing",             1, -1, 1, { 1, 0, 1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case builds its own three instances, so no reference state carries over from one
        // case to the next.
        ProcessorPtr p[3] = { makeProcessor (2), makeProcessor (2), makeProcessor (2) };
        putInGroup (*p[0], 1);
        putInGroup (*p[1], 1);
        putInGroup (*p[2], 2);
        if (c.moverReferenceChannel >= 0)
        {
            ASSERT_TRUE (VelidorProcessor::setGroupReference (p[c.mover].get(), c.moverReferenceChannel));
        }
        // Checks the starting state that expectedK assumes: instance 0 is a reference (on channel
        // 0 or 1), instance 1 is not, and instance 2 holds group 2.
        ASSERT_NE (refOf (*p[0]), 0);
        ASSERT_EQ (refOf (*p[1]), 0);
        ASSERT_EQ (refOf (*p[2]), 1);

        // The only step under test. The "same group again" case sets the group the instance
        // already has and must leave every k unchanged.
        putInGroup (*p[c.mover], c.target);

        EXPECT_EQ (p[c.mover]->getGroupNumber(), c.target);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (refOf (*p[i]), c.expectedK[i]) << "instance " << i;

        // Whatever moved, every group in use has exactly one reference.
        std::map<int, int> refs;
        // Counts the reference holders per group after the move. Groups that end up empty do not
        // appear in the map, so only groups in use are checked.
        for (auto& x : p)
            refs[x->getGroupNumber()] += refOf (*x) != 0 ? 1 : 0;
        for (auto [g, n] : refs)
            EXPECT_EQ (n, 1) << "group " << g;
    }
}

TEST_F (RegistryGroups, ReferenceParameterAndSetGroupReference)
{
    auto a = makeProcessor (2);
    auto b = makeProcessor (2);
    auto mono = makeProcessor (1);
    auto other = makeProcessor (2);
    putInGroup (*a, 2);
    putInGroup (*b, 2);
    putInGroup (*mono, 2);
    putInGroup (*other, 3);
    // a was created into group 2 first and other is alone in group 3, so each starts as its
    // group's reference on channel 0.
    ASSERT_EQ (refOf (*a), 1);
    ASSERT_EQ (refOf (*other), 1);

    // 0.002 on one instance clears every other reference of its group, no other group's.
    b->setParameterValue (GroupReference, 0.002f, false);
    // k = 2 on b means channel 1. The registry has cleared a's role in the same group and left
    // group 3 untouched.
    EXPECT_EQ (refOf (*a), 0);
    EXPECT_EQ (refOf (*b), 2);
    EXPECT_EQ (refOf (*other), 1);

    // Setting 0 changes nothing elsewhere (the group is left without reference).
    b->setParameterValue (GroupReference, 0.0f, false);
    // Writing 0 only clears b's own k; no other member takes over, unlike when an instance leaves,
    // so group 2 has no reference at all.
    EXPECT_EQ (refOf (*a), 0);
    EXPECT_EQ (refOf (*mono), 0);
    EXPECT_EQ (refOf (*other), 1);
    EXPECT_FALSE (VelidorProcessor::groupHasReference (2));
    EXPECT_EQ (VelidorProcessor::findGroupReference (2).instance, nullptr);

    // Expected return value of setGroupReference and the instance's k afterwards; group members
    // not named in a case are not checked.
    struct Case { VelidorProcessor* instance; int channel; bool result; int kAfter; };
    const Case cases[] =
    {
        { b.get(),    1,  true,  2 },
        { b.get(),    1,  false, 2 },   // already channel 1
        { b.get(),    0,  true,  1 },
        { b.get(),    2,  false, 1 },   // no third channel
        { b.get(),   -1,  false, 1 },
        { mono.get(), 1,  false, 0 },   // a mono instance has no channel 1
        { mono.get(), 0,  true,  1 },
        { nullptr,    0,  false, 0 },
    };
    // The cases run in order against shared state. For example, the second case fails only because
    // the first already put the reference on b's channel 1.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channel) + (c.instance == mono.get() ? " mono" : ""));
        EXPECT_EQ (VelidorProcessor::setGroupReference (c.instance, c.channel), c.result);
        if (c.instance != nullptr)
        {
            EXPECT_EQ (refOf (*c.instance), c.kAfter);
        }
    }

    // The last successful call moved the role to mono's channel 0, which cleared b, as the
    // parameter path did above.
    EXPECT_EQ (refOf (*b), 0);   // mono took the role last
    const auto ref = VelidorProcessor::findGroupReference (2);
    EXPECT_EQ (ref.instance, mono.get());
    EXPECT_EQ (ref.channel, 0);
}

//==============================================================================
TEST_F (RegistryGroups, RenameTrackDropsAChannelSuffix)
{
    auto a = makeProcessor (2);
    auto b = makeProcessor (2);
    putInGroup (*a, 1);
    putInGroup (*b, 1);

    struct Case { const char* given; const char* stored; };
    const Case cases[] =
    {
        { "Kick[L]",   "Kick" },
        { "Kick [R]",  "Kick " },      // only the three characters go
        { "[R]",       "Audio 2" },    // nothing left: the owner's position
        { "",          "Audio 2" },
        { "Kick[l]",   "Kick[l]" },    // the suffix is exact
        { "[L][R]",    "[L]" },
        { "Kick[R] ",  "Kick[R] " },
        { "Snare",     "Snare" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.given);
        // a and b are stereo and in the same group, so row 2 is b's channel 0. Changing that
        // copy's name and passing it back renames b.
        auto row = a->getGroupChannels()[2];
        ASSERT_EQ (row.owner, b.get());
        row.trackName = c.given;
        // A rename returns true in every case here, even when the name stays the same or falls
        // back to the owner's default.
        EXPECT_TRUE (VelidorProcessor::renameTrack (row));
        EXPECT_EQ (b->getTrackName(), c.stored);
        // Row 3, b's channel 1, shows the same stored name, so the track name belongs to the
        // instance rather than to a channel.
        EXPECT_EQ (a->getGroupChannels()[3].trackName, c.stored);
        // The neighbour in the group is never renamed by a rename of b.
        EXPECT_EQ (a->getTrackName(), "Audio 1");
    }
}

TEST_F (RegistryGroups, GroupNameListCoversTheGroupsInUseAndOneMore)
{
    // Expected list length: the highest group in use plus two, capped at 16. For example, { 0, 4 }
    // gives 4 + 2 = 6, { 13 } gives 15, and { 14 } and { 15 } both give 16.
    struct Case { std::vector<int> groups; int count; };
    const Case cases[] =
    {
        { { 0 },      2 },
        { { 0, 4 },   6 },
        { { 4, 0 },   6 },
        { { 13 },     15 },
        { { 14 },     16 },
        { { 15 },     16 },
        { { 15, 2 },  16 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.count);
        std::vector<ProcessorPtr> p;
        for (int g : c.groups)
        {
            p.push_back (makeProcessor());
            putInGroup (*p.back(), g);
        }

        // No group has been renamed here, so every listed name must equal that index's default
        // name.
        const auto names = VelidorProcessor::getGroupNameList();
        ASSERT_EQ (names.size(), c.count);
        for (int i = 0; i < names.size(); ++i)
            EXPECT_EQ (names[i], VelidorProcessor::getGroupDefaultName (i));
    }
}

TEST_F (RegistryGroups, RenameGroupAndRestoreItsDefault)
{
    auto a = makeProcessor();
    auto b = makeProcessor();
    auto c = makeProcessor();
    putInGroup (*a, 3);
    putInGroup (*b, 3);
    putInGroup (*c, 5);

    // The name belongs to group 3, so every member sees it and other groups keep their defaults;
    // group 5's default is "Group F".
    a->renameGroup ("Drums");
    EXPECT_EQ (a->getGroupName(), "Drums");
    EXPECT_EQ (b->getGroupName(), "Drums");
    EXPECT_EQ (c->getGroupName(), "Group F");
    EXPECT_EQ (VelidorProcessor::getGroupNameByIndex (3), "Drums");
    EXPECT_EQ (VelidorProcessor::getGroupNameList()[3], "Drums");
    // Parameter text for a MyGroupID value of 0.003 (group 3) shows the custom name, even when
    // asked through an instance of another group.
    EXPECT_EQ (c->getParameterTextForValue (MyGroupID, 0.003f), "Drums");

    // Renaming raises no flag; the caller announces it.
    for (auto* p : { a.get(), b.get(), c.get() })
        p->setGroupNamesChanged (false);
    // The flags were cleared first, so the check below proves that renameGroup alone sets none and
    // that the explicit notify sets them on every instance, whatever its group.
    a->renameGroup ("Kit");
    EXPECT_FALSE (b->getGroupNamesChanged());
    VelidorProcessor::notifyGroupNamesChanged();
    for (auto* p : { a.get(), b.get(), c.get() })
        EXPECT_TRUE (p->getGroupNamesChanged());

    // An empty name restores the default, seen from a, the other member of the group.
    b->renameGroup ("");
    EXPECT_EQ (a->getGroupName(), "Group D");

    // Indexes outside 0..15 return an empty name.
    EXPECT_EQ (VelidorProcessor::getGroupNameByIndex (16), "");
    EXPECT_EQ (VelidorProcessor::getGroupNameByIndex (-1), "");
}

//==============================================================================
TEST_F (RegistryGroups, ChannelRowsOfTheGroup)
{
    auto stereo = makeProcessor (2);
    auto elsewhere = makeProcessor (2);
    auto mono = makeProcessor (1);
    putInGroup (*stereo, 7);
    putInGroup (*elsewhere, 8);
    putInGroup (*mono, 7);
    // The reference sits on stereo's channel 1, so the expected rows show channel 0 as a
    // non-reference.
    ASSERT_TRUE (VelidorProcessor::setGroupReference (stereo.get(), 1));

    stereo->setParameterValue (DelayAmountR, 0.25f, false);
    stereo->setParameterValue (BypassL, 1.0f, false);
    // The group-wide Bypass must not show in any row's bypass; only BypassL sets row 0's bypass.
    stereo->setParameterValue (Bypass, 1.0f, false);      // group-wide switch: not part of a row
    mono->setParameterValue (PolarityL, 1.0f, false);
    // PolarityR is set on a mono instance, which has no row for it, so mono's single row shows
    // only PolarityL.
    mono->setParameterValue (PolarityR, 1.0f, false);     // a channel the mono instance does not show
    elsewhere->setParameterValue (DelayAmountL, 0.5f, false);

    // Only group 7's instances appear, in registry order: stereo's two rows, then mono's one.
    // elsewhere, registered between them, is left out.
    const auto rows = mono->getGroupChannels();
    ASSERT_EQ (rows.size(), 3);

    struct Expected { VelidorProcessor* owner; int channel; bool ref; float delay; bool polarity; bool bypass; const char* name; };
    const Expected expected[] =
    {
        { stereo.get(), 0, false, 0.0f,  false, true,  "Audio 1" },
        { stereo.get(), 1, true,  0.25f, false, false, "Audio 1" },
        { mono.get(),   0, false, 0.0f,  true,  false, "Audio 3" },
    };
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        const auto& r = rows[i];
        const auto& e = expected[i];
        EXPECT_EQ (r.owner, e.owner);
        // Each row carries its owner's serial number as well as its address; the stale-row test
        // relies on this to refuse rows of destroyed instances.
        EXPECT_EQ (r.ownerSerial, e.owner->getSerialNumber());
        EXPECT_EQ (r.channel, e.channel);
        EXPECT_EQ (r.isReference, e.ref);
        EXPECT_EQ (r.delayAmount, e.delay);
        EXPECT_EQ (r.polarity, e.polarity);
        EXPECT_EQ (r.bypass, e.bypass);
        EXPECT_EQ (r.trackName, e.name);
    }

    // elsewhere is alone in group 8, so it sees just its own two channels.
    EXPECT_EQ (elsewhere->getGroupChannels().size(), 2);

    // The rows follow a layout the host sets after registration.
    juce::AudioProcessor::BusesLayout stereoLayout;
    stereoLayout.inputBuses.add (juce::AudioChannelSet::stereo());
    stereoLayout.outputBuses.add (juce::AudioChannelSet::stereo());
    // After the host switches mono to stereo, its second channel appears as a fourth row and
    // already shows the PolarityR value set earlier.
    ASSERT_TRUE (mono->setBusesLayout (stereoLayout));
    const auto after = stereo->getGroupChannels();
    ASSERT_EQ (after.size(), 4);
    EXPECT_EQ (after[3].owner, mono.get());
    EXPECT_EQ (after[3].channel, 1);
    EXPECT_TRUE (after[3].polarity);
}

TEST_F (RegistryGroups, RowSettersChangeTheOwnersParameters)
{
    auto a = makeProcessor (2);
    auto b = makeProcessor (2);
    putInGroup (*a, 4);
    putInGroup (*b, 4);

    enum Setter { bypass, polarity, delay };
    struct Case { const char* name; Setter setter; int channel; float value; bool result; int index; float after; };
    // A NaN delay must be refused and must leave the stored delay as it was.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The cases share two instances and run in order, so "again", "equal" and "past range" cases
    // check against values left by earlier cases; a refused call leaves the value at `after`.
    const Case cases[] =
    {
        { "bypass left on",        bypass,   0, 1.0f,   true,  BypassL,      1.0f },
        { "bypass left again",     bypass,   0, 1.0f,   false, BypassL,      1.0f },
        { "bypass right on",       bypass,   1, 1.0f,   true,  BypassR,      1.0f },
        { "bypass right off",      bypass,   1, 0.0f,   true,  BypassR,      0.0f },
        { "bypass channel 2",      bypass,   2, 1.0f,   false, BypassR,      0.0f },
        { "polarity left on",      polarity, 0, 1.0f,   true,  PolarityL,    1.0f },
        { "polarity right on",     polarity, 1, 1.0f,   true,  PolarityR,    1.0f },
        { "polarity right again",  polarity, 1, 1.0f,   false, PolarityR,    1.0f },
        { "polarity channel -1",   polarity, -1, 0.0f,  false, PolarityL,    1.0f },
        { "delay left",            delay,    0, 0.125f, true,  DelayAmountL, 0.125f },
        { "delay left equal",      delay,    0, 0.125f, false, DelayAmountL, 0.125f },
        { "delay right",           delay,    1, 1.0f,   true,  DelayAmountR, 1.0f },
        { "delay right past range",delay,    1, 2.0f,   false, DelayAmountR, 1.0f },
        { "delay left NaN",        delay,    0, nan,    false, DelayAmountL, 0.125f },
        { "delay left one sample", delay,    0, 0.125f + 1.0f / 240000.0f, true, DelayAmountL, 0.125f + 1.0f / 240000.0f },
        { "delay channel 2",       delay,    2, 0.5f,   false, DelayAmountR, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Row 2 is b's channel 0, because a's two rows come first. Only the fields used by the
        // chosen setter matter.
        auto row = a->getGroupChannels()[2];        // b, channel 0
        ASSERT_EQ (row.owner, b.get());
        // Overwriting the channel lets one row test channels 0 and 1 and also the channels that
        // are out of range, 2 and -1.
        row.channel = c.channel;
        row.bypass = c.value != 0.0f;
        row.polarity = c.value != 0.0f;
        row.delayAmount = c.value;

        // Clears both flags, so the checks below see only what this one setter call raised.
        a->setChannelValuesChanged (false);
        b->setChannelValuesChanged (false);

        bool result = false;
        switch (c.setter)
        {
            case bypass:   result = VelidorProcessor::setChannelBypass (row); break;
            case polarity: result = VelidorProcessor::setChannelPolarity (row); break;
            case delay:    result = VelidorProcessor::setChannelDelay (row); break;
        }

        EXPECT_EQ (result, c.result);
        EXPECT_EQ (valueOf (*b, c.index), c.after);
        // A change tells the group's editors; no change tells nobody.
        EXPECT_EQ (a->getChannelValuesChanged(), c.result);
        EXPECT_EQ (b->getChannelValuesChanged(), c.result);
    }

    // Nothing reached the row's neighbour or the group-wide switch.
    EXPECT_EQ (valueOf (*a, BypassL), 0.0f);
    EXPECT_EQ (valueOf (*a, DelayAmountL), 0.0f);
    EXPECT_EQ (valueOf (*b, Bypass), 0.0f);
}

TEST_F (RegistryGroups, GroupBypassSwitchesEveryChannelOfTheGroup)
{
    auto a = makeProcessor (2);
    auto b = makeProcessor (1);
    auto other = makeProcessor (2);
    putInGroup (*a, 6);
    putInGroup (*b, 6);
    putInGroup (*other, 2);

    for (const bool on : { true, false })
    {
        SCOPED_TRACE (on);
        // The switch is thrown through the mono member, yet it sets BypassL and BypassR on both
        // members, including the right channel that mono does not show.
        b->setGroupBypass (on);
        for (auto* p : { a.get(), b.get() })
        {
            EXPECT_EQ (valueOf (*p, BypassL), on ? 1.0f : 0.0f);
            EXPECT_EQ (valueOf (*p, BypassR), on ? 1.0f : 0.0f);
            // The group switch writes the per-channel bypasses and never the group-wide Bypass
            // parameter.
            EXPECT_EQ (valueOf (*p, Bypass), 0.0f);
        }
        EXPECT_EQ (valueOf (*other, BypassL), 0.0f);
        EXPECT_EQ (valueOf (*other, BypassR), 0.0f);
    }
}

TEST_F (RegistryGroups, FlagsReachTheRightInstances)
{
    auto a = makeProcessor();
    auto b = makeProcessor();
    auto c = makeProcessor();
    putInGroup (*a, 1);
    putInGroup (*b, 1);
    putInGroup (*c, 2);
    VelidorProcessor* all[] = { a.get(), b.get(), c.get() };

    // Resets all four flags on all three instances, so each case sees only the effect of its own
    // action.
    auto clear = [&]
    {
        for (auto* p : all)
        {
            p->setChannelListChanged (false);
            p->setChannelValuesChanged (false);
            p->setGroupNamesChanged (false);
            p->needsGuiRefresh = false;
        }
    };

    // An action to run, the flag to read from each instance, and the expected flag on a, b and c,
    // where a and b share group 1.
    struct Case { const char* name; std::function<void()> action; std::function<bool (VelidorProcessor&)> flag; bool expected[3]; };
    const Case cases[] =
    {
        { "channel values of the group", [&] { a->notifyChannelValuesChanged(); },
          [] (VelidorProcessor& p) { return p.getChannelValuesChanged(); }, { true, true, false } },
        { "channel list of everyone", [&] { VelidorProcessor::notifyChannelListChanged(); },
          [] (VelidorProcessor& p) { return p.getChannelListChanged(); }, { true, true, true } },
        { "group names of everyone", [&] { VelidorProcessor::notifyGroupNamesChanged(); },
          [] (VelidorProcessor& p) { return p.getGroupNamesChanged(); }, { true, true, true } },
        { "editor refresh of the group", [&] { c->refreshGroupEditors(); },
          [] (VelidorProcessor& p) { return (bool) p.needsGuiRefresh; }, { false, false, true } },
        { "report shown in the group", [&] { b->setShowNoCorrelationReport (true); },
          [] (VelidorProcessor& p) { return p.getShowNoCorrelationReport(); }, { true, true, false } },
        { "report closed in the group", [&] { b->setShowNoCorrelationReport (false); },
          [] (VelidorProcessor& p) { return p.getShowNoCorrelationReport(); }, { false, false, false } },
        { "a new instance changes everyone's list", [&] { makeProcessor(); },
          [] (VelidorProcessor& p) { return p.getChannelListChanged(); }, { true, true, true } },
        { "a group change changes everyone's list", [&] { putInGroup (*c, 1); },
          [] (VelidorProcessor& p) { return p.getChannelListChanged(); }, { true, true, true } },
    };

    // Cases run in order on the same instances. The last case moves c into group 1, so it must
    // stay last.
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        clear();
        k.action();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (k.flag (*all[i]), k.expected[i]) << "instance " << i;
    }

    // None of the actions recorded any uncorrelated track, so the list the reports read from stays
    // empty.
    EXPECT_TRUE (VelidorProcessor::getUncorrelatedTracks().isEmpty());
}

//==============================================================================
TEST_F (RegistryGroups, GroupNumbersPastTheLastGroupCountAsTheLastGroup)
{
    struct Case { float value; int group; };
    // Values are read as group choices and clamped into 0..15. Anything above 0.015 gives group
    // 15, and NaN and negatives give group 0.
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

        // A stored 0.016, 0.5 or 1.0 puts moved into group 15 and is rewritten to 0.015, the
        // encoded value of group 15.
        EXPECT_EQ (moved->getGroupNumber(), 15);
        EXPECT_FLOAT_EQ (valueOf (*moved, MyGroupID), 0.015f);
        EXPECT_EQ (moved->getParameterTextForValue (MyGroupID, valueOf (*moved, MyGroupID)), "Group P");
        // Group 15 already has its reference in last, so moved joins it without one.
        EXPECT_EQ (refOf (*moved), 0);
        EXPECT_EQ (refOf (*last), 1);
        // Both stereo instances are now in group 15, giving four rows, and the name list reaches
        // its cap of 16.
        EXPECT_EQ (last->getGroupChannels().size(), 4);
        EXPECT_EQ (VelidorProcessor::getGroupNameList().size(), 16);
        // The warning quotes the group number decoded from the raw stored value, before clamping.
        EXPECT_TRUE (lastLogLines().contains ("WARNING: group number " + juce::String (ta::decodeParamChoice (stored))));

        // The last group is the one that new instances now join.
        auto next = makeProcessor (1);
        // Being clamped into group 15 also counts as a group choice, so a new instance joins group
        // 15.
        EXPECT_EQ (next->getGroupNumber(), 15);
    }
}

//==============================================================================
// A row names its owner by address and serial number: a row of a destroyed instance never
// reaches an instance that later lives at the same address.
TEST_F (RegistryGroups, RowsOfADestroyedInstanceChangeNothing)
{
    auto keeper = makeProcessor (2);
    putInGroup (*keeper, 11);

    auto doomed = makeProcessor (2);
    putInGroup (*doomed, 11);
    auto staleRows = keeper->getGroupChannels();
    // Four rows: keeper's two, then doomed's two. They are kept after doomed is destroyed.
    ASSERT_EQ (staleRows.size(), 4);
    const auto staleSerial = doomed->getSerialNumber();
    auto* staleAddress = doomed.get();
    doomed.reset();

    // Try for an instance at the same address; when the allocator gives another one, a row with
    // the new instance's address and the old serial number stands for it.
    ProcessorPtr successor;
    // Each new successor replaces, and so destroys, the one before it, which gives the allocator a
    // chance to reuse the freed address. The loop stops at a match or after 8 tries.
    for (int i = 0; i < 8 && successor.get() != staleAddress; ++i)
        successor = makeProcessor (2);
    putInGroup (*successor, 11);
    EXPECT_NE (successor->getSerialNumber(), staleSerial);

    // Rows 2 and 3 are doomed's two channels.
    for (int c = 2; c < 4; ++c)
    {
        SCOPED_TRACE (c);
        auto row = staleRows[c];
        // The row's address is made the successor's, so only the old serial number can tell the
        // stale row from a live one.
        row.owner = successor.get();
        row.bypass = true;
        row.polarity = true;
        row.delayAmount = 0.5f;
        row.trackName = "Stale";

        // Every call that takes a row must refuse it on the serial mismatch alone, including a
        // rename and a reference change.
        EXPECT_FALSE (VelidorProcessor::setChannelBypass (row));
        EXPECT_FALSE (VelidorProcessor::setChannelPolarity (row));
        EXPECT_FALSE (VelidorProcessor::setChannelDelay (row));
        EXPECT_FALSE (VelidorProcessor::renameTrack (row));
        EXPECT_FALSE (VelidorProcessor::setGroupReference (row));

        EXPECT_EQ (valueOf (*successor, BypassL), 0.0f);
        EXPECT_EQ (valueOf (*successor, BypassR), 0.0f);
        EXPECT_EQ (valueOf (*successor, PolarityR), 0.0f);
        EXPECT_EQ (valueOf (*successor, DelayAmountL), 0.0f);
        EXPECT_NE (successor->getTrackName(), "Stale");
        // successor joined group 11, which keeper already leads, so a refused setGroupReference
        // leaves its k at 0.
        EXPECT_EQ (refOf (*successor), 0);
    }

    // The same row with the present serial number works.
    auto fresh = keeper->getGroupChannels()[2];
    ASSERT_EQ (fresh.owner, successor.get());
    fresh.bypass = true;
    EXPECT_TRUE (VelidorProcessor::setChannelBypass (fresh));
}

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

    // Serial numbers of instances already destroyed, guarded by deadLock because host threads add
    // to it while editor threads read it.
    std::mutex deadLock;
    std::unordered_set<juce::uint64> deadSerials;
    auto isDead = [&] (juce::uint64 s) { std::lock_guard<std::mutex> g (deadLock); return deadSerials.count (s) != 0; };

    std::atomic<bool> stop { false };
    // Counts the threads still working. The main thread keeps pumping messages until it reaches
    // zero, because destroyOnThisThread cannot finish without the message thread.
    std::atomic<int> running { numEditors + numHosts };
    std::atomic<int> created { 0 }, destroyed { 0 }, rowCalls { 0 }, staleRowsRefused { 0 };
    std::atomic<int> staleRowsAccepted { 0 }, badRows { 0 }, badNameLists { 0 };

    // Each editor works through its own instance, as an editor does through its processor.
    std::vector<ProcessorPtr> editorInstances;
    for (int i = 0; i < numEditors; ++i)
    {
        // Editor 0 uses a mono instance, so the groups mix one-row and two-row instances. i % 4
        // spreads editors 0..2 over groups 0..2.
        editorInstances.push_back (makeProcessor (i == 0 ? 1 : 2));
        putInGroup (*editorInstances.back(), i % numGroupsUsed);
    }

    // Runs the factory, sets the layout and prepares on the calling host thread, without
    // makeProcessor, which also calls ensureMessageManager.
    auto makeOnThisThread = [] (int channels)
    {
        // What a host adapter does on its own thread: factory, layout, prepare.
        ProcessorPtr p (dynamic_cast<VelidorProcessor*> (createPluginFilter()));
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        p->setBusesLayout (layout);
        p->setRateAndBufferSizeDetails (48000.0, 256);
        p->prepareToPlay (48000.0, 256);
        return p;
    };

    auto destroyOnThisThread = [&] (ProcessorPtr& p)
    {
        // The serial number is read before deletion and recorded only after it, so a serial found
        // in deadSerials always means the instance is already gone.
        const auto serial = p->getSerialNumber();
        {
            // JUCE's Linux plug-in wrappers delete the processor under the message-manager lock.
            const juce::MessageManagerLock mml;
            // A non-message thread acquiring MessageManagerLock waits for the message thread to
            // grant it, which the pump loop below does.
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
            // Per-thread seeds fix each thread's sequence of choices, but the interleaving between
            // threads still varies from run to run.
            std::mt19937 rng ((unsigned) (100 + h));
            std::vector<ProcessorPtr> mine;
            while (! stop)
            {
                // Below three instances the thread always creates; otherwise it creates or
                // destroys with even odds.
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
            // After the stop signal every instance this host made is destroyed, so `destroyed` can
            // match `created` at the end.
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
            // Rows kept for up to 256 rounds; their owners may be destroyed meanwhile, which is
            // the source of the stale rows.
            juce::Array<ChannelStripInfo> keptRows;   // rows an editor still shows a while later
            while (! stop)
            {
                const auto rows = self.getGroupChannels();
                // A row with no owner, or with a channel outside 0..1, would show a torn or
                // corrupt snapshot.
                for (const auto& r : rows)
                    if (r.owner == nullptr || r.channel < 0 || r.channel > 1)
                        ++badRows;
                if (++n % 256 == 0 || keptRows.isEmpty())
                    keptRows = rows;

                // Half the calls use a row just read and half use an old one, so both live and
                // stale owners are exercised.
                const auto& from = rng() % 2 == 0 ? rows : keptRows;
                if (! from.isEmpty())
                {
                    auto row = from[(int) (rng() % (unsigned) from.size())];
                    // Checked before the call. A row whose owner dies during the call is counted
                    // neither as accepted nor as refused, because either outcome is allowed.
                    const bool deadBefore = isDead (row.ownerSerial);
                    bool accepted = false;
                    switch (rng() % 5)
                    {
                        // Delays from 0 to 479/240000, all within the accepted range.
                        case 0: row.delayAmount = (float) (rng() % 480) / 240000.0f;
                                accepted = VelidorProcessor::setChannelDelay (row); break;
                        case 1: row.polarity = ! row.polarity;
                                accepted = VelidorProcessor::setChannelPolarity (row); break;
                        case 2: row.bypass = ! row.bypass;
                                accepted = VelidorProcessor::setChannelBypass (row); break;
                        case 3: accepted = VelidorProcessor::setGroupReference (row); break;
                        // The name ends in "[L]", which a rename drops, as in
                        // RenameTrackDropsAChannelSuffix.
                        default: row.trackName = "Track " + juce::String (++n) + "[L]";
                                 accepted = VelidorProcessor::renameTrack (row); break;
                    }
                    ++rowCalls;
                    if (deadBefore)
                        ++(accepted ? staleRowsAccepted : staleRowsRefused);
                }

                // Group-level calls compete with the row calls. Cases 6 and 7 do nothing, so each
                // round makes a group-level call with a chance of 6 in 8.
                switch (rng() % 8)
                {
                    case 0:
                    {
                        const auto names = VelidorProcessor::getGroupNameList();
                        // The list must stay within the bounds that
                        // GroupNameListCoversTheGroupsInUseAndOneMore shows: at least 2 names, at
                        // most 16.
                        if (names.size() < 2 || names.size() > 16)
                            ++badNameLists;
                        break;
                    }
                    case 1: self.renameGroup ("Editor " + juce::String (e) + " " + juce::String (++n)); break;
                    case 2: self.getGroupName(); VelidorProcessor::notifyGroupNamesChanged(); break;
                    case 3: self.setGroupBypass (rng() % 2 == 0); break;
                    // The editor's own instance moves between groups while others read its group's
                    // rows.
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
    // Stops after 120 s regardless. Otherwise it waits at least 3 s and until 40 instances were
    // made and 5 stale rows refused, which the checks below require.
    auto enough = [&]
    {
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
        return elapsed > 120000.0
            || (elapsed > 3000.0 && created >= 40 && staleRowsRefused >= 5);
    };
    while (! enough())
        tatest::pumpMessages (10);
    stop = true;

    // Threads still destroying instances need the pump to finish; if they do not finish within 120
    // s, the process aborts instead of hanging.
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
    // Every thread has already finished its work, so these joins return promptly.
    for (auto& t : threads)
        t.join();

    EXPECT_GE (created.load(), 40);
    // Each created instance was destroyed by its host thread, either during the run or after the
    // stop signal.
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
    // Host instances are all gone, so only the three editor instances remain.
    EXPECT_EQ (left.size(), numEditors);
    std::map<int, int> refs;
    for (auto* p : left)
        refs[p->getGroupNumber()] += refOf (*p) != 0 ? 1 : 0;
    for (auto [g, n] : refs)
        EXPECT_EQ (n, 1) << "group " << g;

    // Destroying the editor instances leaves the registry empty; the group names are reset because
    // they outlive the instances and no fixture TearDown runs for this test.
    editorInstances.clear();
    EXPECT_TRUE (VelidorProcessor::getRegisteredInstances().isEmpty());
    for (int g = 0; g < VelidorProcessor::numGroups; ++g)
        VelidorProcessor::setGroupNameByIndex (g, {});
}
} // namespace
