// Accuracy of the transforms against a long-double DFT (N <= 4096) and FFTW (N >= 8192), and
// the spectrum front-ends.

#include "fft/FFTTestSupport.h"
#include "ta_juce_helpers/fft/FFTEngine.h"

#include <gtest/gtest.h>
#include <fftw3.h>

#include <cmath>

using namespace fft_test;

namespace
{
/** Forward tolerance of the relative (L2-norm) error, and of a round trip: ten times what
    the algorithm reaches (about 5e-16 up to 4096; the oscillator recurrence then limits it,
    to about 8e-13 at 131072). A wrong twiddle, sign or order errs by 1e-3 or more. */
double forwardTolerance (int N)    { return N <= 4096 ? 5e-15 : 1e-11; }
double roundTripTolerance (int N)  { return N <= 4096 ? 1e-14 : 3e-11; }

double relativeError (const std::vector<double>& value, const std::vector<long double>& reference)
{
    // Sums the squared difference and the squared reference in long double and returns the square
    // root of their ratio, so the error is relative to the whole signal and not to each bin. The
    // loop runs over value.size(), so reference must be at least that long. Example: value {1, 0}
    // against reference {1, 1e-15} gives sqrt(1e-30 / 1) = 1e-15.
    long double err = 0, norm = 0;
    for (size_t i = 0; i < value.size(); ++i)
    {
        const long double d = (long double) value[i] - reference[i];
        err += d * d;
        norm += reference[i] * reference[i];
    }
    return (double) std::sqrt (err / norm);
}

/** The half-complex spectrum (bin k = sum x e^(+2 pi i k n / N)) by a direct DFT in long double. */
std::vector<long double> longDoubleForward (const std::vector<double>& x)
{
    // The output uses the engine's half-complex layout: real parts of bins 0 to N/2 in f[0..N/2],
    // and the imaginary part of bin k (0 < k < N/2) in f[N/2 + k]. Bins 0 and N/2 have no
    // imaginary slot.
    const int N = (int) x.size(), half = N / 2;
    std::vector<long double> c ((size_t) N), s ((size_t) N), f ((size_t) N, 0.0L);
    const long double twoPi = 6.283185307179586476925286766559L;
    // Tabulates cos and sin at the N angles 2 pi m / N once, so the inner loop only looks them up
    // instead of calling cosl and sinl N² times.
    for (int m = 0; m < N; ++m)
    {
        c[(size_t) m] = cosl (twoPi * m / N);
        s[(size_t) m] = sinl (twoPi * m / N);
    }
    for (int k = 0; k <= half; ++k)
    {
        long double re = 0, im = 0;
        for (int n = 0; n < N; ++n)
        {
            // Reducing k·n modulo N keeps the angle inside one turn and picks the table entry
            // exactly; the long long product cannot overflow. Example: N = 8, k = 3, n = 5 gives m
            // = 15 % 8 = 7.
            const size_t m = (size_t) (((long long) k * n) % N);
            re += x[(size_t) n] * c[m];
            // The plus sign of the exponent makes the imaginary part the plain sum x·sin, with no
            // minus.
            im += x[(size_t) n] * s[m];
        }
        f[(size_t) k] = re;
        if (k > 0 && k < half)
            f[(size_t) (half + k)] = im;
    }
    return f;
}

/** x[n] = f[0] + (-1)^n f[N/2] + 2 sum (f[k] cos + f[N/2 + k] sin), in long double. */
std::vector<long double> longDoubleInverse (const std::vector<double>& f)
{
    const int N = (int) f.size(), half = N / 2;
    std::vector<long double> c ((size_t) N), s ((size_t) N), x ((size_t) N);
    const long double twoPi = 6.283185307179586476925286766559L;
    for (int m = 0; m < N; ++m)
    {
        c[(size_t) m] = cosl (twoPi * m / N);
        s[(size_t) m] = sinl (twoPi * m / N);
    }
    for (int n = 0; n < N; ++n)
    {
        long double sum = 0;
        // Bins 1 to N/2 - 1 each stand for themselves and their conjugate bin N - k, hence the
        // factor 2 below. Bins 0 and N/2 occur once. There is no 1/N, so this is the unscaled
        // inverse, the same as the engine's inverse before rescale.
        for (int k = 1; k < half; ++k)
        {
            const size_t m = (size_t) (((long long) k * n) % N);
            sum += f[(size_t) k] * c[m] + f[(size_t) (half + k)] * s[m];
        }
        // Bin N/2 contributes cos(pi n) = (-1)^n, which is exact, so it is added by sign instead
        // of through the table.
        x[(size_t) n] = f[0] + ((n % 2 == 0) ? f[(size_t) half] : -f[(size_t) half]) + 2 * sum;
    }
    return x;
}

/** FFTW's half-complex transforms, mapped to the engine's layout and sign. */
std::vector<long double> fftwForward (const std::vector<double>& x)
{
    const int N = (int) x.size(), half = N / 2;
    std::vector<double> in = x, out ((size_t) N);
    // FFTW_R2HC writes the real parts r0 to r(N/2) in out[0..N/2] and the imaginary part of bin k
    // in out[N - k]. FFTW_ESTIMATE plans without running trial transforms on the arrays.
    fftw_plan plan = fftw_plan_r2r_1d (N, in.data(), out.data(), FFTW_R2HC, FFTW_ESTIMATE);
    fftw_execute (plan);
    fftw_destroy_plan (plan);
    std::vector<long double> f ((size_t) N);
    for (int k = 0; k <= half; ++k)
        f[(size_t) k] = out[(size_t) k];
    for (int k = 1; k < half; ++k)
        f[(size_t) (half + k)] = -out[(size_t) (N - k)];   // FFTW's bins are e^(-2 pi i k n / N)
    return f;
}

// The inverse of fftwForward's mapping: imaginary parts go back to FFTW's slot N - k with their
// sign flipped. FFTW_HC2R is unnormalized, like longDoubleInverse.
std::vector<long double> fftwInverse (const std::vector<double>& f)
{
    const int N = (int) f.size(), half = N / 2;
    std::vector<double> in ((size_t) N), out ((size_t) N);
    for (int k = 0; k <= half; ++k)
        in[(size_t) k] = f[(size_t) k];
    for (int k = 1; k < half; ++k)
        in[(size_t) (N - k)] = -f[(size_t) (half + k)];
    fftw_plan plan = fftw_plan_r2r_1d (N, in.data(), out.data(), FFTW_HC2R, FFTW_ESTIMATE);
    fftw_execute (plan);
    fftw_destroy_plan (plan);
    return std::vector<long double> (out.begin(), out.end());
}
}

