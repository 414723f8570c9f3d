#pragma once

/** The level factor of the frequency-domain observers for a transform length, times
    0.44878614 (single precision): 4096 points give 0.44878614; lengths outside the ten
    (256 .. 131072) count as 4096. */
float spectrumSizeScale (int fftSize) noexcept;
