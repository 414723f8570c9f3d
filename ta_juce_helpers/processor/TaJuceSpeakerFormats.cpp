#include "ta_juce_helpers/processor/TaJuceSpeakerFormats.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <mutex>

const int kChannelRoleTable[kNumSpeakerFormats][kNumSpeakerPositions] =
{
    {  0,  2,  1,  4,  5,  3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 },   // 0
    {  0,  1,  2,  3,  4,  5, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 },   // 1
    {  0,  1,  4,  5,  2,  3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 },   // 2
    {  0,  2,  1, 15, 16,  6,  7,  3, -1, -1, -1, -1, -1, -1, -1, -1, -1 },   // 3
    {  0,  1,  2,  3,  4,  5,  6,  7, -1, -1, -1, -1, -1, -1, -1, -1, -1 },   // 4
    {  0,  2,  1,  4,  5,  6,  7,  3, -1, -1, -1, -1, -1, -1, -1, -1, -1 },   // 5
    {  0,  1,  2,  3,  4,  5,  6,  7, -1, -1, -1, -1, -1, -1, -1, -1, -1 },   // 6
    {  0, 13,  2, 14,  1,  4,  5,  3, -1, -1, -1, -1, -1, -1, -1, -1, -1 },   // 7
    {  0,  1,  2,  3,  4,  5, 13, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1 },   // 8
    {  0,  1,  2,  3,  6,  7,  4,  5, -1, -1, -1, -1, -1, -1, -1, -1, -1 },   // 9
    {  0,  1,  4,  5,  2,  3, 15, 16, -1, -1, -1, -1, -1, -1, -1, -1, -1 },   // 10
    { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 },   // 11
    { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 },   // 12
    {  0,  2,  1, 15, 16,  6,  7,  3, -1, -1, -1, -1, -1, -1, -1, -1, -1 },   // 13
    {  0,  1,  2,  3,  4,  5,  8,  9, -1, -1, -1, -1, -1, -1, -1, -1, -1 },   // 14
    {  0,  2,  1, 15, 16,  6,  7,  3,  8,  9, -1, -1, -1, -1, -1, -1, -1 },   // 15
    {  0,  1,  2,  3,  4,  5,  6,  7,  8,  9, -1, -1, -1, -1, -1, -1, -1 },   // 16
    {  0,  2,  1, 15, 16,  3,  8,  9, 10, 11, -1, -1, -1, -1, -1, -1, -1 },   // 17
    {  0,  1,  2,  3,  4,  5,  8,  9, 10, 11, -1, -1, -1, -1, -1, -1, -1 },   // 18
    {  0,  1,  2,  3,  6,  7,  4,  5,  8,  9, -1, -1, -1, -1, -1, -1, -1 },   // 19
    { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 },   // 20
    { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 },   // 21
    { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 },   // 22
    {  0,  1,  2,  3,  4,  5, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 },   // 23
    {  0,  2,  1, 15, 16,  6,  7,  3,  8,  9, 10, 11, -1, -1, -1, -1, -1 },   // 24
    {  0,  1,  2,  3,  4,  5,  6,  7,  8,  9, 10, 11, -1, -1, -1, -1, -1 },   // 25
    { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 },   // 26
    { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 },   // 27
    { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 },   // 28
    { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 },   // 29
    { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 },   // 30
    { 17, 18, 19, 20, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 },   // 31
    { 17, 18, 19, 20, 21, 22, 23, 24, 25, -1, -1, -1, -1, -1, -1, -1, -1 },   // 32
    { 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, -1 },   // 33
    { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 },   // 34
    { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 },   // 35
    { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 },   // 36
    {  0,  2,  1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 },   // 37
    {  0,  2,  1,  3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 },   // 38
    {  0,  1,  4,  5, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 },   // 39
    {  0,  1,  4,  5,  3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 },   // 40
    {  0,  1,  2,  4,  5, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 },   // 41
    {  0,  2,  1,  4, 12,  5, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 },   // 42
    {  0,  1,  4,  5,  6,  7, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 },   // 43
    {  0,  2,  1,  4, 12,  5,  3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 },   // 44
    {  0,  1,  4,  5,  6,  7,  3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 },   // 45
    {  0,  2,  1, 15, 16,  6,  7, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 },   // 46
    {  0,  1,  3,  8,  9, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 },   // 47
    {  0,  2,  1,  4,  5,  6,  7,  8,  9, -1, -1, -1, -1, -1, -1, -1, -1 },   // 48
    {  0,  2,  1, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 },   // 49
    {  0,  2,  1,  4,  5, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 },   // 50
    {  0, 13,  2, 14,  1,  4,  5, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 },   // 51
    {  0,  1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 },   // 52
    {  0,  1,  2, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 },   // 53
    {  2, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 },   // 54
};

