#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

/** An AAX stem format code: (layout index << 16) | channel count. */
using TaAaxStemFormat = std::int32_t;

/** The stem format code of a layout index and channel count. */
constexpr TaAaxStemFormat taMakeAaxStemFormat (int layoutIndex, int numChannels) noexcept
{
    return (TaAaxStemFormat) layoutIndex * 65536 + (TaAaxStemFormat) numChannels;
}

/** AAX stem formats: 32-bit codes of (layout index << 16) | channel count, the layouts the
    framework offers in its AAX descriptor, and the conversions between stem formats and
    JUCE channel sets.
*/
struct TaAaxStemFormats
{
    using StemFormat = TaAaxStemFormat;
    static constexpr auto make = taMakeAaxStemFormat;

    static constexpr StemFormat noBus = make (-100, 0);       // no bus at all
    static constexpr StemFormat unknown = 0x7FFFFFFF;         // a channel set without a stem format

    static constexpr StemFormat mono = make (0, 1);
    static constexpr StemFormat stereo = make (1, 2);
    static constexpr StemFormat lcr = make (2, 3);
    static constexpr StemFormat lcrs = make (3, 4);
    static constexpr StemFormat quad = make (4, 4);
    static constexpr StemFormat s5_0 = make (5, 5);
    static constexpr StemFormat s5_1 = make (6, 6);
    static constexpr StemFormat s6_0 = make (7, 6);
    static constexpr StemFormat s6_1 = make (8, 7);
    static constexpr StemFormat s7_0SDDS = make (9, 7);
    static constexpr StemFormat s7_1SDDS = make (10, 8);
    static constexpr StemFormat s7_0DTS = make (11, 7);
    static constexpr StemFormat s7_1DTS = make (12, 8);
    static constexpr StemFormat s7_0_2 = make (20, 9);
    static constexpr StemFormat s7_1_2 = make (13, 10);
    static constexpr StemFormat ambisonics1 = make (14, 4);
    static constexpr StemFormat ambisonics2 = make (18, 9);
    static constexpr StemFormat ambisonics3 = make (19, 16);
    static constexpr StemFormat none = make (0, 0);           // offered, never accepted

    /** Number of stem formats the descriptor offers on each side. */
    static constexpr int numOffered = 21;

    /** The i-th offered stem format (0 <= i < numOffered), in the descriptor's order: the
        eighteen layouts, then three entries without a layout. */
    static StemFormat getOffered (int i) noexcept;

    /** Layout index and channel count of a code. */
    static int getLayoutIndex (StemFormat format) noexcept   { return (int) ((format - getChannelCount (format)) / 65536); }
    static int getChannelCount (StemFormat format) noexcept  { return (int) ((std::uint32_t) format & 0xFFFFu); }

    /** The layout's one-character ID ('1', '2', 'Q', ...); '0' for any code outside the
        eighteen layouts. */
    static char getIdChar (StemFormat format) noexcept;

    /** The JUCE channel set of a stem format; 'disabled' for any code outside the eighteen
        layouts (the no-bus code included). */
    static juce::AudioChannelSet toChannelSet (StemFormat format);

    /** The stem format equal to a channel set: 'disabled' gives noBus, a set that none of the
        eighteen layouts equals gives unknown. */
    static StemFormat fromChannelSet (const juce::AudioChannelSet& set);

    /** The stem format chosen by channel count only: 0 noBus, 1 mono, 2 stereo, 3 LCR,
        4 quad, 5 5.0, 6 5.1, 7 7.0 DTS, 8 7.1 DTS, 9 7.0.2, 10 7.1.2, else unknown. */
    static StemFormat fromChannelCount (int numChannels) noexcept;
};
