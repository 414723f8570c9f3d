/*
 * Checks the speaker-format and frame-rate helpers against expected values. The speaker tests
 * cover format names, channel counts, per-position labels, role short names, and the inverse table
 * that maps a role to its position. The frame-rate tests cover names, drop-frame flags, timecode
 * text, frame counts, split fields, H:M:S text and the timecode-support choices. The local
 * formatRows table holds the expected data for the first test, which walks it row by row. The
 * other tests use inline case arrays. The role-position table must be built by
 * initChannelRolePositionTable before the raw g_channelRolePositions array is read.
 */
#include <gtest/gtest.h>

#include "ta_juce_helpers/processor/TaJuceSpeakerFormats.h"

#include <cmath>
#include <limits>

namespace
{
    // One expected table entry: the format id, its display name, its channel count and its labels
    // in channel order.
    struct FormatRow
    {
        int id;
        const char* name;
        int numChannels;
        const char* labels;   // channel labels by position, blank-separated
    };

    // Rows follow the ids 0..54 with no gaps. Rows such as 11, 12 or 20 have a channel count but
    // no name or labels, so every position is expected to read empty. Rows 34..36 have neither a
    // name nor channels.
    const FormatRow formatRows[] =
    {
    {  0, "Film",        6, "L C R Ls Rs LFE" },
    {  1, "ITU",         6, "L R C LFE Ls Rs" },
    {  2, "DTS",         6, "L R Ls Rs C LFE" },
    {  3, "DTS1",        8, "L C R Lss Rss Lsr Rsr LFE" },
    {  4, "DTS2",        8, "L R C LFE Ls Rs Lsr Rsr" },
    {  5, "Dolby1",      8, "L C R Ls Rs Lb Rb LFE" },
    {  6, "Dolby2",      8, "L R C LFE Ls Rs Lb Rb" },
    {  7, "SDDS1",       8, "L Lc C Rc R Ls Rs LFE" },
    {  8, "SDDS2",       8, "L R C LFE Ls Rs Lc Rc" },
    {  9, "NM",          8, "L R C LFE Lsr Rsr Ls Rs" },
    { 10, "LPX 7.1",     8, "L R Ls Rs C LFE Lss Rss" },
    { 11, "",            8, "" },
    { 12, "",            8, "" },
    { 13, "PT 5.1.2",    8, "L C R Lss Rss Lsr Rsr LFE" },
    { 14, "LR 5.1.2",    8, "L R C LFE Ls Rs Lts Rts" },
    { 15, "PT 7.1.2",   10, "L C R Lss Rss Lsr Rsr LFE Lts Rts" },
    { 16, "LR 7.1.2",   10, "L R C LFE Ls Rs Lsr Rsr Lts Rts" },
    { 17, "PT 5.1.4",   10, "L C R Lss Rss LFE Tfl Tfr Trl Trr" },
    { 18, "LR 5.1.4",   10, "L R C LFE Ls Rs Tfl Tfr Trl Trr" },
    { 19, "NM 7.1.2",   10, "L R C LFE Lsr Rsr Ls Rs Lts Rts" },
    { 20, "",           10, "" },
    { 21, "",           10, "" },
    { 22, "",           10, "" },
    { 23, "6.1",         7, "L R C LFE Ls Rs S" },
    { 24, "PT 7.1.4",   12, "L C R Lss Rss Lsr Rsr LFE Tfl Tfr Trl Trr" },
    { 25, "LR 7.1.4",   12, "L R C LFE Ls Rs Lsr Rsr Tfl Tfr Trl Trr" },
    { 26, "",           12, "" },
    { 27, "",           12, "" },
    { 28, "",           12, "" },
    { 29, "",           12, "" },
    { 30, "",           12, "" },
    { 31, "1st Ambi",    4, "W Y Z X" },
    { 32, "2nd Ambi",    9, "W Y Z X V T R S U" },
    { 33, "3rd Ambi",   16, "W Y Z X V T R S U Q O M K L N P" },
    { 34, "",            0, "" },
    { 35, "",            0, "" },
    { 36, "",            0, "" },
    { 37, "LCR",         3, "L C R" },
    { 38, "3.1",         4, "L C R LFE" },
    { 39, "4.0",         4, "L R Ls Rs" },
    { 40, "4.1",         5, "L R Ls Rs LFE" },
    { 41, "5.0",         5, "L R C Ls Rs" },
    { 42, "6.0",         6, "L C R Ls S Rs" },
    { 43, "6.0 Music",   6, "L R Ls Rs Lsr Rsr" },
    { 44, "6.1",         7, "L C R Ls S Rs LFE" },
    { 45, "6.1 Music",   7, "L R Ls Rs Lsr Rsr LFE" },
    { 46, "7.0",         7, "L C R Lss Rss Lsr Rsr" },
    { 47, "2.1.2",       5, "L R LFE Lts Rts" },
    { 48, "7.0.2",       9, "L C R Ls Rs Lsr Rsr Lts Rts" },
    { 49, "LCRS",        4, "L C R S" },
    { 50, "5.0 Film",    5, "L C R Ls Rs" },
    { 51, "7.0 SDDS",    7, "L Lc C Rc R Ls Rs" },
    { 52, "Stereo",      2, "L R" },
    { 53, "LRC",         3, "L R C" },
    { 54, "Mono",        1, "C" },
    };
}

