/*
 * Holds the band-edge tables of the scales 5 to 8 and walks the bands one at a time, either
 * through a table or as a geometric series. fromTable and geometric build a FreqBandSequence whose
 * current band is [lower, upper); a caller reads that first band before it calls next. In table
 * mode m_index picks the edge pair; in geometric mode m_lower is multiplied by m_ratio. m_steps
 * counts the calls to next in both modes, so every walk ends after maxBands steps.
 */
#include "ta_juce_helpers/analysis/graphs/FreqBandEdges.h"

#include <cmath>

namespace
{
// Critical bands (25 edges).
const float criticalBandEdges[] = {
    100.0f, 200.0f, 300.0f, 400.0f, 510.0f, 630.0f, 770.0f, 920.0f, 1080.0f, 1270.0f, 1480.0f, 1720.0f, 2000.0f,
    2320.0f, 2700.0f, 3150.0f, 3700.0f, 4400.0f, 5300.0f, 6400.0f, 7700.0f, 9500.0f, 12000.0f, 15500.0f, 20500.0f,
    FreqBandSequence::sentinelEdge, FreqBandSequence::sentinelEdge
};

// A fine scale of 77 edges: 1/6-octave steps about 25 Hz at the bottom, then even steps in
// log frequency (a ratio of about 1.0701) from 163.33 Hz up to 16359.2 Hz, then two wider ones.
const float fineBandEdges[] = {
    28.0616f, 35.3553f, 44.5449f, 60.0469f, 86.6026f, 124.902f, 163.33f, 174.778f, 187.029f, 200.139f, 214.168f,
    229.18f, 245.244f, 262.434f, 280.829f, 300.513f, 321.578f, 344.118f, 368.239f, 394.051f, 421.671f, 451.228f,
    482.856f, 516.702f, 552.92f, 591.676f, 633.149f, 677.529f, 725.02f, 775.84f, 830.222f, 888.415f, 950.688f,
    1017.33f, 1088.63f, 1164.94f, 1246.6f, 1333.98f, 1427.48f, 1527.54f, 1634.61f, 1749.19f, 1871.79f, 2003.0f,
    2143.39f, 2293.63f, 2454.4f, 2626.44f, 2810.54f, 3007.54f, 3218.36f, 3443.94f, 3685.34f, 3943.67f, 4220.09f,
    4515.9f, 4832.44f, 5171.16f, 5533.63f, 5921.5f, 6336.57f, 6780.72f, 7256.01f, 7764.62f, 8308.87f, 8891.28f,
    9514.5f, 10181.4f, 10895.1f, 11658.8f, 12476.0f, 13350.5f, 14286.2f, 15287.6f, 16359.2f, 17746.4f, 19339.1f,
    FreqBandSequence::sentinelEdge, FreqBandSequence::sentinelEdge
};

// A cochlear-rate scale of 32 edges.
const float cochlearBandEdges[] = {
    51.7204f, 145.186f, 242.293f, 349.543f, 468.348f, 600.046f, 746.488f, 909.945f, 1091.33f, 1292.66f, 1516.88f,
    1766.15f, 2043.25f, 2351.89f, 2694.93f, 3076.91f, 3501.38f, 3973.21f, 4498.48f, 5082.68f, 5732.75f, 6455.77f,
    7259.62f, 8153.87f, 9148.95f, 10255.9f, 11486.7f, 12856.2f, 14379.1f, 16073.2f, 17958.0f, 20101.3f,
    FreqBandSequence::sentinelEdge, FreqBandSequence::sentinelEdge
};

// The same scale in thirds (95 edges): one edge below the first and two between each pair,
// mostly at thirds of the pair's ratio.
const float cochlearThirdBandEdges[] = {
    31.8552f, 51.7204f, 83.9736f, 118.458f, 145.186f, 177.945f, 211.069f, 242.293f, 273.775f, 309.348f, 349.543f,
    385.351f, 424.828f, 468.348f, 508.675f, 552.475f, 600.046f, 645.353f, 694.081f, 746.488f, 797.42f, 851.826f,
    909.945f, 966.783f, 1027.17f, 1091.33f, 1154.69f, 1221.73f, 1292.66f, 1363.45f, 1438.12f, 1516.88f, 1595.79f,
    1678.81f, 1766.15f, 1854.07f, 1946.36f, 2043.25f, 2141.35f, 2244.15f, 2351.89f, 2461.09f, 2575.36f, 2694.93f,
    2816.67f, 2943.92f, 3076.91f, 3212.35f, 3353.75f, 3501.38f, 3652.08f, 3809.26f, 3973.21f, 4141.11f, 4316.1f,
    4498.48f, 4685.34f, 4879.97f, 5082.68f, 5290.74f, 5507.31f, 5732.75f, 5964.28f, 6205.16f, 6455.77f, 6713.31f,
    6981.12f, 7259.62f, 7546.24f, 7844.17f, 8153.87f, 8472.92f, 8804.45f, 9148.95f, 9503.98f, 9872.78f, 10255.9f,
    10650.8f, 11060.8f, 11486.7f, 11926.2f, 12382.5f, 12856.2f, 13345.0f, 13852.4f, 14379.1f, 14923.0f, 15487.4f,
    16073.2f, 16678.4f, 17306.4f, 17958.0f, 18632.4f, 19346.0f, 20101.3f,
    FreqBandSequence::sentinelEdge, FreqBandSequence::sentinelEdge
};

// Takes the length from the array type, sentinels included, so numEdges always matches the table's
// real size.
template <size_t N>
constexpr int countOf (const float (&)[N]) noexcept { return (int) N; }
} // namespace

