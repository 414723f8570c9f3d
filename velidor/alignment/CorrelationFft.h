#pragma once

#include <cstddef>
#include <vector>

/** A complex radix-2 transform of a power-of-two length M = 2^t with a proven error bound,
    for screening correlations. Data are in split form: real and imaginary parts in two arrays.

    forward(): decimation in frequency, natural order in, bit-reversed order out, kernel
    exp(-2 pi i j k / M). inverse(): decimation in time, bit-reversed order in, natural order
    out, kernel exp(+2 pi i j k / M), without the factor 1/M. Used as a pair (spectra multiplied
    position by position in between), no reordering is ever needed.

    Every stage is a plain radix-2 butterfly with a table twiddle, each twiddle within
    twiddleErrorAllowance of the exact root of unity. For either direction, with y the exact
    transform of the input v, the computed result satisfies
        || computed - y ||_2  <=  ((1 + stageErrorBound())^t - 1) * sqrt (M) * ||v||_2
    (docs/correlation-screening.md derives it); getRelativeErrorBound() is that factor.

    Instances are made once per length, shared and read-only; forSize() is thread-safe.
*/
class CorrelationFft
{
public:
    static constexpr int maxLog2Size = 24;

    /** The transform of length 2^log2Size (1 <= log2Size <= maxLog2Size), made on first use
        and kept for the process's life. */
    static const CorrelationFft& forSize (int log2Size);

    int getSize() const noexcept         { return m_size; }
    int getLog2Size() const noexcept     { return m_log2Size; }

    void forward (double* re, double* im) const noexcept;
    void inverse (double* re, double* im) const noexcept;

    /** For each position p of the forward output (frequency f), the position of frequency -f. */
    const int* getNegatedPositions() const noexcept  { return m_negated.data(); }

    /** The largest distance allowed between a table twiddle and the exact root of unity. */
    static constexpr double twiddleErrorAllowance = 0x1p-50;

    /** Relative error bound of one butterfly stage (per unit of the stage's output norm). */
    static double stageErrorBound() noexcept;

    /** (1 + stageErrorBound())^t - 1, bounded from above. */
    double getRelativeErrorBound() const noexcept    { return m_relativeErrorBound; }

    /** The table twiddle exp(-2 pi i j / (2h)) of the stage with half-span h (for tests). */
    double getTwiddleRe (int h, int j) const noexcept { return m_twiddleRe[(size_t) (h - 1 + j)]; }
    double getTwiddleIm (int h, int j) const noexcept { return m_twiddleIm[(size_t) (h - 1 + j)]; }

private:
    explicit CorrelationFft (int log2Size);

    int m_log2Size = 0;
    int m_size = 0;
    // Twiddles of the stage with half-span h (h = 1, 2, 4, ... M/2) at offsets h - 1 + j,
    // j < h: exp(-2 pi i j / (2h)).
    std::vector<double> m_twiddleRe, m_twiddleIm;
    std::vector<int> m_negated;
    double m_relativeErrorBound = 0.0;
};
