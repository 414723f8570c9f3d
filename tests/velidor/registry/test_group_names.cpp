// Group names: the list the group selector offers, and renaming a group (an empty name restores
// its default).
#include "velidor/registry/RegistryTestSupport.h"

using namespace VelidorParam;
using namespace tatest;

namespace
{
TEST_F (RegistryGroups, GroupNameListCoversTheGroupsInUseAndOneMore)
{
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

    a->renameGroup ("Drums");
    EXPECT_EQ (a->getGroupName(), "Drums");
    EXPECT_EQ (b->getGroupName(), "Drums");
    EXPECT_EQ (c->getGroupName(), "Group F");
    EXPECT_EQ (VelidorProcessor::getGroupNameByIndex (3), "Drums");
    EXPECT_EQ (VelidorProcessor::getGroupNameList()[3], "Drums");
    EXPECT_EQ (c->getParameterTextForValue (MyGroupID, 0.003f), "Drums");

    // Renaming raises no flag; the caller announces it.
    for (auto* p : { a.get(), b.get(), c.get() })
        p->setGroupNamesChanged (false);
    a->renameGroup ("Kit");
    EXPECT_FALSE (b->getGroupNamesChanged());
    VelidorProcessor::notifyGroupNamesChanged();
    for (auto* p : { a.get(), b.get(), c.get() })
        EXPECT_TRUE (p->getGroupNamesChanged());

    b->renameGroup ("");
    EXPECT_EQ (a->getGroupName(), "Group D");

    EXPECT_EQ (VelidorProcessor::getGroupNameByIndex (16), "");
    EXPECT_EQ (VelidorProcessor::getGroupNameByIndex (-1), "");
}
} // namespace
