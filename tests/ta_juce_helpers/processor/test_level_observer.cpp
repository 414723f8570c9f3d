/*
 * Checks a level meter that takes the largest absolute sample of one selected part of each audio
 * block and turns it into a dB display with release ballistics. Blocks go in through observeAudio.
 * getLevelDbAt reads the display at a given millisecond: it rises at once to a louder peak and
 * otherwise falls at the release rate, by default 13.333 dB per second (20 dB in 1.5 s).
 * peekLevelDbAt gives the same value without taking anything, and getPeakDb and getLevel report
 * the newest collected peak in dB and in linear form. Passing explicit times lets each expected
 * fall be worked out from the elapsed milliseconds.
 */
#include <gtest/gtest.h>

#include "ta_juce_helpers/processor/TaJuceObserver.h"

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace
{
    // Every channel constant at its value; more channels than values stay silent.
    juce::AudioBuffer<float> constantBlock (std::vector<float> values, int numSamples = 64)
    {
        juce::AudioBuffer<float> block ((int) values.size(), numSamples);

        for (int c = 0; c < (int) values.size(); ++c)
            juce::FloatVectorOperations::fill (block.getWritePointer (c), values[(size_t) c], numSamples);

        return block;
    }

    juce::AudioBuffer<float> silentInput (int numChannels, int numSamples = 64)
    {
        juce::AudioBuffer<float> block (numChannels, numSamples);
        // clear() makes every sample zero, whatever the buffer held when it was allocated.
        block.clear();
        return block;
    }

    // For example 0.5 gives about -6.02 dB and 0.25 about -12.04 dB; only positive values are
    // passed, since log10 of zero is minus infinity.
    float db (float linear)  { return 20.0f * std::log10 (linear); }

    // A fixed time base for the display reads.
    class LevelMeterTest : public ::testing::Test
    {
    protected:
        // The argument selects what the meter watches; 0 is channel 0, as the selection cases
        // below show.
        TaJuceObserverLevelMeter::Ptr meter { new TaJuceObserverLevelMeter (0) };
        // Reads use times from t0 on, one second past the clock when the fixture is made, so every
        // expected fall depends only on the offsets the tests add.
        const juce::int64 t0 = TaJuceObserverTimeDomainLevel::getCurrentTimeMs() + 1000;
    };
}

//==============================================================================
TEST_F (LevelMeterTest, FullScaleReadsZeroThenFallsAtTheReleaseRate)
{
    // Channel 1 holds zeros and only channel 0 is watched, so the peak is 1.0, which is 0 dB,
    // shown at once because a louder level rises without ballistics.
    meter->observeAudio (constantBlock ({ 1.0f, 0.0f }));
    EXPECT_FLOAT_EQ (meter->getLevelDbAt (t0), 0.0f);

    meter->observeAudio (silentInput (2));
    // 300 ms at 13.333 dB per second gives 0 - 0.3 * 13.333 = -4 dB.
    EXPECT_NEAR (meter->getLevelDbAt (t0 + 300), -4.0f, 1.0e-4f);

    // Silence read after silence keeps falling at the rate (towards -1e10).
    meter->observeAudio (silentInput (2));
    // Another 1000 ms takes a further 13.333 dB off the -4 dB of the previous read.
    EXPECT_NEAR (meter->getLevelDbAt (t0 + 1300), -4.0f - 13.333333f, 1.0e-3f);
    meter->observeAudio (silentInput (2));
    EXPECT_NEAR (meter->getLevelDbAt (t0 + 2300), -4.0f - 2.0f * 13.333333f, 1.0e-3f);
    // The peak of a silent block is reported as silenceDb, not as minus infinity.
    EXPECT_FLOAT_EQ (meter->getPeakDb(), TaJuceObserverTimeDomainLevel::silenceDb);
}

TEST_F (LevelMeterTest, WithoutNewBlocksTheDisplayHolds)
{
    // Only reads follow, with no new block, and the display already equals the held peak, so it
    // stays at 0 dB even 5 s later.
    meter->observeAudio (constantBlock ({ 1.0f }));
    EXPECT_FLOAT_EQ (meter->getLevelDbAt (t0), 0.0f);
    EXPECT_FLOAT_EQ (meter->getLevelDbAt (t0 + 300), 0.0f);
    EXPECT_FLOAT_EQ (meter->getLevelDbAt (t0 + 5000), 0.0f);
    EXPECT_FLOAT_EQ (meter->getPeakDb(), 0.0f);
}

