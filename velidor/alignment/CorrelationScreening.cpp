#include "velidor/alignment/CorrelationScreening.h"
#include "velidor/alignment/CorrelationFft.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

// The quantities below are those of docs/correlation-screening.md, which derives every bound.

namespace
{
    constexpr double u = 0x1p-53;          // unit roundoff of double
    constexpr double uSingle = 0x1p-24;    // unit roundoff of float
    constexpr double etaSingle = 0x1p-150; // largest error of a float product in the subnormal range
    constexpr double smallestFloat = 0x1p-149;

    // Every bound is evaluated in double itself; these factors cover its own few roundings
    // (at most a few dozen, each below 2^-53), so an upper bound stays an upper bound.
    constexpr double margin = 0x1p-40;
    inline double up (double v) noexcept    { return v * (1.0 + margin); }
    inline double down (double v) noexcept  { return v * (1.0 - margin); }

    /** gamma_n = n u / (1 - n u), rounded up. */
    inline double gammaOf (double n) noexcept  { return up (n * u / (1.0 - n * u)); }

    // A bound on the rounding of a sum of n non-negative terms, as a factor.
    inline double sumFactor (double n) noexcept { return 1.0 + gammaOf (n); }

    const double sqrt2Up = 1.4142135623730951 * (1.0 + 0x1p-50);

    int ceilLog2 (long long v) noexcept
    {
        int b = 0;

        while ((1LL << b) < v)
            ++b;

        return b;
    }

    /** Scratch of one thread, grown as needed and kept for the thread's next block (fresh
        memory costs a page fault per page, which is more than the arithmetic here). */
    struct Workspace
    {
        std::vector<double> zr, zi, rr, ri;
        std::vector<long long> nx, ny;
        std::vector<int> nzx, nzy;
        std::vector<double> sumX, sumY, countX, countY;
        std::vector<double> upperA, upperB, lowerA, lowerB;
    };

    Workspace& workspace()
    {
        thread_local Workspace ws;
        return ws;
    }

    template <typename T>
    T* ensureSize (std::vector<T>& v, size_t n)
    {
        if (v.size() < n)
            v.resize (n);

        return v.data();
    }

    /** Spectrum buffers handed back by finished screenings, for the next ones. */
    struct BufferStore
    {
        std::mutex lock;
        std::vector<std::vector<double>> buffers;
    };

    BufferStore& bufferStore()
    {
        static BufferStore store;
        return store;
    }

    constexpr size_t maxStoredBuffers = 8;
    constexpr size_t maxStoredBufferSize = (size_t) 4 << 16;

    std::vector<double> takeBuffer()
    {
        auto& store = bufferStore();
        std::lock_guard<std::mutex> lock (store.lock);

        if (store.buffers.empty())
            return {};

        auto v = std::move (store.buffers.back());
        store.buffers.pop_back();
        return v;
    }

    void giveBuffer (std::vector<double>&& v)
    {
        auto& store = bufferStore();
        std::lock_guard<std::mutex> lock (store.lock);

        if (store.buffers.size() < maxStoredBuffers && v.capacity() > 0 && v.capacity() <= maxStoredBufferSize)
            store.buffers.push_back (std::move (v));
    }
    //==============================================================================
    // The bounds of one table over the lags of a block (docs/correlation-screening.md).

    struct BoundConstants
    {
        double fftError, outScale, halfW, unit, crossFactor, underflowXY, onePlusKappa, oneMinusKappa;
    };

    /** The window that does not move with the lag: bounds of its energy and their roots. */
    struct FixedWindow
    {
        double rootLo, rootHi, rootHiUnderflow;
        bool zero;
    };

    FixedWindow fixedWindow (double energy, double scale, double underflow, double gammaW) noexcept
    {
        // The direct sum of W non-negative terms is within gamma_{W-1} of their exact sum.
        const double lo = down (energy / (1.0 + gammaW) * scale);
        const double hi = up (energy / (1.0 - gammaW) * scale);
        return { down (std::sqrt (lo)), up (std::sqrt (hi)), up (std::sqrt (up (hi + underflow))), energy == 0.0 };
    }

    /** The window that moves: its integer sums (as doubles) and non-zero counts per lag. */
    struct MovingWindow
    {
        const double* sum;
        const double* nonZero;
        double floor;                  // smallest possible energy of a window with a non-zero square
        double rootUnderflow;
    };

