// The production transforms to the bit: against the transcription of the test tree, a golden
// hash, the kernel tables themselves, exact results, sign convention and lengths outside the ten.

#include "fft/FFTTestSupport.h"
#include "ta_juce_helpers/fft/FFTEngine.h"
#include "ta_juce_helpers/fft/FFTKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

using namespace fft_test;

namespace
{
// Names one input generator, so a failing comparison reports which kind of input caused it.
struct InputCase
{
    const char* name;
    std::vector<double> (*make) (int n);
};

std::vector<double> makeRandom (int n)     { return randomSignal (n, 1000u + (uint64_t) n); }
std::vector<double> makeIntegers (int n)   { return integerSignal (n, 7u); }
// Needs n of at least 4, which every tested length meets.
std::vector<double> makeImpulseAt3 (int n) { std::vector<double> v ((size_t) n, 0.0); v[3] = 1.0; return v; }
std::vector<double> makeLargeRange (int n)
{
    auto v = randomSignal (n, 77u, 1.0);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] *= std::ldexp (1.0, (i * 37) % 120 - 60);   // magnitudes 2^-60 .. 2^59
    return v;
}
std::vector<double> makeChirp (int n)
{
    std::vector<double> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = std::sin (0.5e-3 * (double) i * (double) i) + 0.25;
    return v;
}

const InputCase inputCases[] = {
    { "random", makeRandom },
    { "integers", makeIntegers },
    { "impulse at 3", makeImpulseAt3 },
    { "magnitudes 2^-60 .. 2^59", makeLargeRange },
    { "chirp", makeChirp },
};
}

//==============================================================================
TEST (FFTTransforms, BitIdenticalToTranscriptionForEveryLengthDirectionAndInput)
{
    // Every variant of the code that this processor can run.
    for (const auto set : instructionSetsHere())
    {
    const ScopedInstructionSet useSet (set);
    SCOPED_TRACE (testing::Message() << "instruction set " << (int) set);

    for (const int l2 : allLog2Lengths())
    {
        const int N = 1 << l2;
        const auto tables = tablesFor (l2);
        std::vector<double> work ((size_t) N);

        for (const auto& input : inputCases)
        {
            SCOPED_TRACE (testing::Message() << "N = " << N << ", input " << input.name);
            const auto x = input.make (N);
            const auto xCopy = x;

            std::vector<double> fRef ((size_t) N), f ((size_t) N);
            // The reference runs from the same tables with its own work buffer, so any difference
            // comes from the engine's code and not from its tables.
            fft_reference::forward (tables, fRef.data(), x.data(), work.data());
            FFTEngine::forward (N, f.data(), x.data());
            EXPECT_TRUE (bitsEqual (f, fRef)) << "forward";
            EXPECT_TRUE (bitsEqual (x, xCopy)) << "forward changed its input";

            // Inverse of a spectrum (the forward result) and of the raw input read as a spectrum.
            const std::vector<double>* spectra[] = { &fRef, &x };
            for (const auto* spectrum : spectra)
            {
                const auto spectrumCopy = *spectrum;
                std::vector<double> yRef ((size_t) N), y ((size_t) N);
                fft_reference::inverse (tables, spectrum->data(), yRef.data(), work.data());
                FFTEngine::inverse (N, spectrum->data(), y.data());
                EXPECT_TRUE (bitsEqual (y, yRef)) << "inverse";
                EXPECT_TRUE (bitsEqual (*spectrum, spectrumCopy)) << "inverse changed its input";

                // The reference's rescale takes log2 N where the engine's takes N. The two must
                // still agree in every bit.
                fft_reference::rescale (l2, yRef.data());
                FFTEngine::rescale (N, y.data());
                EXPECT_TRUE (bitsEqual (y, yRef)) << "rescale";
            }
        }
    }
    }
}

