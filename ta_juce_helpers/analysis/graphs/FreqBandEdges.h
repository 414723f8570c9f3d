#pragma once

/** The frequency bands of a graph in band mode: either the band-edge table of a frequency
    scale, or geometric bands each a fixed ratio wider than the one below.

    Tables exist for the scales 5 to 8 (critical bands, two cochlear-rate scales and a finer
    version of the last); each ends with two edges of 1000000 Hz that no spectrum reaches. A
    sequence walks the bands from low to high: [lower, upper) is the current band.

    Pure data and arithmetic, any thread.
*/
class FreqBandSequence
{
public:
    /** Bands of the table of a scale; invalid for a scale without a table (only 5 to 8 have
        one). */
    static FreqBandSequence fromTable (int scale) noexcept;

    /** Geometric bands of the given ratio about a reference frequency (reference / 64 /
        sqrt (ratio) times a power of the ratio), the first band the one that contains low.
        Invalid unless ratio > 1, reference > 0 and low > 0 are finite. */
    static FreqBandSequence geometric (float ratio, float reference, float low) noexcept;

    /** The reference frequency of geometric bands on a scale: 440 Hz for the scales 1 to 4
        (the note scales), 1000 Hz for the others. */
    static float referenceFrequency (int scale) noexcept;

    /** The edges of the table of a scale and their number (sentinels included); null and 0
        for a scale without one. */
    static const float* getTable (int scale, int& numEdges) noexcept;

    bool isValid() const noexcept       { return m_valid; }
    float lower() const noexcept        { return m_lower; }
    float upper() const noexcept;
    /** Steps to the next band; false (the sequence ends) past the last table edge or after
        maxBands steps, so that a ratio barely above 1 cannot run for ever. */
    bool next() noexcept;

    static constexpr int maxBands = 100000;
    static constexpr float sentinelEdge = 1000000.0f;

private:
    const float* m_table = nullptr;
    int m_numEdges = 0;
    int m_index = 0;
    int m_steps = 0;
    float m_ratio = 0.0f;
    float m_lower = 0.0f;
    bool m_valid = false;
};
