#pragma once

#include "ta_juce_helpers/analysis/graphs/FrequencyGrid.h"

#include <juce_graphics/juce_graphics.h>

/** One label of the frequency axis as a frame draws it. */
struct FrequencyLabel
{
    enum class State { shown, skipped, hidden };

    int x = 0;              // the grid record's x: the label is centred on it
    char text[16] {};
    State state = State::hidden;
    float labelAlpha = 0.0f;
};

/** The labels of the frequency grid and the highlight of the frequency strip, one frame at a
    time, computed before anything is drawn.

    Labels: the records of the grid but the last, left to right; a record at least 35 pixels
    right of the last shown label is shown and its fade rises by 0.1, unless the next record is
    major and lies less than 35 pixels right of it (the major line gets the label: this one is
    skipped, its fade still rises, nothing is drawn); any other record is hidden and its fade
    falls by 0.1. Texts: the note name in the note scale; else whole hertz below 1 kHz and kHz
    with a "k" above (two decimals when the label lies in the same 100 Hz as the last shown one,
    which a shown label always does, else one).

    Pure arithmetic, any thread; the graph keeps the fades in its grid records.
*/
namespace FrequencyLabels
{
constexpr int minSpacing = 35;      // pixels of room a label needs
constexpr float fadeStep = 0.1f;    // per frame

/** Updates the fades of lines[0 .. count - 2] and fills labels[0 .. count - 2]; returns the
    number of labels (count - 1, or 0). */
int update (FrequencyGridLine* lines, int count, bool noteScale, FrequencyLabel* labels) noexcept;

/** The frame's step of the strip highlight: up by 0.02 to at most 0.25 while the pointer is
    over the frequency strip or drags it (mouse modes 1 and 3), else down by 0.01 to 0. */
float stepStripFade (float fade, int mouseMode) noexcept;

/** The strip highlight's rectangle, 12 pixels from y down: the whole width, or with zoom
    anchors the quarter that moves (anchor 0: [0, w/4), 1: [w/4, 3w/4), 2: [3w/4, w)). */
juce::Rectangle<int> stripArea (int width, int y, bool zoomAnchorsEnabled, int zoomAnchor) noexcept;

/** The fixed decade labels: their frequencies and texts. */
constexpr int numFixedLabels = 8;
extern const float fixedLabelFrequencies[numFixedLabels];
extern const char* const fixedLabelTexts[numFixedLabels];
} // namespace FrequencyLabels
