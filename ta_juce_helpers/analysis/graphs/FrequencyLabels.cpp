/*
 * Decides each frame which grid lines get a label, fades each label's alpha toward shown or
 * hidden, and formats the label text. It also steps the fade of the zoom strip and places that
 * strip. update keeps its fades in the grid lines' labelAlpha, so they carry from one frame to the
 * next.
 */
#include "ta_juce_helpers/analysis/graphs/FrequencyLabels.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace FrequencyLabels
{
const float fixedLabelFrequencies[numFixedLabels] = { 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f };
const char* const fixedLabelTexts[numFixedLabels] = { "50", "100", "200", "500", "1k", "2k", "5k", "10k" };

namespace
{
// A fade snaps to 1 at 0.9 or above and to 0 at 0.1 or below, so it ends exactly at its end value.
float rise (float a) noexcept   { return a >= 0.9f ? 1.0f : a + fadeStep; }
float fall (float a) noexcept   { return a <= 0.1f ? 0.0f : a - fadeStep; }

void labelText (char* out, size_t size, const FrequencyGridLine& line, bool noteScale, float lastShownFrequency) noexcept
{
    if (noteScale)
    {
        std::snprintf (out, size, "%s", line.text);
        return;
    }
    const float f = line.frequency;
    if (f < 1000.0f)
    {
        std::snprintf (out, size, "%.0f", (double) f);
        return;
    }
    // Uses two decimals when f and lastShownFrequency fall in the same 100 Hz, otherwise one.
    // Example: 1050 after 1000 are both in hundred 10, so the text is "1.05k".
    const bool sameHundred = (long long) (f / 100.0f) == (long long) (lastShownFrequency / 100.0f);
    std::snprintf (out, size, "%.*fk", sameHundred ? 2 : 1, (double) (f / 1000.0f));
}
} // namespace

int update (FrequencyGridLine* lines, int count, bool noteScale, FrequencyLabel* labels) noexcept
{
    int lastShownX = 0;
    float lastShownFrequency = 0.0f;
    int n = 0;
    // Each label looks at the following line, so the last line gets no label, and n is count - 1,
    // or 0 for a count below 2.
    for (int i = 0; i + 1 < count; ++i)
    {
        auto& line = lines[i];
        auto& label = labels[n++];
        label.x = line.x;

        // A label fades in only if it lies at least minSpacing right of the last shown label;
        // otherwise it fades out.
        if (line.x >= lastShownX + minSpacing)
        {
            line.labelAlpha = rise (line.labelAlpha);
            const auto& next = lines[i + 1];
            // When a major line follows too closely, this label is skipped so that the major one
            // can take the space. Its alpha still rises, and lastShownX does not move.
            if (next.major && next.x < line.x + minSpacing)
            {
                label.state = FrequencyLabel::State::skipped;
            }
            else
            {
                label.state = FrequencyLabel::State::shown;
                lastShownX = line.x;
                lastShownFrequency = line.frequency;
            }
        }
        else
        {
            line.labelAlpha = fall (line.labelAlpha);
            label.state = FrequencyLabel::State::hidden;
        }

        label.labelAlpha = line.labelAlpha;
        labelText (label.text, sizeof (label.text), line, noteScale, lastShownFrequency);
    }
    return n;
}

float stepStripFade (float fade, int mouseMode) noexcept
{
    // Modes 1 and 3 fade the strip in by 0.02 per frame up to 0.25, which takes 13 steps from 0.
    // Any other mode fades it out by 0.01 per frame.
    if (mouseMode == 1 || mouseMode == 3)
        return std::min (0.25f, fade + 0.02f);
    return std::max (0.0f, fade - 0.01f);
}

juce::Rectangle<int> stripArea (int width, int y, bool zoomAnchorsEnabled, int zoomAnchor) noexcept
{
    // Anchor 0 covers the left quarter, 1 the middle half and 2 the right quarter. Any other
    // anchor, or anchors off, covers the full width, always 12 pixels tall.
    int x0 = 0, x1 = width;
    if (zoomAnchorsEnabled)
    {
        if (zoomAnchor == 0)
            x1 = width / 4;
        else if (zoomAnchor == 1)
        {
            x0 = width / 4;
            x1 = 3 * width / 4;
        }
        else if (zoomAnchor == 2)
            x0 = 3 * width / 4;
    }
    return { x0, y, std::max (0, x1 - x0), 12 };
}
} // namespace FrequencyLabels