TEST (SpeakerFormats, TableNamesCountsAndChannelLabels)
{
    // ASSERT stops the test at once when the row count and kNumSpeakerFormats differ, before any
    // per-row checks run.
    ASSERT_EQ ((int) std::size (formatRows), kNumSpeakerFormats);

    for (const auto& row : formatRows)
    {
        // Tags each failure below with the format id, since one loop checks every row.
        SCOPED_TRACE (row.id);
        EXPECT_EQ (ta::getSpeakerFormatName (row.id), juce::String (row.name));
        EXPECT_EQ (ta::getSpeakerFormatChannelCount (row.id), row.numChannels);

        // Splits on single blanks with no quote characters. "L C R" gives three tokens, and an
        // empty string gives an empty array.
        const auto labels = juce::StringArray::fromTokens (row.labels, " ", "");

        // Walks every position, not just numChannels, so positions past the format's last label
        // must come back empty. For Mono, position 0 is "C" and every later position is "".
        for (int position = 0; position < kNumSpeakerPositions; ++position)
        {
            const auto expected = position < labels.size() ? labels[position] : juce::String();
            EXPECT_EQ (ta::getChannelName (row.id, position), expected) << "position " << position;
        }
    }
}

TEST (SpeakerFormats, SpecialAndUnknownIds)
{
    struct Case { int id; const char* name; int numChannels; };

    // Ids 99 and 100 are named specials with no channels. Ids outside the table read "<unknown>"
    // with 0 channels, down to INT_MIN. In-table rows keep their own values, even a blank name
    // with 8 channels (id 11).
    const Case cases[] =
    {
        { 99,  "Auto",      0 },
        { 100, "Unset",     0 },
        { -1,  "<unknown>", 0 },
        { 55,  "<unknown>", 0 },
        { 98,  "<unknown>", 0 },
        { 101, "<unknown>", 0 },
        { std::numeric_limits<int>::min(), "<unknown>", 0 },
        { 34,  "",          0 },
        { 11,  "",          8 },
        { 33,  "3rd Ambi",  16 },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.id);
        EXPECT_EQ (ta::getSpeakerFormatName (tc.id), juce::String (tc.name));
        EXPECT_EQ (ta::getSpeakerFormatChannelCount (tc.id), tc.numChannels);
    }
}

