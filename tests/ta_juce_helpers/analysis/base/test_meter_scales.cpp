// Meter bands and their lookup, the decibel factor and its conversions, the meters' choice
// texts.

#include "ta_juce_helpers/analysis/base/TaJuceDecibels.h"
#include "ta_juce_helpers/analysis/base/TaJuceMeterBands.h"
#include "ta_juce_helpers/analysis/base/TaJuceMeterChoiceNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
/** Band i has colour 0xFF0000i0 + i, so a lookup names its band. */
TaJuceMeterBands makeBands (std::initializer_list<float> thresholds, float rest)
{
    TaJuceMeterBands bands;
    int i = 0;
    // The given thresholds fill bands from 0 upward and every remaining band up to maxBands gets
    // 'rest', so 'zeros' holds -20, -6, 0 and then 0 repeated.
    for (const float t : thresholds)
        bands.thresholds[i++] = t;
    for (; i < TaJuceMeterBands::maxBands; ++i)
        bands.thresholds[i] = rest;
    // Each band's colour carries its own index in the lowest byte, so the colour a lookup returns
    // tells which band it picked.
    for (i = 0; i < TaJuceMeterBands::maxBands; ++i)
        bands.colours[i] = juce::Colour (0xFF000000u | (juce::uint32) i);
    return bands;
}

// Reads back the index stored by makeBands from the lowest byte of the colour.
int bandOf (juce::Colour c) { return (int) (c.getARGB() & 0xFFu); }
}

TEST (MeterBands, LookupFindsTheFirstThresholdAtOrAboveTheLevel)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const auto zeros = makeBands ({ -20.0f, -6.0f, 0.0f }, 0.0f);             // 0 repeated
    const auto ramp = makeBands ({ -60, -50, -40, -30, -20, -10, -5, -3, -1, 0 }, 100.0f);
    const auto low = makeBands ({ -90, -80 }, -70.0f);                        // every threshold below 0

    struct Case { const TaJuceMeterBands* bands; float level; int band; };
    // Worked case: in 'zeros', level -5.9999 is above -6, so the first threshold at or above it is
    // 0, band 2.
    const Case cases[] = {
        { &zeros, -6.0f, 1 },             // on a threshold: that band
        { &zeros, -5.9999f, 2 },          // just above it: the next
        { &zeros, -6.0f + 9e-6f, 1 },     // within the tolerance of 1e-5
        { &zeros, -30.0f, 0 },
        { &zeros, 0.0f, 2 },
        { &zeros, -inf, 0 },
        { &zeros, nan, 0 },               // NaN compares false: band 0
        { &ramp, -45.0f, 2 },
        { &ramp, -2.0f, 8 },
        { &ramp, 50.0f, 10 },
        { &ramp, 100.0f, 10 },
        { &low, 0.0f, 19 },               // above every threshold: the last band, never past it
        { &low, inf, 19 },
        { &zeros, 1.0f, 19 },
    };
    // The failure message names the level, so a wrong case can be found among the fourteen.
    for (const auto& c : cases)
        EXPECT_EQ (bandOf (findThresholdBand (*c.bands, c.level)), c.band) << "level " << c.level;
}

TEST (DecibelFactor, ValueAndConversions)
{
    // Exact equality means the factor must be ln(10)/20 computed the same way; gain is exp(factor
    // * dB), so -6 dB gives exp(-0.6908), about 0.501.
    EXPECT_EQ (g_decibelFactor, std::log (10.0) / 20.0);
    EXPECT_NEAR (g_decibelFactor, 0.11512925464970229, 1e-17);

    EXPECT_NEAR (std::exp (g_decibelFactor * -6.0), 0.501187, 1e-6);
    EXPECT_NEAR (std::log (0.5) / g_decibelFactor, -6.0206, 1e-4);

    struct Case { double decibels, gain; };
    const Case cases[] = { { 0.0, 1.0 }, { -20.0, 0.1 }, { 20.0, 10.0 }, { -120.0, 1e-6 }, { 6.0, 1.9952623149688795 } };
    // Each pair is checked both ways, the gain with a tolerance relative to its size because gains
    // range from 1e-6 to 10.
    for (const auto& c : cases)
    {
        EXPECT_NEAR (ta::decibelsToGain (c.decibels), c.gain, c.gain * 1e-14) << c.decibels << " dB";
        EXPECT_NEAR (ta::gainToDecibels (c.gain), c.decibels, 1e-12) << "gain " << c.gain;
    }
    // The edges follow the logarithm: gain 0 gives minus infinity and a negative gain gives NaN.
    EXPECT_EQ (ta::gainToDecibels (0.0), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE (std::isnan (ta::gainToDecibels (-1.0)));
}

TEST (MeterChoiceNames, ListsInOrder)
{
    // The order matters, since a choice's index selects its text.
    EXPECT_EQ (g_meterBallisticsNames, juce::StringArray ({ "Instant", "DIN", "Nordic", "PPM I", "PPM II" }));
    EXPECT_EQ (g_meterScaleStepNames, juce::StringArray ({ "none", "2", "4", "8", "16" }));
}
