#include "ta_juce_helpers/controls/overlay/TaJuceCpuLoadHistogramView.h"

#include "ta_juce_helpers/opengl/TaOglComponentUser.h"
#include "ta_juce_helpers/opengl/fonts/TaJuceOglFont.h"

#include <cmath>

namespace TaJuceCpuLoadHistogramView
{
Stats computeStats (const int (&buckets)[numBuckets], int mode)
{
    Stats s;
    juce::int64 weighted = 0;
    int largest = 0, largestAt = 0;
    for (int k = 0; k < numBuckets; ++k)
    {
        const int count = juce::jmax (0, buckets[k]);
        s.total += count;
        weighted += (juce::int64) k * count;
        if (count > largest)
        {
            largest = count;
            largestAt = k;
        }
    }
    s.mean = s.total > 0 ? (int) (weighted / s.total) : 0;
    s.modal = largest > 100 ? largestAt : 0;
    s.modalCount = juce::jmax (0, buckets[s.modal]);

    int scale = 100;
    for (int k = 0; k < numBuckets; ++k)
        if (mode == 2 || k != s.modal)
            scale = juce::jmax (scale, buckets[k]);
    s.scale = scale;
    return s;
}

juce::String legend (const Stats& stats)
{
    const auto percent = stats.total > 0 ? juce::String ((double) stats.modalCount * 100.0 / (double) stats.total, 1)
                                         : juce::String ("100");
    return "Green=modal average(" + juce::String (stats.modal) + " - " + percent + "%), "
           + "Blue=mean average (" + juce::String (stats.mean) + "), " + "Red=over 100%";
}

juce::Array<int> scaleValues (const Stats& stats, int mode)
{
    juce::Array<int> values;
    const int p = (int) std::pow (10.0, std::ceil (std::log10 ((double) stats.scale)));
    if (mode == 2)
    {
        for (int v = p; v >= 1; v /= 10)
            values.add (v);
    }
    else
    {
        const int step = juce::jmax (1, p / 10);
        for (int v = 0; v < stats.scale; v += step)
            values.add (v);
    }
    return values;
}

void draw (TaOglComponentUser& gl, TaJuceOglFont* font, int width, int height,
           const int (&buckets)[numBuckets], int mode)
{
    const auto s = computeStats (buckets, mode);
    const int base = height - 30, fullHeight = height - 60, top = 30;
    if (fullHeight <= 0)
        return;

    gl.fillRectColour ({ 30 + 4 * s.mean, top, 3, fullHeight }, juce::Colour ((juce::uint8) 64, (juce::uint8) 64, (juce::uint8) 255, (juce::uint8) 128));

    const double logScale = std::log10 ((double) s.scale);
    for (int k = 0; k < numBuckets; ++k)
    {
        const int count = buckets[k];
        int h = 0;
        if (mode == 2)
            h = count > 0 ? (int) (fullHeight * juce::jlimit (0.0, 1.0, std::log10 ((double) count) / logScale)) : 0;
        else
            h = count > 0 ? (int) juce::jmin ((juce::int64) fullHeight, (juce::int64) fullHeight * count / s.scale) : 0;

        const auto colour = k == s.modal ? juce::Colours::lime : (k > 99 ? juce::Colours::red : juce::Colours::yellow);
        if (h > 0)
            gl.fillRectColour ({ 30 + 4 * k, base - h, 3, h }, colour);

        const auto separator = k <= 100 ? juce::Colour ((juce::uint8) 255, (juce::uint8) 255, (juce::uint8) 255, (juce::uint8) (k % 10 == 0 ? 192 : 128))
                                        : juce::Colour ((juce::uint8) 255, (juce::uint8) 64, (juce::uint8) 64, (juce::uint8) (k % 10 == 0 ? 192 : 128));
        gl.fillRectColour ({ 34 + 4 * k, top, 1, base - top }, separator);
    }

    const auto lineColour = juce::Colours::white.withAlpha ((juce::uint8) 192);
    for (int v : scaleValues (s, mode))
    {
        const int y = mode == 2 ? base - (int) (fullHeight * std::log10 ((double) v) / logScale)
                                : base - (int) ((juce::int64) v * fullHeight / s.scale);
        gl.fillRectColour ({ 30, y, 800, 1 }, lineColour);
        if (font != nullptr)
            font->drawText ({ 0, y - 5, 25, 10 }, juce::String (v), juce::Colours::white, 1);
    }

    if (font != nullptr)
        font->drawText ({ 10, base + 5, width - 20, 20 }, legend (s), juce::Colours::white, 0);
}
} // namespace TaJuceCpuLoadHistogramView