TEST (FFTTransforms, KernelRunDirectlyMatchesTheEngineAndLeavesItsOscillatorsOnTheLastStep)
{
    // A kernel built outside the pools has the same tables, hence the same bits.
    auto kernel = std::make_unique<FFTKernel<double, 14>>();
    constexpr int N = 1 << 14;
    const auto x = randomSignal (N, 5);
    std::vector<double> fKernel ((size_t) N), fEngine ((size_t) N), yKernel ((size_t) N), yEngine ((size_t) N);

    kernel->forward (fKernel.data(), x.data());
    FFTEngine::forward (N, fEngine.data(), x.data());
    EXPECT_TRUE (bitsEqual (fKernel, fEngine));

    kernel->inverse (fKernel.data(), yKernel.data());
    FFTEngine::inverse (N, fKernel.data(), yEngine.data());
    EXPECT_TRUE (bitsEqual (yKernel, yEngine));

    // Each oscillator used was advanced d - 1 times from (1, 0) in its last block.
    for (int j = 0; j < 2; ++j)
    {
        const auto& osc = kernel->getOscillator (j);
        // For 2^14 there are two oscillators (14 - 12). Oscillator j steps d = 2^(11 + j) times
        // per block: 2048 and 4096.
        const int d = 1 << (12 + j - 1);
        double rc = 1.0, rs = 0.0;
        for (int i = 1; i < d; ++i)
        {
            // The product is written in the same form the kernel is expected to use. EXPECT_EQ
            // below compares exactly, so any other rounding order would fail.
            const double nc = rc * osc.m_step[0] - rs * osc.m_step[1];
            const double ns = rc * osc.m_step[1] + rs * osc.m_step[0];
            rc = nc;
            rs = ns;
        }
        EXPECT_EQ (osc.m_rotation[0], rc) << "oscillator " << j;
        EXPECT_EQ (osc.m_rotation[1], rs) << "oscillator " << j;
    }
}

TEST (FFTTransforms, TwoKernelsOfOneLengthGiveIdenticalBitsWhateverTheyComputedBefore)
{
    constexpr int l2 = 13, N = 1 << l2;
    // b is scaled by 1e6, so slot 1's last data differ in size from what slot 0 computed.
    const auto a = randomSignal (N, 1), b = randomSignal (N, 2, 1e6);
    std::vector<double> fromSlot0 ((size_t) N), fromSlot1 ((size_t) N), scratch ((size_t) N);

    FFTEngine::forward (N, scratch.data(), a.data());        // slot 0 last computed a
    ASSERT_EQ (FFTEngine::acquireKernelSlot (l2), 0);        // hold slot 0 ...
    FFTEngine::forward (N, fromSlot1.data(), b.data());      // ... so this runs on slot 1
    // The inverse also runs on slot 1, leaving it in a different state from slot 0 before the
    // comparison.
    FFTEngine::inverse (N, fromSlot1.data(), scratch.data());
    FFTEngine::releaseKernelSlot (l2, 0);

    // Slot 0 is the lowest free slot again, so this runs on it even though slot 0 last computed a.
    FFTEngine::forward (N, fromSlot0.data(), b.data());      // slot 0 again
    EXPECT_TRUE (bitsEqual (fromSlot0, fromSlot1));
}

//==============================================================================
// The bits for integer inputs on the CI toolchain. The tables come from libm's cos and sin:
// a different libm may change the last bit of a table entry and with it these hashes (see
// docs/fft-engine.md); everything downstream of the tables is fixed by the algorithm.
TEST (FFTTransforms, GoldenHashOfIntegerInputs)
{
    struct Golden { int N; uint64_t forward; uint64_t inverse; };
    // One forward hash and one inverse hash for each of the ten lengths. The forward hash is of
    // integerSignal(N, 1); the inverse hash is of integerSignal(N, 2) read as a spectrum.
    const Golden golden[] = {
        { 256,    0xd8e42bc44b64d50cull, 0xa1965cf22e773325ull },
        { 512,    0x74aab304a7ea36a9ull, 0xdd31475a48357e96ull },
        { 1024,   0xd6237c48b56f748eull, 0xedb2e51295377d05ull },
        { 2048,   0xd2a5e53a3f9c6d32ull, 0xb6cf793e68cc27a8ull },
        { 4096,   0x73b317963894951full, 0xc740637210b18a95ull },
        { 8192,   0x378a0a94ccc7d0e3ull, 0x30048957c7b1a13dull },
        { 16384,  0x35f0b31cd2ad2655ull, 0x437b11637ec82dc4ull },
        { 32768,  0x949141afe8ef7c90ull, 0x915608216c339fdcull },
        { 65536,  0x5bb9dc17519678e4ull, 0x139d5dd48fc35359ull },
        { 131072, 0xcf28db7b0e1ea630ull, 0x281a7f340517d875ull },
    };

    // Every instruction set must reproduce the same hashes.
    for (const auto set : instructionSetsHere())
    for (const auto& g : golden)
    {
        const ScopedInstructionSet useSet (set);
        SCOPED_TRACE (testing::Message() << "instruction set " << (int) set);
        const auto x = integerSignal (g.N, 1u);
        const auto spectrum = integerSignal (g.N, 2u);
        std::vector<double> f ((size_t) g.N), y ((size_t) g.N);
        FFTEngine::forward (g.N, f.data(), x.data());
        FFTEngine::inverse (g.N, spectrum.data(), y.data());
        // On failure the hash is also printed in hexadecimal, so the value actually produced can
        // be read from the output.
        EXPECT_EQ (hashBits (f), g.forward) << "forward, N = " << g.N << std::hex << " hash 0x" << hashBits (f);
        EXPECT_EQ (hashBits (y), g.inverse) << "inverse, N = " << g.N << std::hex << " hash 0x" << hashBits (y);
    }
}

