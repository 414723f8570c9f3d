// The screened correlation: the transform's proven error bound, the per-lag bounds of the
// screening (checked against the straightforward version's own computed values), and the
// answers of the screened method against the straightforward version on inputs built to be
// hard for it: exact ties and loops, near-ties closer than the bound, silence, non-finite
// samples, captures shorter than the reference, thresholds hit exactly.

#include <gtest/gtest.h>

#include "velidor/alignment/CorrelationEngine.h"
#include "velidor/alignment/CorrelationFft.h"
#include "velidor/alignment/CorrelationScreening.h"
#include "velidor/alignment/DelayCalculation.h"
#include "velidor/support/DelayCalculationReference.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#if defined (__x86_64__)
 #include <xmmintrin.h>
#endif

namespace
{
    using Signal = std::vector<float>;

    /** N captured samples followed by W zeros, as the worker's buffers hold them. */
    Signal padded (const Signal& captured, int N, int W)
    {
        // Builds N + W zeros and copies at most N captured samples into the front. A longer input
        // is cut and a shorter one leaves zeros: captured of size 3 with N 5 and W 2 gives 7
        // samples, the last 4 zero.
        Signal v ((size_t) (N + W), 0.0f);
        std::copy_n (captured.begin(), std::min<size_t> (captured.size(), (size_t) N), v.begin());
        return v;
    }

    bool sameBits (double a, double b)
    {
        // Compares bit patterns, not values, so +0 and -0 differ and a NaN matches only a NaN with
        // the same bits; the engine's best must be the very double the reference table holds.
        return std::memcmp (&a, &b, sizeof (double)) == 0;
    }

    /** One input: channel and reference of N captured samples each. */
    struct Case
    {
        // Printed in front of every failure message, so it should say which input family and
        // variant produced the case.
        std::string name;
        Signal x, y;
        // makeCase and the special-input tests overwrite this; the default holds for cases built
        // by hand without setting it.
        float threshold = 0.6f;
        int window = -1;                 // -1: the window the timer chooses
        bool expectScreened = false;     // the screening must rule out most lags
    };

    // Everything one comparison yields, returned so callers can check the screening statistics or
    // the reference's found flag afterwards.
    struct Answer
    {
        CorrelationResult reference;
        // Per-lag tables from the straightforward version: a is read at non-negative lags and b at
        // negative lags, each indexed by the lag's magnitude, so b[k] belongs to lag -k.
        std::vector<double> a, b;
        CorrelationOutcome outcome;
    };

    /** Runs the straightforward version and the engine with the given method on a case, and
        checks that lag, polarity and found agree, and that the engine's best value has the
        bits of the straightforward table value at that lag. */
    Answer expectSameAnswer (const Case& c, CorrelationMethod method, int threads = 0)
    {
        // The case's samples count as captured, and the window is either the case's own or the one
        // the timer would choose for N.
        const int N = (int) c.x.size();
        const int W = c.window >= 0 ? c.window : DelayCalculation::windowLengthFor (N);
        const Signal px = padded (c.x, N, W);
        const Signal py = padded (c.y, N, W);
        const int length = N + W;

        Answer ans;
        // The straightforward version is the judge: its lag, polarity and found flag, plus the
        // full a and b tables, are what the engine must match.
        ans.reference = correlateChannelReference (px.data(), py.data(), length, W, c.threshold, &ans.a, &ans.b);

        // threads 0 leaves the thread count to the engine; the hard-input test passes 1 to 8 so
        // that splitting the work across threads must not change the answer.
        CorrelationEngine engine (threads);
        engine.setMethod (method);
        // Expected to succeed even when no lag exists; the "both silent" case relies on this
        // returning true with numLags 0.
        EXPECT_TRUE (engine.findBestLag (px.data(), py.data(), length, W, ans.outcome)) << c.name;

        const auto& o = ans.outcome;
        const std::string where = c.name + (method == CorrelationMethod::screened ? " [screened]" : " [exact]")
                                  + " N " + std::to_string (N) + " W " + std::to_string (W);

        // The engine must visit exactly as many lags as the reference tabulated, which also makes
        // the table lookups below stay in range.
        EXPECT_EQ (o.numLags, (int) ans.a.size()) << where;

        // With no lags there is no best to compare; lag, polarity and found are then left
        // unchecked here.
        if (o.numLags > 0)
        {
            // Polarity and found are derived from best alone: a negative best means inverted, and
            // the magnitude is compared with the threshold, so with threshold 0 every best that is
            // not NaN counts as found.
            const bool invert = o.best < 0.0;
            const bool found = std::abs (o.best) >= (double) c.threshold;
            EXPECT_EQ (o.lag, ans.reference.lag) << where;
            EXPECT_EQ (invert, ans.reference.invertPolarity) << where;
            EXPECT_EQ (found, ans.reference.found) << where;

            // a[0] and b[0] are equal; a best of magnitude 0 stays +0.
            const double expectedBest = o.lag > 0 ? ans.a[(size_t) o.lag]
                                      : o.lag < 0 ? ans.b[(size_t) -o.lag]
                                      : (std::abs (ans.a[0]) > 0.0 ? ans.a[0] : 0.0);
            // Same bits, not merely close: the screening may only rule lags out, and the winner's
            // value must still come from the exact sum.
            EXPECT_TRUE (sameBits (o.best, expectedBest)) << where << ": best " << o.best << " table " << expectedBest;
        }

        // The product's path (no tables wanted) gives the same answer.
        DelayCalculation calc;
        // The product path gets the same window and threshold; correlateChannel returns no tables,
        // so only lag, polarity and found can be compared.
        calc.setWindowLength (W);
        calc.setThreshold (c.threshold);
        const auto r = calc.correlateChannel (px.data(), py.data(), length);
        EXPECT_EQ (r.lag, ans.reference.lag) << where << " (DelayCalculation)";
        EXPECT_EQ (r.invertPolarity, ans.reference.invertPolarity) << where << " (DelayCalculation)";
        EXPECT_EQ (r.found, ans.reference.found) << where << " (DelayCalculation)";

        return ans;
    }

