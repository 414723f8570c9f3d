#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <functional>

/** The front view of the surround elevation display, computed before it is drawn: the label
    boxes of the loudspeakers (ear level on a lower row, height speakers on the upper one) and
    the particle anchor of every channel. Pure computation: any thread. */

/** One loudspeaker label: x 0 (left edge) .. 1 (right edge), y 0 ear level .. 1 height. */
struct SpeakerLabel
{
    juce::String name;
    float x;
    float y;
    int channel;
};

/** The eleven labels ("C", "Ls", "sr", "L", "Rs", "sr", "R", "Lts", "Rts", "TL", "TR"). */
extern const std::array<SpeakerLabel, 11>& kSpeakerLabelTable;

/** Where the height speakers sit: upper and lower level (0 bottom .. 1 top) and the three
    channel roles whose directions place the anchors of channels 0 .. 5. */
struct SurroundHeightLayout
{
    float upperLevel = 1.0f;
    float lowerLevel = 0.0f;
    int roles[3] { 0, 2, 1 };
};

/** The inputs of the layout. */
struct SurroundElevationLayoutInput
{
    int width = 0, height = 0;
    int fontHeight = 0;                       // 0 without metrics: boxes 0 high
    std::function<int (const juce::String&)> stringWidth;   // the label font's widths
    bool halfHeightRows = false;
    bool centreAnchorMiddle = false;
    int layoutChannels = 0;                   // 8 limits the labels to the seven ear-level ones
    const SurroundHeightLayout* heightSource = nullptr;
};

/** The result: label boxes, anchors by channel index, the number of labels and the smallest
    particle scale. Anchors no rule places keep the value they had. */
struct SurroundElevationLayout
{
    std::array<juce::Rectangle<int>, 11> labelRects {};
    std::array<juce::Point<int>, 11> anchors {};
    int numLabels = 11;
    float minParticleScale = 0.0f;
};

/** Lays the labels and anchors out for the input, starting from `previous`. */
SurroundElevationLayout computeSurroundElevationLayout (const SurroundElevationLayoutInput& input,
                                                        const SurroundElevationLayout& previous);