int g_channelRolePositions[kNumSpeakerFormats][kNumSpeakerPositions] = {};
std::atomic<bool> g_channelRolePositionsBuilt { false };

const char* const kFrameRateNames[kNumFrameRates] =
{
    "23.976 fps", "24 fps", "25 fps", "29.97 fps DF", "29.97 fps", "30 fps DF", "30 fps",
    "48 fps", "50 fps", "59.94 fps DF", "59.94 fps", "60 fps DF", "60 fps"
};

namespace
{
juce::StringArray timecodeSupportChoices { "Detect", "Off", "On" };
}

const juce::StringArray& g_timecodeSupportChoices = timecodeSupportChoices;

namespace
{
    // Name and channel count by format id (an empty name: no roles, but the count holds).
    struct FormatInfo { const char* name; int numChannels; };

    constexpr FormatInfo formatInfo[kNumSpeakerFormats] =
    {
        { "Film",        6 },   // 0  L C R Ls Rs LFE
        { "ITU",         6 },   // 1  L R C LFE Ls Rs
        { "DTS",         6 },   // 2  L R Ls Rs C LFE
        { "DTS1",        8 },   // 3  L C R Lss Rss Lsr Rsr LFE
        { "DTS2",        8 },   // 4  L R C LFE Ls Rs Lsr Rsr
        { "Dolby1",      8 },   // 5  L C R Ls Rs Lb Rb LFE
        { "Dolby2",      8 },   // 6  L R C LFE Ls Rs Lb Rb
        { "SDDS1",       8 },   // 7  L Lc C Rc R Ls Rs LFE
        { "SDDS2",       8 },   // 8  L R C LFE Ls Rs Lc Rc
        { "NM",          8 },   // 9  L R C LFE Lsr Rsr Ls Rs
        { "LPX 7.1",     8 },   // 10  L R Ls Rs C LFE Lss Rss
        { "",            8 },   // 11
        { "",            8 },   // 12
        { "PT 5.1.2",    8 },   // 13  L C R Lss Rss Lsr Rsr LFE
        { "LR 5.1.2",    8 },   // 14  L R C LFE Ls Rs Lts Rts
        { "PT 7.1.2",   10 },   // 15  L C R Lss Rss Lsr Rsr LFE Lts Rts
        { "LR 7.1.2",   10 },   // 16  L R C LFE Ls Rs Lsr Rsr Lts Rts
        { "PT 5.1.4",   10 },   // 17  L C R Lss Rss LFE Tfl Tfr Trl Trr
        { "LR 5.1.4",   10 },   // 18  L R C LFE Ls Rs Tfl Tfr Trl Trr
        { "NM 7.1.2",   10 },   // 19  L R C LFE Lsr Rsr Ls Rs Lts Rts
        { "",           10 },   // 20
        { "",           10 },   // 21
        { "",           10 },   // 22
        { "6.1",         7 },   // 23  L R C LFE Ls Rs S
        { "PT 7.1.4",   12 },   // 24  L C R Lss Rss Lsr Rsr LFE Tfl Tfr Trl Trr
        { "LR 7.1.4",   12 },   // 25  L R C LFE Ls Rs Lsr Rsr Tfl Tfr Trl Trr
        { "",           12 },   // 26
        { "",           12 },   // 27
        { "",           12 },   // 28
        { "",           12 },   // 29
        { "",           12 },   // 30
        { "1st Ambi",    4 },   // 31  W Y Z X
        { "2nd Ambi",    9 },   // 32  W Y Z X V T R S U
        { "3rd Ambi",   16 },   // 33  W Y Z X V T R S U Q O M K L N P
        { "",            0 },   // 34
        { "",            0 },   // 35
        { "",            0 },   // 36
        { "LCR",         3 },   // 37  L C R
        { "3.1",         4 },   // 38  L C R LFE
        { "4.0",         4 },   // 39  L R Ls Rs
        { "4.1",         5 },   // 40  L R Ls Rs LFE
        { "5.0",         5 },   // 41  L R C Ls Rs
        { "6.0",         6 },   // 42  L C R Ls S Rs
        { "6.0 Music",   6 },   // 43  L R Ls Rs Lsr Rsr
        { "6.1",         7 },   // 44  L C R Ls S Rs LFE
        { "6.1 Music",   7 },   // 45  L R Ls Rs Lsr Rsr LFE
        { "7.0",         7 },   // 46  L C R Lss Rss Lsr Rsr
        { "2.1.2",       5 },   // 47  L R LFE Lts Rts
        { "7.0.2",       9 },   // 48  L C R Ls Rs Lsr Rsr Lts Rts
        { "LCRS",        4 },   // 49  L C R S
        { "5.0 Film",    5 },   // 50  L C R Ls Rs
        { "7.0 SDDS",    7 },   // 51  L Lc C Rc R Ls Rs
        { "Stereo",      2 },   // 52  L R
        { "LRC",         3 },   // 53  L R C
        { "Mono",        1 },   // 54  C
    };