    /** A room-like source: low-passed noise. */
    Signal colouredNoise (int n, std::mt19937& rng, float amplitude = 0.3f)
    {
        // A one-pole low-pass over Gaussian noise: each output is 0.7 of the previous state plus
        // 0.3 of a new draw, then scaled.
        std::normal_distribution<float> g (0.0f, 1.0f);
        Signal s ((size_t) n);
        // The filter starts at rest, so the first sample is just 0.3 times amplitude times one
        // draw, e.g. 0.09 times the draw for amplitude 0.3.
        float lp = 0.0f;

        for (auto& v : s)
        {
            lp = 0.7f * lp + 0.3f * g (rng);
            v = amplitude * lp;
        }

        return s;
    }

    /** source[i + offset], 0 <= i < n. */
    Signal cut (const Signal& source, int offset, int n)
    {
        // No range check: the caller must keep offset + n within source, which is why every source
        // below is built longer than N.
        return Signal (source.begin() + offset, source.begin() + offset + n);
    }
}

//==============================================================================
TEST (CorrelationFft, StaysWithinItsProvenBoundAgainstALongDoubleTransform)
{
    // A fixed seed makes every run see the same inputs, so a failure reproduces exactly.
    std::mt19937 rng (99u);
    std::normal_distribution<double> g (0.0, 1.0);
    const long double pi = 3.14159265358979323846264338327950288L;

    // Transform sizes 2 to 1024; forSize takes the exponent, as the size check right after
    // confirms.
    for (int t = 1; t <= 10; ++t)
    {
        const auto& fft = CorrelationFft::forSize (t);
        const int M = fft.getSize();
        ASSERT_EQ (M, 1 << t);

        // Twiddles within the allowance of an independent long double evaluation.
        for (int h = 1; h <= M / 2; h *= 2)
            for (int j = 0; j < h; ++j)
            {
                // Each twiddle is checked against cos(angle) and -sin(angle) with angle pi*j/h,
                // evaluated through sin and cos of pi/2 - angle; for h 2 and j 1 the expected
                // value is (0, -1).
                const long double angle = pi * (long double) j / (long double) h;
                const long double dr = (long double) fft.getTwiddleRe (h, j) - std::sin (pi / 2 - angle);
                const long double di = (long double) fft.getTwiddleIm (h, j) + std::cos (pi / 2 - angle);
                // The error is the distance in the complex plane, so real and imaginary deviations
                // together must stay within the allowance.
                EXPECT_LE ((double) std::sqrt (dr * dr + di * di), CorrelationFft::twiddleErrorAllowance) << M << " " << h << " " << j;
            }

        // Trial 0 has a purely real input, the case the correlation feeds in; the other trials
        // fill both parts.
        for (int trial = 0; trial < 3; ++trial)
        {
            std::vector<double> re ((size_t) M), im ((size_t) M);
            // The squared Euclidean norm of the input, summed in long double, scales the error
            // bound below.
            long double norm2 = 0.0L;

            for (int j = 0; j < M; ++j)
            {
                // Mixed magnitudes, so rounding actually happens everywhere.
                re[(size_t) j] = g (rng) * std::ldexp (1.0, (int) (rng() % 20) - 10);
                // Imaginary parts are zero only in the first trial, so both the real-only and the
                // general paths are measured.
                im[(size_t) j] = trial == 0 ? 0.0 : g (rng);
                norm2 += (long double) re[(size_t) j] * re[(size_t) j] + (long double) im[(size_t) j] * im[(size_t) j];
            }

            // -1 runs the forward transform and +1 the inverse; the sign is reused as the
            // exponent's sign of the exact roots.
            for (int direction : { -1, +1 })
            {
                auto outRe = re, outIm = im;
                const int* neg = fft.getNegatedPositions();

                // Inverse takes bit-reversed input: feed it the bit-reversed copy of the input,
                // obtained through the forward transform's output order.
                std::vector<int> position ((size_t) M);   // frequency -> forward output position
                // Maps each frequency to the slot where the forward transform leaves it: f is p
                // with its t bits reversed. For t 3, p 1 (001) gives f 4 (100), so position[4] is
                // 1.
                for (int p = 0; p < M; ++p)
                {
                    int f = 0;
                    for (int b = 0; b < t; ++b)
                        f |= ((p >> b) & 1) << (t - 1 - b);
                    position[(size_t) f] = p;
                }

                if (direction < 0)
                {
                    // Forward takes natural order and leaves its output in bit-reversed order,
                    // which the check reads through position.
                    fft.forward (outRe.data(), outIm.data());
                }
                else
                {
                    // Inverse takes bit-reversed input, so each frequency's value is placed in its
                    // forward output slot; its output then comes back in natural order.
                    std::vector<double> inRe ((size_t) M), inIm ((size_t) M);
                    for (int f = 0; f < M; ++f)
                    {
                        inRe[(size_t) position[(size_t) f]] = re[(size_t) f];
                        inIm[(size_t) position[(size_t) f]] = im[(size_t) f];
                    }
                    outRe = inRe; outIm = inIm;
                    fft.inverse (outRe.data(), outIm.data());
                }

                // Exact roots exp(direction * 2 pi i r / M) in long double; the naive sum below
                // picks root (f * j) mod M for each term.
                std::vector<std::complex<long double>> roots ((size_t) M);
                for (int r = 0; r < M; ++r)
                {
                    const long double angle = (long double) direction * 2.0L * pi * (long double) r / (long double) M;
                    roots[(size_t) r] = { std::cos (angle), std::sin (angle) };
                }

                // The total squared error over all outputs, so the bound is tested on the whole
                // output vector at once.
                long double err2 = 0.0L;

                for (int f = 0; f < M; ++f)
                {
                    // A direct O(M^2) transform in long double serves as the exact answer; with M
                    // at most 1024 this stays quick.
                    std::complex<long double> exact = 0.0L;
                    for (int j = 0; j < M; ++j)
                        exact += std::complex<long double> (re[(size_t) j], im[(size_t) j]) * roots[(size_t) ((long long) f * j % M)];

                    // Forward outputs are read at their bit-reversed slot, inverse outputs at the
                    // frequency itself.
                    const size_t p = direction < 0 ? (size_t) position[(size_t) f] : (size_t) f;
                    const long double dr = (long double) outRe[p] - exact.real();
                    const long double di = (long double) outIm[p] - exact.imag();
                    err2 += dr * dr + di * di;
                }

                // The allowed error grows with the input norm and with sqrt(M): for M 1024 the
                // relative bound is multiplied by 32 times the norm.
                const double bound = fft.getRelativeErrorBound() * std::sqrt ((double) M) * (double) std::sqrt (norm2);
                EXPECT_LE ((double) std::sqrt (err2), bound) << "M " << M << " direction " << direction;

                // The negated positions pair frequency f with -f.
                for (int f = 0; f < M; ++f)
                    EXPECT_EQ (neg[position[(size_t) f]], position[(size_t) ((M - f) % M)]);
            }
        }
    }
}

