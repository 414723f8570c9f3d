#pragma once

/** The ten transform lengths of the FFT engine, N = 2^L2 for L2 = 8 .. 17. */
namespace FFTLengths
{
    constexpr int minLog2 = 8;
    constexpr int maxLog2 = 17;
    constexpr int numLengths = maxLog2 - minLog2 + 1;

    /** log2 N when N is one of the ten lengths, else -1. */
    constexpr int log2Of (int n) noexcept
    {
        for (int l2 = minLog2; l2 <= maxLog2; ++l2)
            if (n == (1 << l2))
                return l2;
        return -1;
    }
}