TEST (SpeakerFormats, ChannelLabelsByRoleAndFormat)
{
    struct Case { int role; int format; const char* label; };

    // getChannelShortName takes the role first and the format second, the reverse of
    // getChannelName. One role gets a different label per format: role 6 is "Lb" in format 5 but
    // "Lsr" in format 3. Roles 17 and up carry the ambisonic letters. Role 33, -1 and 1000 all
    // give "X".
    const Case cases[] =
    {
        { 6, 5, "Lb" },  { 7, 6, "Rb" },  { 6, 3, "Lsr" }, { 7, 4, "Rsr" },
        { 8, 17, "Tfl" }, { 9, 25, "Tfr" }, { 8, 14, "Lts" }, { 9, 16, "Rts" },
        { 0, 0, "L" },   { 3, 0, "LFE" }, { 12, 23, "S" },  { 16, 46, "Rss" },
        { 17, 31, "W" }, { 20, 31, "X" }, { 23, 32, "R" },  { 30, 33, "L" }, { 32, 33, "P" },
        { 33, 33, "X" }, { -1, 0, "X" },  { 1000, 0, "X" },
    };

    // The message names both numbers, since a swapped pair is the likely mistake here.
    for (const auto& tc : cases)
        EXPECT_EQ (ta::getChannelShortName (tc.role, tc.format), juce::String (tc.label))
            << "role " << tc.role << " format " << tc.format;

    // Outside the table the position is taken as the role.
    EXPECT_EQ (ta::getChannelName (99, 2), "C");
    // Format -3 is outside the table, so position 17 is read as role 17, which the role cases
    // above show as "W".
    EXPECT_EQ (ta::getChannelName (-3, 17), "W");
    // Film has only six positions and 17 is past every position the table holds, so it is read as
    // role 17 too. A negative position, as in the next line, gives an empty label instead.
    EXPECT_EQ (ta::getChannelName (0, 17), "W");
    EXPECT_EQ (ta::getChannelName (0, -1), "");
    // Format 55 is one past the last id, and role 40 gets the same "X" as the out-of-range roles
    // above.
    EXPECT_EQ (ta::getChannelName (55, 40), "X");
}

TEST (SpeakerFormats, RolePositionsInvertTheRoleTable)
{
    // The inverse table is built on demand. The flag is checked before the raw array is read, so
    // an unbuilt table fails here and not as wrong positions.
    ta::initChannelRolePositionTable();
    ASSERT_TRUE (g_channelRolePositionsBuilt.load());

    EXPECT_EQ (g_channelRolePositions[0][2], 1);   // Film: C at position 1
    EXPECT_EQ (g_channelRolePositions[0][3], 5);   // Film: LFE at position 5
    EXPECT_EQ (g_channelRolePositions[54][2], 0);  // Mono: C only

    // Mono holds only role 2, so every other role must map to -1.
    for (int role = 0; role < kNumSpeakerPositions; ++role)
    {
        if (role != 2)
        {
            EXPECT_EQ (g_channelRolePositions[54][role], -1) << role;
        }

        // The ambisonic formats have no role of the first 17.
        EXPECT_EQ (g_channelRolePositions[31][role], -1) << role;
    }

    // Brute-force cross-check of every format and role. The stored position must equal the lowest
    // q whose kChannelRoleTable entry is that role, or -1 if none is. So if a role appears twice,
    // the first position wins.
    for (int f = 0; f < kNumSpeakerFormats; ++f)
    {
        for (int role = 0; role < kNumSpeakerPositions; ++role)
        {
            const int p = g_channelRolePositions[f][role];
            int first = -1;

            // The "first < 0" condition ends the scan at the first match, which gives the lowest
            // position.
            for (int q = 0; q < kNumSpeakerPositions && first < 0; ++q)
                if (kChannelRoleTable[f][q] == role)
                    first = q;

            // ASSERT ends the test at the first mismatch rather than flooding the log across every
            // format and role.
            ASSERT_EQ (p, first) << "format " << f << " role " << role;
        }
    }

    // The accessor agrees with the table (Film LFE at 5). It returns -1 for a format past the
    // table, for role 17, which is beyond the roles it indexes, and for a negative format.
    EXPECT_EQ (ta::getChannelRolePosition (0, 3), 5);
    EXPECT_EQ (ta::getChannelRolePosition (55, 3), -1);
    EXPECT_EQ (ta::getChannelRolePosition (0, 17), -1);
    EXPECT_EQ (ta::getChannelRolePosition (-1, 0), -1);
}

