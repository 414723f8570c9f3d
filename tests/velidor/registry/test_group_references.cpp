// Group references: a group change moves the reference as the groups require, and the
// reference parameter and setGroupReference keep one reference per group.
#include "velidor/registry/RegistryTestSupport.h"

#include <map>

using namespace VelidorParam;
using namespace tatest;

namespace
{
//==============================================================================
// A group change moves the reference as the group's state requires.
TEST_F (RegistryGroups, GroupChangesMoveReferences)
{
    struct Case
    {
        const char* name;
        int mover;                   // 0 and 1 start in group 1 (0 is its reference), 2 in group 2
        int moverReferenceChannel;   // -1: as created
        int target;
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
        ProcessorPtr p[3] = { makeProcessor (2), makeProcessor (2), makeProcessor (2) };
        putInGroup (*p[0], 1);
        putInGroup (*p[1], 1);
        putInGroup (*p[2], 2);
        if (c.moverReferenceChannel >= 0)
        {
            ASSERT_TRUE (VelidorProcessor::setGroupReference (p[c.mover].get(), c.moverReferenceChannel));
        }
        ASSERT_NE (refOf (*p[0]), 0);
        ASSERT_EQ (refOf (*p[1]), 0);
        ASSERT_EQ (refOf (*p[2]), 1);

        putInGroup (*p[c.mover], c.target);

        EXPECT_EQ (p[c.mover]->getGroupNumber(), c.target);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (refOf (*p[i]), c.expectedK[i]) << "instance " << i;

        // Whatever moved, every group in use has exactly one reference.
        std::map<int, int> refs;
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
    ASSERT_EQ (refOf (*a), 1);
    ASSERT_EQ (refOf (*other), 1);

    // 0.002 on one instance clears every other reference of its group, no other group's.
    b->setParameterValue (GroupReference, 0.002f, false);
    EXPECT_EQ (refOf (*a), 0);
    EXPECT_EQ (refOf (*b), 2);
    EXPECT_EQ (refOf (*other), 1);

    // Setting 0 changes nothing elsewhere (the group is left without reference).
    b->setParameterValue (GroupReference, 0.0f, false);
    EXPECT_EQ (refOf (*a), 0);
    EXPECT_EQ (refOf (*mono), 0);
    EXPECT_EQ (refOf (*other), 1);
    EXPECT_FALSE (VelidorProcessor::groupHasReference (2));
    EXPECT_EQ (VelidorProcessor::findGroupReference (2).instance, nullptr);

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
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channel) + (c.instance == mono.get() ? " mono" : ""));
        EXPECT_EQ (VelidorProcessor::setGroupReference (c.instance, c.channel), c.result);
        if (c.instance != nullptr)
        {
            EXPECT_EQ (refOf (*c.instance), c.kAfter);
        }
    }

    EXPECT_EQ (refOf (*b), 0);   // mono took the role last
    const auto ref = VelidorProcessor::findGroupReference (2);
    EXPECT_EQ (ref.instance, mono.get());
    EXPECT_EQ (ref.channel, 0);
}
} // namespace
