// Routing (speaker format per channel count and wrapper, the remembered choice per layout
// size) and the timecode frame rate (texts, repair of a bad index, following the host).
#include "ChangePathsSupport.h"
#include "ta_juce_helpers/platform/TaJuceSettings.h"
#include "ta_juce_helpers/processor/TaJuceSpeakerFormats.h"

#include <thread>

using namespace TestParam;
using namespace tatest;

namespace
{
using WT = juce::AudioProcessor::WrapperType;

/** Leaves the remembered settings of this Part as a new machine has them. */
struct ForgetRememberedSettings
{
    // Runs when the test ends, even after a failed expectation, so routing and frame-rate defaults
    // written to the product registry by one test cannot carry over into later tests or runs; each
    // name is deleted whether or not the test wrote it.
    ~ForgetRememberedSettings()
    {
        for (auto* name : { "RoutingDefault", "RoutingDefault_7_1", "RoutingDefault_7_1_2", "TimecodeFramerateDefault" })
            ta::deleteProductRegistryValue (name);
    }
};

// Builds a host frame rate from a base rate plus the drop-frame and pull-down flags; for example,
// rate (30, true, true) is the 29.97 drop-frame rate used in the last steps below.
juce::AudioPlayHead::FrameRate rate (int base, bool drop = false, bool pullDown = false)
{
    return juce::AudioPlayHead::FrameRate().withBaseRate (base).withDrop (drop).withPullDown (pullDown);
}
} // namespace

//==============================================================================
TEST (Routing, DefaultAndPreferredPerChannelCountAndWrapper)
{
    // Columns: VST and VST3, AAX, Audio Unit (not in Logic), any other wrapper.
    struct Row { int n; int def[4]; int pref[4]; };
    // Each row gives a channel count, then the expected default and preferred routing per wrapper
    // column. The two differ only for 0 channels (54 against 100) and 4 channels (39 against 38).
    // Counts of -1 and 13 give 100 in every column.
    const Row rows[] =
    {
        { -1, { 100, 100, 100, 100 }, { 100, 100, 100, 100 } },
        { 0,  { 54, 54, 54, 54 },     { 100, 100, 100, 100 } },
        { 1,  { 54, 54, 54, 54 },     { 54, 54, 54, 54 } },
        { 2,  { 52, 52, 52, 52 },     { 52, 52, 52, 52 } },
        { 3,  { 37, 37, 37, 37 },     { 37, 37, 37, 37 } },
        { 4,  { 39, 39, 39, 39 },     { 38, 38, 38, 38 } },
        { 5,  { 41, 41, 41, 41 },     { 41, 41, 41, 41 } },
        { 6,  { 1, 0, 1, 1 },         { 1, 0, 1, 1 } },
        { 7,  { 46, 46, 46, 46 },     { 46, 46, 46, 46 } },
        { 8,  { 9, 3, 4, 3 },         { 9, 3, 4, 3 } },
        { 9,  { 48, 48, 48, 48 },     { 48, 48, 48, 48 } },
        { 10, { 16, 15, 16, 16 },     { 16, 15, 16, 16 } },
        { 11, { 25, 24, 25, 25 },     { 25, 24, 25, 25 } },
        { 12, { 25, 24, 25, 25 },     { 25, 24, 25, 25 } },
        { 13, { 100, 100, 100, 100 }, { 100, 100, 100, 100 } },
    };

    // VST and VST3 share column 0. Undefined and Standalone both fall into the last column.
    struct Wrapper { WT type; int column; };
    const Wrapper wrappers[] =
    {
        { WT::wrapperType_VST, 0 }, { WT::wrapperType_VST3, 0 }, { WT::wrapperType_AAX, 1 },
        { WT::wrapperType_AudioUnit, 2 }, { WT::wrapperType_Undefined, 3 }, { WT::wrapperType_Standalone, 3 },
    };

    for (const auto& w : wrappers)
    {
        // The wrapper type is passed when the probe is made, so each wrapper gets its own probe
        // with 2 channels.
        auto p = makeProbe (2, 48000.0, 256, w.type);
        for (const auto& r : rows)
        {
            // The trace names the wrapper and the channel count, so a failing check can be found
            // among the 90 pairs.
            SCOPED_TRACE (juce::String ("wrapper ") + juce::String ((int) w.type) + ", " + juce::String (r.n) + " channels");
            EXPECT_EQ (p->getDefaultRoutingForChannels (r.n), r.def[w.column]);
            EXPECT_EQ (p->getPreferredRoutingForChannels (r.n), r.pref[w.column]);
        }
        // With no count given, the default is 52 for every wrapper, the same as the 2-channel row
        // of this 2-channel probe.
        EXPECT_EQ (p->getDefaultRouting(), 52);
    }
}

