#pragma once

// What is on the screen, read back from the X server: what a user would see, the plug-ins'
// own windows (and their OpenGL surfaces) included.

#include "XDisplay.h"

namespace tahost
{

/** The pixels of a screen area (the whole screen when area is empty), as an opaque ARGB image.
    Returns a null image when the area lies outside the screen or the server refuses. */
juce::Image captureScreen (const XDisplay& display, juce::Rectangle<int> area = {});

/** How many pixels of two images of one size differ by more than `tolerance` in any channel
    (every pixel when the sizes differ). */
int countDifferentPixels (const juce::Image& a, const juce::Image& b, int tolerance = 0);

/** How many distinct colours the image has, counting up to `limit`: a freshly mapped window
    that nothing drew into yet is one flat colour. */
int countColours (const juce::Image& image, int limit = 16);

} // namespace tahost
