#pragma once

#include <juce_graphics/juce_graphics.h>

/** Per-channel linear blend of two ARGB colours: a for t <= 0, b for t >= 1, otherwise each
    8-bit channel a x (1 - t) + b x t in single precision, truncated. */
juce::Colour interpolateColours (juce::Colour a, juce::Colour b, float t) noexcept;
