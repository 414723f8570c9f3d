#include "ta_juce_helpers/controls/TaJuceCornerImageCache.h"

#include <algorithm>
#include <vector>

namespace
{
struct CornerCache
{
    juce::CriticalSection lock;
    std::vector<juce::Image> rows[16];
};

CornerCache& cache()
{
    static CornerCache c;
    return c;
}

int rowOf (int flatSides) noexcept
{
    return juce::isPositiveAndBelow (flatSides, 16) ? flatSides : 0;
}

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
}

juce::Image TaJuceCornerImageCache::getImage (int cornerRadius, int flatSides)
{
    if (cornerRadius < 1 || cornerRadius > 4096)
        return {};   // no corner to draw (and no zero-sized image)

    const int w = 2 * cornerRadius;
    auto& c = cache();
    const juce::ScopedLock sl (c.lock);
    auto& row = c.rows[rowOf (flatSides)];

    const auto byWidth = [] (const juce::Image& image, int width) { return image.getWidth() < width; };
    const auto it = std::lower_bound (row.begin(), row.end(), w, byWidth);
    if (it != row.end() && it->getWidth() == w)
        return *it;

    auto image = drawCorner (w, rowOf (flatSides));
    row.insert (std::upper_bound (row.begin(), row.end(), w,
                                  [] (int width, const juce::Image& i) { return width < i.getWidth(); }),
                image);
    return image;
}

int TaJuceCornerImageCache::getNumImagesInRow (int flatSides)
{
    auto& c = cache();
    const juce::ScopedLock sl (c.lock);
    return (int) c.rows[rowOf (flatSides)].size();
}
