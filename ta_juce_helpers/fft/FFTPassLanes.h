#pragma once

// Vectors of V doubles (V = 1 is a plain double) and the twiddle sources of the transform
// passes. Part of the passes compiled once per instruction set: see FFTRealTransformPasses.h.

#ifndef TA_FFT_PASSES_NAMESPACE
 #error "define TA_FFT_PASSES_NAMESPACE before including this file"
#endif

#include <cstring>

namespace TA_FFT_PASSES_NAMESPACE
{
template <int V> struct VectorOf;
template <> struct VectorOf<1> { typedef double type; };
template <> struct VectorOf<2> { typedef double type __attribute__ ((vector_size (16))); };
template <> struct VectorOf<4> { typedef double type __attribute__ ((vector_size (32))); };
template <> struct VectorOf<8> { typedef double type __attribute__ ((vector_size (64))); };

template <int V>
struct Lanes
{
    using Vec = typename VectorOf<V>::type;

    static inline __attribute__ ((always_inline)) Vec load (const double* p) noexcept
    {
        Vec v;
        std::memcpy (&v, p, sizeof (v));
        return v;
    }

    static inline __attribute__ ((always_inline)) void store (double* p, Vec v) noexcept
    {
        std::memcpy (p, &v, sizeof (v));
    }

    static inline __attribute__ ((always_inline)) Vec reversed (Vec v) noexcept
    {
        if constexpr (V == 1)
            return v;
        else if constexpr (V == 2)
            return __builtin_shufflevector (v, v, 1, 0);
        else if constexpr (V == 4)
            return __builtin_shufflevector (v, v, 3, 2, 1, 0);
        else
            return __builtin_shufflevector (v, v, 7, 6, 5, 4, 3, 2, 1, 0);
    }

    /** The V values p[-(V-1)] .. p[0], lane j holding p[-j]. */
    static inline __attribute__ ((always_inline)) Vec loadDown (const double* p) noexcept
    {
        return reversed (load (p - (V - 1)));
    }

    /** Stores lane j at p[-j]. */
    static inline __attribute__ ((always_inline)) void storeDown (double* p, Vec v) noexcept
    {
        store (p - (V - 1), reversed (v));
    }
};

/** Twiddle pairs of a pass whose table step is 1: c = cos[i], s = cos[d - i]. */
struct UnitTableTwiddles
{
    const double* cosTable;
    int d;

    double c (int i) const noexcept { return cosTable[i]; }
    double s (int i) const noexcept { return cosTable[d - i]; }

    template <int V> typename Lanes<V>::Vec cv (int i) const noexcept { return Lanes<V>::load (cosTable + i); }
    template <int V> typename Lanes<V>::Vec sv (int i) const noexcept { return Lanes<V>::loadDown (cosTable + d - i); }
};

/** Twiddle pairs gathered into local arrays for the indices from base on. */
struct GatheredTwiddles
{
    const double* cs;
    const double* sn;
    int base;

    double c (int i) const noexcept { return cs[i - base]; }
    double s (int i) const noexcept { return sn[i - base]; }

    template <int V> typename Lanes<V>::Vec cv (int i) const noexcept { return Lanes<V>::load (cs + (i - base)); }
    template <int V> typename Lanes<V>::Vec sv (int i) const noexcept { return Lanes<V>::load (sn + (i - base)); }
};
}
