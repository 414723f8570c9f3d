/*
 * Builds the panel display's soft-edged mask. A hard circle image is drawn first, opaque black
 * outside the radius and transparent inside. It then goes through two separable three-tap blur
 * passes, first along y and then along x. imagesAreEqual lets the caller skip handing over a mask
 * whose pixels have not changed.
 */
#include "ta_juce_helpers/analysis/surround/SurroundMaskImage.h"

#include "ta_juce_helpers/analysis/surround/SurroundColours.h"

namespace ta
{
juce::Image surroundMaskBlurPass (const juce::Image& source, bool horizontal)
{
    const int w = source.getWidth(), h = source.getHeight();
    juce::Image result (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);
    // Neighbours beyond the border read as opaque black, so the blur darkens the image edges
    // instead of letting the transparent inside spread to the frame.
    const juce::Colour outside (0xff000000);

    const auto at = [&] (int x, int y)
    {
        return (x < 0 || y < 0 || x >= w || y >= h) ? outside : in.getPixelColour (x, y);
    };
    const int dx = horizontal ? 1 : 0, dy = horizontal ? 0 : 1;

    // The weights sum to 1 (2 x 0.27901 + 0.44198), so a uniform area keeps its colour. Reads come
    // from source and writes go to a separate image, so a pass never sees its own output.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.setPixelColour (x, y, addColours (scaleColour (at (x - dx, y - dy), 0.27901f),
                                                  scaleColour (at (x, y), 0.44198f),
                                                  scaleColour (at (x + dx, y + dy), 0.27901f)));
    return result;
}

juce::Image makeSurroundMaskImage (int width, int height, float radius)
{
    if (width <= 0 || height <= 0)
        return {};

    juce::Image first (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    {
        juce::Image::BitmapData pixels (first, juce::Image::BitmapData::writeOnly);
        const float cx = (float) width / 2.0f, cy = (float) height / 2.0f;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                // Distances are measured from pixel centres. With width 4 the centre is 2.0, and
                // pixels 1 and 2 sit 0.5 on either side of it, which keeps the circle symmetric.
                const float dx = (float) x + 0.5f - cx, dy = (float) y + 0.5f - cy;
                pixels.setPixelColour (x, y, juce::Colour (dx * dx + dy * dy > radius * radius ? 0xff000000u : 0x00000000u));
            }
    }
    const auto second = surroundMaskBlurPass (first, false);
    return surroundMaskBlurPass (second, true);
}

bool imagesAreEqual (const juce::Image& a, const juce::Image& b)
{
    // Two invalid images count as equal; one valid and one invalid are unequal.
    if (! a.isValid() || ! b.isValid())
        return a.isValid() == b.isValid();
    if (a.getBounds() != b.getBounds())
        return false;

    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (pa.getPixelColour (x, y) != pb.getPixelColour (x, y))
                return false;
    return true;
}
} // namespace ta