TEST (FFTAccuracy, ForwardInverseAndRoundTripAgainstLongDoubleDftAndFftw)
{
    for (const int l2 : allLog2Lengths())
    {
        const int N = 1 << l2;
        SCOPED_TRACE (testing::Message() << "N = " << N);

        // The seed depends on N, so each length is checked with a different signal. A different
        // multiplier for the spectrum below keeps the two inputs apart.
        const auto x = randomSignal (N, 31u * (uint64_t) N);
        std::vector<double> f ((size_t) N), y ((size_t) N), z ((size_t) N);
        FFTEngine::forward (N, f.data(), x.data());

        // The direct DFT costs N² long-double steps, so it is only used up to 4096. Above that,
        // FFTW's double result is the reference, which the looser tolerance of forwardTolerance
        // allows for.
        const auto reference = N <= 4096 ? longDoubleForward (x) : fftwForward (x);
        EXPECT_LE (relativeError (f, reference), forwardTolerance (N)) << "forward";

        // The inverse of an arbitrary spectrum, and the round trip.
        const auto g = randomSignal (N, 97u * (uint64_t) N);
        FFTEngine::inverse (N, g.data(), y.data());
        const auto inverseReference = N <= 4096 ? longDoubleInverse (g) : fftwInverse (g);
        EXPECT_LE (relativeError (y, inverseReference), forwardTolerance (N)) << "inverse";

        // Inverting the forward result gives N times x. The test only passes if rescale removes
        // exactly that factor.
        FFTEngine::inverse (N, f.data(), z.data());
        FFTEngine::rescale (N, z.data());
        EXPECT_LE (relativeError (z, std::vector<long double> (x.begin(), x.end())), roundTripTolerance (N)) << "round trip";
    }
}

TEST (FFTAccuracy, AWrongTwiddleWouldBeSeen)
{
    // The oracle's own sanity: a spectrum with one twiddle-sized mistake exceeds the tolerance.
    const int N = 1024;
    const auto x = randomSignal (N, 3);
    std::vector<double> f ((size_t) N);
    FFTEngine::forward (N, f.data(), x.data());
    // Adds 1e-3 relative plus 1e-3 absolute, so the change is not zero even if f[5] happens to be
    // near zero. A change that size is many orders above the 5e-15 tolerance.
    f[5] += 1e-3 * std::fabs (f[5]) + 1e-3;
    EXPECT_GT (relativeError (f, longDoubleForward (x)), forwardTolerance (N));
}

