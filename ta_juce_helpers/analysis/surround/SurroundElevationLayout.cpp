/*
 * Computes where the front-view display puts its speaker labels and particle anchors, from the
 * component size, the font metrics and the flags. Each label in the table gets a box on the lower
 * or upper row and sets its channel's anchor to the box centre. When a height layout is given, it
 * then replaces anchors 0 .. 6 with rows at its levels and x positions taken from azimuths.
 * Starting from the previous layout lets fields that are not recomputed keep their values.
 */
#include "ta_juce_helpers/analysis/surround/SurroundElevationLayout.h"

#include "ta_juce_helpers/analysis/surround/SurroundSpeakerLayout.h"


#include <cmath>

namespace
{
// Each entry holds a name, x as a fraction of the width, a row (0 lower, 1 upper) and the channel
// whose anchor it sets. The order decides which entries a smaller label count shows.
const std::array<SpeakerLabel, 11> speakerLabels { std::array<SpeakerLabel, 11> { {
    { "C",   0.5f,        0.0f, 6 },
    { "Ls",  0.0f,        0.0f, 2 },
    { "sr",  0.21714285f, 0.0f, 4 },
    { "L",   0.25142857f, 0.0f, 0 },
    { "Rs",  1.0f,        0.0f, 3 },
    { "sr",  0.78285718f, 0.0f, 5 },
    { "R",   0.74857140f, 0.0f, 1 },
    { "Lts", 0.135f,      1.0f, 7 },
    { "Rts", 0.865f,      1.0f, 8 },
    { "TL",  0.135f,      1.0f, 9 },
    { "TR",  0.865f,      1.0f, 10 },
} } };
}

const std::array<SpeakerLabel, 11>& kSpeakerLabelTable = speakerLabels;

SurroundElevationLayout computeSurroundElevationLayout (const SurroundElevationLayoutInput& input,
                                                        const SurroundElevationLayout& previous)
{
    SurroundElevationLayout layout = previous;
    const int w = input.width, h = input.height;
    const juce::Rectangle<int> bounds (0, 0, w, h);

    // Any other channel count keeps the previous layout's label count; the clamp keeps indexing
    // inside the table.
    if (input.layoutChannels == 8)
        layout.numLabels = 7;
    layout.numLabels = juce::jlimit (0, (int) kSpeakerLabelTable.size(), layout.numLabels);

    const int fontHeight = juce::jmax (0, input.fontHeight);
    // Rows split the height left below one label; with halfHeightRows the lower row sits at half
    // that distance.
    int freeHeight = h - fontHeight;
    if (input.halfHeightRows)
        freeHeight /= 2;

    for (int i = 0; i < layout.numLabels; ++i)
    {
        const auto& label = kSpeakerLabelTable[(size_t) i];
        const int textWidth = input.stringWidth ? input.stringWidth (label.name) : 0;
        const int boxWidth = juce::jmax (textWidth + 4, 13);
        // Example: width 400, height 100, font 10 and text 10 wide. L (x 0.2514, y 0) gets box
        // width 14 and row 1, so its box is at (93, 90, 14, 10) and its anchor at (100, 95); an
        // upper-row label sits at y 0.
        const int row = (int) (1.0f - label.y);      // truncated before it scales the free height
        const auto box = juce::Rectangle<int> ((int) ((float) w * label.x) - boxWidth / 2, row * freeHeight,
                                               boxWidth, fontHeight)
                             .constrainedWithin (bounds);
        layout.labelRects[(size_t) i] = box;
        layout.anchors[(size_t) label.channel] = { box.getX() + box.getWidth() / 2, box.getY() + box.getHeight() / 2 };
    }

    if (const auto* source = input.heightSource)
    {
        // Levels count up from the bottom: level 0.75 at height 100 gives row 25.
        int upperRow = (int) ((1.0f - source->upperLevel) * (float) h);
        const int lowerRow = (int) ((1.0f - source->lowerLevel) * (float) h);
        const float half = (float) w * 0.5f;
        for (int k = 0; k < 3; ++k)
        {
            const double direction = getSpeakerAzimuth (source->roles[k], 3);
            // The sine of the azimuth spreads x across the width: direction 0 lands at the centre,
            // and a sine of 1 at the right edge.
            const int ax = (int) (std::sin (direction) * half + half);
            // Anchors 0 .. 2 get the upper row and 3 .. 5 the same x on the lower row, replacing
            // the label-box anchors of these channels.
            layout.anchors[(size_t) k] = { ax, upperRow };
            layout.anchors[(size_t) k + 3] = { ax, lowerRow };
        }
        // The centre anchor 6 sits at mid-width, on the upper row or, with centreAnchorMiddle,
        // half way down.
        if (input.centreAnchorMiddle)
            upperRow = h / 2;
        layout.anchors[6] = { (int) half, upperRow };
        layout.minParticleScale = 1.5f;
    }
    return layout;
}
