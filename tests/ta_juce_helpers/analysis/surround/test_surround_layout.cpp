// The surround displays' computations without drawing: loudspeaker directions for every speaker
// format, spoke layouts, the strongest channels of a bin, particle records (fixed cases and
// seeded ones), the front view's labels and anchors, and the colour and mask helpers.
#include "ta_juce_helpers/analysis/surround/SurroundBinPlaces.h"
#include "ta_juce_helpers/analysis/surround/SurroundColours.h"
#include "ta_juce_helpers/analysis/surround/SurroundElevationLayout.h"
#include "ta_juce_helpers/analysis/surround/SurroundMaskImage.h"
#include "ta_juce_helpers/analysis/surround/SurroundParticleSpawner.h"
#include "ta_juce_helpers/analysis/surround/SurroundSpeakerLayout.h"
#include "ta_juce_helpers/opengl/TaOglColours.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace
{
// Checks the surround displays' pure computations against values worked out by hand or rebuilt
// independently here. expectedDegrees applies the per-format azimuth rules from its own table, so
// every role of every format can be compared with getSpeakerAzimuth. placesOf and discContext
// build the inputs that most particle tests share. The particle tests use a 200 x 100 context, so
// positions are checked against the centre (100, 50) and a largest radius of 50. They seed
// SurroundParticleRandom wherever a result depends on random draws, and each spawn call updates
// the context's last particle position.
constexpr float twoPi = 6.2831855f;
// Multiplies by the float value of pi / 180; the azimuth tests compare with EXPECT_EQ, so they
// rely on this exact float product matching what getSpeakerAzimuth returns.
float deg (float d)      { return d * 0.017453292f; }

/** The degrees the table and its overrides give, written from the format list by name. */
float expectedDegrees (int role, int id)
{
    // Degrees per role, indexed 0 .. 16; role 3 holds 0 here, but the caller treats it as having
    // no direction and never reads that entry.
    static const float table[17] = { -30, 30, 0, 0, -120, 120, -145, 145, -90, 90, -135, 135, 180, -15, 15, -100, 100 };
    // Formats in this set move roles 4 and 5 to -100 and 100 degrees; 24 and 25 are also in the
    // next set, so both overrides apply to them.
    static const std::set<int> wideSurrounds { 3, 4, 5, 6, 9, 10, 15, 16, 19, 43, 45, 48, 24, 25 };
    static const std::set<int> narrowSides { 17, 18, 24, 25 };
    // Only reached for roles 0 .. 16, because the caller's no-direction condition short-circuits
    // the ternary for every other role. For example, role 4 of format 3 starts at -120 and the
    // first override makes it -100, while role 8 of format 17 starts at -90 and becomes -45.
    float d = table[role];
    if (wideSurrounds.count (id) && (role == 4 || role == 5)) d = role == 4 ? -100.0f : 100.0f;
    if (narrowSides.count (id) && (role == 8 || role == 9))   d = role == 8 ? -45.0f : 45.0f;
    return d;
}

// Eleven channel colours, one for each shown channel 0 .. 10; the particle tests derive expected
// colours from these entries by index.
const juce::Colour kColours[11] = {
    juce::Colour (0xffff0000), juce::Colour (0xff00ff00), juce::Colour (0xff0000ff), juce::Colour (0xffffff00),
    juce::Colour (0xff00ffff), juce::Colour (0xffff00ff), juce::Colour (0xffffffff), juce::Colour (0xff808080),
    juce::Colour (0xff804000), juce::Colour (0xff004080), juce::Colour (0xff408000),
};

// Inserts in the given order, so among equal energies the earlier pair keeps the higher place.
SurroundBinPlaces placesOf (const std::vector<std::pair<int, float>>& channelEnergies)
{
    SurroundBinPlaces places;
    for (auto [c, e] : channelEnergies)
        places.insert (c, e);
    return places;
}

// With the default size, the disc's centre is (100, 50) and its largest radius is 50; the 8 pixel
// sprite gives a full-size particle an 8 x 8 rectangle centred on it.
SurroundSpawnContext discContext (float w = 200.0f, float h = 100.0f)
{
    SurroundSpawnContext context;
    context.width = w;
    context.height = h;
    context.spriteSize = 8.0f;
    context.channelColours = kColours;
    context.lastParticleX = -1000.0f;      // far away: the first particle has full size
    context.lastParticleY = -1000.0f;
    return context;
}
} // namespace