//==============================================================================
TEST (FFTKernelTables, ValuesForLength256)
{
    withTableKernel (8, [] (const auto& kernel)
    {
        const auto& cosTable = kernel.getCosTable();
        // The cosine table has N/4 entries at angles i·(pi/2)/64. Entry 32 is pi/4, and entry 63
        // is the last angle below pi/2.
        ASSERT_EQ (cosTable.count, 64);
        const double delta = (3.14159265358979323846 / 2.0) / 64.0;
        EXPECT_EQ (cosTable.data[0], 1.0);
        EXPECT_EQ (cosTable.data[32], std::cos (3.14159265358979323846 / 4.0));
        EXPECT_NEAR (cosTable.data[32], 0.70710678118654752, 1e-16);
        EXPECT_EQ (cosTable.data[63], std::cos (63.0 * delta));
        EXPECT_NEAR (cosTable.data[63], (double) cosl (63.0L * 3.14159265358979323846264L / 128.0L), 2e-16);
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ (cosTable.data[i], std::cos ((double) i * delta)) << "entry " << i;

        const auto& bitReversal = kernel.getBitReversalTable();
        ASSERT_EQ (bitReversal.count, 64);
        // Entry i is 4i with its 8 bits reversed. Example: i = 1 gives 4 = 00000100, reversed
        // 00100000 = 32; i = 3 gives 12, reversed 48.
        const int32_t start[] = { 0, 32, 16, 48, 8, 40, 24, 56 };
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ (bitReversal.data[i], start[i]);
        // 64 distinct values from 0 to 63 make the table a permutation of 0 to N/4 - 1.
        std::set<int32_t> seen (bitReversal.data, bitReversal.data + 64);
        EXPECT_EQ (seen.size(), 64u);
        EXPECT_EQ (*seen.begin(), 0);
        EXPECT_EQ (*seen.rbegin(), 63);

        EXPECT_EQ (kernel.getWorkBuffer().count, 256);
        // The kernel has one oscillator even when it is not used, and that oscillator's step is
        // (1, 0).
        EXPECT_EQ (kernel.getOscillator (0).m_step[0], 1.0);   // idle for N <= 4096
        EXPECT_EQ (kernel.getOscillator (0).m_step[1], 0.0);
    });
}

TEST (FFTKernelTables, DimensionsAndOscillatorStepsOfEveryLength)
{
    for (const int l2 : allLog2Lengths())
    {
        SCOPED_TRACE (testing::Message() << "log2 N = " << l2);
        const int N = 1 << l2;
        withTableKernel (l2, [&] (const auto& kernel)
        {
            using Kernel = std::decay_t<decltype (kernel)>;
            // The cosine table is capped at 1024 entries. For example, N = 256 gives 64 entries,
            // and every N from 4096 up gives 1024.
            const int C = std::min (N / 4, 1024);
            EXPECT_EQ (kernel.getWorkBuffer().count, N);
            EXPECT_EQ (kernel.getBitReversalTable().count, N / 4);
            EXPECT_EQ (kernel.getCosTable().count, C);
            // Lengths up to 4096 have one oscillator; each doubling beyond 4096 adds one, up to
            // five at 131072.
            EXPECT_EQ (Kernel::numOscillators, std::max (1, l2 - 12));

            // Bit reversal: 4i with its lowest L2 bits reversed, a permutation of 0 .. N/4 - 1.
            std::vector<bool> seen ((size_t) (N / 4), false);
            // 4i has its two lowest bits clear, so its reversal over l2 bits is always below 2^(l2
            // - 2) = N/4. The seen flags then check that no value occurs twice.
            for (int i = 0; i < N / 4; ++i)
            {
                const int32_t r = kernel.getBitReversalTable().data[i];
                int expected = 0;
                for (int bit = 0; bit < l2; ++bit)
                    if (((4 * i) >> bit) & 1)
                        expected |= 1 << (l2 - 1 - bit);
                ASSERT_EQ (r, expected) << "entry " << i;
                ASSERT_FALSE (seen[(size_t) r]);
                seen[(size_t) r] = true;
            }

            const double halfPi = 3.14159265358979323846 / 2.0;
            for (int i = 0; i < C; ++i)
                ASSERT_EQ (kernel.getCosTable().data[i], std::cos ((double) i * (halfPi / C))) << "cos entry " << i;

            if (l2 >= 13)
            {
                double previous = 0.0;
                for (int j = 0; j < l2 - 12; ++j)
                {
                    const double phi = halfPi / (double) (1024 << (j + 1));   // pi/4096, pi/8192, ...
                    EXPECT_EQ (kernel.getOscillator (j).m_step[0], std::cos (phi));
                    EXPECT_EQ (kernel.getOscillator (j).m_step[1], std::sin (phi));
                    if (j > 0)
                    {
                        // Each oscillator's angle is half the one before. Doubling a double is
                        // exact, so the comparison can use equality.
                        EXPECT_EQ (phi * 2.0, previous);
                    }
                    previous = phi;
                }
                // Dividing by a power of two is exact, so the two ways of writing pi/4096 round to
                // the same double.
                EXPECT_EQ (halfPi / 2048.0, 3.14159265358979323846 / 4096.0);
            }
        });
    }
}