TEST_F (LevelMeterTest, APeekShowsWhatAReadWouldGiveAndTakesNothing)
{
    // A display asks whether it would show something else; the read that follows still finds
    // the new data and the same level.
    struct Step { const char* what; std::vector<float> block; juce::int64 at; };
    // Each step's time is an offset from t0; a step with an empty block observes nothing before
    // reading.
    const Step steps[] = {
        { "full scale arrives", { 1.0f }, 0 },
        { "silence, 300 ms later: falling", { 0.0f }, 300 },
        { "no block, a second later: still falling from the last read", {}, 1300 },
        { "a quieter block", { 0.1f }, 1400 },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        if (! s.block.empty())
            meter->observeAudio (constantBlock (s.block));
        // The peek comes first so that anything it consumed would show up as a different value in
        // the read that follows.
        const float peeked = meter->peekLevelDbAt (t0 + s.at);
        EXPECT_FLOAT_EQ (meter->peekLevelDbAt (t0 + s.at), peeked);   // peeking again: the same
        EXPECT_FLOAT_EQ (meter->getLevelDbAt (t0 + s.at), peeked);
    }

    // Without new blocks the held peak holds: a peek shows no change however late.
    meter->observeAudio (constantBlock ({ 0.5f }));
    // At 1400 ms the display had fallen to about -18.67 dB (-17.33 minus 100 ms of release), so
    // the 0.5 block, about -6.02 dB, is louder and is shown at once; the display then equals the
    // held peak.
    const float held = meter->getLevelDbAt (t0 + 2000);
    EXPECT_FLOAT_EQ (meter->peekLevelDbAt (t0 + 60000), held);
}

TEST_F (LevelMeterTest, ALouderBlockRisesAtOnceAndAQuieterOneFalls)
{
    meter->observeAudio (constantBlock ({ 0.1f }));
    // 20 * log10(0.1) = -20 dB.
    EXPECT_NEAR (meter->getLevelDbAt (t0), -20.0f, 1.0e-4f);

    meter->observeAudio (constantBlock ({ 0.5f }));
    // 0.5 is louder than the shown -20 dB, so 10 ms later the display is already at about -6.02
    // dB, with no rise time.
    EXPECT_NEAR (meter->getLevelDbAt (t0 + 10), db (0.5f), 1.0e-4f);

    // 0.25 is 6 dB down, but 100 ms only allow 1.33 dB of fall.
    meter->observeAudio (constantBlock ({ 0.25f }));
    // The display ends near -6.02 - 1.333 = -7.35 dB, even though the newest block alone is at
    // -12.04 dB.
    EXPECT_NEAR (meter->getLevelDbAt (t0 + 110), db (0.5f) - 1.3333333f, 1.0e-3f);
    // getPeakDb reports the newest collected peak, not the falling display.
    EXPECT_NEAR (meter->getPeakDb(), db (0.25f), 1.0e-4f);
}

TEST_F (LevelMeterTest, PeaksOfSeveralBlocksBetweenReadsAreKept)
{
    meter->observeAudio (constantBlock ({ 0.25f }));
    meter->observeAudio (constantBlock ({ -0.75f }));
    meter->observeAudio (constantBlock ({ 0.5f }));
    // The largest magnitude of the three blocks wins with its sign dropped: |-0.75| gives 20 *
    // log10(0.75), about -2.5 dB, and the later 0.5 block does not replace it before the read.
    EXPECT_NEAR (meter->getLevelDbAt (t0), db (0.75f), 1.0e-4f);
}

TEST_F (LevelMeterTest, ReleaseOffFollowsThePeakAtOnce)
{
    // With releaseOff the display follows each peak downwards as well, so 1 ms after a silent
    // block it already reads silenceDb.
    meter->setReleaseDbPerSecond (TaJuceObserverTimeDomainLevel::releaseOff);
    meter->observeAudio (constantBlock ({ 1.0f }));
    EXPECT_FLOAT_EQ (meter->getLevelDbAt (t0), 0.0f);
    meter->observeAudio (silentInput (1));
    EXPECT_FLOAT_EQ (meter->getLevelDbAt (t0 + 1), TaJuceObserverTimeDomainLevel::silenceDb);
}

TEST_F (LevelMeterTest, ResetAndOffset)
{
    // The offset is added to the display and to the peak alike: 6 + (-6.02) gives about -0.02 dB.
    meter->setOffsetDb (6.0f);
    meter->observeAudio (constantBlock ({ 0.5f }));
    EXPECT_NEAR (meter->getLevelDbAt (t0), 6.0f + db (0.5f), 1.0e-4f);
    EXPECT_NEAR (meter->getPeakDb(), 6.0f + db (0.5f), 1.0e-4f);

    meter->reset();
    // After a reset the peak is silenceDb with the offset still added.
    EXPECT_FLOAT_EQ (meter->getPeakDb(), 6.0f + TaJuceObserverTimeDomainLevel::silenceDb);

    // After a reset the display starts from the floor (-1000 dB) and falls.
    EXPECT_NEAR (meter->getLevelDbAt (t0 + 1000), 6.0f - 1000.0f - 13.333333f, 1.0e-2f);
}