const float* FreqBandSequence::getTable (int scale, int& numEdges) noexcept
{
    // Only the scales 5 to 8 have a table; any other scale gives null and 0 edges, and fromTable
    // turns that into an invalid sequence.
    switch (scale)
    {
        case 5:  numEdges = countOf (criticalBandEdges);      return criticalBandEdges;
        case 6:  numEdges = countOf (fineBandEdges);          return fineBandEdges;
        case 7:  numEdges = countOf (cochlearBandEdges);      return cochlearBandEdges;
        case 8:  numEdges = countOf (cochlearThirdBandEdges); return cochlearThirdBandEdges;
        default: numEdges = 0;                                return nullptr;
    }
}

float FreqBandSequence::referenceFrequency (int scale) noexcept
{
    return (scale >= 1 && scale <= 4) ? 440.0f : 1000.0f;
}

FreqBandSequence FreqBandSequence::fromTable (int scale) noexcept
{
    FreqBandSequence s;
    // getTable writes the edge count straight into m_numEdges, so the count and the table always
    // agree.
    s.m_table = getTable (scale, s.m_numEdges);
    s.m_valid = s.m_table != nullptr;
    // The first band starts at the table's first edge, with m_index still 0.
    if (s.m_valid)
        s.m_lower = s.m_table[0];
    return s;
}

FreqBandSequence FreqBandSequence::geometric (float ratio, float reference, float low) noexcept
{
    FreqBandSequence s;
    if (! (std::isfinite (ratio) && ratio > 1.0f && std::isfinite (reference) && reference > 0.0f
           && std::isfinite (low) && low > 0.0f))
        return s;

    // Up to the first start above low, then one back: the first band contains low.
    float g = reference / 64.0f / std::sqrt (ratio);
    // Steps up until the band start passes low, and the division below then steps back one band.
    // Example: ratio 2, reference 1000, low 20 gives g = 1000 / 64 / 1.414, about 11.05. That is
    // at most 20, so g becomes 22.1, which ends the loop, and dividing gives 11.05 again. The
    // first band is then [11.05, 22.1), which contains 20. The isfinite test stops the loop if g
    // overflows.
    while (g <= low && std::isfinite (g))
        g *= ratio;
    g /= ratio;

    s.m_ratio = ratio;
    s.m_lower = g;
    // An overflow during the loop leaves g infinite, so the sequence is marked invalid here.
    s.m_valid = std::isfinite (g) && g > 0.0f;
    return s;
}

float FreqBandSequence::upper() const noexcept
{
    // In table mode the upper edge is the next table entry; the sentinel return is only a fallback
    // for an index at the end.
    if (m_table != nullptr)
        return m_index + 1 < m_numEdges ? m_table[m_index + 1] : sentinelEdge;
    return m_lower * m_ratio;
}

bool FreqBandSequence::next() noexcept
{
    // Once invalid, the sequence stays invalid. The assignment both records the end and returns
    // false, and m_steps also ends a ratio barely above 1 after 100000 bands.
    if (! m_valid || ++m_steps >= maxBands)
        return m_valid = false;

    if (m_table != nullptr)
    {
        // Moves only while an edge above the new index still exists. The last band reached is
        // therefore [first sentinel, second sentinel), above any spectrum.
        if (m_index + 2 >= m_numEdges)
            return m_valid = false;
        m_lower = m_table[++m_index];
        return true;
    }
    m_lower *= m_ratio;
    // The geometric walk has no upper table bound. Apart from maxBands, it ends only when m_lower
    // overflows.
    return std::isfinite (m_lower);
}