    __attribute__ ((always_inline)) inline
    void boundsLoop (const BoundConstants& k, const double* __restrict cross, const FixedWindow& fixed,
                     const MovingWindow& moving, int count, double* __restrict lower, double* __restrict upper) noexcept
    {
        const double infinity = std::numeric_limits<double>::infinity();
        const double* __restrict sum = moving.sum;
        const double* __restrict nonZero = moving.nonZero;

        for (int j = 0; j < count; ++j)
        {
            const double n = sum[j];
            const double movingHi = up ((n + k.halfW) * k.unit);
            const double movingLo = std::max (down ((n - k.halfW) * k.unit), moving.floor);
            const double rootMovingHi = up (std::sqrt (movingHi));
            const double rootMovingLo = down (std::sqrt (movingLo));

            const double c = std::abs (cross[j]) * k.outScale;

            // sum |products| <= sqrt ((fixedHi + under) (movingHi + under)) / (1 - u_single)
            const double sumAbsProducts = fixed.rootHiUnderflow * (rootMovingHi + moving.rootUnderflow);
            const double spread = k.fftError + up (k.crossFactor * sumAbsProducts + k.underflowXY);

            double hi = up (up (c + spread) * k.onePlusKappa / (fixed.rootLo * rootMovingLo));
            hi = hi >= 0.0 ? hi : infinity;   // 0/0 cannot rule the lag out

            const double numeratorLo = c - spread;
            double lo = down (down (numeratorLo) * k.oneMinusKappa / up (fixed.rootHi * rootMovingHi));
            lo = numeratorLo > 0.0 ? lo : 0.0;

            // An energy exactly 0: the value is exactly 0.
            const bool zero = fixed.zero || nonZero[j] == 0.0;
            upper[j] = zero ? 0.0 : hi;
            lower[j] = zero ? 0.0 : lo;
        }
    }

    void boundsDefault (const BoundConstants& k, const double* cross, const FixedWindow& fixed,
                        const MovingWindow& moving, int count, double* lower, double* upper) noexcept
    {
        boundsLoop (k, cross, fixed, moving, count, lower, upper);
    }

   #if defined (__x86_64__)
    __attribute__ ((target ("avx2")))
    void boundsAvx2 (const BoundConstants& k, const double* cross, const FixedWindow& fixed,
                     const MovingWindow& moving, int count, double* lower, double* upper) noexcept
    {
        boundsLoop (k, cross, fixed, moving, count, lower, upper);
    }

    __attribute__ ((target ("avx512f")))
    void boundsAvx512 (const BoundConstants& k, const double* cross, const FixedWindow& fixed,
                       const MovingWindow& moving, int count, double* lower, double* upper) noexcept
    {
        boundsLoop (k, cross, fixed, moving, count, lower, upper);
    }

    using BoundsFunction = void (*) (const BoundConstants&, const double*, const FixedWindow&,
                                     const MovingWindow&, int, double*, double*) noexcept;

    const BoundsFunction computeBounds = __builtin_cpu_supports ("avx512f") ? boundsAvx512
                                       : __builtin_cpu_supports ("avx2")    ? boundsAvx2
                                                                            : boundsDefault;
   #else
    const auto computeBounds = boundsDefault;
   #endif
}

//==============================================================================
CorrelationScreening::CorrelationScreening (const float* x, const float* y, int start, int windowLength,
                                            int numLags, bool keepBounds)
    : m_x (x), m_y (y), m_start (start), m_window (std::max (0, windowLength)),
      m_numLags (std::max (0, numLags)),
      m_reach (m_window + m_numLags - 1),
      m_keepBounds (keepBounds)
{
}

CorrelationScreening::~CorrelationScreening()
{
    giveBuffer (std::move (m_spectra));
}

