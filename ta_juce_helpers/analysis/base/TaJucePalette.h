#pragma once

#include <juce_graphics/juce_graphics.h>

/** The opaque colour of palette step 0..35 (row) and scale 0..16 (column).
    Any index outside the table gives transparent black, which draws nothing. */
juce::Colour getPaletteStepColour (int step, int scale) noexcept;

/** The colour at a position along one scale (a column read down steps 0..34): position x 35,
    clamped to 0..34 (a NaN position counts as 34), blends the two neighbouring steps with
    juce::Colour::interpolatedWith by its fraction. Position 0 is step 0; from 34/35 up it is
    step 34, so the greys are never reached. A scale outside 0..16 gives transparent black. */
juce::Colour getPaletteColour (float position, int scale) noexcept;