TEST (Routing, ResolvesForTheLayoutAndWritesTheAnswerBack)
{
    struct Case
    {
        float routing;      // the Routing value
        int remembered6;    // remembered routing for up to 6 channels
        int channels;
        WT wrapper;
        int expected;
        float routingAfter; // after updateRouting
        const char* text;   // the parameter's text
    };
    // Choices are stored as choice/1000, so 0.052 is choice 52 and 0.054 is choice 54. 0.077 and
    // 1.000 fall on no known format and resolve like a misfit.
    const Case cases[] =
    {
        { 0.099f, 100, 2, WT::wrapperType_VST3, 52, 0.099f, "Stereo" },   // Auto follows, stays Auto
        { 0.099f, 100, 1, WT::wrapperType_VST,  54, 0.099f, "Mono" },
        { 0.052f, 100, 2, WT::wrapperType_VST3, 52, 0.052f, "Stereo" },
        { 0.054f, 100, 2, WT::wrapperType_VST3, 52, 0.052f, "Stereo" },   // a mono format on stereo
        { 0.052f, 2,   6, WT::wrapperType_VST3, 2,  0.002f, "DTS" },      // remembered 6-channel format
        { 0.052f, 52,  6, WT::wrapperType_VST3, 1,  0.001f, "ITU" },      // remembered one does not fit
        { 0.052f, 52,  6, WT::wrapperType_AAX,  0,  0.000f, "Film" },
        { 0.052f, 99,  6, WT::wrapperType_VST,  1,  0.001f, "ITU" },
        { 0.000f, 100, 6, WT::wrapperType_VST3, 0,  0.000f, "Film" },     // fits: kept
        { 0.077f, 100, 2, WT::wrapperType_VST3, 52, 0.052f, "Stereo" },   // unknown format
        { 1.000f, 100, 2, WT::wrapperType_VST3, 52, 0.052f, "Stereo" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.routing, 3) + " on " + juce::String (c.channels) + " channels, wrapper "
                      + juce::String ((int) c.wrapper));
        // Only the mono case builds a 1-channel probe. Otherwise forcedChannels overrides the 2
        // real channels, so a 6-channel layout can be tested on a stereo probe.
        auto p = makeProbe (c.channels == 1 ? 1 : 2, 48000.0, 256, c.wrapper);
        p->forcedChannels = c.channels;
        p->getParamRecord (RoutingDefault).value = ta::encodeParamChoice (c.remembered6);
        p->getParamRecord (Routing).value = c.routing;

        // An argument of -1 asks for the probe's own layout, so both calls must give the same
        // answer.
        EXPECT_EQ (p->getRoutingForChannels (-1), c.expected);
        EXPECT_EQ (p->getRoutingForChannels (c.channels), c.expected);
        EXPECT_EQ (p->getParameterText (Routing), c.text);
        EXPECT_EQ (p->getParameters()[Routing]->getCurrentValueAsText(), c.text);
        // Exact equality rather than a float match, because reading must leave the stored value
        // unchanged bit for bit.
        EXPECT_EQ (p->value (Routing), c.routing);   // reading and texts write nothing

        // updateRouting returns the same answer and writes it back. Auto (0.099) stays Auto. A
        // choice that does not fit is replaced, so 0.054 on stereo becomes 0.052.
        EXPECT_EQ (p->updateRouting (-1), c.expected);
        EXPECT_FLOAT_EQ (p->value (Routing), c.routingAfter);
        EXPECT_EQ (p->getParameterText (Routing), c.text);
    }
}

