#pragma once

#include <cmath>

/** ln(10) / 20 = 0.11512925464970229, computed when the library loads: every level conversion
    of the spectral toolkit uses it. Written once before any other code runs, then only read. */
extern const double g_decibelFactor;

namespace ta
{
/** gain = exp(dB x g_decibelFactor). */
inline double decibelsToGain (double decibels) noexcept    { return std::exp (decibels * g_decibelFactor); }

/** dB = ln(gain) / g_decibelFactor (-inf for 0, NaN for a negative gain). */
inline double gainToDecibels (double gain) noexcept        { return std::log (gain) / g_decibelFactor; }
} // namespace ta