//==============================================================================
TEST (FFTFrontEnds, RealToSpectrumOfSineCosineAndConstant)
{
    const double twoPi = 6.283185307179586476925;
    for (const int N : { 256, 4096, 32768 })
    {
        SCOPED_TRACE (testing::Message() << "N = " << N);
        const int half = N / 2;
        // The tolerance grows with N: 2.56e-7 at 256 and about 3.3e-5 at 32768. The bin values
        // themselves grow like N/2.
        const double tolerance = 1e-9 * N;
        std::vector<double> signal ((size_t) N), scratch ((size_t) N);
        std::vector<ComplexType<double>> spectrum ((size_t) half + 1);

        for (int n = 0; n < N; ++n)
            signal[(size_t) n] = std::sin (twoPi * n / N);
        FFTEngine::realToSpectrum (N, spectrum.data(), signal.data(), scratch.data());
        for (int k = 0; k <= half; ++k)
        {
            ASSERT_NEAR (spectrum[(size_t) k].re, 0.0, tolerance) << "sine, bin " << k;
            // With the e^(+i) sign, one period of a sine puts the sum of sin² = +N/2 into the
            // imaginary part of bin 1, and nothing anywhere else.
            ASSERT_NEAR (spectrum[(size_t) k].im, k == 1 ? half : 0.0, tolerance) << "sine, bin " << k;
        }
        // These are exact comparisons: bins 0 and N/2 of a real signal must have an imaginary part
        // of exactly zero, not merely a small one.
        EXPECT_EQ (spectrum[0].im, 0.0);
        EXPECT_EQ (spectrum[(size_t) half].im, 0.0);

        for (int n = 0; n < N; ++n)
            signal[(size_t) n] = std::cos (twoPi * n / N);
        FFTEngine::realToSpectrum (N, spectrum.data(), signal.data(), scratch.data());
        EXPECT_NEAR (spectrum[1].re, half, tolerance);
        EXPECT_NEAR (spectrum[1].im, 0.0, tolerance);

        // 0.375 is exact in binary, so the sum 0.375·N is exact. Every other bin is expected to be
        // exactly zero.
        std::fill (signal.begin(), signal.end(), 0.375);
        FFTEngine::realToSpectrum (N, spectrum.data(), signal.data(), scratch.data());
        EXPECT_EQ (spectrum[0].re, 0.375 * N);
        EXPECT_EQ (spectrum[0].im, 0.0);
        for (int k = 1; k <= half; ++k)
        {
            ASSERT_EQ (spectrum[(size_t) k].re, 0.0) << "bin " << k;
            ASSERT_EQ (spectrum[(size_t) k].im, 0.0) << "bin " << k;
        }
    }
}

TEST (FFTFrontEnds, SpectrumToRealIgnoresTheImaginaryPartsOfBinsZeroAndHalf)
{
    const int N = 2048, half = N / 2;
    std::vector<double> signal ((size_t) N), scratch ((size_t) N);
    std::vector<ComplexType<double>> spectrum ((size_t) half + 1, ComplexType<double> { 0.0, 0.0 });

    spectrum[0] = { 1.0, 5.0 };
    // spectrumToReal includes the 1/N factor: a bin 0 of 1 gives 1/N at every sample. The
    // imaginary 5 must have no effect.
    FFTEngine::spectrumToReal (N, spectrum.data(), signal.data(), scratch.data());
    for (int n = 0; n < N; ++n)
        ASSERT_EQ (signal[(size_t) n], 1.0 / N) << "n = " << n;

    spectrum[0] = { 0.0, 0.0 };
    spectrum[(size_t) half] = { 1.0, -7.0 };
    FFTEngine::spectrumToReal (N, spectrum.data(), signal.data(), scratch.data());
    for (int n = 0; n < N; ++n)
        ASSERT_EQ (signal[(size_t) n], (n % 2 == 0 ? 1.0 : -1.0) / N) << "n = " << n;

    // Bin 1 = (0, 1) alone: (2/N) sin (2 pi n / N).
    spectrum[(size_t) half] = { 0.0, 0.0 };
    spectrum[1] = { 0.0, 1.0 };
    FFTEngine::spectrumToReal (N, spectrum.data(), signal.data(), scratch.data());
    // The tolerance 1e-17 is small against the amplitude 2/N, which is about 9.8e-4 for N = 2048.
    for (int n = 0; n < N; ++n)
        ASSERT_NEAR (signal[(size_t) n], 2.0 / N * std::sin (6.283185307179586476925 * n / N), 1e-17) << "n = " << n;
}