//==============================================================================
TEST (SurroundSpeakers, AzimuthEdgeCases)
{
    struct Case { int role, id; float expected; };
    // A twoPi result means no direction: role 3, roles past the table (17) or below it, and
    // formats 31 .. 33. Format 100 has no overrides, so role 4 keeps the table's -120, and role 4
    // of format 17 also stays at -120 because 17 only narrows roles 8 and 9.
    const Case cases[] = {
        { 3, 0, twoPi }, { 17, 0, twoPi }, { -1, 0, twoPi }, { 0, 31, twoPi }, { 5, 33, twoPi },
        { 4, 3, -100.0f * 0.017453292f }, { 8, 17, deg (-45) }, { 4, 100, deg (-120) }, { 12, 0, deg (180) },
        { 9, 25, deg (45) }, { 5, 24, deg (100) }, { 4, 17, deg (-120) }, { 8, 3, deg (-90) }, { 16, 99, deg (100) },
    };
    // Uses EXPECT_EQ, not NEAR, so each result must be bit-identical to the radians built with the
    // same float factor.
    for (const auto& c : cases)
        EXPECT_EQ (getSpeakerAzimuth (c.role, c.id), c.expected) << "role " << c.role << " format " << c.id;
}

// Every role of every format of the framework's table, and past its end.
TEST (SurroundSpeakers, AzimuthOfEveryRoleOfEveryFormat)
{
    // Runs three format ids past the table's end and two roles beyond each end of the role range,
    // so out-of-range inputs must fall back to a result rather than fail.
    for (int id = 0; id < kNumSpeakerFormats + 3; ++id)
        for (int role = -2; role < kNumSpeakerPositions + 2; ++role)
        {
            SCOPED_TRACE (juce::String (id) + " " + ta::getSpeakerFormatName (id) + " role " + juce::String (role));
            // twoPi is the no-direction sentinel; this condition lists every case expected to
            // return it, and every other case must match expectedDegrees converted to radians.
            const bool noDirection = role < 0 || role >= kNumSpeakerPositions || role == 3 || (id >= 31 && id <= 33);
            EXPECT_EQ (getSpeakerAzimuth (role, id), noDirection ? twoPi : deg (expectedDegrees (role, id)));
        }
}

TEST (SurroundSpeakers, FormatAssumedForAChannelCount)
{
    // The index is the channel count: 5 and 6 map to format 0, 7 and 8 to 3, 10 to 15, 12 to 24,
    // and every other count from 0 to 13 maps to 100.
    const int expected[] = { 100, 100, 100, 100, 100, 0, 0, 3, 3, 100, 15, 100, 24, 100 };
    for (int n = 0; n < (int) std::size (expected); ++n)
        EXPECT_EQ (getSurroundFormatForChannelCount (n), expected[n]) << n;
    // A negative count gets the same result as the counts without a format of their own.
    EXPECT_EQ (getSurroundFormatForChannelCount (-1), 100);
}

