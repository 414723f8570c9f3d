#pragma once

// A plain, loop-by-loop transcription of the real transform as the engine defines it: the
// oracle that the production kernels must match to the bit. It is deliberately written
// straight from the definition (one loop per pass, the buffer alternation as defined, the
// oscillator reset per block and advanced before each use) and shares no code with the
// production passes; it reads only the kernel's tables.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace fft_reference
{
/** The tables of one kernel of length 2^log2N. */
struct Tables
{
    int log2N = 0;
    const int32_t* bitReversal = nullptr;          // N/4 entries
    const double* cosTable = nullptr;              // C = min (N/4, 1024) entries
    std::vector<std::array<double, 2>> steps;      // oscillator steps (cos, sin), N >= 8192
};

/** Copies a kernel's table pointers and oscillator steps. */
template <class Kernel>
Tables tablesOf (const Kernel& kernel, int log2N)
{
    Tables t;
    t.log2N = log2N;
    t.bitReversal = kernel.getBitReversalTable().data;
    t.cosTable = kernel.getCosTable().data;
    for (int j = 0; j < std::max (1, log2N - 12); ++j)
        t.steps.push_back ({ kernel.getOscillator (j).m_step[0], kernel.getOscillator (j).m_step[1] });
    return t;
}

/** The twiddle source of the passes: table for p <= 11, oscillator j = p - 12 above. */
class Twiddles
{
public:
    Twiddles (const Tables& t, int p) : m_t (t), m_p (p)
    {
        const int N = 1 << t.log2N;
        m_C = std::min (N / 4, 1024);
        m_d = 1 << (p - 1);
    }

    void startBlock()
    {
        m_rc = 1.0;
        m_rs = 0.0;
    }

    /** The pair of index i; the oscillator form assumes rising i from 1 after startBlock. */
    void pair (int i, double& c, double& s)
    {
        if (m_p <= 11)
        {
            const int t = m_C / m_d;
            c = m_t.cosTable[i * t];
            s = m_t.cosTable[(m_d - i) * t];
        }
        else
        {
            const auto& step = m_t.steps[(size_t) (m_p - 12)];
            const double sc = step[0], ss = step[1];
            const double newRc = m_rc * sc - m_rs * ss;
            const double newRs = m_rc * ss + m_rs * sc;
            m_rc = newRc;
            m_rs = newRs;
            c = m_rc;
            s = m_rs;
        }
    }

private:
    const Tables& m_t;
    int m_p, m_C = 0, m_d = 0;
    double m_rc = 1.0, m_rs = 0.0;
};

/** f = forward transform of x; W is the work buffer (all three distinct, N doubles). */
inline void forward (const Tables& t, double* f, const double* x, double* W)
{
    const int L2 = t.log2N, N = 1 << L2, q = N / 4;
    const double h = std::sqrt (2.0) * 0.5;
    auto out = [&] (int p) { return ((L2 - 1 - p) % 2 == 0) ? f : W; };

    // Pass 1
    double* O = out (1);
    for (int g = 0; g < N / 4; ++g)
    {
        const int r = t.bitReversal[g];
        const double a0 = x[r], a1 = x[r + q], a2 = x[r + 2 * q], a3 = x[r + 3 * q];
        O[4 * g + 1] = a0 - a2;
        O[4 * g + 3] = a1 - a3;
        const double s0 = a0 + a2;
        const double s1 = a1 + a3;
        O[4 * g] = s0 + s1;
        O[4 * g + 2] = s0 - s1;
    }

    // Pass 2
    const double* Sb = O;
    O = out (2);
    for (int b = 0; b < N; b += 8)
    {
        const double* S = Sb + b;
        double* Ob = O + b;
        Ob[0] = S[0] + S[4];
        Ob[4] = S[0] - S[4];
        Ob[2] = S[2];
        Ob[6] = S[6];
        double v = (S[5] - S[7]) * h;
        Ob[1] = S[1] + v;
        Ob[3] = S[1] - v;
        v = (S[5] + S[7]) * h;
        Ob[5] = v + S[3];
        Ob[7] = v - S[3];
    }

    // Passes 3 .. L2 - 1
    for (int p = 3; p <= L2 - 1; ++p)
    {
        const int d = 1 << (p - 1);
        Sb = O;
        O = out (p);
        Twiddles tw (t, p);
        for (int b = 0; b < N; b += 4 * d)
        {
            const double* S = Sb + b;
            double* Ob = O + b;
            tw.startBlock();
            Ob[0] = S[0] + S[2 * d];
            Ob[2 * d] = S[0] - S[2 * d];
            Ob[d] = S[d];
            Ob[3 * d] = S[3 * d];
            for (int i = 1; i <= d - 1; ++i)
            {
                double c, s;
                tw.pair (i, c, s);
                const double u = S[2 * d + i] * c - S[3 * d + i] * s;
                Ob[i] = S[i] + u;
                Ob[2 * d - i] = S[i] - u;
                const double w = S[2 * d + i] * s + S[3 * d + i] * c;
                Ob[2 * d + i] = w + S[d + i];
                Ob[4 * d - i] = w - S[d + i];
            }
        }
    }
}

/** x = unscaled inverse transform of f; W is the work buffer (all distinct). */
inline void inverse (const Tables& t, const double* f, double* x, double* W)
{
    const int L2 = t.log2N, N = 1 << L2, q = N / 4;
    const double h = std::sqrt (2.0) * 0.5;
    auto out = [&] (int p) { return ((p - 1) % 2 == 0) ? x : W; };

    const double* Sb = f;
    double* O = nullptr;

    // Passes L2 - 1 .. 3
    for (int p = L2 - 1; p >= 3; --p)
    {
        const int d = 1 << (p - 1);
        O = out (p);
        Twiddles tw (t, p);
        for (int b = 0; b < N; b += 4 * d)
        {
            const double* S = Sb + b;
            double* Ob = O + b;
            tw.startBlock();
            Ob[0] = S[0] + S[2 * d];
            Ob[2 * d] = S[0] - S[2 * d];
            Ob[d] = S[d] * 2;
            Ob[3 * d] = S[3 * d] * 2;
            for (int i = 1; i <= d - 1; ++i)
            {
                Ob[i] = S[i] + S[2 * d - i];
                Ob[d + i] = S[2 * d + i] - S[4 * d - i];
                double c, s;
                tw.pair (i, c, s);
                const double vr = S[i] - S[2 * d - i];
                const double vi = S[2 * d + i] + S[4 * d - i];
                Ob[2 * d + i] = vr * c + vi * s;
                Ob[3 * d + i] = vi * c - vr * s;
            }
        }
        Sb = O;
    }

    // Pass 2
    O = out (2);
    for (int b = 0; b < N; b += 8)
    {
        const double* S = Sb + b;
        double* Ob = O + b;
        Ob[0] = S[0] + S[4];
        Ob[4] = S[0] - S[4];
        Ob[2] = S[2] * 2;
        Ob[6] = S[6] * 2;
        Ob[1] = S[1] + S[3];
        Ob[3] = S[5] - S[7];
        const double vr = S[1] - S[3];
        const double vi = S[5] + S[7];
        Ob[5] = (vr + vi) * h;
        Ob[7] = (vi - vr) * h;
    }
    Sb = O;

    // Pass 1, into x
    for (int g = 0; g < N / 4; ++g)
    {
        const int r = t.bitReversal[g];
        const double* S = Sb;
        const double b0 = S[4 * g] + S[4 * g + 2];
        const double b2 = S[4 * g] - S[4 * g + 2];
        const double b1 = S[4 * g + 1] * 2;
        const double b3 = S[4 * g + 3] * 2;
        x[r] = b0 + b1;
        x[r + 2 * q] = b0 - b1;
        x[r + q] = b2 + b3;
        x[r + 3 * q] = b2 - b3;
    }
}

/** x[n] *= 2^-L2. */
inline void rescale (int log2N, double* x)
{
    const int N = 1 << log2N;
    const double scale = std::ldexp (1.0, -log2N);
    for (int n = 0; n < N; ++n)
        x[n] = x[n] * scale;
}
}