CorrelationScreening::Preparation CorrelationScreening::prepare (const std::function<bool()>& shouldStop)
{
    const int W = m_window;
    const int L = m_numLags;

    // No window: every energy is 0, and so is every value.
    if (W <= 0 || L <= 0)
        return Preparation::allZero;

    const float* xs = m_x + m_start;
    const float* ys = m_y + m_start;

    // Every sample the sums read: finite and small enough that no product or sum overflows.
    double maxX = 0.0, maxY = 0.0;

    for (int from = 0; from < m_reach; from += samplesPerStopPoll)
    {
        if (shouldStop && shouldStop())
            return Preparation::stopped;

        for (int i = from, end = std::min (m_reach, from + samplesPerStopPoll); i < end; ++i)
        {
            const double ax = std::abs ((double) xs[i]);
            const double ay = std::abs ((double) ys[i]);

            if (! (ax <= maxSampleMagnitude && ay <= maxSampleMagnitude))
                return Preparation::notScreenable;

            maxX = std::max (maxX, ax);
            maxY = std::max (maxY, ay);
        }
    }

    if (maxX == 0.0 || maxY == 0.0)
        return Preparation::allZero;

    // The transform length: at least twice the window, more when there are many lags.
    const long long wanted = (long long) W + std::min<long long> (L, std::max<long long> (W + 1, 8192));
    const int log2Size = std::max (1, ceilLog2 (wanted));

    if (log2Size > CorrelationFft::maxLog2Size)
        return Preparation::notScreenable;

    m_fft = &CorrelationFft::forSize (log2Size);
    m_size = m_fft->getSize();
    m_lagsPerBlock = std::min (L, m_size - W + 1);
    m_numBlocks = (L + m_lagsPerBlock - 1) / m_lagsPerBlock;

    int ex = 0, ey = 0;
    std::frexp (maxX, &ex);
    std::frexp (maxY, &ey);
    m_scaleX = std::ldexp (1.0, -ex);
    m_scaleY = std::ldexp (1.0, -ey);

    // Squares of scaled samples are at most 1; in units of 2^-c a window sums to at most 2^62.
    const int c = 62 - ceilLog2 (W);
    m_squareToIntX = std::ldexp (1.0, c - 2 * ex);
    m_squareToIntY = std::ldexp (1.0, c - 2 * ey);
    m_intUnit = std::ldexp (1.0, -c);

    // The fixed windows' energies, summed exactly as the direct sums do.
    double ea = 0.0, eb = 0.0;

    for (int i = 0; i < W; ++i)
    {
        ea += (double) (xs[i] * xs[i]);
        eb += (double) (ys[i] * ys[i]);
    }

    m_fixedEnergyA = ea;
    m_fixedEnergyB = eb;

    m_gammaW = gammaOf ((double) W - 1.0);
    m_kappa = gammaOf ((double) W + 4.0);
    m_crossRelative = up (uSingle + m_gammaW * (1.0 + uSingle));
    m_underflowX = up ((double) W * etaSingle * m_scaleX * m_scaleX);
    m_underflowY = up ((double) W * etaSingle * m_scaleY * m_scaleY);
    m_underflowXY = up ((double) W * etaSingle * m_scaleX * m_scaleY * (1.0 + m_gammaW));

    // The spectra of the two fixed windows, from one transform of xw + i yw.
    auto& ws = workspace();
    const size_t M = (size_t) m_size;
    ensureSize (ws.zr, M);
    ensureSize (ws.zi, M);
    std::fill_n (ws.zr.data(), M, 0.0);
    std::fill_n (ws.zi.data(), M, 0.0);

    double normSquared = 0.0, sumAbs = 0.0;

    for (int i = 0; i < W; ++i)
    {
        const double a = (double) xs[i] * m_scaleX;
        const double b = (double) ys[i] * m_scaleY;
        ws.zr[(size_t) i] = a;
        ws.zi[(size_t) i] = b;
        normSquared += a * a + b * b;
        sumAbs += std::abs (a) + std::abs (b);
    }

    m_windowNorm = up (std::sqrt (normSquared * sumFactor (2.0 * W + 2.0)));
    m_windowSpectrumMax = up (2.0 * sumAbs * sumFactor (2.0 * W + 2.0));

    m_fft->forward (ws.zr.data(), ws.zi.data());

    if (m_spectra.empty())
        m_spectra = takeBuffer();

    m_spectra.resize (4 * M);
    double* xwRe = m_spectra.data();
    double* xwIm = xwRe + M;
    double* ywRe = xwIm + M;
    double* ywIm = ywRe + M;
    const int* neg = m_fft->getNegatedPositions();

    for (size_t p = 0; p < M; ++p)
    {
        const size_t q = (size_t) neg[p];
        xwRe[p] = ws.zr[p] + ws.zr[q];    // 2 XW  = Z[f] + conj Z[-f]
        xwIm[p] = ws.zi[p] - ws.zi[q];
        ywRe[p] = ws.zr[p] - ws.zr[q];    // 2i YW = Z[f] - conj Z[-f]
        ywIm[p] = ws.zi[p] + ws.zi[q];
    }

    if (m_keepBounds)
        for (auto& v : m_kept)
            v.assign ((size_t) L, 0.0);

    m_blockLargestLower.assign ((size_t) m_numBlocks, 0.0);
    m_survivors.assign ((size_t) m_numBlocks, {});
    return Preparation::screen;
}

