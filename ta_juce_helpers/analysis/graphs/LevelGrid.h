#pragma once

#include <juce_core/juce_core.h>

/** One horizontal line of a graph's level grid: its level (dB) and its y (pixels from the
    top of the pane). */
struct LevelGridLine
{
    float level = 0.0f;
    int y = 0;
};

/** The level grid of one pane (or the upper of two mirrored panes), computed before anything
    is drawn, and the texts and places of its labels.

    The step is the first of 1, 2, 5, 10, 20 and 50 dB that puts lines more than 15 pixels
    apart; the first line is the highest multiple of the step at least 10 pixels below the top;
    lines follow every step down to the bottom of the pane (one pane) or the middle of the
    range (two panes), which gets no line itself. Nothing unless top > bottom, panes >= 1 and
    the pane is at least one pixel high; every loop is bounded.

    Pure arithmetic, any thread.
*/
namespace LevelGrid
{
/** Fills lines[0 .. capacity - 1] and returns the number of lines. paneHeight is the height of
    the graph divided by panes, less the frequency-axis row when the graph uses margins. */
int compute (float levelTop, float levelBottom, int paneHeight, int panes, LevelGridLine* lines, int capacity) noexcept;

/** The label of a level: the level as JUCE writes a float, without a fractional part when it
    is whole ("-12dB", "0dB", "-2.5dB"). */
juce::String labelText (float level);

/** Where the level labels go for a label side: 1, right-aligned at width - 40; 0, left-aligned
    at 0; any other side centred at 0. Justification codes of the font user: 0 left, 1 right,
    2 centred. */
struct LabelPlacement { int x; int justification; };
LabelPlacement labelPlacement (int levelLabelSide, int width) noexcept;
} // namespace LevelGrid