//==============================================================================
// Inputs of many kinds, short enough to compare with the straightforward version quickly.
namespace
{
    // numFamilies counts the families; the tests take i % numFamilies so each family is visited in
    // turn.
    enum Family
    {
        noise, impulses, sine, integerLoop, floatLoop, loopNudged, silenceStretches, tinyValues,
        hugeValues, shortCapture, nearTie, exactCopy, quietTail, numFamilies
    };

    const char* familyName (int f)
    {
        // The order must match the enum, since a family's value indexes this table directly.
        static const char* names[] = { "noise", "impulses", "sine", "integer loop", "float loop",
                                       "loop with one sample nudged by an ulp", "silence stretches",
                                       "tiny values", "huge values", "capture shorter than the reference",
                                       "two peaks closer than the bound", "exact copy",
                                       "tail far below the loudest sample" };
        return names[f];
    }

    Case makeCase (int family, int N, std::mt19937& rng)
    {
        // Every draw comes from the one shared generator, so inserting or reordering a draw
        // changes every later case for a given seed.
        auto uniformInt = [&] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (rng); };
        auto uniform = [&] (float lo, float hi) { return std::uniform_real_distribution<float> (lo, hi) (rng); };
        std::normal_distribution<float> gauss (0.0f, 1.0f);

        // The margin is N/3 held to the range 8 to 600: N 1800 gives 600, N 2 gives 8.
        const int margin = std::max (8, std::min (600, N / 3));
        // The source has a margin on each side, so reads at i + margin + d stay in range for any
        // |d| up to margin/2, including nearTie's second delay.
        Signal src ((size_t) (N + 2 * margin), 0.0f);
        const int d = uniformInt (-margin / 2, margin / 2);
        // The gain has a random sign, so inverted polarity is exercised about half the time.
        float gain = (rng() & 1) ? uniform (0.2f, 2.0f) : -uniform (0.2f, 2.0f);
        float noiseLevel = 0.0f;
        int period = 1;