    constexpr const char* roleLabels[] =
    {
        "L", "R", "C", "LFE", "Ls", "Rs", "Lsr", "Rsr", "Lts", "Rts", "Trl",
        "Trr", "S", "Lc", "Rc", "Lss", "Rss", "W", "Y", "Z", "X", "V",
        "T", "R", "S", "U", "Q", "O", "M", "K", "L", "N", "P"
    };

    bool isValidFormat (TaJuceSpeakerFormatId id) noexcept  { return id >= 0 && id < kNumSpeakerFormats; }

    //==========================================================================
    struct FrameRateInfo
    {
        double countingRate;      // frames per second of time
        int nominalRate;          // frames per timecode second
        bool dropFrame;
        juce::int64 framesPerTenMinutes;
        char separator;
    };

    constexpr FrameRateInfo frameRateInfo[kNumFrameRates] =
    {
        { 24.0,  24, true,  14400, ';' },   // 23.976 fps
        { 24.0,  24, false, 0,     ':' },   // 24 fps
        { 25.0,  25, false, 0,     ':' },   // 25 fps
        { 29.97, 30, true,  17982, ';' },   // 29.97 fps DF
        { 29.97, 30, false, 0,     ':' },   // 29.97 fps
        { 30.0,  30, true,  18000, ';' },   // 30 fps DF
        { 30.0,  30, false, 0,     ':' },   // 30 fps
        { 48.0,  48, false, 0,     ':' },   // 48 fps
        { 50.0,  50, false, 0,     ':' },   // 50 fps
        { 59.94, 60, true,  35964, ';' },   // 59.94 fps DF
        { 59.94, 60, false, 0,     ':' },   // 59.94 fps
        { 60.0,  60, true,  36000, ';' },   // 60 fps DF
        { 60.0,  60, false, 0,     ':' },   // 60 fps
    };

    constexpr int unknownRateNominal = 30;

    bool isValidRate (int rateIndex) noexcept  { return rateIndex >= 0 && rateIndex < kNumFrameRates; }

    // Far beyond any session (about 30000 years at 1000 frames per second), yet
    // every frame count stays well inside 64 bits.
    constexpr double maxFrames = 1.0e15;
    constexpr double maxSeconds = 1.0e12;
}

