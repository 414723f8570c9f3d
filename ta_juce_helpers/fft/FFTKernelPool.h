#pragma once

#include "ta_juce_helpers/fft/FFTKernel.h"

/** Sixteen kernels of one element type and one length, built in slot order and destroyed
    from slot 15 down to slot 0 (as any array). If building one throws, the kernels already
    built are destroyed in reverse order and the exception goes on. */
template <typename T, int L2>
class FFTKernelPool
{
public:
    static constexpr int numKernels = 16;

    FFTKernel<T, L2>& kernel (int slot) noexcept               { return m_kernels[slot]; }
    const FFTKernel<T, L2>& kernel (int slot) const noexcept   { return m_kernels[slot]; }

private:
    FFTKernel<T, L2> m_kernels[numKernels];
};
