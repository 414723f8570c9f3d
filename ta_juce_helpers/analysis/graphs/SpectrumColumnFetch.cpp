#include "ta_juce_helpers/analysis/graphs/SpectrumColumnFetch.h"

#include <algorithm>
#include <cmath>

namespace
{
/** (int) x for bin and column positions, with positions past any array (and NaN) as limit:
    a huge frequency must not overflow the conversion. */
int toIndex (float x, int limit) noexcept
{
    if (! (x < (float) limit))
        return limit;
    return x <= -1.0f ? -1 : (int) x;
}

float nearZeroIsZero (float e) noexcept
{
    return (e > -1.0e-10f && e < 1.0e-10f) ? 0.0f : e;
}

/** The largest power of bins a .. b - 1, in single precision (0 for an empty range). */
float largestPower (const double* power, int a, int b) noexcept
{
    float v = 0.0f;
    for (int k = a; k < b; ++k)
        v = std::max (v, (float) power[k]);
    return v;
}

/** The sums of the real and imaginary parts of bins a .. b - 1. */
void sumBins (const ComplexType<double>* bins, int a, int b, double& re, double& im) noexcept
{
    re = 0.0;
    im = 0.0;
    for (int k = a; k < b; ++k)
    {
        re += bins[k].re;
        im += bins[k].im;
    }
}

float angleOf (double re, double im) noexcept
{
    if (re * re + im * im < 0.0001)
    {
        re = 0.0001;
        im = 0.0;
    }
    return (float) std::atan2 (re, im);   // the real sum first
}

/** The angle a fraction frac of the way from angle `from` to angle `to`, blended on the unit
    circle: the angle of (1 - frac) e^(i from) + frac e^(i to). A linear blend of the wrapped
    angles goes the long way round when they lie on either side of +-pi (-3 and +3 radians
    blend to 0, the opposite direction) and does not keep the difference of two channels
    blended alike (a channel and its inverted copy); this blend does both. Equal angles give
    that angle exactly; opposite directions half way (no direction) give the nearer end. */
float blendAngles (float from, float to, float frac) noexcept
{
    if (from == to)
        return to;

    const double f = frac;
    const double x = (1.0 - f) * std::cos ((double) from) + f * std::cos ((double) to);
    const double y = (1.0 - f) * std::sin ((double) from) + f * std::sin ((double) to);
    if (x * x + y * y < 1.0e-24)
        return frac < 0.5f ? from : to;
    return (float) std::atan2 (y, x);
}

/** The walk over the bands shared by magnitudes and phases: for each band the bins a .. b - 1
    it covers, the columns left .. right - 1 it fills, and whether it reached a bin of its own. */
template <typename BandValue>
void walkBands (const SpectrumColumnLayout& layout, FreqBandSequence bands, float* row, int& firstBandWidth,
                BandValue&& bandValue) noexcept
{
    firstBandWidth = 0;
    if (! layout.isUsable() || ! bands.isValid())
        return;

    const int n = layout.numColumns, H = layout.halfSize;
    const float m = layout.binsPerHz;
    const float L0 = std::log (layout.lo), L1 = std::log (layout.hi);

    float G = bands.lower();
    int K = toIndex (G * m, H);
    int left = 0;
    while (layout.hi >= G)
    {
        const float N = bands.upper();
        const int a = std::max (K, 0);
        K = toIndex (N * m, H);
        int b = K > a ? K : a + 1;
        if (b >= H)
            b = H - 1;

        const float position = (std::log (N) - L0) / (L1 - L0) * (float) n;
        int right = toIndex (position, n);
        if (right >= n)
            right = n - 1;
        if (firstBandWidth == 0 && left > 0)
            firstBandWidth = right - left;

        const int first = std::max (left, 0);
        const float e = bandValue (a, b, K == b, row[first]);
        for (int k = first; k < right; ++k)
            row[k] = e;
        left = right;

        if (! bands.next())
            break;
        G = bands.lower();
    }
}
} // namespace

bool SpectrumColumnLayout::isUsable() const noexcept
{
    return std::isfinite (lo) && std::isfinite (hi) && lo > 0.0f && lo < hi && numColumns >= 1
        && std::isfinite (binsPerHz) && binsPerHz > 0.0f && halfSize >= 1;
}

//==============================================================================
float FreqColumnBlend::apply (float q, float old) const noexcept
{
    float e;
    if (kind == Kind::ballistics)
    {
        if (averaging)
            e = (1.0f - averageWeight) * q + averageWeight * old;
        else if (q > old)
            e = (float) std::min ((double) q, ((double) old + 1.0e-10) * up);
        else
            e = (float) std::max ((double) q, (double) old * down + 1.0e-10);
    }
    else
    {
        const double c = averaging ? (double) averageWeight : (q > old ? up : down);
        e = (float) ((1.0 - c) * q + c * old);
    }
    e = nearZeroIsZero (e);
    if (motion != nullptr)
        motion->noteMagnitude (old, e);
    return e;
}