TEST (Routing, UserChoiceIsRememberedPerLayoutSize)
{
    // Clears at test end the registry values written by the user choices below.
    const ForgetRememberedSettings forget;

    // rememberedIn is the parameter expected to take the choice for this layout size. A value of 0
    // means none does, as for 7 and 12 channels.
    struct Case { int channels; int rememberedIn; int chosen; };
    const Case cases[] =
    {
        { 1,  RoutingDefault,       54 },
        { 2,  RoutingDefault,       52 },
        { 6,  RoutingDefault,       2 },
        { 7,  0,                    46 },
        { 8,  RoutingDefault_7_1,   5 },
        { 10, RoutingDefault_7_1_2, 19 },
        { 12, 0,                    25 },
    };
    const int defaults[] = { RoutingDefault, RoutingDefault_7_1, RoutingDefault_7_1_2 };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channels) + " channels");
        auto p = makeProbe();
        p->forcedChannels = c.channels;
        // Seeding all three remembered defaults with 0.1 makes any write to them show up as a
        // change.
        for (int d : defaults)
            p->storeParameterValue (d, 0.1f, false);

        // A change from the host (no user gesture) is not remembered.
        hostSets (*p, Routing, ta::encodeParamChoice (c.chosen));
        for (int d : defaults)
            EXPECT_FLOAT_EQ (p->value (d), 0.1f) << d;

        // The user's choice in the editor is.
        hostSets (*p, Routing, 0.099f);
        // The gesture flag is raised only around this one set, so later host sets are not taken as
        // user choices.
        p->getParamRecord (Routing).userGesture = true;
        p->setParameterValue (Routing, ta::encodeParamChoice (c.chosen), false);
        p->getParamRecord (Routing).userGesture = false;

        for (int d : defaults)
        {
            // Only the parameter for this layout size takes the choice; the other two keep the
            // seeded 0.1.
            const float expected = d == c.rememberedIn ? ta::encodeParamChoice (c.chosen) : 0.1f;
            EXPECT_FLOAT_EQ (p->value (d), expected) << d;
            float stored = -1.0f;
            // The registry key is the parameter's id string. The remembered parameter must be in
            // the store, while the others are either absent or still equal the seed.
            const bool inStore = ta::readProductRegistryFloat (p->getParamIdString (d), stored);
            if (d == c.rememberedIn)
                EXPECT_TRUE (inStore && stored == expected) << p->getParamIdString (d) << " " << stored;
            else
                EXPECT_TRUE (! inStore || stored == expected) << p->getParamIdString (d) << " " << stored;
        }

        // The next instance with a layout of that size prefers it.
        if (c.rememberedIn != 0 && c.channels > 5)
        {
            // The new probe shares no parameter records with p, so the choice can only reach it
            // through the stored settings.
            auto next = makeProbe();
            next->getParamRecord (Routing).value = 0.052f;
            EXPECT_EQ (next->getRoutingForChannels (c.channels), c.chosen);
        }
    }
}

//==============================================================================
TEST (FrameRate, TextsOfEveryRate)
{
    // These are the names of indices 0 to 12 in order; index i is stored as i/1000.
    const char* const names[] =
    {
        "23.976 fps", "24 fps", "25 fps", "29.97 fps DF", "29.97 fps", "30 fps DF", "30 fps",
        "48 fps", "50 fps", "59.94 fps DF", "59.94 fps", "60 fps DF", "60 fps",
    };

    auto p = makeProbe();
    for (int i = 0; i < 13; ++i)
    {
        SCOPED_TRACE (i);
        p->setTimecodeFrameRateIndex (i);
        EXPECT_FLOAT_EQ (p->value (TimecodeFramerate), (float) i / 1000.0f);
        EXPECT_EQ (p->getTimecodeFrameRateIndex(), i);
        EXPECT_EQ (p->getParameterText (TimecodeFramerate), names[i]);
        EXPECT_EQ (p->getParameters()[TimecodeFramerate]->getCurrentValueAsText(), names[i]);
        // Asking the default parameter for the text of 0 gives the current rate's name, not index
        // 0's name, so this text follows the current rate.
        EXPECT_EQ (p->getParameterTextForValue (TimecodeFramerateDefault, 0.0f), names[i]);   // the same text
        // For example, index 2 must make the display text end in " (25 fps)".
        EXPECT_TRUE (p->getTimecodeDisplayText().endsWith (juce::String (" (") + names[i] + ")"));
    }
}

