// Speed of the FFT engine: microseconds per forward and per inverse transform for every
// length, for the production kernels (through FFTEngine, with the pool taken and given
// back), the plain transcription of the transform kept in the test tree, and FFTW with
// FFTW_MEASURE plans, taking the faster of its two real transforms for each length and
// direction (r2r half-complex, as the engine's layout, or r2c / c2r). Also the time to
// build all twenty pools, as the library does when it loads. Single thread.
//
// Goal: production no slower than the transcription and within 2x of FFTW.

#include "ta_juce_helpers/fft/FFTEngine.h"
#include "ta_juce_helpers/fft/FFTKernelPools.h"
#include "ta_juce_helpers/fft/FFTLengths.h"
#include "ta_juce_helpers/fft/FFTKernelPool.h"
#include "fft/FFTReferenceTransform.h"

#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

/** The best over batches of the time per call, in microseconds (the least disturbed by
    other work on the machine). */
double microsecondsPerCall (const std::function<void()>& call, int N)
{
    // Each batch covers about 2 MiB of doubles: 2^21 / (8N) calls. That gives 1024 calls at N =
    // 256, and the floor of 4 calls at N = 131072.
    const int perBatch = std::max (4, (1 << 21) / (N * 8));
    // One untimed call first keeps first-use costs out of the batches.
    call();   // warm
    double best = 1e30;
    for (int b = 0; b < 15; ++b)
    {
        const auto start = Clock::now();
        for (int r = 0; r < perBatch; ++r)
            call();
        const std::chrono::duration<double, std::micro> elapsed = Clock::now() - start;
        best = std::min (best, elapsed.count() / perBatch);
    }
    return best;
}

// The length must be a template argument, so tablesFor maps the runtime log2 onto fixed
// instantiations. Each one reads pool 0's double kernel.
template <int L2>
const FFTKernel<double, L2>& tableKernel() { return FFTKernelPools::doubleKernel<L2> (0); }

fft_reference::Tables tablesFor (int l2)
{
    // Any value not listed, 17 included, gets the 2^17 tables.
    switch (l2)
    {
        case 8:  return fft_reference::tablesOf (tableKernel<8>(), 8);
        case 9:  return fft_reference::tablesOf (tableKernel<9>(), 9);
        case 10: return fft_reference::tablesOf (tableKernel<10>(), 10);
        case 11: return fft_reference::tablesOf (tableKernel<11>(), 11);
        case 12: return fft_reference::tablesOf (tableKernel<12>(), 12);
        case 13: return fft_reference::tablesOf (tableKernel<13>(), 13);
        case 14: return fft_reference::tablesOf (tableKernel<14>(), 14);
        case 15: return fft_reference::tablesOf (tableKernel<15>(), 15);
        case 16: return fft_reference::tablesOf (tableKernel<16>(), 16);
        default: return fft_reference::tablesOf (tableKernel<17>(), 17);
    }
}

/** Builds a full set of twenty pools (double, then float, by rising length) and frees it. */
struct AllPools
{
    // Members are built in declaration order: double lengths 8 to 17, then float 8 to 17, for
    // twenty pools in all. Constructing this struct is the load-time cost being timed.
    FFTKernelPool<double, 8> d8; FFTKernelPool<double, 9> d9; FFTKernelPool<double, 10> d10;
    FFTKernelPool<double, 11> d11; FFTKernelPool<double, 12> d12; FFTKernelPool<double, 13> d13;
    FFTKernelPool<double, 14> d14; FFTKernelPool<double, 15> d15; FFTKernelPool<double, 16> d16;
    FFTKernelPool<double, 17> d17;
    FFTKernelPool<float, 8> f8; FFTKernelPool<float, 9> f9; FFTKernelPool<float, 10> f10;
    FFTKernelPool<float, 11> f11; FFTKernelPool<float, 12> f12; FFTKernelPool<float, 13> f13;
    FFTKernelPool<float, 14> f14; FFTKernelPool<float, 15> f15; FFTKernelPool<float, 16> f16;
    FFTKernelPool<float, 17> f17;
};
}