double CorrelationScreening::fftErrorBound (double segmentNorm) const noexcept
{
    const double eps = m_fft->getRelativeErrorBound();
    const double rootM = std::sqrt ((double) m_size);
    const double rootMUp = rootM * (1.0 + 0x1p-50);
    const double base = eps + u * (1.0 + eps);

    const double dw = 2.0 * rootMUp * m_windowNorm * base;    // error of 2 XW and 2i YW (2-norm)
    const double dz = 2.0 * rootMUp * segmentNorm * base;     // error of 2 X and 2i Y (2-norm)
    const double gz = 2.0 * rootMUp * segmentNorm;            // norm of 2 X and 2i Y
    const double kw = m_windowSpectrumMax;                    // largest |2 XW|, |2i YW|
    const double product = sqrt2Up * gammaOf (2.0);          // complex multiplication

    const double dp = dw * (gz + dz) + kw * dz + product * (kw + dw) * (gz + dz);
    const double rn = 2.0 * kw * gz;                          // norm of 4R
    const double dr = 2.0 * dp + u * (rn + 2.0 * dp);         // error of 4R
    const double f = (dr + eps * (rn + dr)) / (4.0 * rootM * (1.0 - 0x1p-50));

    // Underflow anywhere in the pipeline adds far less than 2^-900 in these units.
    return (f + 0x1p-900) * (1.0 + 0x1p-30);
}