TEST (FrameRate, AnIndexOutsideTheTableRepairsItselfOnRead)
{
    // stored is the raw TimecodeFramerate value and fallback the TimecodeFramerateDefault value.
    // read is the index a read returns, and storedAfter is the value once a non-peeking read has
    // written back.
    struct Case { float stored; float fallback; int read; float storedAfter; };
    const Case cases[] =
    {
        { 0.020f, 0.004f, 4,  0.004f },
        { 0.020f, 0.020f, 6,  0.006f },   // the fallback is no rate either
        { 1.000f, 0.002f, 2,  0.002f },
        { 0.0125f, 0.011f, 11, 0.011f },  // rounds to 13
        { 0.012f, 0.004f, 12, 0.012f },   // valid: left alone
        { 0.0f,   0.004f, 0,  0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.stored, 4) + " / " + juce::String (c.fallback, 4));
        auto p = makeProbe();
        p->getParamRecord (TimecodeFramerate).value = c.stored;
        p->getParamRecord (TimecodeFramerateDefault).value = c.fallback;

        // Peeking gives the repaired index without writing, while getTimecodeFrameRateIndex below
        // also stores it.
        EXPECT_EQ (p->peekTimecodeFrameRateIndex(), c.read);
        EXPECT_EQ (p->getParameterText (TimecodeFramerate), ta::getFrameRateName (c.read));
        EXPECT_EQ (p->value (TimecodeFramerate), c.stored);   // peeking and texts write nothing

        EXPECT_EQ (p->getTimecodeFrameRateIndex(), c.read);
        EXPECT_FLOAT_EQ (p->value (TimecodeFramerate), c.storedAfter);
    }

    // A playing block repairs it too, whatever rate the host gives (here none).
    auto p = makeProbe();
    TestPlayHead head;
    p->setPlayHead (&head);
    p->getParamRecord (TimecodeFramerate).value = 0.020f;
    p->getParamRecord (TimecodeFramerateDefault).value = 0.004f;
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;

    // A stopped block leaves the bad value alone. Only the playing block repairs it, even though
    // the play head offers no rate.
    head.playing = false;
    p->processBlock (block, midi);
    EXPECT_EQ (p->value (TimecodeFramerate), 0.020f);
    head.playing = true;
    p->processBlock (block, midi);
    EXPECT_FLOAT_EQ (p->value (TimecodeFramerate), 0.004f);
    p->setPlayHead (nullptr);
}

TEST (FrameRate, FollowsTheHostOnlyWhilePlayingWithAKnownRate)
{
    auto p = makeProbe (2, 48000.0, 256);
    TestPlayHead head;
    p->setPlayHead (&head);
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;

    // position and hasRate say what the play head reports. index and known are the expected index
    // and host-rate flag after the block.
    struct Step
    {
        const char* what;
        bool position, playing, hasRate;
        juce::AudioPlayHead::FrameRate frameRate;
        int index;
        bool known;
    };
    // The index stays at 6 until the host is playing with both a position and a rate. The 60 and
    // 23.976 rates are not followed, so index 1 stays and known turns false. A stopped host keeps
    // the index, yet after "30" the flag stays true.
    const Step steps[] =
    {
        { "no position",          false, true,  true,  rate (25),             6, false },
        { "playing, no rate",     true,  true,  false, {},                    6, false },
        { "stopped at 25",        true,  false, true,  rate (25),             6, false },
        { "playing at 25",        true,  true,  true,  rate (25),             2, true },
        { "30 drop-frame",        true,  true,  true,  rate (30, true),       5, true },
        { "29.97",                true,  true,  true,  rate (30, false, true), 4, true },
        { "24",                   true,  true,  true,  rate (24),             1, true },
        { "60: not followed",     true,  true,  true,  rate (60),             1, false },
        { "23.976: not followed", true,  true,  true,  rate (24, false, true), 1, false },
        { "30",                   true,  true,  true,  rate (30),             6, true },
        { "stopped at 29.97 DF",  true,  false, true,  rate (30, true, true), 6, true },
        { "playing at 29.97 DF",  true,  true,  true,  rate (30, true, true), 3, true },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        head.hasPosition = s.position;
        head.playing = s.playing;
        head.hasFrameRate = s.hasRate;
        head.frameRate = s.frameRate;
        p->processBlock (block, midi);
        // Moves the play head on by one block, so each step sees time advance.
        head.advance (256);

        EXPECT_EQ (p->peekTimecodeFrameRateIndex(), s.index);
        EXPECT_EQ (p->getParameterText (TimecodeFramerate), ta::getFrameRateName (s.index));
        EXPECT_EQ (p->hostFrameRateKnown.load(), s.known);
    }

    // The write-back is an undoable change; made on an audio thread, its step comes with the
    // next timer tick.
    p->clearUndoHistory();
    head.hasPosition = head.playing = head.hasFrameRate = true;
    head.frameRate = rate (25);
    // The block runs on another thread, as an audio thread would. The value changes at once to 25
    // fps (index 2), but the undo step only appears after timerCallback.
    onOtherThread ([&] { p->processBlock (block, midi); });
    EXPECT_FLOAT_EQ (p->value (TimecodeFramerate), 0.002f);
    EXPECT_EQ (p->getParameters()[TimecodeFramerate]->getCurrentValueAsText(), "25 fps");
    EXPECT_FALSE (p->canUndo());
    p->timerCallback();
    // Undo restores index 3, the 29.97 drop-frame rate left by the last step.
    p->setParameterValue (Undo, 1.0f, false);
    EXPECT_EQ (p->getParameterText (TimecodeFramerate), "29.97 fps DF");

    p->setPlayHead (nullptr);
}
