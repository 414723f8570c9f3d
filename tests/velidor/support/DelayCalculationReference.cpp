/*
 * Computes a reference cross-correlation between two channels to find their relative lag and
 * polarity. It skips the leading samples where both channels are silent, then for each lag k it
 * correlates a fixed window of x against y shifted by k (table A) and y against x shifted by k
 * (table B), normalising each sum by the window energies. The value with the largest magnitude
 * across both tables gives the lag, negative when it comes from B, and its sign gives the
 * polarity. When the caller supplies table pointers, both full tables are handed back.
 */
#include "velidor/support/DelayCalculationReference.h"
#include "velidor/alignment/DelayCalculation.h"

#include <cmath>

namespace
{
    // Returns the sum divided by the square root of both energies, e.g. a sum of 2 with energies 4
    // and 1 gives 1.0; a zero energy or an infinite or NaN input gives 0 rather than a division by
    // zero.
    double normalisedValue (double crossSum, double energyA, double energyB)
    {
        const double energyProduct = energyA * energyB;

        if (energyProduct == 0.0
             || std::isinf (energyA) || std::isnan (energyA)
             || std::isinf (energyB) || std::isnan (energyB)
             || std::isnan (crossSum))
            return 0.0;

        return crossSum / std::sqrt (energyProduct);
    }
}

CorrelationResult correlateChannelReference (const float* x, const float* y, int length,
                                             int windowLength, float threshold,
                                             std::vector<double>* tableA,
                                             std::vector<double>* tableB)
{
    CorrelationResult result;

    // The tables are cleared first so that every early return leaves them empty.
    if (tableA != nullptr) tableA->clear();
    if (tableB != nullptr) tableB->clear();

    if (x == nullptr || y == nullptr)
        return result;

    int s = 0;

    // s ends at the first index where either channel is non-zero; fully silent input leaves s at
    // length, so L is negative.
    while (s < length && ! (std::abs (x[s]) > 0.0f || std::abs (y[s]) > 0.0f))
        ++s;

    const int W = windowLength < 0 ? 0 : windowLength;
    // For example, a length of 1000, a window of 256 and s of 44 give 700 lags, and the highest
    // sample read, s + W - 1 + L - 1, stays below length.
    const int L = length - W - s;

    // Nothing to compare (silence everywhere, or a window longer than what is left).
    if (L <= 0)
        return result;

    std::vector<double> A ((size_t) L, 0.0);
    std::vector<double> B ((size_t) L, 0.0);

    for (int k = 0; k < L; ++k)
    {
        double sxy = 0.0, sxx = 0.0, syy = 0.0;
        double sxyB = 0.0, sxxB = 0.0, syyB = 0.0;

        for (int i = s; i < s + W; ++i)
        {
            sxy  += (double) (x[i] * y[i + k]);
            sxx  += (double) (x[i] * x[i]);
            syy  += (double) (y[i + k] * y[i + k]);

            // Table B mirrors A with the roles of x and y swapped, so B's lag k means that x
            // trails y.
            sxyB += (double) (y[i] * x[i + k]);
            sxxB += (double) (x[i + k] * x[i + k]);
            syyB += (double) (y[i] * y[i]);
        }

        A[(size_t) k] = normalisedValue (sxy, sxx, syy);
        B[(size_t) k] = normalisedValue (sxyB, sxxB, syyB);
    }

    double best = 0.0;
    int lag = 0;

    for (int k = 0; k < L; ++k)
    {
        // Because the comparison is strict, the earliest lag wins a tie, and A beats B at equal
        // magnitude; all-zero tables leave lag 0.
        if (std::abs (A[(size_t) k]) > std::abs (best)) { best = A[(size_t) k]; lag = k; }
        if (std::abs (B[(size_t) k]) > std::abs (best)) { best = B[(size_t) k]; lag = -k; }
    }

    result.lag = lag;
    result.invertPolarity = best < 0.0;
    // The threshold is compared with the magnitude, so a strong inverted match still counts as
    // found.
    result.found = std::abs (best) >= (double) threshold;

    if (tableA != nullptr) *tableA = std::move (A);
    if (tableB != nullptr) *tableB = std::move (B);

    return result;
}
