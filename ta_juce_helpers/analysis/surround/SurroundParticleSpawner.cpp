/*
 * Turns one spectrum bin's places (a channel and an energy each) into up to six particles, either
 * for the surround disc or for the front elevation view. Both spawners weight places by level and
 * draw a first place i and a second place j. They then set the particle between the two directions
 * or anchors at a mix factor t and colour it by the same t. finishParticle sizes each particle by
 * its distance from the previous one, whose position the context carries across calls. beginSpawn
 * runs before any random draw, so a pending seed takes effect for the whole batch.
 */
#include "ta_juce_helpers/analysis/surround/SurroundParticleSpawner.h"

#include "ta_juce_helpers/opengl/TaOglColours.h"

#include <cmath>

namespace
{
constexpr int numParticles = SurroundParticleBatch::maxParticles;

// The tables are indexed by channel. Channels 2 and 3 sit at ±120° up to six channels and at ±100°
// above that. Channels 4 and 5 sit at ±145° above six. Channels 7 and 8 sit at ±90° from nine
// channels up. All other channels point straight ahead.
const float kAzimuthsUpTo6[11] = { -30, 30, -120, 120, 0, 0, 0, 0, 0, 0, 0 };
const float kAzimuthsUpTo8[11] = { -30, 30, -100, 100, -145, 145, 0, 0, 0, 0, 0 };
const float kAzimuthsFrom9[11] = { -30, 30, -100, 100, -145, 145, 0, -90, 90, 0, 0 };

bool isChannel (int c) noexcept    { return c >= 0 && c < SurroundBinPlaces::maxChannels; }

/** The channels of places i and j: false (skip the particle) when i holds none of 0 .. 10; a j
    outside that range takes i's channel. */
bool channelsOfPlaces (const SurroundBinPlaces& places, int i, int j, int& ci, int& cj) noexcept
{
    ci = places.channels[i];
    cj = places.channels[j];
    if (! isChannel (ci))
        return false;
    // A second place without a valid channel collapses onto the first, so the particle lies on the
    // first direction.
    if (! isChannel (cj))
        cj = ci;
    return true;
}

/** Whether two channels are the left and right of one pair (first left: +1, first right: -1). */
int pairDirection (int a, int b) noexcept
{
    // spawnDiscParticles subtracts 2 pi times this result from the second angle, so blending runs
    // round the back. For example, ci = 2 (-120°) and cj = 3 (120°) make aj -240°, and t = 0.5
    // then gives -180°, straight behind.
    if ((a == 2 && b == 3) || (a == 4 && b == 5) || (a == 9 && b == 10))
        return 1;
    if ((a == 3 && b == 2) || (a == 5 && b == 4) || (a == 10 && b == 9))
        return -1;
    return 0;
}

bool isAmongFirstThree (const SurroundBinPlaces& places, int channel) noexcept
{
    return places.channels[0] == channel || places.channels[1] == channel || places.channels[2] == channel;
}

float energyOf (const SurroundBinPlaces& places, int channel) noexcept
{
    for (int p = 0; p < SurroundBinPlaces::numPlaces; ++p)
        if (places.channels[p] == channel)
            return places.energies[p];
    return 0.0f;
}

/** Sizes the particle against the previous one and places its sprite rectangle. */
void finishParticle (SurroundParticle& particle, SurroundSpawnContext& context, float limit, float minimum) noexcept
{
    const float s = context.spriteSize;
    // The distance to the previous particle, capped at the sprite size, gives a scale in [0, 1].
    // For example, sprite 20 with the previous particle 5 px away gives 0.25. The result is then
    // clamped to limit and raised to minimum.
    const float d = juce::Point<float> (context.lastParticleX, context.lastParticleY)
                        .getDistanceFrom ({ particle.x, particle.y });
    // A sprite without image has no size: nothing to scale (and no division by zero).
    float scale = s > 0.0f ? juce::jmin (d, s) / s : 0.0f;
    scale = juce::jmax (juce::jmin (scale, limit), minimum);

    context.lastParticleX = particle.x;
    context.lastParticleY = particle.y;
    particle.scale = scale;
    particle.rect = juce::Rectangle<float> (-s * 0.5f * scale, -s * 0.5f * scale, s * scale, s * scale)
                        .translated (particle.x, particle.y);
}
} // namespace

//==============================================================================
SurroundPlaceWeights::SurroundPlaceWeights (const SurroundBinPlaces& places) noexcept
{
    for (int p = 0; p < SurroundBinPlaces::numPlaces; ++p)
    {
        // The weight is (dB + 100) x 0.0066666668. So -100 dB and below weigh 0, -25 dB weighs
        // 0.5, +50 dB weighs 1, and louder places weigh more.
        w[p] = (float) juce::jmax (0.0, (surroundLevelDecibels (places.energies[p]) + 100.0) * 0.0066666668);
        if (w[p] > 0.0f)
            ++count;
        sum += w[p];
    }
}

