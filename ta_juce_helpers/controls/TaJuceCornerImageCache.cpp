/*
 * Makes and keeps the white corner images of the rounded buttons. getImage and getOutlineImage
 * check the radius, take the one process-wide lock and hand lookUp the row chosen by the
 * flat-sides bits. lookUp returns an image of the same width already in the row, or draws one with
 * drawCorner or drawOutline and inserts it so the row stays sorted by width. Nothing here removes
 * an image once it is stored. getNumImagesInRow reads a row's size under the same lock.
 */
#include "ta_juce_helpers/controls/TaJuceCornerImageCache.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace
{
// There are sixteen rows per form, indexed by flatSides 0-15. Each row stays sorted by image width
// so lookUp can binary-search it, and the single lock guards all 32 rows.
struct CornerCache
{
    juce::CriticalSection lock;
    std::vector<juce::Image> rows[16], outlineRows[16];
};

// A function-local static is built on first use, and C++ makes its initialisation thread-safe, so
// any thread may make the first call.
CornerCache& cache()
{
    static CornerCache c;
    return c;
}

// Values outside 0-15 fall back to row 0, the fully rounded corner. For example, 17 uses row 0,
// not row 1.
int rowOf (int flatSides) noexcept
{
    return juce::isPositiveAndBelow (flatSides, 16) ? flatSides : 0;
}

// The image is drawn at twice the target size and scaled down, which smooths the ellipse edge.
// Example: w = 8 paints a 16 x 16 ellipse. flatLeft then fills the two left 8 x 8 quadrants
// square, and the result is scaled to 8 x 8.
juce::Image drawCorner (int w, int flatSides)
{
    using namespace TaJuceCornerImageCache;
    juce::Image big (juce::Image::ARGB, 2 * w, 2 * w, true, juce::SoftwareImageType());
    {
        juce::Graphics g (big);
        g.setColour (juce::Colours::white);
        g.fillEllipse (0.0f, 0.0f, (float) (2 * w), (float) (2 * w));

        const bool left = (flatSides & flatLeft) != 0, right = (flatSides & flatRight) != 0;
        const bool top = (flatSides & flatTop) != 0, bottom = (flatSides & flatBottom) != 0;
        if (left || top)     g.fillRect (0, 0, w, w);
        if (right || top)    g.fillRect (w, 0, w, w);
        if (left || bottom)  g.fillRect (0, w, w, w);
        if (right || bottom) g.fillRect (w, w, w, w);
    }
    return big.rescaled (w, w);
}

// The outline is drawn at its final size: a 1 px stroke inset by half a pixel, so it lands on
// whole pixels. Each quadrant touched by a flat side is cleared and redrawn as two 1 px lines
// along its outer edges. Example: w = 8 gives half = 4, and a flat top-left quadrant gets a line
// along row 0 and one along column 0.
juce::Image drawOutline (int w, int flatSides)
{
    using namespace TaJuceCornerImageCache;
    juce::Image image (juce::Image::ARGB, w, w, true, juce::SoftwareImageType());
    const int half = w / 2;
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.drawEllipse (0.5f, 0.5f, (float) w - 1.0f, (float) w - 1.0f, 1.0f);
    }

    const bool left = (flatSides & flatLeft) != 0, right = (flatSides & flatRight) != 0;
    const bool top = (flatSides & flatTop) != 0, bottom = (flatSides & flatBottom) != 0;
    // edgeTop picks row y for the top quadrants or the last row y + half - 1 for the bottom ones.
    // edgeLeft does the same for columns, so the two lines meet at the quadrant's outer corner.
    const auto flatQuadrant = [&] (int x, int y, bool edgeTop, bool edgeLeft)
    {
        image.clear ({ x, y, half, half });
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.fillRect (x, edgeTop ? y : y + half - 1, half, 1);
        g.fillRect (edgeLeft ? x : x + half - 1, y, 1, half);
    };
    if (left || top)     flatQuadrant (0, 0, true, true);
    if (right || top)    flatQuadrant (half, 0, true, false);
    if (left || bottom)  flatQuadrant (0, half, false, true);
    if (right || bottom) flatQuadrant (half, half, false, false);
    return image;
}

// lower_bound finds the first image that is not narrower than w, and an exact width match is
// returned as it is. Otherwise draw runs while the caller still holds the lock. The new image is
// inserted after any equal widths through upper_bound, so the row stays sorted.
juce::Image lookUp (std::vector<juce::Image>& row, int w, const std::function<juce::Image()>& draw)
{
    const auto byWidth = [] (const juce::Image& image, int width) { return image.getWidth() < width; };
    const auto it = std::lower_bound (row.begin(), row.end(), w, byWidth);
    if (it != row.end() && it->getWidth() == w)
        return *it;

    auto image = draw();
    row.insert (std::upper_bound (row.begin(), row.end(), w,
                                  [] (int width, const juce::Image& i) { return width < i.getWidth(); }),
                image);
    return image;
}
}

juce::Image TaJuceCornerImageCache::getImage (int cornerRadius, int flatSides)
{
    // The radius must be 1-4096. w is twice the radius, so the widest image is 8192 px, and
    // drawCorner's working image is twice that.
    if (cornerRadius < 1 || cornerRadius > 4096)
        return {};   // no corner to draw (and no zero-sized image)

    const int w = 2 * cornerRadius;
    auto& c = cache();
    // The lock is held across drawing, so two threads asking for the same new width never insert
    // it twice.
    const juce::ScopedLock sl (c.lock);
    return lookUp (c.rows[rowOf (flatSides)], w, [w, flatSides] { return drawCorner (w, rowOf (flatSides)); });
}

juce::Image TaJuceCornerImageCache::getOutlineImage (int cornerRadius, int flatSides)
{
    if (cornerRadius < 1 || cornerRadius > 4096)
        return {};

    const int w = 2 * cornerRadius;
    auto& c = cache();
    const juce::ScopedLock sl (c.lock);
    return lookUp (c.outlineRows[rowOf (flatSides)], w, [w, flatSides] { return drawOutline (w, rowOf (flatSides)); });
}

int TaJuceCornerImageCache::getNumImagesInRow (int flatSides, bool outline)
{
    auto& c = cache();
    const juce::ScopedLock sl (c.lock);
    // An out-of-range flatSides counts row 0, as the lookups do.
    return (int) (outline ? c.outlineRows : c.rows)[rowOf (flatSides)].size();
}