        switch (family)
        {
            // These families all start from the same coloured noise; only noise adds independent
            // noise to the channel, and the others reshape the signals after the copy loop.
            case noise:
            case shortCapture:
            case nearTie:
            case exactCopy:
            case quietTail:
                src = colouredNoise ((int) src.size(), rng, 0.4f);
                noiseLevel = family == noise ? uniform (0.0f, 0.3f) : 0.0f;
                break;
            case impulses:
                // One to twelve impulses of 1 or -0.5 at random positions; a repeated position
                // simply overwrites.
                for (int n = uniformInt (1, 12); n > 0; --n)
                    src[(size_t) uniformInt (0, (int) src.size() - 1)] = (rng() & 1) ? 1.0f : -0.5f;
                break;
            case sine:
            {
                const float w = uniform (0.001f, 0.5f), ph = uniform (0.0f, 6.0f);
                for (size_t i = 0; i < src.size(); ++i) src[i] = 0.5f * std::sin (w * (float) i + ph);
                break;
            }
            case integerLoop:
            case floatLoop:
            case loopNudged:
            {
                // The period runs from 1 to max(2, N/12): N 24 allows at most 2, N 1200 at most
                // 100, so every capture holds many copies of the cycle.
                period = uniformInt (1, std::max (2, N / 12));
                Signal cycle ((size_t) period);
                // Small integers make every product and partial sum exact in float, so equal lags
                // tie exactly rather than nearly.
                for (auto& c : cycle) c = family == integerLoop ? (float) uniformInt (-3, 3) : 0.3f * gauss (rng);
                for (size_t i = 0; i < src.size(); ++i) src[i] = cycle[i % (size_t) period];
                break;
            }
            case silenceStretches:
                src = colouredNoise ((int) src.size(), rng);
                for (int n = uniformInt (1, 5); n > 0; --n)
                {
                    // Each zeroed stretch is 1 to N samples long and is cut off at the end of the
                    // source.
                    const int a = uniformInt (0, (int) src.size() - 1), len = uniformInt (1, N);
                    std::fill (src.begin() + a, src.begin() + std::min ((int) src.size(), a + len), 0.0f);
                }
                break;
            case tinyValues:
            {
                // Squares and products underflow in single precision; some samples are subnormal.
                const float scale = (rng() & 1) ? 1e-20f : 1e-39f;
                // The gain is forced to magnitude 1 so that x is the shifted source itself,
                // possibly negated, and no extra rounding enters the tiny values.
                src = colouredNoise ((int) src.size(), rng, 1.0f);
                for (auto& s : src) s *= scale;
                gain = gain > 0 ? 1.0f : -1.0f;
                break;
            }
            case hugeValues:
                src = colouredNoise ((int) src.size(), rng, 1.0f);
                // Samples around 1e17 give squares around 1e34, exercising the large end of the
                // float range.
                for (auto& s : src) s *= 1e17f;
                break;
            default:
                break;
        }

        Case c;
        c.name = familyName (family);
        c.x.assign ((size_t) N, 0.0f);
        c.y.assign ((size_t) N, 0.0f);

        for (int i = 0; i < N; ++i)
        {
            // The reference is the source from the margin on; the channel reads it d samples
            // further on, scaled by gain, plus noise at noiseLevel.
            c.y[(size_t) i] = src[(size_t) (i + margin)];
            c.x[(size_t) i] = gain * src[(size_t) (i + margin + d)] + noiseLevel * gauss (rng);
        }

        // The exact copy discards the gain, delay and noise drawn above, so channel and reference
        // are identical.
        if (family == exactCopy)
            c.x = c.y;

        if (family == loopNudged && N > 0)
        {
            // One copy of the loop differs by one ulp: values that were equal now differ by
            // far less than the screening's bound.
            auto& s = c.x[(size_t) uniformInt (0, N - 1)];
            // nextafter moves the sample one representable step toward +1 or -1.
            s = std::nextafter (s, (rng() & 1) ? 1.0f : -1.0f);
        }