int SurroundPlaceWeights::pick (float r) const noexcept
{
    for (int p = 0; p < SurroundBinPlaces::numPlaces; ++p)
    {
        // For r uniform in [0, sum), subtracting the weights in turn picks place p with
        // probability w[p] / sum. -1 comes back only when r exceeds the total.
        r -= w[p];
        if (r <= 0.0f)
            return p;
    }
    return -1;
}

double SurroundPlaceWeights::spread() const noexcept
{
    // The spread is 0 while the other places together weigh no more than the first, and reaches 1
    // when they weigh twice it. For example, w = {1, 1.5} gives ratio 2.5 and spread 0.5.
    const double ratio = w[0] > 0.0f ? (double) sum / (double) w[0] : 1.0;
    return juce::jlimit (0.0, 1.0, ratio - 2.0);
}

double surroundLevelFraction (float energy) noexcept
{
    // -50 dB gives 0, 0 dB gives 0.5, +50 dB gives 1.
    return juce::jlimit (0.0, 1.0, (surroundLevelDecibels (energy) + 50.0) * 0.01);
}

const float* getSurroundParticleAzimuths (int numChannels) noexcept
{
    return numChannels <= 6 ? kAzimuthsUpTo6 : (numChannels <= 8 ? kAzimuthsUpTo8 : kAzimuthsFrom9);
}

//==============================================================================
SurroundParticleBatch spawnDiscParticles (const SurroundBinPlaces& places, int numChannels,
                                          SurroundSpawnContext& context, SurroundParticleRandom& random) noexcept
{
    SurroundParticleBatch batch;
    // Without colours the function returns before beginSpawn, so a pending seed stays pending.
    if (context.channelColours == nullptr)
        return batch;

    random.beginSpawn();
    const SurroundPlaceWeights weights (places);
    const float cx = context.width * 0.5f, cy = context.height * 0.5f;
    const float rMax = juce::jmin (cx, cy);
    const float* azimuths = getSurroundParticleAzimuths (numChannels);
    // This holds when the first three places hold channels 0, 1 and 6, and 0 and 1 have equal
    // energy (energyOf takes the first place holding a channel). In that case every particle of
    // the batch is drawn at angle 0.
    const bool frontPairEqual = isAmongFirstThree (places, 0) && isAmongFirstThree (places, 1)
                                && isAmongFirstThree (places, 6) && energyOf (places, 0) == energyOf (places, 1);

    for (int n = 0; n < numParticles; ++n)
    {
        int i = 0, j = 0;
        double m = 0.0;
        // A count of 2 uses places 0 and 1 with no spread, and a count of 1 keeps i = j = 0.
        // Otherwise i is drawn, and up to five draws look for a j different from i. If all miss, j
        // keeps its last value, which may equal i.
        if (weights.count == 2)
        {
            j = 1;
        }
        else if (weights.count != 1)
        {
            i = juce::jmax (0, weights.pick (random.nextFloat() * weights.sum));
            for (int draw = 0; draw < 5 && (draw == 0 || j == i); ++draw)
            {
                const int p = weights.pick (random.nextFloat() * weights.sum);
                if (p >= 0)
                    j = p;
            }
            m = weights.spread();
        }

        int ci, cj;
        if (! channelsOfPlaces (places, i, j, ci, cj))
            continue;

        const float ai = (float) (azimuths[ci] * juce::MathConstants<double>::pi / 180.0);
        float aj = (float) (azimuths[cj] * juce::MathConstants<double>::pi / 180.0);
        aj -= (float) pairDirection (ci, cj) * juce::MathConstants<float>::twoPi;

        const double li = surroundLevelFraction (places.energies[i]);
        const float ri = (float) li * rMax;
        const float rj = (float) surroundLevelFraction (places.energies[j]) * rMax;
        // A first place at -50 dB or below has zero radius and is skipped, so a batch can hold
        // fewer than six particles.
        if (! (ri > 0.0f))
            continue;

        // With m = 0, t is rj / (rj + ri): equal levels give 0.5, and ri = 0.8 rMax with rj = 0.2
        // rMax gives 0.2. With m = 1, t is uniform in [0, rj / ri).
        const float t = rj / (rj + ri) * (float) (1.0 - m) + random.nextFloat() * rj / ri * (float) m;
        const float angle = frontPairEqual ? 0.0f : (1.0f - t) * ai + t * aj;

        auto& particle = batch.particles[batch.count++];
        particle.x = cx + std::sin (angle) * ri;
        particle.y = cy - std::cos (angle) * ri;

        const auto c1 = interpolateColours (context.channelColours[ci], context.channelColours[cj], t);
        // The colour is blended from black towards the channel colour by 15% of the level
        // fraction, so even full level reaches only 0.15 of the way.
        particle.colour = interpolateColours (juce::Colour (0xff000000), c1, (float) li * 0.15f);

        float limit = 1.0f;
        // For channel 6 above the centre, the size cap is 10 x |angle| clamped to [0.3, 1].
        // Particles within 0.03 rad of angle 0 are therefore capped at 0.3.
        if (ci == 6 && particle.y < cy)
            limit = juce::jlimit (0.3f, 1.0f, std::abs (10.0f * angle));
        finishParticle (particle, context, limit, 0.0f);
    }
    return batch;
}

