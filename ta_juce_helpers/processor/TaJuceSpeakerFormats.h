#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

//==============================================================================
// Speaker formats: the channel layouts a product can route, their channel
// counts and the loudspeaker role on each channel position.

/** 0 .. 54 index the format table; 99 is Auto (follow the host), 100 Unset; any
    other value is unknown. */
using TaJuceSpeakerFormatId = int;

constexpr int kNumSpeakerFormats = 55;
constexpr int kNumSpeakerPositions = 17;
constexpr TaJuceSpeakerFormatId kSpeakerFormatAuto = 99;
constexpr TaJuceSpeakerFormatId kSpeakerFormatUnset = 100;

/** Channel role (0 .. 16) by channel position of each format; -1: no channel. */
extern const int kChannelRoleTable[kNumSpeakerFormats][kNumSpeakerPositions];

namespace ta
{
/** The table name for 0 .. 54 (empty for the unnamed ids), "Auto" for 99,
    "Unset" for 100, "<unknown>" otherwise. Any thread. */
juce::String getSpeakerFormatName (TaJuceSpeakerFormatId id);

/** The channel count of the table; 0 for every id outside 0 .. 54. */
int getSpeakerFormatChannelCount (TaJuceSpeakerFormatId id) noexcept;

/** The label of a channel role in a format ("L", "Lb", "Tfl", ...); "X" for an
    unknown role. */
juce::String getChannelShortName (int role, TaJuceSpeakerFormatId format);

/** The label of the role at a channel position; for a format outside 0 .. 54 or
    a position outside 0 .. 16 the position is taken as the role. No channel
    (role -1) gives the empty string. */
juce::String getChannelName (TaJuceSpeakerFormatId format, int position);
} // namespace ta

/** Inverse of kChannelRoleTable: [format][role] is the first position of that
    role in the format, -1 when it has none. Valid once
    initChannelRolePositionTable has run (g_channelRolePositionsBuilt). */
extern int g_channelRolePositions[kNumSpeakerFormats][kNumSpeakerPositions];
extern std::atomic<bool> g_channelRolePositionsBuilt;

namespace ta
{
/** Builds g_channelRolePositions once; callers may call it any number of times
    from any thread. */
void initChannelRolePositionTable();

/** g_channelRolePositions[format][role], built on first use; -1 for a format or
    role outside the table. */
int getChannelRolePosition (TaJuceSpeakerFormatId format, int role);
} // namespace ta

//==============================================================================
// Frame rates and timecode text.

enum TaJuceFrameRateIndex : int
{
    kFrameRate23_976   = 0,
    kFrameRate24       = 1,
    kFrameRate25       = 2,
    kFrameRate29_97DF  = 3,
    kFrameRate29_97    = 4,
    kFrameRate30DF     = 5,
    kFrameRate30       = 6,
    kFrameRate48       = 7,
    kFrameRate50       = 8,
    kFrameRate59_94DF  = 9,
    kFrameRate59_94    = 10,
    kFrameRate60DF     = 11,
    kFrameRate60       = 12,
    kNumFrameRates     = 13
};

/** "23.976 fps" .. "60 fps" by frame-rate index. */
extern const char* const kFrameRateNames[kNumFrameRates];

namespace ta
{
/** kFrameRateNames[index], or "<unknown>" outside 0 .. 12. */
juce::String getFrameRateName (int rateIndex);

/** True for the drop-frame indices 0, 3, 5, 9 and 11. */
bool isDropFrameRate (int rateIndex) noexcept;

/** Frames counted in |seconds| at the index's rate, drop-frame numbering
    applied, with the sign of seconds. nominalFramesPerSecond receives the
    index's nominal rate (30 for an unknown index, which counts 0 frames).
    NaN and infinite times count as 0. */
juce::int64 secondsToFrames (double seconds, int rateIndex, int& nominalFramesPerSecond) noexcept;

/** "hh:mm:ss:ff" (";" before the frames at drop-frame rates), hours modulo 24,
    "-" in front of a negative time. */
juce::String formatTimecodeText (double seconds, int rateIndex);
juce::String formatTimecode (double seconds, int rateIndex);

/** The decimal frame count of secondsToFrames, sign included. */
juce::String formatFrameCount (double seconds, int rateIndex);

/** The parts of the timecode of |seconds|; milliseconds is the frame's share of
    a second. */
void splitTimecode (double seconds, int rateIndex, bool& negative, int& hours, int& minutes,
                    int& secs, int& milliseconds, int& frames) noexcept;

/** "h:m:s.mmm": hours and minutes without leading zeros, seconds with three
    decimals rounded half up. */
juce::String formatTimeHMS (double seconds);
} // namespace ta

/** Choice texts of the TimecodeSupport setting: "Detect", "Off", "On". */
extern const juce::StringArray& g_timecodeSupportChoices;
