#pragma once

#include "ta_juce_helpers/processor/TaJuceSpeakerFormats.h"

#include <array>
#include <optional>

/** Loudspeaker directions of the surround displays and the spoke layout they draw.

    Angles are radians from straight ahead (up on the screen), positive clockwise. Pure
    functions of their arguments: any thread. */

/** Degrees by channel role 0 .. 16 before the format overrides. */
extern const float kSpeakerAzimuthDegrees[kNumSpeakerPositions];

/** Roles by spoke slot 0 .. 10, and the order of "ProTools 5.1.4" and "LR 5.1.4" (17, 18). */
extern const int kSpeakerOrder[11];
extern const int kSpeakerOrderAlternative[11];

/** The "no direction" angle: 2 pi in single precision. */
constexpr float kNoSpeakerDirection = 6.2831855f;

/** The direction of a channel role in a speaker format: the table above with the format's
    overrides; 2 pi for role 3, for roles outside 0 .. 16 and for the Ambisonic formats. Ids
    outside 0 .. 54 use the table unchanged. */
float getSpeakerAzimuth (int role, TaJuceSpeakerFormatId speakerFormatId) noexcept;

/** The speaker format a display assumes for a channel count when no processor tells it:
    5 or 6 channels "Film" (0), 7 or 8 "DTS1" (3), 10 "ProTools 7.1.2" (15), 12 "ProTools 7.1.4"
    (24), anything else Unset (100, no override). */
TaJuceSpeakerFormatId getSurroundFormatForChannelCount (int numChannels) noexcept;

/** The spokes of a layout: slots firstSpeaker .. lastSpeaker - 1 hold speaker directions, slot
    lastSpeaker the wrap entry (the first direction plus 2 pi); other slots are 0. */
struct SurroundSpeakerLayout
{
    int numChannels = 0;
    int firstSpeaker = 0;
    int lastSpeaker = 0;
    std::array<float, 12> speakerAngles {};
};

/** The layout of numChannels channels (LFE included) in a speaker format; nothing for a count
    outside 1 .. 12, which the displays ignore. */
std::optional<SurroundSpeakerLayout> computeSurroundSpeakerLayout (int numChannels,
                                                                   TaJuceSpeakerFormatId speakerFormatId) noexcept;
