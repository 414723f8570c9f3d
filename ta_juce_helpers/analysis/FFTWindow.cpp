/*
 * Builds the coefficient table once, at construction or on build, and then multiplies samples by
 * it in place. Both apply overloads go through applyTo, which is bounded by the window length or
 * by a shorter buffer.
 */
#include "ta_juce_helpers/analysis/FFTWindow.h"

#include <algorithm>
#include <cmath>

FFTWindow::FFTWindow (int length, int type)
    : m_length (length), m_type (type)
{
    build();
}

void FFTWindow::build()
{
    const int count = std::max (m_length, 0);
    m_coefficients.reset();
    // Value-initialisation zero-fills the table, which is why an unknown type returns with every
    // coefficient 0. A negative length gives an empty table.
    m_coefficients.reset (new float[(size_t) count]());

    if (m_type < rectangular || m_type > blackmanHarris)
        return;   // unknown type: every coefficient stays 0

    // The constants are the float values, widened.
    const double hammingA0 = (double) 0.53836f, hammingA1 = (double) 0.46164f;
    const double blackmanA0 = (double) 0.42f, blackmanA2 = (double) 0.08f;
    const double harrisA0 = (double) 0.35875f, harrisA1 = (double) 0.48829f;
    const double harrisA2 = (double) 0.14128f, harrisA3 = (double) 0.01168f;

    // For length 1 the divisor is 0; the step is still computed but is replaced inside the loop.
    const double step = 6.283185307179586 / (double) (m_length - 1);

    for (int i = 0; i < count; ++i)
    {
        double x = (double) i * step;
        // Example: for length 5 the step is pi/2, and at i = 2 this gives x = pi. Hann is then 0.5
        // - 0.5 cos pi = 1, the peak at the centre.
        double x2 = (double) i * (step + step);
        double x3 = (double) i * (step * 3.0);

        if (m_length == 1)
        {
            // The step is undefined; the lone coefficient is the window's peak.
            x = 3.141592653589793;
            x2 = x + x;
            x3 = x * 3.0;
        }

        double value = 1.0;
        switch (m_type)
        {
            case hamming:        value = hammingA0 - hammingA1 * std::cos (x); break;
            case hann:           value = 0.5 - 0.5 * std::cos (x); break;
            case blackman:       value = blackmanA0 - 0.5 * std::cos (x) + blackmanA2 * std::cos (x2); break;
            case blackmanHarris: value = harrisA0 - harrisA1 * std::cos (x) + harrisA2 * std::cos (x2) - harrisA3 * std::cos (x3); break;
            default:             break;
        }

        // The value is rounded to float only after the whole sum is evaluated in double.
        m_coefficients[(size_t) i] = (float) value;
    }
}

void FFTWindow::applyTo (float* samples, int count) const noexcept
{
    const float* c = m_coefficients.get();
    for (int i = 0; i < count; ++i)
        samples[i] = c[i] * samples[i];
}

void FFTWindow::apply (float* samples) const noexcept
{
    applyTo (samples, m_length);
}

void FFTWindow::apply (juce::AudioBuffer<float>& buffer) const noexcept
{
    // A buffer of 256 samples under a window of 512 is windowed over its 256 samples in each
    // channel.
    const int count = std::min (m_length, buffer.getNumSamples());
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        applyTo (buffer.getWritePointer (ch), count);
}