int main()
{
    std::printf ("FFT engine, single thread, microseconds per transform (best of 15 batches)\n\n");
    std::printf ("%7s | %9s %9s %9s | %9s %9s %9s | %8s %8s | %s\n",
                 "N", "fwd prod", "fwd plain", "fwd FFTW", "inv prod", "inv plain", "inv FFTW",
                 "prod/pln", "prod/FFTW", "bits");

    // One row is kept per length so that the second table can show each FFTW transform on its own.
    struct FftwRow { int N; double r2r, hc2r, r2c, c2r; };
    std::vector<FftwRow> fftwRows;
    bool allIdentical = true;
    // Fixed seeds keep the inputs the same from run to run.
    std::mt19937_64 rng (12345);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);

    for (int l2 = FFTLengths::minLog2; l2 <= FFTLengths::maxLog2; ++l2)
    {
        const int N = 1 << l2;
        std::vector<double> x ((size_t) N), f ((size_t) N), y ((size_t) N), fr ((size_t) N), yr ((size_t) N), w ((size_t) N);
        for (auto& v : x)
            v = dist (rng);

        const auto tables = tablesFor (l2);

        double* fin = fftw_alloc_real ((size_t) N);
        double* fout = fftw_alloc_real ((size_t) N);
        fftw_complex* cbuf = fftw_alloc_complex ((size_t) (N / 2 + 1));
        // FFTW_MEASURE planning may overwrite the arrays it is given. That is why x is copied into
        // fin only after all four plans exist.
        fftw_plan fwdPlan = fftw_plan_r2r_1d (N, fin, fout, FFTW_R2HC, FFTW_MEASURE);
        fftw_plan invPlan = fftw_plan_r2r_1d (N, fin, fout, FFTW_HC2R, FFTW_MEASURE);
        fftw_plan r2cPlan = fftw_plan_dft_r2c_1d (N, fin, cbuf, FFTW_MEASURE);
        // FFTW_DESTROY_INPUT lets c2r overwrite cbuf. A fresh r2c result is therefore placed there
        // before c2r is timed.
        fftw_plan c2rPlan = fftw_plan_dft_c2r_1d (N, cbuf, fout, FFTW_MEASURE | FFTW_DESTROY_INPUT);
        std::copy (x.begin(), x.end(), fin);

        const double fwdProd = microsecondsPerCall ([&] { FFTEngine::forward (N, f.data(), x.data()); }, N);
        const double fwdPlain = microsecondsPerCall ([&] { fft_reference::forward (tables, fr.data(), x.data(), w.data()); }, N);
        const double fwdR2r = microsecondsPerCall ([&] { fftw_execute (fwdPlan); }, N);
        const double fwdR2c = microsecondsPerCall ([&] { fftw_execute (r2cPlan); }, N);
        // Each direction reports the faster of FFTW's two forms.
        const double fwdFftw = std::min (fwdR2r, fwdR2c);

        // f is set to the spectrum of x so that the inverse timings start from a real spectrum.
        FFTEngine::forward (N, f.data(), x.data());
        const double invProd = microsecondsPerCall ([&] { FFTEngine::inverse (N, f.data(), y.data()); }, N);
        const double invPlain = microsecondsPerCall ([&] { fft_reference::inverse (tables, f.data(), yr.data(), w.data()); }, N);
        // fin receives the engine's spectrum, which hc2r reads in the same half-complex layout.
        std::copy (f.begin(), f.end(), fin);
        const double invHc = microsecondsPerCall ([&] { fftw_execute (invPlan); }, N);
        fftw_execute (r2cPlan);   // a valid spectrum to start from; c2r may overwrite it
        const double invC2r = microsecondsPerCall ([&] { fftw_execute (c2rPlan); }, N);
        const double invFftw = std::min (invHc, invC2r);
        fftwRows.push_back ({ N, fwdR2r, invHc, fwdR2c, invC2r });

        // Both paths are recomputed once on the same input before the check, after the many timed
        // calls over these buffers.
        FFTEngine::forward (N, f.data(), x.data());
        fft_reference::forward (tables, fr.data(), x.data(), w.data());
        FFTEngine::inverse (N, f.data(), y.data());
        fft_reference::inverse (tables, f.data(), yr.data(), w.data());
        // Spectra and inverse outputs must match the transcription bit for bit. Any difference
        // prints DIFFERENT and makes the exit status 1.
        const bool identical = std::memcmp (f.data(), fr.data(), (size_t) N * sizeof (double)) == 0
                            && std::memcmp (y.data(), yr.data(), (size_t) N * sizeof (double)) == 0;
        allIdentical = allIdentical && identical;

        // Each ratio is the larger of the two directions. For example, forward 1.1 and inverse 0.9
        // print 1.1.
        std::printf ("%7d | %9.2f %9.2f %9.2f | %9.2f %9.2f %9.2f | %8.2f %8.2f | %s\n",
                     N, fwdProd, fwdPlain, fwdFftw, invProd, invPlain, invFftw,
                     std::max (fwdProd / fwdPlain, invProd / invPlain),
                     std::max (fwdProd / fwdFftw, invProd / invFftw),
                     identical ? "identical" : "DIFFERENT");

        // Plans and FFTW buffers are freed for each length before the next is built.
        fftw_destroy_plan (fwdPlan);
        fftw_destroy_plan (invPlan);
        fftw_destroy_plan (r2cPlan);
        fftw_destroy_plan (c2rPlan);
        fftw_free (cbuf);
        fftw_free (fin);
        fftw_free (fout);
    }

    std::printf ("\n(prod/pln and prod/FFTW: the larger ratio of the two directions; goal <= 1 and <= 2)\n");

    std::printf ("\nFFTW by transform, microseconds: half-complex r2r (the engine's layout) and r2c / c2r\n");
    std::printf ("%7s | %9s %9s | %9s %9s\n", "N", "r2r", "hc2r", "r2c", "c2r");
    for (const auto& row : fftwRows)
        std::printf ("%7d | %9.2f %9.2f | %9.2f %9.2f\n", row.N, row.r2r, row.hc2r, row.r2c, row.c2r);

    // The production kernels in each instruction-set variant this processor runs.
    const char* setNames[] = { "baseline (SSE2)", "AVX2", "AVX-512" };
    // The set names are indexed by the integer value of the best instruction set the processor
    // runs.
    std::printf ("\nproduction kernels by instruction set, forward / inverse microseconds (in use: %s)\n%7s",
                 setNames[(int) FFTInstructionSets::best()], "N");
    for (int s = 0; s <= (int) FFTInstructionSets::best(); ++s)
        std::printf (" | %19s", setNames[s]);
    std::printf ("\n");
    for (int l2 = FFTLengths::minLog2; l2 <= FFTLengths::maxLog2; ++l2)
    {
        const int N = 1 << l2;
        std::vector<double> x ((size_t) N), f ((size_t) N), y ((size_t) N);
        for (auto& v : x)
            v = dist (rng);
        std::printf ("%7d", N);
        for (int s = 0; s <= (int) FFTInstructionSets::best(); ++s)
        {
            // limit caps the instruction set for the calls that follow, so each set up to the best
            // is timed in turn.
            FFTInstructionSets::limit ((FFTInstructionSet) s);
            const double fwd = microsecondsPerCall ([&] { FFTEngine::forward (N, f.data(), x.data()); }, N);
            const double inv = microsecondsPerCall ([&] { FFTEngine::inverse (N, f.data(), y.data()); }, N);
            std::printf (" | %9.2f %9.2f", fwd, inv);
        }
        std::printf ("\n");
    }
    // The cap is set back to the highest set, avx512, after the per-set timings.
    FFTInstructionSets::limit (FFTInstructionSet::avx512);

    // Only construction is timed; the pools are freed after the clock is read.
    const auto start = Clock::now();
    auto pools = std::make_unique<AllPools>();
    const std::chrono::duration<double, std::milli> buildTime = Clock::now() - start;
    pools.reset();
    std::printf ("building all twenty pools (as at library load): %.1f ms\n", buildTime.count());

    // The exit status reflects only bit identity with the transcription, not the speed goals.
    return allIdentical ? 0 : 1;
}
