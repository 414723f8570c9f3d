#pragma once

#include <juce_graphics/juce_graphics.h>

/** The process-wide cache of the rounded buttons' corner images: one white image per corner
    radius and set of flat sides (filled, or as an outline), made once and never evicted.

    An image of width w = 2 x radius is a white ellipse filling the image, with the quadrants of
    the flat sides filled square. 16 rows, one per flat-sides value 0-15 (other values use
    row 0), each sorted by width; one lock guards every lookup. Any thread.
*/
namespace TaJuceCornerImageCache
{
/** Bits of flatSides: 1 left, 2 right, 4 top, 8 bottom side drawn square. */
enum FlatSides { flatLeft = 1, flatRight = 2, flatTop = 4, flatBottom = 8 };

/** The image for (radius, flatSides); an invalid image for a radius below 1. */
juce::Image getImage (int cornerRadius, int flatSides);

/** The outline form, for controls drawn as frames: a one-pixel white ellipse outline over the
    whole image, drawn at its size, each flat quadrant cleared and edged with straight
    one-pixel lines along its outer sides. Kept in rows of its own; an invalid image for a
    radius below 1 (a corner radius of 0 draws nothing). */
juce::Image getOutlineImage (int cornerRadius, int flatSides);

/** Images held in a row of the filled (or the outline) form (tests). */
int getNumImagesInRow (int flatSides, bool outline = false);
} // namespace TaJuceCornerImageCache
