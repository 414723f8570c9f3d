#pragma once

#include "ta_juce_helpers/fft/FFTBuffer.h"
#include "ta_juce_helpers/fft/FFTOscillator.h"
#include "ta_juce_helpers/fft/FFTRealTransform.h"

#include <cmath>
#include <cstdint>
#include <type_traits>

/** One ready real FFT of length N = 2^L2: its work buffer and its own tables.

    The tables are built once, here, and never change: the bit-reversal table (N/4 entries),
    the cosine table (C = min(N/4, 1024) entries of cos(i * (pi/2)/C)) and, for N >= 8192,
    the steps of L2 - 12 oscillators that give the twiddles of the passes whose table would
    be finer than 1024 entries. Angles and cosines are computed in double precision; a float
    kernel stores them rounded to float. A transform writes the work buffer and the
    oscillator rotations, so a kernel serves one transform at a time; it is never copied.

    Only double kernels have transforms (forward, inverse, rescale: FFTRealTransform).
*/
template <typename T, int L2>
class FFTKernel
{
    static_assert (L2 >= 8 && L2 <= 17, "lengths are 256 .. 131072");

public:
    static constexpr int size = 1 << L2;                              // N
    static constexpr int cosTableSize = size / 4 < 1024 ? size / 4 : 1024;   // C
    static constexpr int numOscillators = L2 > 13 ? L2 - 12 : 1;      // M = max (1, L2 - 12)

    FFTKernel()
    {
        // If an allocation throws, the buffers allocated so far are released by their own
        // destructors (cosine table, bit-reversal table, work buffer: the reverse order).
        m_workBuffer.allocate (size);
        m_bitReversal.allocate (size / 4);
        m_cosTable.allocate (cosTableSize);

        for (int i = 0; i < size / 4; ++i)
        {
            uint32_t a = 4u * (uint32_t) i, r = 0;
            for (int bit = 0; bit < L2; ++bit)
            {
                r = (r << 1) | (a & 1u);
                a >>= 1;
            }
            m_bitReversal.data[i] = (int32_t) r;
        }

        const double delta = halfPi / (double) cosTableSize;
        for (int i = 0; i < cosTableSize; ++i)
            m_cosTable.data[i] = (T) std::cos ((double) i * delta);

        if constexpr (L2 >= 13)
        {
            for (int j = 0; j < numOscillators; ++j)
            {
                const double phi = halfPi / (double) (1024 << (j + 1));
                m_oscillators[j].m_step[0] = (T) std::cos (phi);
                m_oscillators[j].m_step[1] = (T) std::sin (phi);
            }
        }
    }

    ~FFTKernel()
    {
        m_cosTable.release();
        m_bitReversal.release();
        m_workBuffer.release();
    }

    FFTKernel (const FFTKernel&) = delete;
    FFTKernel& operator= (const FFTKernel&) = delete;

    /** f = the half-complex spectrum of x (f, x and the work buffer distinct). */
    void forward (double* f, const double* x) noexcept
    {
        static_assert (std::is_same_v<T, double>, "only double kernels transform");
        FFTRealTransform<L2>::forward (view(), f, x);
    }

    /** x = the unscaled inverse (N times the signal) of the half-complex spectrum f. */
    void inverse (const double* f, double* x) noexcept
    {
        static_assert (std::is_same_v<T, double>, "only double kernels transform");
        FFTRealTransform<L2>::inverse (view(), f, x);
    }

    /** x[n] *= 1/N; reads nothing of the kernel. */
    void rescale (double* x) noexcept
    {
        static_assert (std::is_same_v<T, double>, "only double kernels transform");
        FFTRealTransform<L2>::rescale (x);
    }

    const FFTBuffer<T>& getWorkBuffer() const noexcept               { return m_workBuffer; }
    const FFTBuffer<int32_t>& getBitReversalTable() const noexcept   { return m_bitReversal; }
    const FFTBuffer<T>& getCosTable() const noexcept                 { return m_cosTable; }
    const FFTOscillator<T>& getOscillator (int j) const noexcept     { return m_oscillators[j]; }

private:
    static constexpr double halfPi = 3.14159265358979323846 / 2.0;

    FFTKernelView view() noexcept
    {
        return { m_workBuffer.data, m_bitReversal.data, m_cosTable.data, m_oscillators };
    }

    FFTBuffer<T> m_workBuffer;
    FFTBuffer<int32_t> m_bitReversal;
    FFTBuffer<T> m_cosTable;
    FFTOscillator<T> m_oscillators[numOscillators];
};