TEST (SurroundSpeakers, LayoutsOfTheDocumentedCounts)
{
    struct Case { int channels, id, first, last; std::vector<float> degrees; };
    // The slot ranges centre the speakers in 12 slots, so 6 channels start at (12 - 6) / 2 = 3 and
    // end at 3 + 6 - 1 = 8. The last used slot repeats the first angle plus 360, for example -120
    // + 360 = 240, so a single channel has only 0 + 360 = 360.
    const Case cases[] = {
        { 6, 0, 3, 8, { -120, -30, 0, 30, 120, 240 } },
        { 8, 3, 2, 9, { -145, -100, -30, 0, 30, 100, 145, 215 } },
        { 12, 24, 0, 11, { -135, -45, -145, -100, -30, 0, 30, 100, 145, 45, 135, 225 } },
        { 9, 100, 1, 9, { -90, -145, -120, -30, 0, 30, 120, 145, 270 } },
        { 12, 17, 0, 11, { -135, -135, -45, -120, -30, 0, 30, 120, 45, 135, 135, 225 } },   // alternative order
        { 1, 100, 5, 5, { 360 } },           // no spoke: only the wrap entry of an unset slot
        { 2, 52, 5, 6, { 0, 360 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.channels);
        const auto layout = computeSurroundSpeakerLayout (c.channels, c.id);
        ASSERT_TRUE (layout.has_value());
        EXPECT_EQ (layout->numChannels, c.channels);
        EXPECT_EQ (layout->firstSpeaker, c.first);
        EXPECT_EQ (layout->lastSpeaker, c.last);
        // Slots outside first .. last must stay at 0.
        for (int s = 0; s < 12; ++s)
        {
            const bool used = s >= c.first && s <= c.last;
            // The conversion uses float pi / 180, hence the 2e-6 tolerance instead of exact
            // equality.
            const float want = used ? c.degrees[(size_t) (s - c.first)] * juce::MathConstants<float>::pi / 180.0f : 0.0f;
            EXPECT_NEAR (layout->speakerAngles[(size_t) s], want, 2e-6f) << "slot " << s;
        }
    }
}

// Counts outside 1 .. 12 have no layout (the displays ignore them; the order table has 11
// slots and the angle table 12).
TEST (SurroundSpeakers, CountsOutsideOneToTwelveHaveNoLayout)
{
    // The int extremes are included, so the range check must reject them like any other count
    // outside 1 .. 12.
    for (int n : { -5, -1, 0, 13, 16, 1000, std::numeric_limits<int>::min(), std::numeric_limits<int>::max() })
        EXPECT_FALSE (computeSurroundSpeakerLayout (n, 0).has_value()) << n;
    // Every count in 1 .. 12 yields a layout with format 0.
    for (int n = 1; n <= 12; ++n)
        EXPECT_TRUE (computeSurroundSpeakerLayout (n, 0).has_value()) << n;
}

//==============================================================================
TEST (SurroundBins, PlacesKeepTheFourStrongestInOrder)
{
    struct Case { const char* what; std::vector<std::pair<int, float>> input; int channels[4]; float energies[4]; };
    // In "the last falls out", 8.5 lands between 9 and 8 and pushes the weakest place, channel 3
    // at 6, out of the four. A tied energy goes after the places already holding it, so channel 1
    // follows channel 0. Zero, negative and NaN energies must leave the places untouched, while
    // even 1e-20 enters.
    const Case cases[] = {
        { "empty", {}, { -1, -1, -1, -1 }, { 0, 0, 0, 0 } },
        { "ascending", { { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 4 }, { 4, 5 } }, { 4, 3, 2, 1 }, { 5, 4, 3, 2 } },
        { "ties keep the earlier channel", { { 0, 2 }, { 1, 2 }, { 2, 3 } }, { 2, 0, 1, -1 }, { 3, 2, 2, 0 } },
        { "zero and negative never enter", { { 0, 0 }, { 1, -1 }, { 2, 1e-20f } }, { 2, -1, -1, -1 }, { 1e-20f, 0, 0, 0 } },
        { "NaN never enters", { { 0, std::nanf ("") }, { 5, 1 } }, { 5, -1, -1, -1 }, { 1, 0, 0, 0 } },
        { "the last falls out", { { 0, 9 }, { 1, 8 }, { 2, 7 }, { 3, 6 }, { 4, 8.5f } }, { 0, 4, 1, 2 }, { 9, 8.5f, 8, 7 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Starts from a default object, whose unused places hold channel -1 and energy 0, as the
        // empty case shows.
        SurroundBinPlaces places;
        for (auto [ch, e] : c.input)
            places.insert (ch, e);
        for (int p = 0; p < 4; ++p)
        {
            EXPECT_EQ (places.channels[p], c.channels[p]) << p;
            EXPECT_EQ (places.energies[p], c.energies[p]) << p;
        }
    }
}

TEST (SurroundBins, PlacesFromASpectrumShowChannelsZeroToTen)
{
    // 13 channels with an FFT size of 16 give 16 / 2 + 1 = 9 bins.
    FreqDataStore<ComplexType<double>> spectrum (13, 16);     // 9 bins
    for (int c = 0; c < 13; ++c)
        spectrum.getChannelPointer (c)[2] = { (double) c, 1.0 };       // energy c^2 + 1
    // Channels 11 and 12 have the largest energies (122 and 145) but must be skipped, which leaves
    // 10, 9, 8 and 7 as the four places.
    const auto places = SurroundBinPlaces::fromSpectrum (spectrum, 2);
    EXPECT_EQ (places.channels[0], 10) << "channels 11 and 12 are not shown";
    EXPECT_EQ (places.energies[0], 101.0f);
    EXPECT_EQ (places.channels[3], 7);

    // Bins below 0, or at or past the 9-bin end, must give empty places.
    for (int bin : { -1, 9, 100 })
        EXPECT_EQ (SurroundBinPlaces::fromSpectrum (spectrum, bin).channels[0], -1) << bin;
}

TEST (SurroundBins, LevelsAreTwentyLogOfTheEnergy)
{
    // Energy is a squared magnitude, so its level is 20 log10: 10 gives 20 dB and 1e-10 gives -200
    // dB. Anything below 1e-10, including zero and negative energies, gives the -1e10 sentinel
    // instead of a logarithm.
    EXPECT_EQ (surroundLevelDecibels (1.0), 0.0);
    EXPECT_NEAR (surroundLevelDecibels (10.0), 20.0, 1e-12);
    EXPECT_NEAR (surroundLevelDecibels (1e-10), -200.0, 1e-9);
    EXPECT_EQ (surroundLevelDecibels (0.99e-10), -1e10);
    EXPECT_EQ (surroundLevelDecibels (0.0), -1e10);
    EXPECT_EQ (surroundLevelDecibels (-1.0), -1e10);
}

//==============================================================================
// Without a random choice (one or two places with weight): where the particles must lie.
TEST (SurroundParticles, DiscParticlesOfOneOrTwoChannels)
{
    // A count of -1 marks the case that is checked by direction only; for every other case,
    // degrees and radius give the one point that all particles must share.
    struct Case { const char* what; int numChannels; std::vector<std::pair<int, float>> bin; int count; float degrees; float radius; };
    // In the first case, channel 1 of 6 points at 30 degrees and energy 1 (0 dB) gives radius 25,
    // so x = 100 + sin 30 * 25 = 112.5 and y = 50 - cos 30 * 25 ≈ 28.35. The pair behind the
    // listener yields -180 or 180, which is the same point, so both insertion orders must land at
    // (100, 75).
    const Case cases[] = {
        // 200 x 100: centre (100, 50), rMax 50; energy 1 is 0 dB: half the radius.
        { "one channel, 0 dB", 6, { { 1, 1.0f } }, 6, 30, 25 },
        { "one channel, +50 dB and more: the rim", 6, { { 2, 1e5f } }, 6, -120, 50 },
        { "one channel at -60 dB: radius 0, nothing", 6, { { 0, 1e-3f } }, 0, 0, 0 },
        { "one channel below 1e-10: nothing", 6, { { 0, 1e-11f } }, 0, 0, 0 },
        { "two equal channels: halfway", 8, { { 0, 1.0f }, { 2, 1.0f } }, 6, -65, 25 },
        { "a left-right pair blends behind the listener", 8, { { 2, 1.0f }, { 3, 1.0f } }, 6, -180, 25 },
        { "the same pair the other way round", 8, { { 3, 1.0f }, { 2, 0.999999f } }, 6, 180, 25 },
        { "the front pair with the centre is straight ahead", 9, { { 0, 1.0f }, { 1, 1.0f }, { 6, 0.5f } }, -1, 0, 25 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto places = placesOf (c.bin);
        SurroundParticleRandom random;
        // The fixed seed makes the three-place case repeatable; the one- and two-place cases must
        // not depend on it.
        random.setSeed (7);
        auto context = discContext();
        const auto batch = spawnDiscParticles (places, c.numChannels, context, random);
        // Three weighted places involve a random choice, so only the direction is fixed: x on the
        // centre line and y above the centre.
        if (c.count < 0)
        {
            // Straight ahead, at the radius of whichever place each particle came from.
            ASSERT_EQ (batch.count, 6);
            for (int n = 0; n < 6; ++n)
            {
                EXPECT_NEAR (batch.particles[n].x, 100.0f, 1e-4f) << n;
                EXPECT_LT (batch.particles[n].y, 50.0f) << n;
            }
            continue;
        }
        ASSERT_EQ (batch.count, c.count);
        for (int n = 0; n < batch.count; ++n)
        {
            const auto& p = batch.particles[n];
            // Angles run clockwise from straight up: x adds the sine, and y subtracts the cosine
            // because screen y grows downwards.
            EXPECT_NEAR (p.x, 100.0f + std::sin (deg (c.degrees)) * c.radius, 1e-3f) << n;
            EXPECT_NEAR (p.y, 50.0f - std::cos (deg (c.degrees)) * c.radius, 1e-3f) << n;
        }
    }
}

TEST (SurroundParticles, ColourAndSizeOfDiscParticles)
{
    const auto places = placesOf ({ { 1, 1.0f } });      // 0 dB: level fraction 0.5
    SurroundParticleRandom random;
    auto context = discContext();
    const auto batch = spawnDiscParticles (places, 6, context, random);
    ASSERT_EQ (batch.count, 6);

    // The colour blends black towards the channel's colour by the level fraction times 0.15, here
    // 0.5 * 0.15 = 0.075.
    const auto expectedColour = interpolateColours (juce::Colour (0xff000000), kColours[1], 0.5f * 0.15f);
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ (batch.particles[n].colour.getARGB(), expectedColour.getARGB()) << n;

    // The first is far from the previous particle: full size; the others sit on it: scale 0.
    EXPECT_EQ (batch.particles[0].scale, 1.0f);
    EXPECT_EQ (batch.particles[0].rect, juce::Rectangle<float> (-4, -4, 8, 8).translated (batch.particles[0].x, batch.particles[0].y));
    // One place at one direction puts all six particles on the same point, so each one lies on its
    // predecessor and gets scale 0 and an empty rectangle.
    for (int n = 1; n < 6; ++n)
    {
        EXPECT_EQ (batch.particles[n].scale, 0.0f) << n;
        EXPECT_TRUE (batch.particles[n].rect.isEmpty()) << n;
    }
    EXPECT_EQ (context.lastParticleX, batch.particles[5].x) << "carried to the next call";

    // Half a sprite away from the previous one: half the size.
    context.lastParticleX = batch.particles[0].x - 4.0f;
    context.lastParticleY = batch.particles[0].y;
    // The particle is 4 pixels from the previous one and the sprite is 8 pixels, giving 4 / 8 =
    // 0.5.
    EXPECT_FLOAT_EQ (spawnDiscParticles (places, 6, context, random).particles[0].scale, 0.5f);

    // No sprite image: no size, and no division by zero.
    auto noSprite = discContext();
    noSprite.spriteSize = 0.0f;
    const auto unsized = spawnDiscParticles (places, 6, noSprite, random);
    EXPECT_EQ (unsized.particles[0].scale, 0.0f);
}

// The centre channel's particles above the centre shrink near straight ahead (at most 0.3 at 0).
TEST (SurroundParticles, CentreParticlesAboveTheCentreShrink)
{
    // Channel 6 of the 9-channel layout points straight up, and energy 1 gives radius 25, so y =
    // 50 - 25 = 25.
    const auto places = placesOf ({ { 6, 1.0f } });
    SurroundParticleRandom random;
    auto context = discContext();
    const auto batch = spawnDiscParticles (places, 9, context, random);
    ASSERT_EQ (batch.count, 6);
    EXPECT_NEAR (batch.particles[0].y, 25.0f, 1e-4f);
    // The first particle is far from the previous one yet gets 0.3 rather than 1: the centre
    // channel's cap at straight ahead applies on top of the distance rule.
    EXPECT_FLOAT_EQ (batch.particles[0].scale, 0.3f);
}

// With a seed the spawning repeats exactly; every particle still lies at the radius of the
// place it was spawned from, between two of the places' directions.
TEST (SurroundParticles, SeededSpawningRepeatsAndStaysOnThePlacesArcs)
{
    const auto places = placesOf ({ { 0, 4.0f }, { 1, 2.0f }, { 4, 1.0f }, { 6, 0.5f } });
    // Each run builds a fresh generator and context, so runs with the same seed start identically;
    // 20 calls of six particles give 120.
    const auto run = [&] (juce::int64 seed)
    {
        SurroundParticleRandom random;
        random.setSeed (seed);
        auto context = discContext();
        std::vector<SurroundParticle> all;
        for (int call = 0; call < 20; ++call)
        {
            const auto batch = spawnDiscParticles (places, 8, context, random);
            all.insert (all.end(), batch.particles, batch.particles + batch.count);
        }
        return all;
    };

    const auto a = run (1234), b = run (1234), c = run (99);
    ASSERT_EQ (a.size(), 120u);
    ASSERT_EQ (a.size(), b.size());
    bool anyDifferent = false;
    for (size_t n = 0; n < a.size(); ++n)
    {
        EXPECT_EQ (a[n].x, b[n].x);
        EXPECT_EQ (a[n].y, b[n].y);
        EXPECT_EQ (a[n].colour.getARGB(), b[n].colour.getARGB());
        // One differing x anywhere is enough, since two seeds may still agree on single particles.
        anyDifferent = anyDifferent || a[n].x != c[n].x;
    }
    EXPECT_TRUE (anyDifferent) << "another seed scatters differently";

    // The expected radii are each place's level fraction times the largest radius 50; each
    // particle must match one of them to within 1e-3.
    std::set<float> radii;
    for (int p = 0; p < 4; ++p)
        radii.insert ((float) surroundLevelFraction (places.energies[p]) * 50.0f);
    for (const auto& p : a)
    {
        const float r = std::hypot (p.x - 100.0f, p.y - 50.0f);
        bool onAPlaceRadius = false;
        for (float want : radii)
            onAPlaceRadius = onAPlaceRadius || std::abs (r - want) < 1e-3f;
        EXPECT_TRUE (onAPlaceRadius) << r;
    }
}

TEST (SurroundParticles, UnseededSpawningDiffersBetweenGenerators)
{
    const auto places = placesOf ({ { 0, 4.0f }, { 1, 2.0f }, { 4, 1.0f }, { 6, 0.5f } });
    SurroundParticleRandom first, second;
    auto c1 = discContext(), c2 = discContext();
    bool anyDifferent = false;
    // Stops at the first differing x, and compares only the particles that both batches have.
    for (int call = 0; call < 10 && ! anyDifferent; ++call)
    {
        const auto a = spawnDiscParticles (places, 8, c1, first);
        const auto b = spawnDiscParticles (places, 8, c2, second);
        for (int n = 0; n < juce::jmin (a.count, b.count); ++n)
            anyDifferent = anyDifferent || a.particles[n].x != b.particles[n].x;
    }
    EXPECT_TRUE (anyDifferent);
}

TEST (SurroundParticles, OutOfRangeChannelsSkipParticles)
{
    SurroundBinPlaces places;
    // Channel 11 lies past the eleven shown channels 0 .. 10, so even a 12-channel layout spawns
    // nothing for it.
    places.channels[0] = 11;
    places.energies[0] = 1.0f;
    SurroundParticleRandom random;
    auto context = discContext();
    EXPECT_EQ (spawnDiscParticles (places, 12, context, random).count, 0);

    places.channels[0] = 1;
    places.channels[1] = 42;       // a second place out of range becomes the first
    places.energies[1] = 1.0f;
    const auto batch = spawnDiscParticles (places, 6, context, random);
    ASSERT_EQ (batch.count, 6);
    // Channel 1 at energy 1 places all six particles at 30 degrees and radius 25; the out-of-range
    // channel 42 adds nothing.
    EXPECT_NEAR (batch.particles[0].x, 100.0f + std::sin (deg (30)) * 25.0f, 1e-3f);
}

//==============================================================================
TEST (SurroundParticles, ElevationParticlesBetweenAnchors)
{
    // Channel c is anchored at (10 + 15c, 90 - 8c), so channel 2 sits at (40, 74).
    juce::Point<int> anchors[11];
    for (int c = 0; c < 11; ++c)
        anchors[c] = { 10 + 15 * c, 90 - 8 * c };

    SurroundElevationSpawnSettings settings;
    settings.anchors = anchors;
    // A value of 0 lets overlapping particles shrink to nothing, as they do in the disc.
    settings.minParticleScale = 0.0f;

    // One channel, no height layout: x pulled towards the centre by the level, y at the anchor.
    const auto places = placesOf ({ { 2, 1.0f } });     // level fraction 0.5
    SurroundParticleRandom random;
    auto context = discContext();
    const auto batch = spawnElevationParticles (places, settings, context, random);
    ASSERT_EQ (batch.count, 6);
    for (int n = 0; n < 6; ++n)
    {
        // x moves from the centre line at 100 towards the anchor by the level fraction: 40 * 0.5 +
        // 0.5 * 100 = 70, while y stays at the anchor's 74. The colour factor is 0.05 for fraction
        // 0.5, against the disc's 0.075.
        EXPECT_NEAR (batch.particles[n].x, 40.0f * 0.5f + 0.5f * 100.0f, 1e-4f) << n;
        EXPECT_NEAR (batch.particles[n].y, 74.0f, 1e-4f) << n;
        EXPECT_EQ (batch.particles[n].colour.getARGB(),
                   interpolateColours (juce::Colour (0xff000000), kColours[2], 0.05f).getARGB());
    }

    // The smallest scale holds even on top of the previous particle.
    settings.minParticleScale = 1.5f;
    const auto floored = spawnElevationParticles (places, settings, context, random);
    // The fourth particle again lies on its predecessor, where the disc would give 0; with
    // minParticleScale at 1.5 it still gets 0.3.
    EXPECT_FLOAT_EQ (floored.particles[3].scale, 0.3f);
}

// With a height layout a particle's anchor may be mirrored about the vertical centre line; both
// sides appear, and the picture is bent by sqrt (1 - q^2).
TEST (SurroundParticles, ElevationParticlesMirrorWithAHeightLayout)
{
    // Only channel 0 gets an anchor; the others stay at (0, 0).
    juce::Point<int> anchors[11] {};
    anchors[0] = { 30, 50 };          // at mid height: q = 0, no bend
    SurroundElevationSpawnSettings settings;
    settings.anchors = anchors;
    settings.hasHeightSource = true;

    // The mirror of x 30 about the centre line at 100 is 170, and the two average to 100: these
    // are the three x values the set must hold.
    const auto places = placesOf ({ { 0, 1e5f } });     // level fraction 1: x is the anchor's
    SurroundParticleRandom random;
    // Seeded so that the ten calls take both mirror choices and the set below is reproducible.
    random.setSeed (42);
    auto context = discContext();
    std::set<float> xs;
    for (int call = 0; call < 10; ++call)
    {
        const auto batch = spawnElevationParticles (places, settings, context, random);
        for (int n = 0; n < batch.count; ++n)
            xs.insert (batch.particles[n].x);
    }
    // The anchor, its mirror, or halfway between them when the two draws took different sides.
    EXPECT_EQ (xs, (std::set<float> { 30.0f, 100.0f, 170.0f }));

    anchors[0] = { 30, 0 };           // the top edge: q = -1 bends every particle onto the centre line
    const auto bent = spawnElevationParticles (places, settings, context, random);
    ASSERT_GT (bent.count, 0);
    EXPECT_FLOAT_EQ (bent.particles[0].x, 100.0f);
}

//==============================================================================
TEST (SurroundElevation, LabelsAndAnchorsOfTheFrontView)
{
    // A width of 6 pixels per character makes every label box computable by hand.
    SurroundElevationLayoutInput input;
    input.width = 200;
    input.height = 100;
    input.fontHeight = 10;
    input.stringWidth = [] (const juce::String& s) { return 6 * s.length(); };
    // The second argument is the previous layout; the next test shows that anchors of labels not
    // laid out are kept from it.
    const auto layout = computeSurroundElevationLayout (input, {});

    EXPECT_EQ (layout.numLabels, 11);
    struct Case { int label; juce::Rectangle<int> box; };
    // A box is the text width plus 4 wide, but at least 13: "L" gives 6 + 4 = 10, raised to 13;
    // "Rs", "Ls" and "TL" give 16; "Lts" gives 22. The ear-level row sits at 100 - 10 = 90, and
    // boxes that would cross an edge move inside: "Rs" to 200 - 16 = 184 and "Ls" to 0.
    const Case cases[] = {
        { 3, { 50 - 6, 90, 13, 10 } },        // "L": 13 wide (the minimum), centred near 50, ear level at F = 90
        { 0, { 100 - 6, 90, 13, 10 } },       // "C"
        { 4, { 200 - 16, 90, 16, 10 } },      // "Rs" at the right edge is moved inside
        { 1, { 0, 90, 16, 10 } },             // "Ls" at the left edge
        { 9, { 27 - 8, 0, 16, 10 } },         // "TL": height row at 0
        { 7, { 27 - 11, 0, 22, 10 } },        // "Lts"
    };
    for (const auto& c : cases)
        EXPECT_EQ (layout.labelRects[(size_t) c.label], c.box) << kSpeakerLabelTable[(size_t) c.label].name;
    // The anchor is the integer centre of the box: 44 + 13 / 2 = 50 and 90 + 10 / 2 = 95. Label
    // 10's box starts at 165 and is 16 wide, which gives 173.
    EXPECT_EQ (layout.anchors[0], juce::Point<int> (44 + 6, 95)) << "an anchor is its box's centre";
    EXPECT_EQ (layout.anchors[10], (juce::Point<int> { 173 - 8 + 8, 5 }));
    // Without a height source, particles may shrink to 0.
    EXPECT_EQ (layout.minParticleScale, 0.0f);

    input.halfHeightRows = true;
    // Half-height rows move the ear-level row from 90 up to 45.
    EXPECT_EQ (computeSurroundElevationLayout (input, {}).labelRects[3].getY(), 45);

    input.fontHeight = 0;       // no metrics: boxes 0 high
    EXPECT_EQ (computeSurroundElevationLayout (input, {}).labelRects[3].getHeight(), 0);
}

TEST (SurroundElevation, EightChannelsShowOnlyTheEarLevelLabels)
{
    SurroundElevationLayoutInput input;
    input.width = 200;
    input.height = 100;
    input.fontHeight = 10;
    input.layoutChannels = 8;
    SurroundElevationLayout previous;
    // A marker that the layout must leave alone, because label 9 is not laid out when only seven
    // labels are shown.
    previous.anchors[9] = { 1, 2 };
    const auto layout = computeSurroundElevationLayout (input, previous);
    EXPECT_EQ (layout.numLabels, 7);
    EXPECT_EQ (layout.anchors[9], juce::Point<int> (1, 2)) << "anchors of labels not laid out keep their value";

    input.layoutChannels = 12;
    // Passing the 7-label layout back as the previous one keeps 7 labels even for 12 channels.
    EXPECT_EQ (computeSurroundElevationLayout (input, layout).numLabels, 7) << "the limit stays";
}

TEST (SurroundElevation, AHeightLayoutPlacesTheAnchorsOfChannelsZeroToSix)
{
    // The levels are fractions of the height measured from the bottom: 0.75 gives y = 100 - 75 =
    // 25, and 0.25 gives 75.
    SurroundHeightLayout height;
    height.upperLevel = 0.75f;
    height.lowerLevel = 0.25f;
    height.roles[0] = 0;      // -30 degrees
    height.roles[1] = 4;      // -100 degrees in "DTS1"
    height.roles[2] = 3;      // no direction: the middle
    SurroundElevationLayoutInput input;
    input.width = 200;
    input.height = 100;
    input.fontHeight = 10;
    input.heightSource = &height;
    auto layout = computeSurroundElevationLayout (input, {});

    // x = sin (azimuth) * half width + centre, truncated: sin (-30) = -0.5 gives 50, and sin
    // (-100) ≈ -0.985 gives about 1.5, truncated to 1.
    const int x0 = (int) (std::sin ((double) deg (-30)) * 100.0 + 100.0);
    const int x1 = (int) (std::sin ((double) deg (-100)) * 100.0 + 100.0);
    EXPECT_EQ (layout.anchors[0], juce::Point<int> (x0, 25));
    // Channels 0 .. 2 use the upper level, and channels 3 .. 5 the lower level at their upper
    // partner's x. Channel 2's role has no direction, so channel 5 sits on the centre line, and
    // channel 6 takes x 100 on the upper level.
    EXPECT_EQ (layout.anchors[3], juce::Point<int> (x0, 75));
    EXPECT_EQ (layout.anchors[1], juce::Point<int> (x1, 25));
    EXPECT_EQ (layout.anchors[5], juce::Point<int> (100, 75));
    EXPECT_EQ (layout.anchors[6], juce::Point<int> (100, 25));
    // A height source raises the smallest particle scale to 1.5.
    EXPECT_EQ (layout.minParticleScale, 1.5f);

    input.centreAnchorMiddle = true;
    layout = computeSurroundElevationLayout (input, {});
    EXPECT_EQ (layout.anchors[6], juce::Point<int> (100, 50));
    EXPECT_EQ (layout.anchors[0].y, 25) << "only the centre anchor moves to mid height";
}

//==============================================================================
TEST (SurroundColours, ContrastScaleAndSum)
{
    struct Contrast { juce::uint32 in, out; };
    // Grey 0x96 gets black text, while one step darker in blue gets white; a fully transparent
    // white still gets black, and pure red gets white.
    for (const auto& c : { Contrast { 0xff969696, 0xff000000 }, Contrast { 0xff969695, 0xffffffff },
                           Contrast { 0x00ffffff, 0xff000000 }, Contrast { 0xffff0000, 0xffffffff } })
        EXPECT_EQ (ta::contrastingTextColour (juce::Colour (c.in)).getARGB(), c.out) << std::hex << c.in;

    // All four components are scaled, alpha included: 255 * 0.5 = 127.5 becomes 0x80, and 255 *
    // 0.27901 ≈ 71.15 becomes 0x47.
    EXPECT_EQ (ta::scaleColour (juce::Colour (0xffffffff), 0.5f).getARGB(), 0x80808080u);
    EXPECT_EQ (ta::scaleColour (juce::Colour (0xff000000), 0.27901f).getARGB(), 0x47000000u);
    // The three colours are summed per component, for example 0x01 + 0x10 + 0x01 = 0x12 for alpha;
    // the next line shows a sum above 255 (red 0x80 + 0x80) held at 0xff.
    EXPECT_EQ (ta::addColours (juce::Colour (0x01020304), juce::Colour (0x10203040), juce::Colour (0x01010101)).getARGB(), 0x12233445u);
    EXPECT_EQ (ta::addColours (juce::Colour (0xff800000), juce::Colour (0x80800000), juce::Colour (0)).getARGB(), 0xffff0000u);
}

TEST (SurroundMask, OpaqueOutsideTheCircleWithASoftEdge)
{
    // A zero width yields an invalid image.
    EXPECT_FALSE (ta::makeSurroundMaskImage (0, 10, 3.0f).isValid());

    // In a 21 x 21 image with radius 6, the centre pixel is (10, 10), and (10, 16) lies exactly 6
    // below it.
    const auto mask = ta::makeSurroundMaskImage (21, 21, 6.0f);
    ASSERT_EQ (mask.getBounds(), juce::Rectangle<int> (0, 0, 21, 21));
    EXPECT_EQ (mask.getPixelAt (10, 10).getAlpha(), 0) << "inside: clear";
    EXPECT_EQ (mask.getPixelAt (0, 0).getAlpha(), 255) << "outside: opaque";
    const int edge = mask.getPixelAt (10, 16).getAlpha();      // last pixel inside the circle
    EXPECT_GT (edge, 0);
    EXPECT_LT (edge, 255);
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 21; ++x)
        {
            EXPECT_EQ (mask.getPixelAt (x, y).getARGB() & 0x00ffffffu, 0u) << "black everywhere";
            // Left-right mirroring must match exactly, while swapping x and y may differ by one
            // alpha step.
            EXPECT_EQ (mask.getPixelAt (x, y).getAlpha(), mask.getPixelAt (20 - x, y).getAlpha()) << x << "," << y;
            EXPECT_NEAR (mask.getPixelAt (x, y).getAlpha(), mask.getPixelAt (y, x).getAlpha(), 1) << x << "," << y;
        }

    // The build is deterministic and depends on the radius, and an invalid image never equals a
    // built one.
    EXPECT_TRUE (ta::imagesAreEqual (mask, ta::makeSurroundMaskImage (21, 21, 6.0f)));
    EXPECT_FALSE (ta::imagesAreEqual (mask, ta::makeSurroundMaskImage (21, 21, 5.0f)));
    EXPECT_FALSE (ta::imagesAreEqual (mask, {}));
}

TEST (SurroundMask, ABlurPassCountsTheOutsideAsOpaqueBlack)
{
    // The image starts fully clear, so any alpha in the result comes from the outside.
    juce::Image clear (juce::Image::ARGB, 3, 1, true, juce::SoftwareImageType());
    // Along the row, each end pixel has one neighbour outside, giving 255 * 0.27901 ≈ 71; the
    // middle pixel has only clear neighbours.
    const auto along = ta::surroundMaskBlurPass (clear, true);
    EXPECT_EQ (along.getPixelAt (0, 0).getAlpha(), 71) << "0.27901 of the opaque outside";
    EXPECT_EQ (along.getPixelAt (1, 0).getAlpha(), 0);
    EXPECT_EQ (along.getPixelAt (2, 0).getAlpha(), 71);

    const auto across = ta::surroundMaskBlurPass (clear, false);      // one row: both neighbours outside
    // With two outside neighbours, the result is 2 * 71 = 142.
    EXPECT_EQ (across.getPixelAt (1, 0).getAlpha(), 142);
}