//==============================================================================
namespace ta
{
juce::String getSpeakerFormatName (TaJuceSpeakerFormatId id)
{
    // Built once, by the first caller; other threads wait for it.
    static const auto* const names = []
    {
        auto* table = new std::array<juce::String, kNumSpeakerFormats>();

        for (int i = 0; i < kNumSpeakerFormats; ++i)
            (*table)[(size_t) i] = formatInfo[i].name;

        return table;
    }();

    if (isValidFormat (id))
        return (*names)[(size_t) id];

    if (id == kSpeakerFormatAuto)
        return "Auto";

    if (id == kSpeakerFormatUnset)
        return "Unset";

    return "<unknown>";
}

int getSpeakerFormatChannelCount (TaJuceSpeakerFormatId id) noexcept
{
    return isValidFormat (id) ? formatInfo[id].numChannels : 0;
}

juce::String getChannelShortName (int role, TaJuceSpeakerFormatId format)
{
    if ((role == 6 || role == 7) && (format == 5 || format == 6))
        return role == 6 ? "Lb" : "Rb";

    if ((role == 8 || role == 9) && (format == 17 || format == 18 || format == 24 || format == 25))
        return role == 8 ? "Tfl" : "Tfr";

    if (role >= 0 && role < (int) juce::numElementsInArray (roleLabels))
        return roleLabels[role];

    return "X";
}

juce::String getChannelName (TaJuceSpeakerFormatId format, int position)
{
    const int role = (isValidFormat (format) && position >= 0 && position < kNumSpeakerPositions)
                         ? kChannelRoleTable[format][position]
                         : position;

    if (role == -1)
        return {};

    return ta::getChannelShortName (role, format);
}

void initChannelRolePositionTable()
{
    static std::once_flag built;

    std::call_once (built, []
    {
        for (int f = 0; f < kNumSpeakerFormats; ++f)
        {
            for (int r = 0; r < kNumSpeakerPositions; ++r)
            {
                g_channelRolePositions[f][r] = -1;

                for (int p = 0; p < kNumSpeakerPositions; ++p)
                {
                    if (kChannelRoleTable[f][p] == r)
                    {
                        g_channelRolePositions[f][r] = p;
                        break;
                    }
                }
            }
        }

        g_channelRolePositionsBuilt.store (true, std::memory_order_release);
    });
}

int getChannelRolePosition (TaJuceSpeakerFormatId format, int role)
{
    if (! isValidFormat (format) || role < 0 || role >= kNumSpeakerPositions)
        return -1;

    if (! g_channelRolePositionsBuilt.load (std::memory_order_acquire))
        ta::initChannelRolePositionTable();

    return g_channelRolePositions[format][role];
}

//==============================================================================
juce::String getFrameRateName (int rateIndex)
{
    return isValidRate (rateIndex) ? juce::String (kFrameRateNames[rateIndex]) : juce::String ("<unknown>");
}

bool isDropFrameRate (int rateIndex) noexcept
{
    return isValidRate (rateIndex) && frameRateInfo[rateIndex].dropFrame;
}

juce::int64 secondsToFrames (double seconds, int rateIndex, int& nominalFramesPerSecond) noexcept
{
    const bool negative = seconds < 0.0;
    const double magnitude = std::isfinite (seconds) ? std::abs (seconds) : 0.0;

    if (! isValidRate (rateIndex))
    {
        nominalFramesPerSecond = unknownRateNominal;
        return 0;
    }

    const auto& rate = frameRateInfo[rateIndex];
    nominalFramesPerSecond = rate.nominalRate;

    auto frames = (juce::int64) juce::jmin (magnitude * rate.countingRate, maxFrames);

    if (rate.dropFrame)
    {
        const auto tenMinutes = rate.framesPerTenMinutes;
        const auto minute = tenMinutes / 10;
        const auto q = frames / tenMinutes;
        const auto r = frames % tenMinutes;
        frames += 18 * q + 2 * ((r - 2) / minute);   // C++ division truncates toward zero
    }

    return negative ? -frames : frames;
}

juce::String formatTimecodeText (double seconds, int rateIndex)
{
    int nominal = unknownRateNominal;
    const auto frames = ta::secondsToFrames (std::abs (seconds), rateIndex, nominal);
    const auto wholeSeconds = frames / nominal;
    const char separator = isValidRate (rateIndex) ? frameRateInfo[rateIndex].separator : ':';

    char text[64];
    std::snprintf (text, sizeof (text), "%s%.2d:%.2d:%.2d%c%.2d",
                   seconds < 0.0 ? "-" : "",
                   (int) ((wholeSeconds / 3600) % 24),
                   (int) ((wholeSeconds / 60) % 60),
                   (int) (wholeSeconds % 60),
                   separator,
                   (int) (frames % nominal));
    return text;
}

juce::String formatTimecode (double seconds, int rateIndex)
{
    return ta::formatTimecodeText (seconds, rateIndex);
}

juce::String formatFrameCount (double seconds, int rateIndex)
{
    int nominal = unknownRateNominal;
    return juce::String (ta::secondsToFrames (seconds, rateIndex, nominal));
}

void splitTimecode (double seconds, int rateIndex, bool& negative, int& hours, int& minutes,
                    int& secs, int& milliseconds, int& frames) noexcept
{
    negative = seconds < 0.0;

    int nominal = unknownRateNominal;
    const auto count = ta::secondsToFrames (std::abs (seconds), rateIndex, nominal);
    const auto wholeSeconds = count / nominal;

    frames = (int) (count % nominal);
    milliseconds = (int) ((double) (count % nominal) * 1000.0 / (double) nominal);
    secs = (int) (wholeSeconds % 60);
    minutes = (int) ((wholeSeconds / 60) % 60);
    hours = (int) ((wholeSeconds / 3600) % 24);
}

juce::String formatTimeHMS (double seconds)
{
    double t = std::isfinite (seconds) ? juce::jlimit (-maxSeconds, maxSeconds, seconds) : 0.0;

    const auto h = (juce::int64) (t / 3600.0);
    t -= (double) h * 3600.0;
    const auto m = (juce::int64) (t / 60.0);
    t -= (double) m * 60.0;

    const auto thousandths = (juce::int64) std::floor (std::abs (t) * 1000.0 + 0.5);

    return juce::String (h) + ":" + juce::String (m) + ":" + (t < 0.0 ? "-" : "")
             + juce::String (thousandths / 1000) + "."
             + juce::String (thousandths % 1000).paddedLeft ('0', 3);
}
} // namespace ta
