// The editor links: the channel rows of a group, the row setters and track renaming, the
// group bypass, the flags editors poll, and rows of destroyed instances.
#include "velidor/registry/RegistryTestSupport.h"

#include <functional>

using namespace VelidorParam;
using namespace tatest;

namespace
{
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
        auto row = a->getGroupChannels()[2];
        ASSERT_EQ (row.owner, b.get());
        row.trackName = c.given;
        EXPECT_TRUE (VelidorProcessor::renameTrack (row));
        EXPECT_EQ (b->getTrackName(), c.stored);
        EXPECT_EQ (a->getGroupChannels()[3].trackName, c.stored);
        EXPECT_EQ (a->getTrackName(), "Audio 1");
    }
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
    ASSERT_TRUE (VelidorProcessor::setGroupReference (stereo.get(), 1));

    stereo->setParameterValue (DelayAmountR, 0.25f, false);
    stereo->setParameterValue (BypassL, 1.0f, false);
    stereo->setParameterValue (Bypass, 1.0f, false);      // group-wide switch: not part of a row
    mono->setParameterValue (PolarityL, 1.0f, false);
    mono->setParameterValue (PolarityR, 1.0f, false);     // a channel the mono instance does not show
    elsewhere->setParameterValue (DelayAmountL, 0.5f, false);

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
        EXPECT_EQ (r.ownerSerial, e.owner->getSerialNumber());
        EXPECT_EQ (r.channel, e.channel);
        EXPECT_EQ (r.isReference, e.ref);
        EXPECT_EQ (r.delayAmount, e.delay);
        EXPECT_EQ (r.polarity, e.polarity);
        EXPECT_EQ (r.bypass, e.bypass);
        EXPECT_EQ (r.trackName, e.name);
    }

    EXPECT_EQ (elsewhere->getGroupChannels().size(), 2);

    // The rows follow a layout the host sets after registration.
    juce::AudioProcessor::BusesLayout stereoLayout;
    stereoLayout.inputBuses.add (juce::AudioChannelSet::stereo());
    stereoLayout.outputBuses.add (juce::AudioChannelSet::stereo());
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
    const float nan = std::numeric_limits<float>::quiet_NaN();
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
        auto row = a->getGroupChannels()[2];        // b, channel 0
        ASSERT_EQ (row.owner, b.get());
        row.channel = c.channel;
        row.bypass = c.value != 0.0f;
        row.polarity = c.value != 0.0f;
        row.delayAmount = c.value;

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
        b->setGroupBypass (on);
        for (auto* p : { a.get(), b.get() })
        {
            EXPECT_EQ (valueOf (*p, BypassL), on ? 1.0f : 0.0f);
            EXPECT_EQ (valueOf (*p, BypassR), on ? 1.0f : 0.0f);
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

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        clear();
        k.action();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (k.flag (*all[i]), k.expected[i]) << "instance " << i;
    }

    EXPECT_TRUE (VelidorProcessor::getUncorrelatedTracks().isEmpty());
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
    ASSERT_EQ (staleRows.size(), 4);
    const auto staleSerial = doomed->getSerialNumber();
    auto* staleAddress = doomed.get();
    doomed.reset();

    // Try for an instance at the same address; when the allocator gives another one, a row with
    // the new instance's address and the old serial number stands for it.
    ProcessorPtr successor;
    for (int i = 0; i < 8 && successor.get() != staleAddress; ++i)
        successor = makeProcessor (2);
    putInGroup (*successor, 11);
    EXPECT_NE (successor->getSerialNumber(), staleSerial);

    for (int c = 2; c < 4; ++c)
    {
        SCOPED_TRACE (c);
        auto row = staleRows[c];
        row.owner = successor.get();
        row.bypass = true;
        row.polarity = true;
        row.delayAmount = 0.5f;
        row.trackName = "Stale";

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
        EXPECT_EQ (refOf (*successor), 0);
    }

    // The same row with the present serial number works.
    auto fresh = keeper->getGroupChannels()[2];
    ASSERT_EQ (fresh.owner, successor.get());
    fresh.bypass = true;
    EXPECT_TRUE (VelidorProcessor::setChannelBypass (fresh));
}
} // namespace