        if (family == quietTail)
        {
            // The last part is so quiet that its squares fall below the unit of the integer
            // window energies (2^-50 of the loudest square for the usual window).
            const int from = uniformInt (N / 2, N);
            for (int i = from; i < N; ++i)
            {
                // Scaling by powers of two is exact unless the result becomes subnormal, and the
                // two sides get different factors.
                c.x[(size_t) i] *= 0x1p-28f;
                c.y[(size_t) i] *= 0x1p-29f;
            }
        }

        // At least the first sample keeps its value, since zeroing starts at index 1 or later.
        if (family == shortCapture)
        {
            // The channel's instance captured fewer samples: its tail is zeros.
            std::fill (c.x.begin() + uniformInt (1, N), c.x.end(), 0.0f);
        }

        if (family == nearTie)
        {
            // A second copy of the source at another delay, weaker by a hair: the two best
            // lags differ by about 1e-9 to 1e-6, below the bound.
            const int d2 = uniformInt (-margin / 2, margin / 2);
            // hair is 2^-20 to 2^-30; the channel is rebuilt from the source alone, without gain
            // or noise.
            const float hair = std::ldexp (1.0f, -uniformInt (20, 30));

            for (int i = 0; i < N; ++i)
                c.x[(size_t) i] = src[(size_t) (i + margin + d)] + (1.0f - hair) * src[(size_t) (i + margin + d2)];
        }

        // Leading silence on one side, the other, or both.
        if (rng() % 4 == 0)
        {
            // lead is up to N/2, and each side is silenced independently, so neither, one or both
            // may be.
            const int lead = uniformInt (0, N / 2);
            if (rng() & 1) std::fill (c.x.begin(), c.x.begin() + lead, 0.0f);
            if (rng() & 1) std::fill (c.y.begin(), c.y.begin() + lead, 0.0f);
        }

        // 0 and 1 are the extremes: with 0 any lag with a best that is not NaN is found, with 1
        // only a perfect match is.
        const float thresholds[] = { 0.6f, 0.0f, 0.3f, 1.0f, 0.95f };
        c.threshold = thresholds[uniformInt (0, 4)];
        // Only low-noise plain noise of at least 1000 samples is required to be screened; the
        // hard-input test counts these.
        c.expectScreened = family == noise && noiseLevel < 0.1f && N >= 1000;
        return c;
    }
}

TEST (CorrelationScreening, BoundsContainTheComputedValueAtEveryLag)
{
    std::mt19937 rng (4711u);

    // Stops at the first failing case, so one fault does not flood the output.
    for (int i = 0; i < 250 && ! testing::Test::HasFailure(); ++i)
    {
        const int family = i % numFamilies;
        const int N = std::uniform_int_distribution<int> (2, 1800) (rng);
        Case c = makeCase (family, N, rng);
        const int W = DelayCalculation::windowLengthFor (N);
        const Signal px = padded (c.x, N, W), py = padded (c.y, N, W);
        const int length = N + W;

        std::vector<double> a, b;
        // The reference tables are the values the screening's per-lag bounds must enclose.
        correlateChannelReference (px.data(), py.data(), length, W, 0.6f, &a, &b);

        // The engine's start and lag count must agree with the reference's table length before the
        // bounds can be compared lag by lag.
        const int s = CorrelationEngine::findStart (px.data(), py.data(), length);
        const int L = CorrelationEngine::numLags (length, W, s);
        ASSERT_EQ (L, (int) a.size());

        if (L == 0)
            continue;

        CorrelationScreening screening (px.data(), py.data(), s, W, L, true);
        const auto prep = screening.prepare();

        // allZero claims every table value is exactly zero, so it is accepted only if the
        // reference agrees at every lag.
        if (prep == CorrelationScreening::Preparation::allZero)
        {
            for (int k = 0; k < L; ++k)
                EXPECT_TRUE (a[(size_t) k] == 0.0 && b[(size_t) k] == 0.0) << c.name << " lag " << k;
            continue;
        }

        // Every other finite input built here must lead to a full screening.
        ASSERT_EQ (prep, CorrelationScreening::Preparation::screen) << c.name;

        // Every block is screened before any bound is read.
        for (int blk = 0; blk < screening.getNumBlocks(); ++blk)
            screening.screenBlock (blk);

        for (int k = 0; k < L; ++k)
        {
            // The bounds enclose magnitudes; failures print b's lags as negative.
            const double va = std::abs (a[(size_t) k]), vb = std::abs (b[(size_t) k]);
            EXPECT_LE (screening.getLowerBoundA (k), va) << c.name << " N " << N << " lag " << k;
            EXPECT_GE (screening.getUpperBoundA (k), va) << c.name << " N " << N << " lag " << k;
            EXPECT_LE (screening.getLowerBoundB (k), vb) << c.name << " N " << N << " lag -" << k;
            EXPECT_GE (screening.getUpperBoundB (k), vb) << c.name << " N " << N << " lag -" << k;
        }

        // Where the window holds real signal, the bounds are tight (about 1e-7 apart).
        if (family == noise)
        {
            // At the reference's best lag the bounds must be under 1e-6 apart, so the screening
            // can tell that lag from its neighbours.
            const int k = std::abs (correlateChannelReference (px.data(), py.data(), length, W, 0.6f).lag);
            EXPECT_LT (screening.getUpperBoundA (k) - screening.getLowerBoundA (k), 1e-6) << c.name;
        }
    }
}