TEST (FFTFrontEnds, RoundTripGivesTheSignalBackForEveryLength)
{
    for (const int l2 : allLog2Lengths())
    {
        const int N = 1 << l2;
        SCOPED_TRACE (testing::Message() << "N = " << N);
        const auto signal = randomSignal (N, 11u + (uint64_t) l2);
        const auto signalCopy = signal;
        std::vector<double> back ((size_t) N), scratch ((size_t) N);
        std::vector<ComplexType<double>> spectrum ((size_t) N / 2 + 1);

        FFTEngine::realToSpectrum (N, spectrum.data(), signal.data(), scratch.data());
        const auto spectrumCopy = spectrum;
        FFTEngine::spectrumToReal (N, spectrum.data(), back.data(), scratch.data());

        // Both front ends must leave their inputs unchanged: the signal for realToSpectrum, and
        // the spectrum bytes for spectrumToReal.
        EXPECT_TRUE (bitsEqual (signal, signalCopy));
        EXPECT_EQ (std::memcmp (spectrum.data(), spectrumCopy.data(), spectrum.size() * sizeof (spectrum[0])), 0);
        EXPECT_LE (relativeError (back, std::vector<long double> (signal.begin(), signal.end())), roundTripTolerance (N));

        // The front-end's bins are the forward transform's values, moved.
        std::vector<double> f ((size_t) N);
        FFTEngine::forward (N, f.data(), signal.data());
        EXPECT_EQ (spectrum[0].re, f[0]);
        EXPECT_EQ (spectrum[(size_t) N / 2].re, f[(size_t) N / 2]);
        for (int k = 1; k < N / 2; ++k)
        {
            ASSERT_EQ (spectrum[(size_t) k].re, f[(size_t) k]);
            // Bin k of the front end takes its real part from f[k] and its imaginary part from
            // f[N/2 + k], bit for bit.
            ASSERT_EQ (spectrum[(size_t) k].im, f[(size_t) (N / 2 + k)]);
        }
    }
}

TEST (FFTFrontEnds, ALengthOutsideTheTenOnlyCopies)
{
    const int N = 1000, half = N / 2;
    const double sentinel = 42.5;
    std::vector<double> signal ((size_t) N, sentinel), scratch ((size_t) N);
    std::vector<ComplexType<double>> spectrum ((size_t) half + 1, ComplexType<double> { -1.0, -1.0 });

    // realToSpectrum fills the spectrum from whatever the scratch array held.
    for (int i = 0; i < N; ++i)
        scratch[(size_t) i] = i;
    // With N = 1000 nothing is transformed. The spectrum is filled from scratch in half-complex
    // order: bin k gets (scratch[k], scratch[half + k]), and bins 0 and half get an imaginary part
    // of 0. Since scratch[i] = i, bin k reads (k, half + k).
    FFTEngine::realToSpectrum (N, spectrum.data(), signal.data(), scratch.data());
    EXPECT_EQ (spectrum[0].re, 0.0);
    EXPECT_EQ (spectrum[0].im, 0.0);
    EXPECT_EQ (spectrum[(size_t) half].re, (double) half);
    EXPECT_EQ (spectrum[(size_t) half].im, 0.0);
    for (int k = 1; k < half; ++k)
    {
        ASSERT_EQ (spectrum[(size_t) k].re, (double) k);
        ASSERT_EQ (spectrum[(size_t) k].im, (double) (half + k));
    }

    // spectrumToReal writes the scratch array and leaves the signal as it was.
    for (int k = 0; k <= half; ++k)
        spectrum[(size_t) k] = { 2.0 * k, 3.0 * k };
    FFTEngine::spectrumToReal (N, spectrum.data(), signal.data(), scratch.data());
    // The spectrum is written into scratch in the same layout. Bin 1 = (2, 3) lands at scratch[1]
    // and scratch[half + 1].
    EXPECT_EQ (scratch[1], 2.0);
    EXPECT_EQ (scratch[(size_t) half + 1], 3.0);
    for (int n = 0; n < N; ++n)
        ASSERT_EQ (signal[(size_t) n], sentinel);

    // No array at all for a length below one.
    FFTEngine::realToSpectrum (0, nullptr, nullptr, nullptr);
    FFTEngine::spectrumToReal (-4, nullptr, nullptr, nullptr);
}
