#include "ta_juce_helpers/analysis/graphs/LevelGrid.h"

#include <cmath>

namespace LevelGrid
{
int compute (float levelTop, float levelBottom, int paneHeight, int panes, LevelGridLine* lines, int capacity) noexcept
{
    if (panes < 1 || paneHeight < 1 || capacity < 1 || ! std::isfinite (levelTop) || ! std::isfinite (levelBottom)
        || ! (levelTop > levelBottom))
        return 0;

    const float dBPerPane = (levelTop - levelBottom) / (float) panes;
    const float pixelsPerDb = (float) paneHeight / dBPerPane;
    const float stop = panes == 1 ? levelBottom : (levelBottom + levelTop) / 2.0f;
    auto yOf = [&] (float v) { return (int) ((levelTop - v) * pixelsPerDb); };

    float step = 0.0f;
    for (float candidate : { 1.0f, 2.0f, 5.0f, 10.0f, 20.0f, 50.0f })
    {
        if (candidate * pixelsPerDb > 15.0f)
        {
            step = candidate;
            break;
        }
    }
    if (step == 0.0f)
        return 0;

    // The first line at least 10 pixels below the top. The start lies less than two steps
    // above the top and a step is more than 15 pixels, so this takes at most three steps.
    float v = std::trunc ((step + levelTop) / step) * step;
    for (int guard = 0; yOf (v) < 10 && guard < 8; ++guard)
        v -= step;

    int count = 0;
    while (v > stop && count < capacity)
    {
        lines[count++] = { v, yOf (v) };
        v -= step;
    }
    return count;
}

juce::String labelText (float level)
{
    const auto whole = std::nearbyint (level);
    if (whole == level && std::abs (level) < 1.0e9f)
        return juce::String ((int) whole) + "dB";
    return juce::String (level) + "dB";
}

LabelPlacement labelPlacement (int levelLabelSide, int width) noexcept
{
    if (levelLabelSide == 1)
        return { width - 40, 1 };
    if (levelLabelSide == 0)
        return { 0, 0 };
    return { 0, 2 };
}
} // namespace LevelGrid
