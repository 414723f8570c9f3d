/*
 * Maps AAX stem formats to JUCE channel sets, ID characters and channel counts, using one table of
 * eighteen layouts. getOffered walks the table in offering order, and getIdChar and toChannelSet
 * look a format up. fromChannelSet compares a set with the table in its own order, and
 * fromChannelCount picks one stem per channel count.
 */
#include "ta_juce_helpers/processor/aax/TaAaxStemFormats.h"

using Stem = TaAaxStemFormats;

namespace
{
// One table row: the stem format, its ID character and a function that makes its channel set.
struct Layout
{
    Stem::StemFormat format;
    char idChar;
    juce::AudioChannelSet (*channelSet)();
};

// These wrappers give the ambisonic orders the no-argument form that the table's function pointer
// needs.
juce::AudioChannelSet ambisonics1Set()  { return juce::AudioChannelSet::ambisonic (1); }
juce::AudioChannelSet ambisonics2Set()  { return juce::AudioChannelSet::ambisonic (2); }
juce::AudioChannelSet ambisonics3Set()  { return juce::AudioChannelSet::ambisonic (3); }

// The eighteen layouts, in the order the descriptor offers them.
const Layout layouts[] =
{
    { Stem::mono,        '1', &juce::AudioChannelSet::mono },
    { Stem::stereo,      '2', &juce::AudioChannelSet::stereo },
    { Stem::lcr,         '3', &juce::AudioChannelSet::createLCR },
    { Stem::lcrs,        '4', &juce::AudioChannelSet::createLCRS },
    { Stem::quad,        'Q', &juce::AudioChannelSet::quadraphonic },
    { Stem::s5_0,        '5', &juce::AudioChannelSet::create5point0 },
    { Stem::s5_1,        '6', &juce::AudioChannelSet::create5point1 },
    { Stem::s6_0,        'a', &juce::AudioChannelSet::create6point0 },
    { Stem::s6_1,        'b', &juce::AudioChannelSet::create6point1 },
    { Stem::s7_0SDDS,    'c', &juce::AudioChannelSet::create7point0SDDS },
    { Stem::s7_1SDDS,    'd', &juce::AudioChannelSet::create7point1SDDS },
    { Stem::s7_0DTS,     '7', &juce::AudioChannelSet::create7point0 },
    { Stem::s7_1DTS,     '8', &juce::AudioChannelSet::create7point1 },
    { Stem::s7_0_2,      '9', &juce::AudioChannelSet::create7point0point2 },
    { Stem::s7_1_2,      'X', &juce::AudioChannelSet::create7point1point2 },
    { Stem::ambisonics1, 'B', &ambisonics1Set },
    { Stem::ambisonics2, 'S', &ambisonics2Set },
    { Stem::ambisonics3, 'T', &ambisonics3Set },
};

constexpr int numLayouts = (int) (sizeof (layouts) / sizeof (layouts[0]));
// numOffered covers the table plus three entries past it, which getOffered answers with none.
static_assert (numLayouts + 3 == Stem::numOffered, "eighteen layouts and three empty entries");

const Layout* findLayout (Stem::StemFormat format) noexcept
{
    for (auto& l : layouts)
        if (l.format == format)
            return &l;
    return nullptr;
}

// Order in which a channel set is compared with the layouts (the 7.0/7.1 DTS sets before
// the SDDS ones); every set of the table appears once.
const Stem::StemFormat equalityOrder[] =
{
    Stem::mono, Stem::stereo, Stem::lcr, Stem::lcrs, Stem::quad, Stem::s5_0, Stem::s5_1,
    Stem::s6_0, Stem::s6_1, Stem::s7_0DTS, Stem::s7_1DTS, Stem::s7_0SDDS, Stem::s7_1SDDS,
    Stem::s7_0_2, Stem::s7_1_2, Stem::ambisonics1, Stem::ambisonics2, Stem::ambisonics3
};
static_assert (sizeof (equalityOrder) / sizeof (equalityOrder[0]) == (size_t) numLayouts, "every layout once");
} // namespace

Stem::StemFormat TaAaxStemFormats::getOffered (int i) noexcept
{
    if (i >= 0 && i < numLayouts)
        return layouts[i].format;
    return none;
}

char TaAaxStemFormats::getIdChar (StemFormat format) noexcept
{
    if (auto* l = findLayout (format))
        return l->idChar;
    // Formats outside the table get '0'.
    return '0';
}

juce::AudioChannelSet TaAaxStemFormats::toChannelSet (StemFormat format)
{
    if (auto* l = findLayout (format))
        return l->channelSet();
    return juce::AudioChannelSet::disabled();
}

Stem::StemFormat TaAaxStemFormats::fromChannelSet (const juce::AudioChannelSet& set)
{
    // A disabled set is checked first, so an absent bus maps to noBus rather than unknown.
    if (set == juce::AudioChannelSet::disabled())
        return noBus;

    // The first match in equalityOrder wins, so DTS 7.0/7.1 are tried before SDDS. findLayout
    // never returns null here, because every listed format is in the table.
    for (auto format : equalityOrder)
        if (set == findLayout (format)->channelSet())
            return format;

    return unknown;
}

Stem::StemFormat TaAaxStemFormats::fromChannelCount (int numChannels) noexcept
{
    // Each count maps to a single stem, so 4 channels give quad rather than LCRS and 6 give 5.1
    // rather than 6.0. More than ten channels, or a negative count, gives unknown.
    switch (numChannels)
    {
        case 0:  return noBus;
        case 1:  return mono;
        case 2:  return stereo;
        case 3:  return lcr;
        case 4:  return quad;
        case 5:  return s5_0;
        case 6:  return s5_1;
        case 7:  return s7_0DTS;
        case 8:  return s7_1DTS;
        case 9:  return s7_0_2;
        case 10: return s7_1_2;
        default: return unknown;
    }
}