//==============================================================================
TEST (FrameRates, NamesAndDropFrameFlags)
{
    struct Case { int index; const char* name; bool dropFrame; };

    // Index 0 (23.976) is flagged drop-frame although its name has no "DF", and its timecode below
    // uses the ';' separator. Indices 13 and -1 fall outside the table and read "<unknown>",
    // non-drop.
    const Case cases[] =
    {
        { 0, "23.976 fps", true },   { 1, "24 fps", false },      { 2, "25 fps", false },
        { 3, "29.97 fps DF", true }, { 4, "29.97 fps", false },   { 5, "30 fps DF", true },
        { 6, "30 fps", false },      { 7, "48 fps", false },      { 8, "50 fps", false },
        { 9, "59.94 fps DF", true }, { 10, "59.94 fps", false },  { 11, "60 fps DF", true },
        { 12, "60 fps", false },     { 13, "<unknown>", false },  { -1, "<unknown>", false },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.index);
        EXPECT_EQ (ta::getFrameRateName (tc.index), juce::String (tc.name));
        EXPECT_EQ (ta::isDropFrameRate (tc.index), tc.dropFrame);
    }

    // kNumFrameRates is 13, so index 13 is the first unknown rate used in the cases.
    EXPECT_EQ (kFrameRate30, 6);
    EXPECT_EQ (kNumFrameRates, 13);
}

TEST (FrameRates, TimecodeTexts)
{
    struct Case { double seconds; int index; const char* text; };

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    // The whole-rate rows truncate the frame. At 25 fps, 0.5 s is 12.5 frames, shown as 12. The
    // 29.97 rows count real frames: 3661.5 × 29.97 = 109735. Non-drop (index 4) shows that count
    // at 30 a second: 3657 s remainder 25, giving 01:00:57:25. Drop-frame (index 3) first adds 18
    // × 6 + 2 × 1 = 110 for six whole ten-minute blocks and 1843 frames left over. That makes
    // 109845, which is 3661 s remainder 15.
    const Case cases[] =
    {
        // One time at every rate. The drop-frame rows follow the rate table's own
        // constants (counting rate, frames per ten minutes, 2 frames a minute).
        { 3661.5, 0,  "01:01:06;02" },
        { 3661.5, 1,  "01:01:01:12" },
        { 3661.5, 2,  "01:01:01:12" },
        { 3661.5, 3,  "01:01:01;15" },
        { 3661.5, 4,  "01:00:57:25" },
        { 3661.5, 5,  "01:01:05;05" },
        { 3661.5, 6,  "01:01:01:15" },
        { 3661.5, 7,  "01:01:01:24" },
        { 3661.5, 8,  "01:01:01:25" },
        { 3661.5, 9,  "01:00:59;40" },
        { 3661.5, 10, "01:00:57:50" },
        { 3661.5, 11, "01:01:03;20" },
        { 3661.5, 12, "01:01:01:30" },

        // Drop-frame numbering at 29.97: ten minutes read whole, a minute drops two.
        { 600.0,  3,  "00:10:00;00" },
        { 60.0,   3,  "00:00:59;28" },
        { 59.99,  3,  "00:00:59;27" },

        // Hours wrap at 24; negative times get a sign; unknown rates count nothing.
        { 25.0 * 3600.0, 6, "01:00:00:00" },
        { -1.0,   2,  "-00:00:01:00" },
        { -3661.5, 6, "-01:01:01:15" },
        { 0.0,    6,  "00:00:00:00" },
        { 3661.5, 13, "00:00:00:00" },
        { 3661.5, -1, "00:00:00:00" },

        // Times that are no numbers read as 0; huge ones stay in range.
        { nan,    6,  "00:00:00:00" },
        { inf,    6,  "00:00:00:00" },
    };

    for (const auto& tc : cases)
    {
        EXPECT_EQ (ta::formatTimecodeText (tc.seconds, tc.index), juce::String (tc.text))
            << tc.seconds << " s at index " << tc.index;
        // formatTimecode must give exactly the same text as formatTimecodeText for every case.
        EXPECT_EQ (ta::formatTimecode (tc.seconds, tc.index), juce::String (tc.text));
    }

    // 1.0e300 s at 60 fps still gives eleven characters, the length of "HH:MM:SS:FF" with no sign.
    // So each field stays at two digits.
    const auto huge = ta::formatTimecodeText (1.0e300, 12);
    EXPECT_EQ (huge.length(), 11) << huge;
}