void CorrelationScreening::screenBlock (int block)
{
    const int W = m_window;
    const int P = m_lagsPerBlock;
    const int k0 = block * P;
    const int count = std::min (P, m_numLags - k0);
    const size_t M = (size_t) m_size;
    const float* xs = m_x + m_start + k0;
    const float* ys = m_y + m_start + k0;
    const int available = m_reach - k0;   // samples the sums may read from k0 on

    auto& ws = workspace();
    ensureSize (ws.zr, M); ensureSize (ws.zi, M);
    ensureSize (ws.rr, M); ensureSize (ws.ri, M);
    double* zr = ws.zr.data();
    double* zi = ws.zi.data();
    double* rr = ws.rr.data();
    double* ri = ws.ri.data();

    // The segment z = x + i y of this block, scaled.
    const size_t filled = (size_t) std::min<long long> ((long long) M, available);
    double normSquared = 0.0;

    for (size_t j = 0; j < filled; ++j)
    {
        const double a = (double) xs[j] * m_scaleX;
        const double b = (double) ys[j] * m_scaleY;
        zr[j] = a;
        zi[j] = b;
        normSquared += a * a + b * b;
    }

    std::fill (zr + filled, zr + M, 0.0);
    std::fill (zi + filled, zi + M, 0.0);

    const double segmentNorm = up (std::sqrt (normSquared * sumFactor (2.0 * (double) M + 2.0)));

    m_fft->forward (zr, zi);

    // 4R = -i conj(2 XW) (2i Y) - conj(2i YW) (2 X): its inverse transform holds 4M times the
    // correlation of table A in the real part and of table B in the imaginary part.
    {
        const int* __restrict neg = m_fft->getNegatedPositions();
        const double* __restrict xwRe = m_spectra.data();
        const double* __restrict xwIm = xwRe + M;
        const double* __restrict ywRe = xwIm + M;
        const double* __restrict ywIm = ywRe + M;

        for (size_t p = 0; p < M; ++p)
        {
            const size_t q = (size_t) neg[p];
            const double gr = zr[p] + zr[q], gi = zi[p] - zi[q];     // 2 X
            const double cr = zr[p] - zr[q], ci = zi[p] + zi[q];     // 2i Y
            const double a = xwRe[p], b = xwIm[p], e = ywRe[p], f = ywIm[p];

            rr[p] = (a * ci - b * cr) - (e * gr + f * gi);
            ri[p] = -(a * cr + b * ci) - (e * gi - f * gr);
        }
    }

    m_fft->inverse (rr, ri);

    // Window energies of every lag of the block: exact integer running sums of the scaled
    // single-precision squares, and counts of the non-zero squares.
    const size_t span = (size_t) count + (size_t) W - 1;
    long long* nx = ensureSize (ws.nx, span);
    long long* ny = ensureSize (ws.ny, span);
    int* nzx = ensureSize (ws.nzx, span);
    int* nzy = ensureSize (ws.nzy, span);

    for (size_t i = 0; i < span; ++i)
    {
        const float qx = xs[i] * xs[i];
        const float qy = ys[i] * ys[i];
        nx[i] = std::llrint ((double) qx * m_squareToIntX);
        ny[i] = std::llrint ((double) qy * m_squareToIntY);
        nzx[i] = qx != 0.0f ? 1 : 0;
        nzy[i] = qy != 0.0f ? 1 : 0;
    }

    // As doubles (the integer sums rounded once), for the arithmetic below.
    double* sumX = ensureSize (ws.sumX, (size_t) count);
    double* sumY = ensureSize (ws.sumY, (size_t) count);
    double* countX = ensureSize (ws.countX, (size_t) count);
    double* countY = ensureSize (ws.countY, (size_t) count);

    {
        unsigned long long sx = 0, sy = 0;   // a window sums to less than 2^62: exact
        int cx = 0, cy = 0;

        for (int i = 0; i < W; ++i)
        {
            sx += (unsigned long long) nx[i];
            sy += (unsigned long long) ny[i];
            cx += nzx[i];
            cy += nzy[i];
        }

        for (int j = 0; j < count; ++j)
        {
            sumX[j] = (double) (long long) sx;  countX[j] = (double) cx;
            sumY[j] = (double) (long long) sy;  countY[j] = (double) cy;

            if (j + 1 < count)
            {
                sx += (unsigned long long) nx[j + W] - (unsigned long long) nx[j];
                sy += (unsigned long long) ny[j + W] - (unsigned long long) ny[j];
                cx += nzx[j + W] - nzx[j];
                cy += nzy[j + W] - nzy[j];
            }
        }
    }

    // Bounds of every lag. Table A: fixed channel window, moving reference window; table B:
    // fixed reference window, moving channel window.
    const double scaleXX = m_scaleX * m_scaleX;
    const double scaleYY = m_scaleY * m_scaleY;

    BoundConstants k;
    k.fftError = fftErrorBound (segmentNorm);
    k.outScale = std::ldexp (1.0, -(m_fft->getLog2Size() + 2));
    k.halfW = 0.5 * (double) W;
    k.unit = m_intUnit;
    k.crossFactor = up (m_crossRelative / (1.0 - uSingle));
    k.underflowXY = m_underflowXY;
    k.onePlusKappa = 1.0 + m_kappa;
    k.oneMinusKappa = 1.0 - m_kappa;

    const MovingWindow movingY { sumY, countY, down (smallestFloat * scaleYY), up (std::sqrt (m_underflowY)) };
    const MovingWindow movingX { sumX, countX, down (smallestFloat * scaleXX), up (std::sqrt (m_underflowX)) };
    const FixedWindow fixedA = fixedWindow (m_fixedEnergyA, scaleXX, m_underflowX, m_gammaW);
    const FixedWindow fixedB = fixedWindow (m_fixedEnergyB, scaleYY, m_underflowY, m_gammaW);

    double* upperA = ensureSize (ws.upperA, (size_t) count);
    double* upperB = ensureSize (ws.upperB, (size_t) count);
    double* lowerA = ensureSize (ws.lowerA, (size_t) count);
    double* lowerB = ensureSize (ws.lowerB, (size_t) count);

    computeBounds (k, rr, fixedA, movingY, count, lowerA, upperA);
    computeBounds (k, ri, fixedB, movingX, count, lowerB, upperB);

    double largestLower = 0.0;

    for (int j = 0; j < count; ++j)
        largestLower = std::max (largestLower, std::max (lowerA[j], lowerB[j]));

    m_blockLargestLower[(size_t) block] = largestLower;

    // Only lags that reach this block's largest lower bound can reach the overall one.
    auto& survivors = m_survivors[(size_t) block];

    for (int j = 0; j < count; ++j)
    {
        const double upper = std::max (upperA[j], upperB[j]);

        if (upper > 0.0 && upper >= largestLower)
            survivors.push_back ({ k0 + j, upper });
    }

    if (m_keepBounds)
    {
        std::copy_n (upperA, count, m_kept[0].begin() + k0);
        std::copy_n (upperB, count, m_kept[1].begin() + k0);
        std::copy_n (lowerA, count, m_kept[2].begin() + k0);
        std::copy_n (lowerB, count, m_kept[3].begin() + k0);
    }
}

double CorrelationScreening::getLargestLowerBound() const noexcept
{
    double largest = 0.0;

    for (double v : m_blockLargestLower)
        largest = std::max (largest, v);

    return largest;
}

void CorrelationScreening::collectCandidates (int block, double bound, std::vector<int>& lags) const
{
    for (const auto& s : m_survivors[(size_t) block])
        if (s.upper >= bound)
            lags.push_back (s.lag);
}
