#pragma once

#include "ta_juce_helpers/analysis/graphs/FreqBandEdges.h"
#include "ta_juce_helpers/analysis/graphs/FreqGraphMotion.h"
#include "ta_juce_helpers/fft/ComplexType.h"

/** How a graph's pixel columns meet an observer's bins: the visible range lo .. hi spread over
    numColumns columns on a logarithmic axis (column j reaches up to lo x w^(j+1), w = (hi /
    lo)^(1 / numColumns)), bins 0 .. halfSize of binsPerHz bins per hertz (2 x halfSize /
    sample rate). Only bins below halfSize - 1 are read. */
struct SpectrumColumnLayout
{
    float lo = 0.0f, hi = 0.0f;
    int numColumns = 0;
    float binsPerHz = 0.0f;
    int halfSize = 0;

    /** 0 < lo < hi, positive finite bins per hertz, at least one column and one bin. */
    bool isUsable() const noexcept;
};

/** How a newly fetched value Q meets the value a row already holds (Old).

    Ballistics: with averaging, the running mean (1 - A) Q + A Old; without, a rise of at most
    the factor up and a fall of at most the factor down per fetch. Smoothing: one-pole (1 - c) Q
    + c Old with c = A when averaging, else up when rising and down when falling. Results
    within 1e-10 of zero become 0. With a motion, each step is noted there (noteMagnitude). */
struct FreqColumnBlend
{
    enum class Kind { ballistics, smoothing };

    Kind kind = Kind::ballistics;
    bool averaging = false;
    float averageWeight = 1.0f;     // A
    double up = 1000.0;             // rise factor (ballistics) or rising coefficient (smoothing)
    double down = 0.001;            // fall factor or falling coefficient
    FreqGraphMotion* motion = nullptr;

    float apply (float q, float old) const noexcept;

    /** Rise and fall factors for e seconds since the last fetch at the given rates (dB per
        second): 10^(e x rate / 20), 1e10 once the exponent exceeds 200 dB. */
    static FreqColumnBlend ballistics (double elapsedSeconds, float attackRate, float releaseRate) noexcept;
};

/** The fetch passes of the frequency graphs: one pass over one channel's bins into one row of
    values per pixel column. Pure arithmetic on the caller's arrays; allocates nothing. Rows
    hold at least numColumns entries; entries beyond are never written. Nothing is written for
    an unusable layout. */
namespace SpectrumColumnFetch
{
/** Magnitudes per column: the square root of the largest power of the column's bins (single
    precision) times the display factor g. A column narrower than a bin takes the next bin's
    magnitude, interpolated on a log scale (floor logFloor) from the last column that had bins
    of its own. Columns beyond the usable bins get 0, or the last value written when
    holdPastEnd. */
void magnitudesPerColumn (const double* power, const SpectrumColumnLayout& layout, float g, float logFloor,
                          bool holdPastEnd, const FreqColumnBlend& blend, float* row) noexcept;

/** Magnitudes per band: each band's largest power (times a factor that grows by 1.0000010 for
    every band without a bin of its own) over the columns the band covers; the visible range
    maps the bands to columns. firstBandWidth becomes the width in columns of the first band
    that starts right of the left edge (0 when none does). */
void magnitudesPerBand (const double* power, const SpectrumColumnLayout& layout, FreqBandSequence bands, float g,
                        const FreqColumnBlend& blend, float* row, int& firstBandWidth) noexcept;

/** Phase angles per column: atan2 (real sum, imaginary sum) of the column's bins (a sum below
    0.01 in magnitude counts as 0.0001 + 0i); columns narrower than a bin blend, on the unit
    circle, the angle of the last column with bins (at first the row's old value at the first
    bin's index) with the next bin's angle: the angle of (1 - frac) e^(i D) + frac e^(i angle),
    so that two channels in phase, or in opposite phase, keep that difference in every column.
    Columns beyond the usable bins are 0. */
void phasesPerColumn (const ComplexType<double>* bins, const SpectrumColumnLayout& layout, float* row) noexcept;

/** Phase angles per band, each times a factor that grows by 1.00001 at every band. */
void phasesPerBand (const ComplexType<double>* bins, const SpectrumColumnLayout& layout, FreqBandSequence bands,
                    float* row, int& firstBandWidth) noexcept;
} // namespace SpectrumColumnFetch
