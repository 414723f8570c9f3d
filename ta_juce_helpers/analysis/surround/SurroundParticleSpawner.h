#pragma once

#include "ta_juce_helpers/analysis/surround/SurroundBinPlaces.h"
#include "ta_juce_helpers/analysis/surround/SurroundParticleRandom.h"

#include <juce_graphics/juce_graphics.h>

/** Where the six particles of one spectrum bin go, as records the displays then draw: the
    surround disc's spawning (FenwispDynamicDisplay) and the front view's
    (SurroundElevationDisplay). Pure computation on the drawing thread. */

/** One particle: its centre, colour and size factor, and the sprite rectangle it is drawn in
    (the sprite's rectangle scaled by `scale` and moved to the centre). */
struct SurroundParticle
{
    float x = 0.0f, y = 0.0f;
    float scale = 0.0f;
    juce::Colour colour;
    juce::Rectangle<float> rect;
};

/** The particles of one bin (at most six). */
struct SurroundParticleBatch
{
    static constexpr int maxParticles = 6;
    int count = 0;
    SurroundParticle particles[maxParticles];
};

/** What every spawn needs of its display. The previous particle's position is carried from
    call to call (and frame to frame): the first particle of a call is sized against it. */
struct SurroundSpawnContext
{
    float width = 0.0f, height = 0.0f;     // the component's size
    float spriteSize = 0.0f;               // the drawn sprite's side before scaling
    const juce::Colour* channelColours = nullptr;   // 11 colours, by channel index
    float lastParticleX = 0.0f, lastParticleY = 0.0f;
};

/** The weights of the places: max (0, (dB (energy) + 100) / 150), no upper cap. */
struct SurroundPlaceWeights
{
    explicit SurroundPlaceWeights (const SurroundBinPlaces& places) noexcept;

    /** The first place p at which r - w[0] - ... - w[p] <= 0, or -1. */
    int pick (float r) const noexcept;

    float w[SurroundBinPlaces::numPlaces] {};
    float sum = 0.0f;
    int count = 0;            // places with a positive weight
    /** The spread of the second place: clamp (sum / w[0] - 2, 0, 1) (1 - 2 for w[0] = 0). */
    double spread() const noexcept;
};

/** The level fraction of an energy: clamp ((dB + 50) / 100, 0, 1). */
double surroundLevelFraction (float energy) noexcept;

/** Azimuths (degrees) of channels 0 .. 10 on the disc, by the display's channel count. */
const float* getSurroundParticleAzimuths (int numChannels) noexcept;

/** The surround disc: particles between the directions of two of the places, at a distance
    that grows with the level of the first (0 at -50 dB and below, the disc's radius at +50 dB). */
SurroundParticleBatch spawnDiscParticles (const SurroundBinPlaces& places, int numChannels,
                                          SurroundSpawnContext& context, SurroundParticleRandom& random) noexcept;

/** What the front view's spawning needs besides the context. */
struct SurroundElevationSpawnSettings
{
    const juce::Point<int>* anchors = nullptr;     // 11 anchors, by channel index
    bool hasHeightSource = false;
    bool centreAnchorMiddle = false;
    float minParticleScale = 0.0f;
};

/** The front view: particles between the anchors of two of the places; with a height layout
    each anchor may be mirrored about the vertical centre line and the picture is bent round. */
SurroundParticleBatch spawnElevationParticles (const SurroundBinPlaces& places, const SurroundElevationSpawnSettings& settings,
                                               SurroundSpawnContext& context, SurroundParticleRandom& random) noexcept;
