#pragma once

#include <juce_graphics/juce_graphics.h>

/** The soft-edged mask of the surround panel display: opaque black outside a circle about the
    image centre, transparent inside, blurred once along y and once along x. Pure computation:
    any thread. */
namespace ta
{
/** One blur pass along x (horizontal) or y: every pixel becomes addColours of its previous
    neighbour x 0.27901, itself x 0.44198 and its next neighbour x 0.27901; a neighbour outside
    the image counts as opaque black. */
juce::Image surroundMaskBlurPass (const juce::Image& source, bool horizontal);

/** The mask of a w x h component for a circle of this radius; an invalid image for an empty size. */
juce::Image makeSurroundMaskImage (int width, int height, float radius);

/** Whether two images have the same size and the same pixels (two invalid images are equal). */
bool imagesAreEqual (const juce::Image& a, const juce::Image& b);
} // namespace ta
