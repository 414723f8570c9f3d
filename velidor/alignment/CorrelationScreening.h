#pragma once

#include <cstddef>
#include <functional>
#include <vector>

class CorrelationFft;

/** Screening of every lag of one channel against its reference, in both directions.

    For each lag k it gives, for table A (channel leading) and table B (channel lagging), an
    upper and a lower bound on the magnitude of the value the direct sums compute, with all of
    their roundings: single-precision products, double sums in window order, the product of the
    energies, its square root and the division. The bounds come from an FFT cross-correlation
    of every block of lags, window energies from exact integer running sums, and a rigorous
    bound on the distance between the two (docs/correlation-screening.md derives it).

    A lag whose upper bound stays below the largest lower bound over all lags can never hold
    the best value, so only the others need the direct sums.

    Use: prepare() once, then screenBlock() for every block (from any threads, concurrently for
    different blocks), then getLargestLowerBound() and collectCandidates() per block.
    A block keeps only the lags whose upper bound reaches the block's own largest lower bound
    (the overall largest can only be higher), so no table of all lags is ever stored.
*/
class CorrelationScreening
{
public:
    /** x the channel, y the reference, both readable from start to start + W + numLags - 2.
        Nothing is read before prepare(). */
    CorrelationScreening (const float* x, const float* y, int start, int windowLength, int numLags,
                          bool keepBounds = false);
    ~CorrelationScreening();

    enum class Preparation
    {
        screen,          // screenBlock() for every block next
        allZero,         // the channel or the reference holds only zeros: every value is 0
        notScreenable,   // a sample is not finite or too large for the bounds: use the direct sums
        stopped          // shouldStop answered true before the end
    };

    /** Checks and scales the samples and transforms the two fixed windows. shouldStop, when
        given, is polled between stretches of samplesPerStopPoll samples of the check (which
        reads every sample the sums read, as long as the capture). */
    Preparation prepare (const std::function<bool()>& shouldStop = {});

    /** Samples checked between two polls of prepare's stop request. */
    static constexpr int samplesPerStopPoll = 1 << 16;

    int getNumBlocks() const noexcept        { return m_numBlocks; }
    int getLagsPerBlock() const noexcept     { return m_lagsPerBlock; }
    int getTransformSize() const noexcept    { return m_size; }

    /** Bounds of the lags of one block. */
    void screenBlock (int block);

    /** Largest lower bound over every lag and both tables (after every block was screened). */
    double getLargestLowerBound() const noexcept;

    /** Appends the lags of the block whose upper bound, in either table, is positive and not
        below `bound`, in ascending order. */
    void collectCandidates (int block, double bound, std::vector<int>& lags) const;

    /** The bounds of lag k, kept only with keepBounds (for tests). */
    double getUpperBoundA (int k) const noexcept  { return m_kept[0][(size_t) k]; }
    double getUpperBoundB (int k) const noexcept  { return m_kept[1][(size_t) k]; }
    double getLowerBoundA (int k) const noexcept  { return m_kept[2][(size_t) k]; }
    double getLowerBoundB (int k) const noexcept  { return m_kept[3][(size_t) k]; }

    /** Largest sample magnitude the bounds accept (larger ones, or non-finite ones, give
        notScreenable). */
    static constexpr double maxSampleMagnitude = 0x1p60;

private:
    struct Survivor
    {
        int lag;
        double upper;     // the larger upper bound of the two tables
    };

    double fftErrorBound (double segmentNorm) const noexcept;

    const float* m_x;
    const float* m_y;
    int m_start, m_window, m_numLags, m_reach;
    bool m_keepBounds;

    const CorrelationFft* m_fft = nullptr;
    int m_size = 0, m_lagsPerBlock = 0, m_numBlocks = 0;

    // Power-of-two scales that bring the channel's and the reference's largest sample into
    // [0.5, 1) for the transform; the energies' integer unit.
    double m_scaleX = 1.0, m_scaleY = 1.0;
    double m_squareToIntX = 0.0, m_squareToIntY = 0.0;
    double m_intUnit = 0.0;

    // Spectra of the fixed windows, 2 XW and 2i YW, in the transform's output order (one
    // buffer of 4 M values, reused between computations).
    std::vector<double> m_spectra;
    double m_windowNorm = 0.0, m_windowSpectrumMax = 0.0;

    // Energies of the fixed windows as the direct sums compute them (channel for A,
    // reference for B), and the constants of the bounds.
    double m_fixedEnergyA = 0.0, m_fixedEnergyB = 0.0;
    double m_gammaW = 0.0, m_kappa = 0.0, m_crossRelative = 0.0;
    double m_underflowX = 0.0, m_underflowY = 0.0, m_underflowXY = 0.0;

    std::vector<double> m_kept[4];
    std::vector<double> m_blockLargestLower;
    std::vector<std::vector<Survivor>> m_survivors;   // per block
};
