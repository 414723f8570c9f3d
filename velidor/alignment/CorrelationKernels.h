#pragma once

/** The instruction set a correlation runs on. Every kernel gives the same bits. */
enum class CorrelationKernel
{
    automatic,   // the fastest one this processor supports
    scalar,
    sse2,
    avx2,
    avx512
};

/** What the exact sums of a run of consecutive lags k0 .. k0 + count - 1 need. */
struct LagSumInput
{
    const float* xs;       // channel from the first sample of the window (index start)
    const float* ys;       // reference from the first sample of the window
    const float* xm;       // channel at the run's first lag: xs + k0
    const float* ym;       // reference at the run's first lag: ys + k0
    const double* xxm;     // (double) (xm[j] * xm[j]), product in single precision, j < count + W - 1
    const double* yym;     // (double) (ym[j] * ym[j])
    int windowLength;
};

/** The four lag-dependent sums of the lags k0 + j, j < count (outputs indexed by j):
      sxyA[j] = sum x[i] y[i+k],  syyA[j] = sum y[i+k]^2,
      sxyB[j] = sum y[i] x[i+k],  sxxB[j] = sum x[i+k]^2,
    over the window i = start .. start + W - 1, each product in single precision, each sum in
    double precision in ascending i. Every kernel gives the same bits. */
using LagSumKernel = void (*) (const LagSumInput& in, int count,
                               double* sxyA, double* syyA, double* sxyB, double* sxxB);

namespace CorrelationKernels
{
    bool isSupported (CorrelationKernel kernel);
    CorrelationKernel bestSupported();
    const char* getName (CorrelationKernel kernel);

    /** The kernel's function (automatic: the best supported one). */
    LagSumKernel get (CorrelationKernel kernel);
}