TEST (CorrelationScreening, ScreenedAnswerEqualsTheStraightforwardOneOnHardInputs)
{
    std::mt19937 rng (20240612u);
    int screenedNoise = 0, noiseCases = 0;

    for (int i = 0; i < 600 && ! testing::Test::HasFailure(); ++i)
    {
        const int family = i % numFamilies;
        // N starts at 1 here, reaching the smallest buffers.
        const int N = std::uniform_int_distribution<int> (1, 2400) (rng);
        Case c = makeCase (family, N, rng);

        // Sometimes any window, even one longer than the buffers.
        if (i % 5 == 4)
            c.window = std::uniform_int_distribution<int> (0, N + 20) (rng);

        // 1 to 8 threads per case, so the answer must not depend on how the lags are split.
        const auto ans = expectSameAnswer (c, CorrelationMethod::screened, 1 + (int) (rng() % 8));

        if (c.expectScreened && c.window < 0)
        {
            ++noiseCases;
            // A case counts as screened only if fewer than one lag in twenty needed its exact sum:
            // with 3000 lags, at most 149.
            if (ans.outcome.screened && ans.outcome.exactLags * 20 < ans.outcome.numLags)
                ++screenedNoise;
        }
    }

    // The screening does rule out the lags on ordinary material (not a fallback everywhere).
    EXPECT_GT (noiseCases, 0);
    // Every qualifying noise case must have been screened that far.
    EXPECT_EQ (screenedNoise, noiseCases);
}

//==============================================================================
TEST (CorrelationScreening, SilenceNonFiniteSamplesAndShortCapturesGiveTheSameAnswer)
{
    std::mt19937 rng (5u);
    const int N = 3000;
    const Signal src = colouredNoise (N + 400, rng);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    struct Special
    {
        const char* name;
        std::function<void (Signal& x, Signal& y)> make;
        // Each special input is checked for the path it must take, not just for the answer.
        int screened;       // 1: the outcome must come from the screening, 0: from every lag summed, -1: no lag at all
    };

    const Special specials[] = {
        { "silent channel", [&] (Signal& x, Signal& y) { y = cut (src, 0, N); x.assign (N, 0.0f); }, 1 },
        { "silent reference", [&] (Signal& x, Signal& y) { x = cut (src, 0, N); y.assign (N, 0.0f); }, 1 },
        { "both silent", [&] (Signal& x, Signal& y) { x.assign (N, 0.0f); y = x; }, -1 },
        { "near silence (subnormal samples)", [&] (Signal& x, Signal& y)
            { x = cut (src, 30, N); y = cut (src, 0, N); for (auto& v : x) v *= 1e-38f; for (auto& v : y) v *= 1e-39f; }, 1 },
        { "a NaN in the channel", [&] (Signal& x, Signal& y) { x = cut (src, 30, N); y = cut (src, 0, N); x[1234] = nan; }, 0 },
        { "a NaN channel", [&] (Signal& x, Signal& y) { y = cut (src, 0, N); x.assign (N, nan); }, 0 },
        { "+inf in the reference", [&] (Signal& x, Signal& y) { x = cut (src, 30, N); y = cut (src, 0, N); y[10] = inf; }, 0 },
        { "-inf in the channel", [&] (Signal& x, Signal& y) { x = cut (src, 30, N); y = cut (src, 0, N); x[2999] = -inf; }, 0 },
        { "a sample beyond the bounds' range", [&] (Signal& x, Signal& y) { x = cut (src, 30, N); y = cut (src, 0, N); x[7] = 3e19f; }, 0 },
        { "channel captured half as long", [&] (Signal& x, Signal& y)
            { x = cut (src, 30, N); y = cut (src, 0, N); std::fill (x.begin() + N / 2, x.end(), 0.0f); }, 1 },
        { "channel captured ten samples", [&] (Signal& x, Signal& y)
            { x = cut (src, 30, N); y = cut (src, 0, N); std::fill (x.begin() + 10, x.end(), 0.0f); }, 1 },
        { "reference ends quietly", [&] (Signal& x, Signal& y)
            { x = cut (src, 30, N); y = cut (src, 0, N); for (int i = N - 300; i < N; ++i) { x[(size_t) i] *= 1e-6f; y[(size_t) i] *= 1e-6f; } }, 1 },
        { "constant signals (every lag ties)", [&] (Signal& x, Signal& y) { x.assign (N, 0.25f); y.assign (N, -0.5f); }, 0 },
    };

    for (const auto& sp : specials)
    {
        Case c;
        c.name = sp.name;
        sp.make (c.x, c.y);

        // Each input runs at 0.6 and at 0, the latter making every best that is not NaN count as
        // found.
        for (float threshold : { 0.6f, 0.0f })
        {
            c.threshold = threshold;
            const auto ans = expectSameAnswer (c, CorrelationMethod::screened);
            if (sp.screened < 0)
                EXPECT_EQ (ans.outcome.numLags, 0) << sp.name;
            else
                EXPECT_EQ (ans.outcome.screened, sp.screened == 1) << sp.name;
        }
    }
}