TEST_F (LevelMeterTest, ReleaseTimesGiveTheirRates)
{
    struct Case { float seconds; float rate; };
    const Case cases[] = {
        { 1.5f, 13.333333f },                                   // 20 dB in 1.5 s
        { 0.5f, 40.0f },
        { 0.0f, TaJuceObserverTimeDomainLevel::releaseOff },    // no release ballistics
        { 1.0e6f, 0.0f },                                       // exactly 1e6 s: no fall at all
        { 2.0e6f, 1.0e-5f },
    };
    for (const auto& c : cases)
    {
        // The expected rate is 20 dB divided by the time, for example 1.5 s gives 13.333, 0.5 s
        // gives 40 and 2e6 s gives 1e-5; 0 s selects releaseOff.
        meter->setReleaseTime (c.seconds);
        EXPECT_FLOAT_EQ (meter->getReleaseDbPerSecond(), c.rate) << c.seconds << " s";
    }
    // setDefaultRelease restores the 1.5 s rate, whatever the last case set.
    meter->setDefaultRelease();
    EXPECT_FLOAT_EQ (meter->getReleaseDbPerSecond(), 13.333333f);
}

TEST_F (LevelMeterTest, GetLevelGivesTheNewestLevelAndKeepsIt)
{
    // getLevel is linear, not dB.
    EXPECT_EQ (meter->getLevel(), 0.0f) << "the reset value at first";

    meter->observeAudio (constantBlock ({ 0.5f }));
    // The linear peak of the new block is returned directly.
    EXPECT_EQ (meter->getLevel(), 0.5f);
    EXPECT_EQ (meter->getLevel(), 0.5f) << "no collection restarted";
    EXPECT_NEAR (meter->getLevelDbAt (t0), db (0.5f), 1.0e-4f);
    EXPECT_EQ (meter->getLevel(), 0.5f) << "after the display read: the held level";

    meter->observeAudio (constantBlock ({ 0.25f }));
    // The display read at t0 closed the collection that held 0.5, so the quieter block alone now
    // gives 0.25.
    EXPECT_EQ (meter->getLevel(), 0.25f);
    meter->reset();
    EXPECT_EQ (meter->getLevel(), 0.0f) << "after a reset: the reset value";
}

TEST_F (LevelMeterTest, ClockGoingBackwardsDoesNotRaiseTheDisplay)
{
    meter->observeAudio (constantBlock ({ 0.5f }));
    // This read takes the 0.5 block and makes t0 the time of the last read.
    meter->getLevelDbAt (t0);
    meter->observeAudio (silentInput (1));
    // A read 100 s earlier than the previous one gives a negative elapsed time; the display must
    // not climb above the 0.5 level it already showed, apart from a small tolerance.
    EXPECT_LE (meter->getLevelDbAt (t0 - 100000), db (0.5f) + 1.0e-4f);
}

TEST_F (LevelMeterTest, NonFiniteSamplesAreIgnored)
{
    auto block = constantBlock ({ 0.5f });
    // Samples 3 to 5 of channel 0 become +inf, -inf and NaN; every other sample stays 0.5.
    block.setSample (0, 3, std::numeric_limits<float>::infinity());
    block.setSample (0, 4, -std::numeric_limits<float>::infinity());
    block.setSample (0, 5, std::numeric_limits<float>::quiet_NaN());
    meter->observeAudio (block);
    // The non-finite samples are skipped, so the peak is 0.5, about -6.02 dB.
    EXPECT_NEAR (meter->getLevelDbAt (t0), db (0.5f), 1.0e-4f);

    // The display still falls afterwards (an infinite level would stick).
    meter->observeAudio (silentInput (1));
    // 1000 ms later the display has fallen 13.333 dB from -6.02 to about -19.35 dB.
    EXPECT_NEAR (meter->getLevelDbAt (t0 + 1000), db (0.5f) - 13.333333f, 1.0e-3f);
}

//==============================================================================
namespace
{
    // As the case labels read: 0 and 1 pick one channel, 100 picks mid, 101 side and 102 all
    // channels, while indices that are negative or beyond the block's channels leave the block
    // unobserved.
    struct SelectionCase
    {
        const char* label;
        int channel;
        std::vector<float> channelValues;   // constant value per channel of the block
        float expectedPeak;                 // < 0: the block is not observed
    };
}

