/*
 * Maps speaker roles to azimuths in radians, with overrides for particular formats. It lays a
 * channel count out over twelve slots centred in the order tables. The last slot repeats the first
 * slot's angle plus 2 pi, which closes the ring for the code that walks it.
 */
#include "ta_juce_helpers/analysis/surround/SurroundSpeakerLayout.h"

const float kSpeakerAzimuthDegrees[kNumSpeakerPositions] =
    { -30.0f, 30.0f, 0.0f, 0.0f, -120.0f, 120.0f, -145.0f, 145.0f, -90.0f, 90.0f,
      -135.0f, 135.0f, 180.0f, -15.0f, 15.0f, -100.0f, 100.0f };

const int kSpeakerOrder[11]            = { 10, 8, 6, 4, 0, 2, 1, 5, 7, 9, 11 };
const int kSpeakerOrderAlternative[11] = { 10, 10, 8, 4, 0, 2, 1, 5, 9, 11, 11 };

namespace
{
constexpr float kDegreesToRadians = 0.017453292f;

bool hasWideSurrounds (int id) noexcept
{
    switch (id)
    {
        case 3: case 4: case 5: case 6: case 9: case 10: case 15: case 16: case 19:
        case 43: case 45: case 48: case 24: case 25:
            return true;
        default:
            return false;
    }
}

bool hasNarrowSides (int id) noexcept
{
    return id == 17 || id == 18 || id == 24 || id == 25;
}
} // namespace

float getSpeakerAzimuth (int role, TaJuceSpeakerFormatId id) noexcept
{
    // Role 3, roles outside the table and formats 31 to 33 have no direction.
    if (role == 3 || role < 0 || role >= kNumSpeakerPositions || (id >= 31 && id <= 33))
        return kNoSpeakerDirection;

    float degrees = kSpeakerAzimuthDegrees[role];
    // Roles 4 and 5 move to ±100° for the formats listed in hasWideSurrounds. Roles 8 and 9 move
    // to ±45° for formats 17, 18, 24 and 25.
    if (hasWideSurrounds (id) && (role == 4 || role == 5))
        degrees = role == 4 ? -100.0f : 100.0f;
    if (hasNarrowSides (id) && (role == 8 || role == 9))
        degrees = role == 8 ? -45.0f : 45.0f;

    return degrees * kDegreesToRadians;
}

TaJuceSpeakerFormatId getSurroundFormatForChannelCount (int numChannels) noexcept
{
    switch (numChannels)
    {
        case 5: case 6:  return 0;
        case 7: case 8:  return 3;
        case 10:         return 15;
        case 12:         return 24;
        default:         return kSpeakerFormatUnset;
    }
}

std::optional<SurroundSpeakerLayout> computeSurroundSpeakerLayout (int numChannels, TaJuceSpeakerFormatId id) noexcept
{
    if (numChannels < 1 || numChannels > 12)
        return std::nullopt;

    SurroundSpeakerLayout layout;
    layout.numChannels = numChannels;
    // Channels are centred in the twelve slots: 6 channels take slots 3 to 8, and 5 take slots 3
    // to 7 through integer division.
    layout.firstSpeaker = (12 - numChannels) / 2;
    layout.lastSpeaker = layout.firstSpeaker + numChannels - 1;

    const int* order = (id == 17 || id == 18) ? kSpeakerOrderAlternative : kSpeakerOrder;
    // Every slot but the last takes its role's azimuth from the order table. Formats 17 and 18 use
    // the alternative order.
    for (int s = layout.firstSpeaker; s < layout.lastSpeaker; ++s)
        layout.speakerAngles[(size_t) s] = getSpeakerAzimuth (order[s], id);

    layout.speakerAngles[(size_t) layout.lastSpeaker]
        = (float) ((double) layout.speakerAngles[(size_t) layout.firstSpeaker] + juce::MathConstants<double>::twoPi);
    return layout;
}