TEST (CorrelationScreening, ThresholdMetExactlyOrMissedByOneUlp)
{
    std::mt19937 rng (17u);
    const int N = 4000;
    const Signal src = colouredNoise (N + 200, rng);

    // The channel is the reference plus independent noise, so the best correlation is near
    // 0.6; the thresholds are then set at, just below and just above the computed best.
    Signal x = cut (src, 60, N);
    std::normal_distribution<float> g (0.0f, 1.0f);
    for (auto& v : x) v += 0.14f * g (rng);

    Case c;
    c.name = "threshold";
    c.x = x;
    c.y = cut (src, 0, N);

    const auto first = expectSameAnswer (c, CorrelationMethod::screened);
    const double best = std::abs (first.outcome.best);
    // Makes sure the noisy channel still gives a clear peak, so the threshold comparisons below
    // are meaningful.
    ASSERT_GT (best, 0.3);

    // Rounding best to float may land above or below it; together with its two neighbours the
    // three thresholds straddle best.
    const float atBest = (float) best;
    for (float threshold : { atBest, std::nextafter (atBest, 0.0f), std::nextafter (atBest, 2.0f) })
    {
        c.threshold = threshold;
        const auto ans = expectSameAnswer (c, CorrelationMethod::screened);
        // found must follow the double comparison exactly: if (float) best rounds above best, the
        // first threshold is missed.
        EXPECT_EQ (ans.reference.found, best >= (double) threshold);
    }
}

//==============================================================================
// Ties decided by the visiting order: a[k] before b[k], smaller k first, strictly greater
// replaces.
TEST (CorrelationScreening, ExactTiesInLoopsGoToTheFirstInVisitingOrder)
{
    const int N = 6000;
    std::mt19937 rng (3u);

    for (int period : { 1, 2, 3, 7, 64, 480, 1000 })
    {
        for (bool integers : { true, false })
        {
            Signal cycle ((size_t) period);
            for (auto& v : cycle)
                v = integers ? (float) std::uniform_int_distribution<int> (-3, 3) (rng) : 0.3f * std::normal_distribution<float> (0.0f, 1.0f) (rng);

            // An all-zero cycle would make both signals silent and leave no lags, so one sample is
            // set.
            if (std::all_of (cycle.begin(), cycle.end(), [] (float v) { return v == 0.0f; }))
                cycle[0] = 1.0f;

            Case c;
            c.name = "loop of period " + std::to_string (period) + (integers ? " (integers)" : " (floats)");
            c.y.resize (N);
            c.x.resize (N);

            for (int i = 0; i < N; ++i)
            {
                // The channel is the reference advanced by 5 samples, so in a loop every lag that
                // differs by a whole period ties.
                c.y[(size_t) i] = cycle[(size_t) i % (size_t) period];
                c.x[(size_t) i] = cycle[(size_t) (i + 5) % (size_t) period];
            }

            expectSameAnswer (c, CorrelationMethod::screened);

            c.x = c.y;   // symmetric: a[k] and b[k] are equal at every lag
            c.name += ", channel equals reference";
            // With channel equal to reference, lag 0 must win: a[0] is visited first and a tie
            // never replaces it.
            const auto ans = expectSameAnswer (c, CorrelationMethod::screened);
            EXPECT_EQ (ans.outcome.lag, 0) << c.name;
        }
    }
}