TEST (LevelObserverSelection, WatchesTheSelectedAudio)
{
    // Worked values: mid (0.5 + 0.25) / 2 = 0.375; side (0.5 - (-0.25)) / 2 = 0.375; the side of
    // equal channels is 0, which is silence; all channels take the largest magnitude, 0.7.
    const SelectionCase cases[] =
    {
        { "channel 0",                    0,   { 0.5f, -0.9f },        0.5f },
        { "channel 1, negative",          1,   { 0.5f, -0.9f },        0.9f },
        { "mid (L+R)/2",                  100, { 0.5f, 0.25f },        0.375f },
        { "side (L-R)/2",                 101, { 0.5f, -0.25f },       0.375f },
        { "side of equal channels",       101, { 0.5f, 0.5f },         0.0f },
        { "all channels",                 102, { 0.1f, -0.2f, 0.7f },  0.7f },
        { "mid on a mono block",          100, { 0.5f },               -1.0f },
        { "side on a mono block",         101, { 0.5f },               -1.0f },
        { "channel 3 of two",             3,   { 0.5f, 0.5f },         -1.0f },
        { "no channel",                   -1,  { 0.5f, 0.5f },         -1.0f },
        { "negative channel index",       -7,  { 0.5f, 0.5f },         -1.0f },
        { "all channels of no channels",  102, {},                     -1.0f },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.label);
        // A new meter for each case, so no peak or display state carries over between cases.
        TaJuceObserverLevelMeter::Ptr meter (new TaJuceObserverLevelMeter (tc.channel));
        const auto t0 = TaJuceObserverTimeDomainLevel::getCurrentTimeMs() + 1000;

        // Take the state at construction away first.
        meter->getLevelDbAt (t0);
        const float before = meter->getPeakDb();

        meter->observeAudio (constantBlock (tc.channelValues));
        // The read 100 ms after t0 takes whatever the block delivered.
        const float level = meter->getLevelDbAt (t0 + 100);

        if (tc.expectedPeak < 0.0f)
        {
            // Nothing new: the held peak and the falling display stay as they were.
            EXPECT_FLOAT_EQ (meter->getPeakDb(), before);
            // The display started from the -1000 dB floor and fell 1.33 dB over 100 ms, so it
            // stays far below -900 dB.
            EXPECT_LT (level, -900.0f);
        }
        else if (tc.expectedPeak == 0.0f)
        {
            // Only the peak is checked here, because the dB of a zero level would be minus
            // infinity.
            EXPECT_FLOAT_EQ (meter->getPeakDb(), TaJuceObserverTimeDomainLevel::silenceDb);
        }
        else
        {
            EXPECT_NEAR (level, db (tc.expectedPeak), 1.0e-4f);
        }
    }
}

// A race may show up only in some runs, so the check is repeated over 20 rounds, each with its own
// meter.
TEST (LevelObserverThreads, ALastLoudBlockIsNeverLostToAConcurrentRead)
{
    // The audio thread writes quiet blocks and finally one full-scale block while
    // a display thread keeps reading; the read after the writer has finished must
    // see the full-scale peak, either as new data or as the held peak.
    for (int round = 0; round < 20; ++round)
    {
        TaJuceObserverLevelMeter::Ptr meter (new TaJuceObserverLevelMeter (0));
        // The flag is atomic so the display thread sees the writer's stop without a data race.
        std::atomic<bool> writing { true };

        // The display thread reads through getLevelDb, taking the clock's time, for as long as the
        // writer is busy, so its reads interleave with observeAudio.
        std::thread display ([&]
        {
            while (writing.load())
                meter->getLevelDb();
        });

        // 0.125 is about -18.06 dB, far below the loud block's 0 dB, so a lost loud block would
        // show up in the peak.
        const auto quiet = constantBlock ({ 0.125f }, 32);
        const auto loud = constantBlock ({ 1.0f }, 32);

        for (int i = 0; i < 2000; ++i)
            meter->observeAudio (quiet);

        meter->observeAudio (loud);
        // The flag is cleared only after the loud block is observed, and the join makes sure no
        // display read overlaps the final one.
        writing.store (false);
        display.join();

        // The loud peak reaches this read either as new data or as the peak held by a read made
        // during the race.
        meter->getLevelDb();
        // ASSERT ends the test at the first failing round, and the message names that round.
        ASSERT_FLOAT_EQ (meter->getPeakDb(), 0.0f) << "round " << round;
    }
}
