// The time-domain observers against signals of known correlation and RMS: values, histogram,
// windows carried across blocks, channel roles by speaker format, selections a block lacks,
// degenerate windows and non-finite samples.

#include "TimeDomainSignals.h"

#include "support/TestProcessor.h"
#include "ta_juce_helpers/analysis/observers/TaJuceObserverTimeDomainCorrelation.h"
#include "ta_juce_helpers/analysis/observers/TaJuceObserverTimeDomainRms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using obstest::makeBlock;
using obstest::sine;

namespace
{
constexpr int window = 4800;   // 100 periods of 1 kHz at 48 kHz

/** The histogram entries that are not 0, as "k=value" pairs. */
std::string hits (const TaJuceObserverTimeDomainCorrelation& o)
{
    // The whole histogram is compared as one string. Four decimals make a single fresh hit read
    // "k=1.0000".
    std::string s;
    for (int k = 0; k < TaJuceObserverTimeDomainCorrelation::histogramSize; ++k)
        if (o.getHistogram (k) != 0.0f)
            s += (s.empty() ? "" : " ") + std::to_string (k) + "=" + juce::String (o.getHistogram (k), 4).toStdString();
    return s;
}
}

//==============================================================================
TEST (TimeDomainCorrelation, KnownSignalsGiveTheirCorrelationAndHistogramEntry)
{
    const auto noiseA = obstest::noise (window, 1u), noiseB = obstest::noise (window, 2u);
    // Squared, each sample is 1e-10, so this case expects the same 0 and entry 50 as true silence.
    const float quiet = 1.0e-5f;   // norm / count = 1e-10: not above 1e-8

    struct Case
    {
        const char* what;
        std::function<float (int, int)> signal;
        double expected, tolerance;
        int entry;   // -1: the entry of the value (a value near a border may fall either side)
    };
    // Silence, almost silence and one silent channel all expect exactly 0 and entry 50. A window
    // without level in either channel therefore gives 0, not the value of a ratio.
    const Case cases[] = {
        { "in phase",                [] (int, int i) { return sine (i, window, 100, 0.5); }, 1.0, 1.0e-6, 99 },
        { "inverted",                [] (int c, int i) { return (c == 0 ? 1.0f : -1.0f) * sine (i, window, 100, 0.5); }, -1.0, 1.0e-6, 0 },
        { "quadrature",              [] (int c, int i) { return sine (i, window, 100, 0.7, c * juce::MathConstants<double>::halfPi); }, 0.0, 1.0e-4, -1 },
        { "60 degrees apart",        [] (int c, int i) { return sine (i, window, 100, 0.7, c * juce::MathConstants<double>::pi / 3.0); }, 0.5, 1.0e-4, -1 },
        { "uncorrelated noise",      [&] (int c, int i) { return (c == 0 ? noiseA : noiseB)[(size_t) i]; }, 0.0, 0.05, -1 },
        { "silence",                 [] (int, int) { return 0.0f; }, 0.0, 0.0, 50 },
        { "almost silence",          [&] (int, int i) { return (i % 2 == 0 ? quiet : -quiet); }, 0.0, 0.0, 50 },
        { "full scale",              [] (int, int i) { return (i / 24) % 2 == 0 ? 1.0f : -1.0f; }, 1.0, 1.0e-6, 99 },
        { "full scale and inverted", [] (int c, int i) { return ((i / 24) % 2 == 0) == (c == 0) ? 1.0f : -1.0f; }, -1.0, 1.0e-6, 0 },
        { "one channel silent",      [] (int c, int i) { return c == 0 ? sine (i, window, 100) : 0.0f; }, 0.0, 0.0, 50 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto block = makeBlock (2, window, c.signal);
        TaJuceObserverTimeDomainCorrelation::Ptr o (new TaJuceObserverTimeDomainCorrelation (0, 1, window));
        // One block of exactly window samples closes one window and leaves nothing collected.
        o->observeAudio (block);

        const float value = o->getCorrelation();
        EXPECT_NEAR (value, obstest::correlationOf (block, 0, 1), 1.0e-5) << "against the sums in double precision";
        EXPECT_NEAR (value, c.expected, c.tolerance);
        // Each closed window moves the smoothed value 5% of the way toward the new value. Starting
        // from 0, one window gives value * 0.05.
        EXPECT_FLOAT_EQ (o->getSmoothedCorrelation(), value * 0.05f) << "one window into the smoothing from 0";
        EXPECT_EQ (o->getSamplesInWindow(), 0);

        // The entry is (value + 1) * 50, clamped to 0 .. 99. So 1 gives 100, clamped to 99; -1
        // gives 0; 0 gives 50; 0.5 gives 75.
        const int entry = c.entry >= 0 ? c.entry : juce::jlimit (0, 99, (int) ((value + 1.0f) * 50.0f));
        EXPECT_EQ (hits (*o), std::to_string (entry) + "=1.0000") << "exactly one entry, hit";
    }
}

TEST (TimeDomainCorrelation, WindowsCarryAcrossBlocksAndTheHistogramFades)
{
    // Window 1024 in blocks of 600: the first value comes in the second block, whose last 176
    // samples already count towards the next window.
    TaJuceObserverTimeDomainCorrelation::Ptr o (new TaJuceObserverTimeDomainCorrelation (0, 1, 1024));
    // Each block holds three sine periods in 600 samples. The inverted block flips channel 1 only.
    const auto inPhase = makeBlock (2, 600, [] (int, int i) { return sine (i, 600, 3); });
    const auto inverted = makeBlock (2, 600, [] (int c, int i) { return (c == 0 ? 1.0f : -1.0f) * sine (i, 600, 3); });

    o->observeAudio (inPhase);
    EXPECT_EQ (o->getSamplesInWindow(), 600);
    EXPECT_EQ (hits (*o), "") << "no value before a whole window";

    o->observeAudio (inverted);
    // 600 + 600 = 1200 samples: one 1024-sample window closes and 1200 - 1024 = 176 carry over.
    EXPECT_EQ (o->getSamplesInWindow(), 176);
    // The window held 600 samples in phase and 424 inverted: its value is the double sums'.
    juce::AudioBuffer<float> firstWindow (2, 1024);
    for (int ch = 0; ch < 2; ++ch)
    {
        firstWindow.copyFrom (ch, 0, inPhase, ch, 0, 600);
        firstWindow.copyFrom (ch, 600, inverted, ch, 0, 424);
    }
    const float first = o->getCorrelation();
    EXPECT_NEAR (first, obstest::correlationOf (firstWindow, 0, 1), 1.0e-5);
    // The checks below read this entry after a second window. They rely on it differing from entry
    // 0, which the second window hits.
    const int firstEntry = (int) ((first + 1.0f) * 50.0f);

    // Three more inverted blocks: the second window (176 + 600 + 248 inverted samples) ends
    // in the fourth block, and 352 + 600 samples count towards the third.
    for (int b = 0; b < 3; ++b)
        o->observeAudio (inverted);
    // 176 + 3 * 600 = 1976 samples: one more window of 1024 closes, leaving 952.
    EXPECT_EQ (o->getSamplesInWindow(), 952);
    EXPECT_NEAR (o->getCorrelation(), -1.0f, 1.0e-6f);
    // The first window hit this entry with 1, and the second window faded it once.
    EXPECT_FLOAT_EQ (o->getHistogram (firstEntry), 0.99f) << "faded by 0.99 per window";
    EXPECT_FLOAT_EQ (o->getHistogram (0), 1.0f) << "hit by the newest window";
    // s1 = 0.05 * first, then s2 = 0.05 * v2 + 0.95 * s1.
    EXPECT_FLOAT_EQ (o->getSmoothedCorrelation(), o->getCorrelation() * 0.05f + (first * 0.05f) * 0.95f);
}

TEST (TimeDomainCorrelation, RolesFollowTheOwnersSpeakerFormat)
{
    // Six channels: channel 0 and 1 carry the signal, channel 2 its inversion, the rest silence.
    // Left, right and centre (roles 0, 1, 2) lie at positions 0, 1, 2 in format 1 (an owner of
    // six channels), at 0, 2, 1 in format 0 (no owner); format 52 (a stereo owner) has no
    // centre.
    const auto six = makeBlock (6, 480, [] (int c, int i)
    {
        const float s = sine (i, 480, 10);
        return c < 2 ? s : c == 2 ? -s : 0.0f;
    });
    // Both processors are made with 2 channels. Forcing 6 on this one makes it the six-channel
    // owner; stereoOwner stays at two.
    auto surround = tatest::makeTestProcessor (2, 48000.0, 512, juce::AudioProcessor::wrapperType_VST3, false);
    surround->forcedChannels = 6;
    auto stereoOwner = tatest::makeTestProcessor (2, 48000.0, 512, juce::AudioProcessor::wrapperType_VST3, false);

    struct Case { const char* what; TaJuceProcessorBase* owner; int roleA, roleB; bool ignored; float expected; };
    // Format 1, roles 0 and 1, picks channels 0 and 1, both s, giving +1. Roles 0 and 2 pick
    // channels 0 and 2 (s and -s), giving -1. With no owner, roles 0 and 1 pick channels 0 and 2,
    // giving -1. Roles 2 and 0 pick channels 1 and 0, giving +1. Roles 1 and 0 pick channels 2 and
    // 0, giving -1.
    const Case cases[] = {
        { "six channels: left and right",        surround.get(), 0, 1,  false, 1.0f },
        { "six channels: left and centre",       surround.get(), 0, 2,  false, -1.0f },
        { "a stereo owner has no centre",        stereoOwner.get(), 0, 2, true, 0.0f },
        { "no owner: left and right",            nullptr,        0, 1,  false, -1.0f },
        { "no owner: centre and left",           nullptr,        2, 0,  false, 1.0f },
        { "no owner: roles swapped",             nullptr,        1, 0,  false, -1.0f },
        { "a role format 0 lacks (6)",           nullptr,        0, 6,  true,  0.0f },
        { "a role outside 0 .. 16",              surround.get(), 0, 17, true,  0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TaJuceObserverTimeDomainCorrelation::Ptr o (new TaJuceObserverTimeDomainCorrelation (c.roleA, c.roleB, 480, c.owner));
        o->observeAudio (six);
        // An ignored block adds no samples and no histogram entry.
        if (c.ignored)
        {
            EXPECT_EQ (o->getSamplesInWindow(), 0);
            EXPECT_EQ (hits (*o), "") << "the block is ignored";
        }
        else
        {
            EXPECT_NEAR (o->getCorrelation(), c.expected, 1.0e-6f);
        }
    }

    // One or two channels: the roles are channel indices; an index past the block ignores it.
    const auto stereo = makeBlock (2, 480, [] (int c, int i) { return (c == 0 ? 1.0f : -1.0f) * sine (i, 480, 10); });
    // In a two-channel block, roles 1 and 0 pick channels 1 and 0 directly, even with the
    // six-channel owner. The inverted pair gives -1.
    TaJuceObserverTimeDomainCorrelation::Ptr indices (new TaJuceObserverTimeDomainCorrelation (1, 0, 480, surround.get()));
    indices->observeAudio (stereo);
    EXPECT_NEAR (indices->getCorrelation(), -1.0f, 1.0e-6f);
    // Index 2 is past a two-channel block, so the whole block is skipped and nothing is collected.
    indices->setRoles (0, 2);
    indices->observeAudio (stereo);
    EXPECT_EQ (indices->getSamplesInWindow(), 0);
    const auto mono = makeBlock (1, 480, [] (int, int i) { return sine (i, 480, 10); });
    // Both roles name channel 0, so the one mono channel is correlated with itself.
    indices->setRoles (0, 0);
    indices->observeAudio (mono);
    EXPECT_NEAR (indices->getCorrelation(), 1.0f, 1.0e-6f) << "a channel with itself";
}

TEST (TimeDomainCorrelation, ResetDegenerateWindowsAndNonFiniteSamplesKeepTheValues)
{
    const auto inPhase = makeBlock (2, 256, [] (int, int i) { return sine (i, 256, 4); });
    const auto inverted = makeBlock (2, 256, [] (int c, int i) { return (c == 0 ? 1.0f : -1.0f) * sine (i, 256, 4); });
    TaJuceObserverTimeDomainCorrelation::Ptr o (new TaJuceObserverTimeDomainCorrelation (0, 1, 256));
    // 256 samples fill the 256-sample window once, giving value 1 and smoothed 0.05.
    o->observeAudio (inPhase);
    ASSERT_NEAR (o->getCorrelation(), 1.0f, 1.0e-6f);
    const float smoothed = o->getSmoothedCorrelation();

    // Reset drops the partial window and keeps the values.
    o->setWindowLength (512);
    o->observeAudio (inPhase);
    ASSERT_EQ (o->getSamplesInWindow(), 256);
    // This drops the 256 samples collected toward the 512-sample window. The value, the smoothed
    // value and the histogram stay.
    o->reset();
    EXPECT_EQ (o->getSamplesInWindow(), 0);
    EXPECT_NEAR (o->getCorrelation(), 1.0f, 1.0e-6f);
    EXPECT_EQ (o->getSmoothedCorrelation(), smoothed);
    EXPECT_EQ (hits (*o), "99=1.0000");
    // Two inverted blocks fill the 512-sample window with inverted samples only.
    o->observeAudio (inverted);
    o->observeAudio (inverted);
    EXPECT_NEAR (o->getCorrelation(), -1.0f, 1.0e-6f) << "the new window holds only what came after the reset";

    // A window of 0 or less measures nothing and returns (it never advanced before).
    for (const int length : { 0, -5 })
    {
        // The values stay at the -1 of the window before.
        o->setWindowLength (length);
        o->observeAudio (inPhase);
        EXPECT_NEAR (o->getCorrelation(), -1.0f, 1.0e-6f);
        EXPECT_EQ (o->getSamplesInWindow(), 0);
    }

    // A window made shorter than what is collected ends with the next block.
    o->setWindowLength (512);
    o->observeAudio (inPhase);
    // 256 in-phase samples are already collected. They end their window before the inverted block
    // counts, so that block fills two 100-sample windows of its own and leaves 56.
    o->setWindowLength (100);
    o->observeAudio (inverted);
    EXPECT_NEAR (o->getCorrelation(), -1.0f, 1.0e-6f) << "the last of the new 100-sample windows";
    EXPECT_EQ (o->getSamplesInWindow(), 256 - 200);

    // A window that met NaN or infinity gives no value; the next window starts clean.
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        // The reset each pass makes the bad sample fall into a fresh 256-sample window. Channel 1
        // at index 100 is enough to spoil all of it.
        o->setWindowLength (256);
        o->reset();
        const float valueBefore = o->getCorrelation(), smoothedBefore = o->getSmoothedCorrelation();
        const std::string histogramBefore = hits (*o);
        auto poisoned = inverted;
        poisoned.setSample (1, 100, bad);
        o->observeAudio (poisoned);
        EXPECT_EQ (o->getCorrelation(), valueBefore);
        EXPECT_EQ (o->getSmoothedCorrelation(), smoothedBefore);
        EXPECT_EQ (hits (*o), histogramBefore);
        // A clean in-phase window then gives 1 and a finite smoothed value, so the bad window left
        // nothing in the sums or the smoothing.
        o->observeAudio (inPhase);
        EXPECT_NEAR (o->getCorrelation(), 1.0f, 1.0e-6f);
        EXPECT_TRUE (std::isfinite (o->getSmoothedCorrelation()));
    }
}

//==============================================================================
TEST (TimeDomainRms, KnownSignalsGiveTheirLevel)
{
    const float rootHalf = std::sqrt (0.5f);
    struct Case
    {
        const char* what;
        int selection;
        std::function<float (int, int)> signal;
        float expected;
    };
    // The RMS of a sine of amplitude A is A * sqrt(0.5). Selections 100 and 101 give half the sum
    // and half the difference of two channels. Identical 0.5 gives mid 0.5 and side 0; 0.5 against
    // -0.5 gives mid 0 and side 0.5. A full sine mixed with silence becomes a sine of 0.5.
    const Case cases[] = {
        { "sine 0.5 on channel 0",          0,   [] (int, int i) { return sine (i, 4096, 64, 0.5); }, 0.5f * rootHalf },
        { "full-scale sine on channel 1",   1,   [] (int c, int i) { return c == 1 ? sine (i, 4096, 64) : 0.0f; }, rootHalf },
        { "full-scale square",              0,   [] (int, int i) { return (i / 32) % 2 == 0 ? 1.0f : -1.0f; }, 1.0f },
        { "silence",                        0,   [] (int, int) { return 0.0f; }, 0.0f },
        { "mid of identical 0.5",           100, [] (int, int) { return 0.5f; }, 0.5f },
        { "side of identical 0.5",          101, [] (int, int) { return 0.5f; }, 0.0f },
        { "mid of 0.5 and its inversion",   100, [] (int c, int) { return c == 0 ? 0.5f : -0.5f; }, 0.0f },
        { "side of 0.5 and its inversion",  101, [] (int c, int) { return c == 0 ? 0.5f : -0.5f; }, 0.5f },
        { "mid of a sine and silence",      100, [] (int c, int i) { return c == 0 ? sine (i, 4096, 64) : 0.0f; }, 0.5f * rootHalf },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TaJuceObserverTimeDomainRms::Ptr o (new TaJuceObserverTimeDomainRms (c.selection));
        // With release off, the level is the closed window's RMS itself rather than one falling
        // toward it.
        o->setReleaseDbPerSecond (TaJuceObserverTimeDomainLevel::releaseOff);
        // 4096 samples match the default window length, so one block closes exactly one window.
        o->observeAudio (makeBlock (2, 4096, c.signal));

        EXPECT_NEAR (o->getLevel(), c.expected, 1.0e-5f);
        const float db = o->getLevelDb();
        // Silence reads as silenceDb rather than the log of 0.
        if (c.expected > 0.0f)
            EXPECT_NEAR (db, 20.0f * std::log10 (c.expected), 1.0e-3f);
        else
            EXPECT_EQ (db, TaJuceObserverTimeDomainLevel::silenceDb);
        EXPECT_NEAR (o->getLevel(), c.expected, 1.0e-5f) << "kept as the held level after the display read";
    }
}

TEST (TimeDomainRms, SelectionsTheBlockLacksObserveNothing)
{
    struct Case { const char* what; int selection; int channels; };
    // None of these selections finds its channels in the block, so none collects samples.
    const Case cases[] = {
        { "none",                     -1,  2 },
        { "mid of a mono block",      100, 1 },
        { "side of a mono block",     101, 1 },
        { "channel 3 of stereo",      3,   2 },
        { "all channels",             102, 2 },
        { "a negative index",         -7,  2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TaJuceObserverTimeDomainRms::Ptr o (new TaJuceObserverTimeDomainRms (c.selection));
        o->setWindowLength (64);
        o->observeAudio (makeBlock (c.channels, 256, [] (int, int) { return 0.5f; }));
        EXPECT_EQ (o->getSamplesInWindow(), 0);
        EXPECT_EQ (o->getLevel(), 0.0f) << "still the reset level";
    }
}

TEST (TimeDomainRms, WindowsCarryAcrossBlocksResetAndClearSums)
{
    TaJuceObserverTimeDomainRms::Ptr o (new TaJuceObserverTimeDomainRms (0));
    // The default window before any setter.
    EXPECT_EQ (o->getWindowLength(), 4096);
    o->setReleaseDbPerSecond (TaJuceObserverTimeDomainLevel::releaseOff);
    o->setWindowLength (1024);

    const auto half = makeBlock (1, 600, [] (int, int) { return 0.5f; });
    const auto quarter = makeBlock (1, 600, [] (int, int) { return 0.25f; });
    o->observeAudio (half);
    EXPECT_EQ (o->getLevel(), 0.0f) << "no level before a whole window";
    o->observeAudio (quarter);
    EXPECT_EQ (o->getSamplesInWindow(), 176);
    // Sum of squares: 600 * 0.25 + 424 * 0.0625 = 176.5. Divided by 1024 that is 0.1724, whose
    // square root is about 0.4152.
    EXPECT_NEAR (o->getLevel(), std::sqrt ((600.0f * 0.25f + 424.0f * 0.0625f) / 1024.0f), 1.0e-6f);

    // clearSums drops the partial window only.
    o->clearSums();
    EXPECT_EQ (o->getSamplesInWindow(), 0);
    o->observeAudio (quarter);
    o->observeAudio (quarter);
    // After the clear, 1200 quarter samples close a window of 1024 quarters, so the level is 0.25
    // and the earlier half samples play no part.
    EXPECT_NEAR (o->getLevel(), 0.25f, 1.0e-6f) << "a window of the quarter blocks alone";

    // Reset: a 4096-sample window again, the reset level, the display at the floor.
    o->reset();
    EXPECT_EQ (o->getWindowLength(), 4096);
    EXPECT_EQ (o->getSamplesInWindow(), 0);
    EXPECT_EQ (o->getLevel(), 0.0f);
    EXPECT_EQ (o->getLevelDb(), TaJuceObserverTimeDomainLevel::silenceDb);

    // Degenerate windows measure nothing; a non-finite sample spoils its window only.
    o->setWindowLength (0);
    o->observeAudio (half);
    EXPECT_EQ (o->getSamplesInWindow(), 0);
    // A 600-sample window is filled exactly by one block. The NaN at sample 3 leaves the level at
    // its reset 0, and the next clean block gives 0.5.
    o->setWindowLength (600);
    auto poisoned = half;
    poisoned.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
    o->observeAudio (poisoned);
    EXPECT_EQ (o->getLevel(), 0.0f);
    o->observeAudio (half);
    EXPECT_NEAR (o->getLevel(), 0.5f, 1.0e-6f);
}