//==============================================================================
SurroundParticleBatch spawnElevationParticles (const SurroundBinPlaces& places, const SurroundElevationSpawnSettings& settings,
                                               SurroundSpawnContext& context, SurroundParticleRandom& random) noexcept
{
    SurroundParticleBatch batch;
    if (context.channelColours == nullptr || settings.anchors == nullptr)
        return batch;

    random.beginSpawn();
    const SurroundPlaceWeights weights (places);
    const float cx = context.width * 0.5f, cy = context.height * 0.5f;
    // Without a height source every sign is +1. With one, each drawn place gets a random sign that
    // mirrors its anchor about the vertical centre line.
    const auto drawSign = [&] { return settings.hasHeightSource ? (random.nextBool() ? 1 : -1) : 1; };

    for (int n = 0; n < numParticles; ++n)
    {
        // If no first place is picked, it falls back to place 0 with sign +1.
        int i = weights.pick (random.nextFloat() * weights.sum);
        int signI = 1;
        if (i >= 0)
            signI = drawSign();
        else
            i = 0;

        int j = 0, signJ = 1;
        // Up to five draws look for a second place that differs from the first in place or in
        // sign. A failed pick keeps the previous j and sign.
        for (int draw = 0; draw < 5; ++draw)
        {
            const int p = weights.pick (random.nextFloat() * weights.sum);
            if (p >= 0)
            {
                j = p;
                signJ = drawSign();
            }
            if (j != i || signJ != signI)
                break;
        }
        const double m = weights.spread();

        int ci, cj;
        if (! channelsOfPlaces (places, i, j, ci, cj))
            continue;

        const double li = surroundLevelFraction (places.energies[i]);
        const double lj = surroundLevelFraction (places.energies[j]);
        if (! (li > 0.0))
            continue;

        const float fi = (float) li, fj = (float) lj, fm = (float) m;
        const float t = fj / (fj + fi) * (1.0f - fm) + random.nextFloat() * fj / fi * fm;
        // v is the vertical mix. It is the square root of the same formula with its own random
        // draw, which pulls y towards the second anchor: a mix of 0.25 gives v = 0.5.
        const float v = std::sqrt (random.nextFloat() * fj / fi * fm + fj / (fj + fi) * (1.0f - fm));

        const auto anchorI = settings.anchors[ci], anchorJ = settings.anchors[cj];
        // Mirroring reflects x about cx. For example, anchor x 30 in a view 100 wide becomes 70
        // with sign -1.
        const float xi = std::trunc (((float) anchorI.x - cx) * (float) signI + cx);
        const float xj = std::trunc (((float) anchorJ.x - cx) * (float) signJ + cx);

        auto& particle = batch.particles[batch.count++];
        // x blends the anchors by t, then scales the offset from the centre by the first level, so
        // a quiet first place collapses towards the centre line. y blends by v with no level
        // factor.
        particle.x = ((1.0f - t) * xi + t * xj) * fi + (1.0f - fi) * cx;
        particle.y = (float) anchorI.y * (1.0f - v) + (float) anchorJ.y * v;

        auto c1 = interpolateColours (context.channelColours[ci], context.channelColours[cj], t);
        // A pair of channel 6 and a channel of 7 or above takes the other channel's colour
        // outright. The exception is when t keeps the particle within 1% of channel 6.
        if (settings.centreAnchorMiddle)
        {
            if (ci == 6 && cj >= 7 && t > 0.01f)
                c1 = context.channelColours[cj];
            else if (cj == 6 && ci >= 7 && t < 0.99f)
                c1 = context.channelColours[ci];
        }
        particle.colour = interpolateColours (juce::Colour (0xff000000), c1, fi * 0.1f);

        // The picture is bent round by scaling the x offset by sqrt(1 - q²), where q is the
        // vertical offset as a fraction of half the height. At q = 0.6 the offset shrinks to 0.8.
        // The cy check avoids dividing by zero.
        if (settings.hasHeightSource && cy > 0.0f)
        {
            const float q = (particle.y - cy) / cy;
            particle.x = cx + (particle.x - cx) * std::sqrt (juce::jmax (0.0f, 1.0f - q * q));
        }
        // The minimum scale is one fifth of the layout's smallest particle scale.
        finishParticle (particle, context, 1.0f, settings.minParticleScale * 0.2f);
    }
    return batch;
}