TEST (FFTKernelTables, FloatKernelsHoldTheDoubleTablesRoundedToFloat)
{
    // A float kernel and a double kernel of length 2^15. The checks below require each float table
    // to hold the double table's values rounded to float, not values computed again in float.
    const auto& f = FFTKernelPools::floatKernel<15> (15);
    const auto& d = FFTKernelPools::doubleKernel<15> (0);
    ASSERT_EQ (f.getCosTable().count, 1024);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ (f.getCosTable().data[i], (float) d.getCosTable().data[i]);
    for (int i = 0; i < (1 << 15) / 4; ++i)
        ASSERT_EQ (f.getBitReversalTable().data[i], d.getBitReversalTable().data[i]);
    // 2^15 has three oscillators (15 - 12).
    for (int j = 0; j < 3; ++j)
    {
        EXPECT_EQ (f.getOscillator (j).m_step[0], (float) d.getOscillator (j).m_step[0]);
        EXPECT_EQ (f.getOscillator (j).m_step[1], (float) d.getOscillator (j).m_step[1]);
    }
}

//==============================================================================
TEST (FFTTransforms, ExactCasesComeOutExact)
{
    for (const int l2 : allLog2Lengths())
    {
        const int N = 1 << l2, half = N / 2;
        SCOPED_TRACE (testing::Message() << "N = " << N);
        std::vector<double> x ((size_t) N), f ((size_t) N);

        // Impulse at 0: every real part 1, every imaginary part 0.
        std::fill (x.begin(), x.end(), 0.0);
        x[0] = 1.0;
        FFTEngine::forward (N, f.data(), x.data());
        for (int k = 0; k < N; ++k)
            ASSERT_EQ (f[(size_t) k], k <= half ? 1.0 : 0.0) << "impulse, f[" << k << "]";

        // Constant 1: f[0] = N, 0 elsewhere.
        std::fill (x.begin(), x.end(), 1.0);
        FFTEngine::forward (N, f.data(), x.data());
        for (int k = 0; k < N; ++k)
            ASSERT_EQ (f[(size_t) k], k == 0 ? (double) N : 0.0) << "constant, f[" << k << "]";

        // (-1)^n: f[N/2] = N, 0 elsewhere.
        for (int n = 0; n < N; ++n)
            x[(size_t) n] = (n % 2 == 0) ? 1.0 : -1.0;
        FFTEngine::forward (N, f.data(), x.data());
        for (int k = 0; k < N; ++k)
            ASSERT_EQ (f[(size_t) k], k == half ? (double) N : 0.0) << "alternating, f[" << k << "]";

        // Inverse of f[0] = 1 is all ones; of f[N/2] = 1 it is (-1)^n.
        std::fill (f.begin(), f.end(), 0.0);
        f[0] = 1.0;
        FFTEngine::inverse (N, f.data(), x.data());
        for (int n = 0; n < N; ++n)
            ASSERT_EQ (x[(size_t) n], 1.0) << "inverse of bin 0, x[" << n << "]";

        std::fill (f.begin(), f.end(), 0.0);
        f[(size_t) half] = 1.0;
        FFTEngine::inverse (N, f.data(), x.data());
        for (int n = 0; n < N; ++n)
            ASSERT_EQ (x[(size_t) n], (n % 2 == 0) ? 1.0 : -1.0) << "inverse of bin N/2, x[" << n << "]";
    }
}