TEST (FrameRates, FrameCounts)
{
    // nominal is an out parameter that secondsToFrames always sets, so it is rechecked after each
    // call.
    int nominal = 0;
    EXPECT_EQ (ta::secondsToFrames (600.0, 3, nominal), 18000);   // 17982 counted + 18 dropped
    EXPECT_EQ (nominal, 30);
    EXPECT_EQ (ta::secondsToFrames (600.0, 4, nominal), 17982);
    // A negative time gives a negative count: -2 s × 50 fps = -100.
    EXPECT_EQ (ta::secondsToFrames (-2.0, 8, nominal), -100);
    EXPECT_EQ (nominal, 50);
    // For an unknown rate the count is 0, yet nominal still comes back as 30.
    EXPECT_EQ (ta::secondsToFrames (10.0, 13, nominal), 0);
    EXPECT_EQ (nominal, 30);

    EXPECT_EQ (ta::formatFrameCount (600.0, 3), "18000");
    EXPECT_EQ (ta::formatFrameCount (-600.0, 3), "-18000");
    // An unknown index (99) formats as "0", not as an error text.
    EXPECT_EQ (ta::formatFrameCount (1.0, 99), "0");
}

TEST (FrameRates, SplitTimecode)
{
    bool negative = false;
    int h = -1, m = -1, s = -1, ms = -1, frames = -1;

    // ms follows from the frame number, not from the raw fraction: 15 frames at 30 fps gives 500.
    ta::splitTimecode (3661.5, 6, negative, h, m, s, ms, frames);
    EXPECT_FALSE (negative);
    EXPECT_EQ (h, 1);
    EXPECT_EQ (m, 1);
    EXPECT_EQ (s, 1);
    EXPECT_EQ (frames, 15);
    EXPECT_EQ (ms, 500);

    // The sign goes to the flag and the fields come from the magnitude. 0.5 s at 25 fps is 12.5
    // frames, shown as 12, and 12 / 25 s gives ms = 480 rather than 500.
    ta::splitTimecode (-0.5, 2, negative, h, m, s, ms, frames);
    EXPECT_TRUE (negative);
    EXPECT_EQ (frames, 12);
    EXPECT_EQ (ms, 480);
}

TEST (FrameRates, TimeHMS)
{
    // Fields are unpadded, and milliseconds always show three digits.
    EXPECT_EQ (ta::formatTimeHMS (3661.5), "1:1:1.500");
    EXPECT_EQ (ta::formatTimeHMS (0.0), "0:0:0.000");
    EXPECT_EQ (ta::formatTimeHMS (59.25), "0:0:59.250");
    // 1.0005 s rounds half up to 1.001.
    EXPECT_EQ (ta::formatTimeHMS (1.0005), "0:0:1.001");     // half up
    // A negative time puts a minus sign on every field, not only the first.
    EXPECT_EQ (ta::formatTimeHMS (-3661.5), "-1:-1:-1.500");
    EXPECT_EQ (ta::formatTimeHMS (std::numeric_limits<double>::quiet_NaN()), "0:0:0.000");
}

TEST (FrameRates, TimecodeSupportChoices)
{
    // The choice texts and their order must match exactly, since the index is presumably what gets
    // stored.
    EXPECT_EQ (g_timecodeSupportChoices, juce::StringArray ("Detect", "Off", "On"));
}