FreqColumnBlend FreqColumnBlend::ballistics (double elapsedSeconds, float attackRate, float releaseRate) noexcept
{
    static const double ln10Over20 = std::log (10.0) / 20.0;
    FreqColumnBlend b;
    const double rise = elapsedSeconds * attackRate, fall = -elapsedSeconds * releaseRate;
    b.up = rise > 200.0 ? 1.0e10 : std::exp (rise * ln10Over20);
    b.down = fall > 200.0 ? 1.0e10 : std::exp (fall * ln10Over20);
    return b;
}

//==============================================================================
namespace SpectrumColumnFetch
{
void magnitudesPerColumn (const double* power, const SpectrumColumnLayout& layout, float g, float logFloor,
                          bool holdPastEnd, const FreqColumnBlend& blend, float* row) noexcept
{
    if (! layout.isUsable())
        return;

    const int n = layout.numColumns, H = layout.halfSize;
    const float m = layout.binsPerHz;
    const float w = std::exp (std::log (layout.hi / layout.lo) / (float) n);
    float J = w * (layout.lo * m);                          // upper bin edge of the column
    int C = std::max (toIndex (layout.lo * m - 1.0f, H), 1);  // first bin of the column
    // The magnitude of the last column with bins of its own; a range that starts beyond the
    // usable bins reads no bin at all.
    float D = C < H - 1 ? std::sqrt ((float) power[C]) * g : 0.0f;
    float last = 0.0f;

    for (int j = 0; j < n; ++j)
    {
        if (! (J + 1.0f < (float) (H - 1)))
        {
            row[j] = holdPastEnd ? last : 0.0f;   // beyond the usable bins; J stays
            continue;
        }

        const int Hb = (int) (J + 1.0f);
        float v2, frac;
        if (Hb > C)
        {
            v2 = largestPower (power, C, Hb);
            frac = 0.0f;
        }
        else
        {
            v2 = (float) power[Hb];               // no bin of its own: the next bin
            frac = (J + 1.0f) - (float) C;
        }
        C = Hb;
        J *= w;
        float q = std::sqrt (v2) * g;

        if (frac > 0.0f)
        {
            D = std::max (D, logFloor);
            q = std::exp (frac * std::log (std::max (q, logFloor)) + (1.0f - frac) * std::log (D));
        }
        else
        {
            D = q;
        }

        const float e = blend.apply (q, row[j]);
        row[j] = e;
        last = e;
    }
}

void magnitudesPerBand (const double* power, const SpectrumColumnLayout& layout, FreqBandSequence bands, float g,
                        const FreqColumnBlend& blend, float* row, int& firstBandWidth) noexcept
{
    float M = 1.0f;
    walkBands (layout, bands, row, firstBandWidth, [&] (int a, int b, bool ownBin, float old) {
        const float q = std::sqrt (largestPower (power, a, b)) * M * g;
        M = ownBin ? 1.0f : M * 1.0000010f;
        return blend.apply (q, old);
    });
}

void phasesPerColumn (const ComplexType<double>* bins, const SpectrumColumnLayout& layout, float* row) noexcept
{
    if (! layout.isUsable())
        return;

    const int n = layout.numColumns, H = layout.halfSize;
    const float m = layout.binsPerHz;
    const float w = std::exp (std::log (layout.hi / layout.lo) / (float) n);
    float J = w * (layout.lo * m);
    int C = std::max (toIndex (layout.lo * m - 1.0f, H), 1);
    // The angle of the last column with bins; at first the row's old value at the first bin's
    // index, when the row reaches that far.
    float D = C < n ? row[C] : 0.0f;

    for (int j = 0; j < n; ++j)
    {
        if (! (J + 1.0f < (float) (H - 1)))
        {
            row[j] = 0.0f;
            continue;
        }

        const int Hb = (int) (J + 1.0f);
        double re, im;
        float frac;
        if (Hb > C)
        {
            sumBins (bins, C, Hb, re, im);
            frac = 0.0f;
        }
        else
        {
            re = bins[Hb].re;
            im = bins[Hb].im;
            frac = (J + 1.0f) - (float) C;
        }
        C = Hb;
        J *= w;

        float angle = angleOf (re, im);
        if (frac > 0.0f)
            angle = blendAngles (D, angle, frac);
        else
            D = angle;
        row[j] = nearZeroIsZero (angle);
    }
}

void phasesPerBand (const ComplexType<double>* bins, const SpectrumColumnLayout& layout, FreqBandSequence bands,
                    float* row, int& firstBandWidth) noexcept
{
    float M = 1.0f;
    walkBands (layout, bands, row, firstBandWidth, [&] (int a, int b, bool, float) {
        double re, im;
        sumBins (bins, a, b, re, im);
        const float angle = angleOf (re, im) * M;
        M *= 1.00001f;
        return nearZeroIsZero (angle);
    });
}
} // namespace SpectrumColumnFetch