TEST (FFTTransforms, SignConventionOfSineCosineAndShiftedImpulse)
{
    const double twoPi = 6.283185307179586476925;
    for (const int l2 : allLog2Lengths())
    {
        const int N = 1 << l2, half = N / 2;
        SCOPED_TRACE (testing::Message() << "N = " << N);
        // The tolerance scales with N and is a thousand times looser above 4096, for example
        // 4.1e-9 at 4096 and 8.2e-6 at 8192.
        const double tolerance = (l2 <= 12 ? 1e-12 : 1e-9) * N;
        std::vector<double> x ((size_t) N), f ((size_t) N);

        for (int n = 0; n < N; ++n)
            x[(size_t) n] = std::sin (twoPi * n / N);
        FFTEngine::forward (N, f.data(), x.data());
        // Under the e^(+i) sign, a sine puts +N/2 into the imaginary slot of bin 1, f[half + 1].
        // The opposite sign convention would give -N/2 there, so this check fixes the sign.
        EXPECT_NEAR (f[(size_t) half + 1], half, tolerance) << "sine: imaginary part of bin 1 is +N/2";
        for (int k = 0; k < N; ++k)
        {
            if (k != half + 1)
            {
                ASSERT_NEAR (f[(size_t) k], 0.0, tolerance) << "sine, f[" << k << "]";
            }
        }

        for (int n = 0; n < N; ++n)
            x[(size_t) n] = std::cos (twoPi * n / N);
        FFTEngine::forward (N, f.data(), x.data());
        EXPECT_NEAR (f[1], half, tolerance);
        for (int k = 0; k < N; ++k)
        {
            if (k != 1)
            {
                ASSERT_NEAR (f[(size_t) k], 0.0, tolerance) << "cosine, f[" << k << "]";
            }
        }

        // Impulse at n = 1: f[k] = cos (2 pi k / N), f[N/2 + k] = +sin (2 pi k / N).
        std::fill (x.begin(), x.end(), 0.0);
        x[1] = 1.0;
        // An impulse at n = 1 turns every bin into the twiddle itself, e^(+2 pi i k / N), so the
        // real parts give cos and the imaginary slots give +sin.
        FFTEngine::forward (N, f.data(), x.data());
        const double small = l2 <= 12 ? 1e-15 : 1e-11;   // the forward tolerances of FFTAccuracy
        for (int k = 0; k <= half; ++k)
            ASSERT_NEAR (f[(size_t) k], std::cos (twoPi * k / N), small) << "k = " << k;
        for (int k = 1; k < half; ++k)
            ASSERT_NEAR (f[(size_t) (half + k)], std::sin (twoPi * k / N), small) << "k = " << k;

        // Inverse of f[N/2 + 1] = 1 alone: 2 sin (2 pi n / N).
        std::fill (f.begin(), f.end(), 0.0);
        f[(size_t) half + 1] = 1.0;
        // By the inverse's formula, an imaginary part of 1 in bin 1 alone gives 2·sin(2 pi n / N).
        // The tolerance is ten times the forward one.
        FFTEngine::inverse (N, f.data(), x.data());
        for (int n = 0; n < N; ++n)
            ASSERT_NEAR (x[(size_t) n], 2.0 * std::sin (twoPi * n / N), 10.0 * small) << "n = " << n;
    }
}

//==============================================================================
TEST (FFTTransforms, LengthsOutsideTheTenLeaveEveryArrayUntouched)
{
    const double sentinel = -12345.678;
    // The lengths cover a non-power of two, zero, one, a negative value, 128 just below the ten,
    // 255 and 257 on either side of 256, a power of two times three, and two powers above 131072.
    for (const int N : { 1000, 0, 1, -256, 128, 255, 257, 384, 262144, 1 << 20 })
    {
        SCOPED_TRACE (testing::Message() << "N = " << N);
        // Each array is at least 16 long plus 64 spare sentinels, so a write past N, or a write
        // for a zero or negative N, would show. For N = -256, max gives 16.
        const size_t size = (size_t) std::max (N, 16) + 64;
        std::vector<double> in (size, sentinel), out (size, sentinel);

        FFTEngine::forward (N, out.data(), in.data());
        FFTEngine::inverse (N, in.data(), out.data());
        FFTEngine::rescale (N, out.data());

        for (size_t i = 0; i < size; ++i)
        {
            ASSERT_EQ (in[i], sentinel) << "input " << i;
            ASSERT_EQ (out[i], sentinel) << "output " << i;
        }
    }

    // Calls with these lengths must not acquire a slot and keep it.
    for (int l2 = FFTLengths::minLog2; l2 <= FFTLengths::maxLog2; ++l2)
        for (int slot = 0; slot < FFTEngine::kernelsPerLength; ++slot)
            ASSERT_EQ (FFTEngine::getKernelSlotBusy (l2, slot), 0);
}
