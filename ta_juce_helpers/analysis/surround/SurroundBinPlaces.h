#pragma once

#include "ta_juce_helpers/analysis/FreqDataStore.h"

/** The four strongest channels of one spectrum bin, strongest first, as the surround displays
    spawn particles from them; and the level scale their particles use. Any thread. */
struct SurroundBinPlaces
{
    static constexpr int numPlaces = 4;
    /** Channels 0 .. 10 take part; a display shows no channel from 11 on. */
    static constexpr int maxChannels = 11;

    int channels[numPlaces] { -1, -1, -1, -1 };
    float energies[numPlaces] {};

    /** Enters a channel's energy: into the first place whose energy it strictly exceeds (the
        lower places move down, the last falls out). Ties keep the earlier channel; energies of
        0 or less (and NaN) never enter. */
    void insert (int channel, float energy) noexcept;

    /** The places of bin k of a multichannel spectrum: energy re^2 + im^2 (in double, kept as
        float) of every channel 0 .. 10 the store has. A bin outside the store gives empty places. */
    static SurroundBinPlaces fromSpectrum (const FreqDataStore<ComplexType<double>>& spectrum, int bin) noexcept;
};

/** 20 log10 (energy) in double, as ln (e) / (ln (10) / 20); -1e10 below 1e-10. The displays use
    the amplitude scale on an energy on purpose: it doubles the spread of their radii. */
double surroundLevelDecibels (double energy) noexcept;
