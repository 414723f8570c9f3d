#pragma once

#include <juce_graphics/juce_graphics.h>

class TaOglComponentUser;
class TaJuceOglFont;

/** The CPU-load histogram drawn over the editor (F8): 201 buckets of the percentage of each
    block's real-time budget that processing took, linear or logarithmic. */
namespace TaJuceCpuLoadHistogramView
{
constexpr int numBuckets = 201;

struct Stats
{
    juce::int64 total = 0;
    int mean = 0;           // (sum of k x count) / total, 0 without blocks
    int modal = 0;          // the first fullest bucket when it holds more than 100, else 0
    int modalCount = 0;
    int scale = 100;        // the bars' full height in counts
};

/** mode 1 linear (scale: the fullest bucket other than the modal one), 2 logarithmic (the
    fullest bucket); at least 100. */
Stats computeStats (const int (&buckets)[numBuckets], int mode);

/** "Green=modal average(<modal> - <percent>%), Blue=mean average (<mean>), Red=over 100%". */
juce::String legend (const Stats& stats);

/** The values of the horizontal scale lines, bottom up (linear: 0, step, ... below scale;
    logarithmic: P, P / 10, ... 1, with P = 10 ^ ceil (log10 (scale))). */
juce::Array<int> scaleValues (const Stats& stats, int mode);

/** Draws the histogram for an editor of width x height (render thread). */
void draw (TaOglComponentUser& gl, TaJuceOglFont* font, int width, int height,
           const int (&buckets)[numBuckets], int mode);
} // namespace TaJuceCpuLoadHistogramView