//==============================================================================
// Full five-second captures at 48 kHz. The direct sums at every lag stand in for the
// straightforward version here (they equal it bit for bit, see DelayCalculationCorrelation).
TEST (CorrelationScreening, FullLengthCapturesGiveTheSameAnswerAsEveryLagSummed)
{
    const int N = 240000;
    const int W = DelayCalculation::windowLengthFor (N);
    std::mt19937 rng (8u);
    // 4000 extra samples keep every shifted read in range: the delays reach from -1500 to 977
    // around an offset of 2000.
    const Signal src = colouredNoise (N + 4000, rng);
    std::normal_distribution<float> g (0.0f, 1.0f);

    struct Full { const char* name; int delay; float gain; float noiseLevel; bool loop; };
    const Full cases[] = {
        { "room capture 1234 samples late, inverted", -1234, -0.7f, 0.05f, false },
        { "room capture 977 samples early, two near-equal paths", 977, 0.9f, 0.0f, false },
        { "one-second loop", 300, 1.0f, 0.0f, true },
    };

    for (const auto& fc : cases)
    {
        Signal y = cut (src, 2000, N), x ((size_t) N);

        for (int i = 0; i < N; ++i)
            x[(size_t) i] = fc.gain * src[(size_t) (2000 + i + fc.delay)] + fc.noiseLevel * g (rng);

        // A second path at -1500, weaker by 2^-22, so the two directions' peaks nearly tie.
        if (fc.delay == 977)
            for (int i = 0; i < N; ++i)
                x[(size_t) i] += (0.9f - 0x1p-22f) * src[(size_t) (2000 + i - 1500)];

        // From one second on, both signals repeat their first 48000 samples, giving exact ties
        // between lags a period apart.
        if (fc.loop)
            for (int i = 48000; i < N; ++i)
            {
                y[(size_t) i] = y[(size_t) (i % 48000)];
                x[(size_t) i] = x[(size_t) (i % 48000)];
            }

        const Signal px = padded (x, N, W), py = padded (y, N, W);

        // The second engine keeps its default method, which the s.screened check requires to be
        // the screening.
        CorrelationEngine exact, screened;
        exact.setMethod (CorrelationMethod::exact);
        CorrelationOutcome e, s;
        ASSERT_TRUE (exact.findBestLag (px.data(), py.data(), N + W, W, e));
        ASSERT_TRUE (screened.findBestLag (px.data(), py.data(), N + W, W, s));

        EXPECT_EQ (s.lag, e.lag) << fc.name;
        // The screened answer must equal the exact one bit for bit, not only in lag.
        EXPECT_TRUE (sameBits (s.best, e.best)) << fc.name << ": " << s.best << " vs " << e.best;
        EXPECT_EQ (s.numLags, e.numLags) << fc.name;
        EXPECT_TRUE (s.screened) << fc.name;

        if (! fc.loop)
        {
            // With two paths, the normalisation of the two directions decides between them.
            EXPECT_TRUE (e.lag == fc.delay || (fc.delay == 977 && e.lag == -1500)) << fc.name << ": " << e.lag;
            // The screening must leave fewer than 1000 of the lags for exact summing.
            EXPECT_LT (s.exactLags, 1000) << fc.name << ": the screening left too many lags";
        }
    }
}

//==============================================================================
TEST (CorrelationScreening, FlushToZeroInTheCallerDoesNotChangeTheAnswer)
{
#if defined (__x86_64__)
    std::mt19937 rng (12u);
    const int N = 3000;
    const Signal src = colouredNoise (N + 100, rng);

    Case c;
    c.name = "subnormal samples with flush to zero set in the caller";
    c.y = cut (src, 0, N);
    c.x = cut (src, 40, N);
    for (auto& v : c.x) v *= 1e-36f;   // products and squares are subnormal floats

    // The reference runs before the control register changes, so it sees the subnormals unflushed.
    const auto reference = correlateChannelReference (padded (c.x, N, 1500).data(), padded (c.y, N, 1500).data(),
                                                      N + 1500, 1500, 0.6f);

    // The caller's register is saved and restored after both runs, so later tests keep their own
    // mode.
    const unsigned int saved = _mm_getcsr();
    _mm_setcsr (saved | 0x8040);   // flush to zero, denormals are zero

    CorrelationOutcome outcomes[2];
    for (int m = 0; m < 2; ++m)
    {
        CorrelationEngine engine;
        engine.setMethod (m == 0 ? CorrelationMethod::screened : CorrelationMethod::exact);
        // Both methods run with the flags set; their answers must not depend on the caller's mode.
        engine.findBestLag (padded (c.x, N, 1500).data(), padded (c.y, N, 1500).data(), N + 1500, 1500, outcomes[m]);
    }

    _mm_setcsr (saved);

    for (const auto& o : outcomes)
    {
        EXPECT_EQ (o.lag, reference.lag);
        EXPECT_EQ (o.best < 0.0, reference.invertPolarity);
        EXPECT_EQ (std::abs (o.best) >= 0.6, reference.found);
    }
#else
    // The register access is x86-64 only; elsewhere the test reports a skip instead of passing
    // silently.
    GTEST_SKIP() << "x86-64 only";
#endif
}
