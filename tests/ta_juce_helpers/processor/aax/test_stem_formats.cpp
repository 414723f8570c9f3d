// AAX stem formats: the offered layouts, the conversions to and from JUCE channel sets in
// both directions, the count-only form, and the plug-in IDs built from them.
#include "ta_juce_helpers/processor/aax/TaAaxConstants.h"
#include "ta_juce_helpers/processor/aax/TaAaxStemFormats.h"
#include "ta_juce_helpers/processor/aax/TaJuceAvidPlugIdGenerator.h"
#include "support/FakeAaxDescriptor.h"

#include <gtest/gtest.h>

using Stem = TaAaxStemFormats;
using Set = juce::AudioChannelSet;

namespace
{
// One expected row per offered stem format: a name for the failure trace, the layout index and
// channel count that the code packs together, the matching JUCE set, and the character that stands
// for it in plug-in IDs.
struct Layout
{
    const char* name;
    int index, channels;
    Set set;
    char idChar;
};

// The offered layouts in the descriptor's order, written out independently of the code.
const std::vector<Layout>& offeredLayouts()
{
    // Built once on first use. Row i must match Stem::getOffered(i), so the order matters. The
    // indices do not rise with it: 7.0.2 uses 20 but comes before 7.1.2 at 13.
    static const std::vector<Layout> layouts =
    {
        { "mono",          0,  1, Set::mono(),               '1' },
        { "stereo",        1,  2, Set::stereo(),             '2' },
        { "LCR",           2,  3, Set::createLCR(),          '3' },
        { "LCRS",          3,  4, Set::createLCRS(),         '4' },
        { "quad",          4,  4, Set::quadraphonic(),       'Q' },
        { "5.0",           5,  5, Set::create5point0(),      '5' },
        { "5.1",           6,  6, Set::create5point1(),      '6' },
        { "6.0",           7,  6, Set::create6point0(),      'a' },
        { "6.1",           8,  7, Set::create6point1(),      'b' },
        { "7.0 SDDS",      9,  7, Set::create7point0SDDS(),  'c' },
        { "7.1 SDDS",      10, 8, Set::create7point1SDDS(),  'd' },
        { "7.0 DTS",       11, 7, Set::create7point0(),      '7' },
        { "7.1 DTS",       12, 8, Set::create7point1(),      '8' },
        { "7.0.2",         20, 9, Set::create7point0point2(), '9' },
        { "7.1.2",         13, 10, Set::create7point1point2(), 'X' },
        { "ambisonics 1",  14, 4, Set::ambisonic (1),        'B' },
        { "ambisonics 2",  18, 9, Set::ambisonic (2),        'S' },
        { "ambisonics 3",  19, 16, Set::ambisonic (3),       'T' },
    };
    return layouts;
}
} // namespace

TEST (AaxStemFormats, EveryOfferedLayoutConvertsBothWaysWithItsIdCharacter)
{
    const auto& layouts = offeredLayouts();
    // The descriptor offers three entries beyond these 18 rows. The loop below expects those
    // trailing entries to carry code 0.
    ASSERT_EQ ((size_t) Stem::numOffered, layouts.size() + 3);

    for (int i = 0; i < Stem::numOffered; ++i)
    {
        const auto code = Stem::getOffered (i);

        // With 18 rows, entries 18 to 20 fall here: code 0 converts to a disabled set and to ID
        // character '0'.
        if (i >= (int) layouts.size())
        {
            SCOPED_TRACE ("entry " + std::to_string (i + 1) + " without a layout");
            EXPECT_EQ (0, code);
            EXPECT_EQ (Set::disabled(), Stem::toChannelSet (code));
            EXPECT_EQ ('0', TaJuceAvidPlugIdGenerator::getStemFormatChar (code));
            continue;
        }

        const auto& l = layouts[(size_t) i];
        SCOPED_TRACE (l.name);
        // Packing, worked: stereo is index 1 with 2 channels, giving (1 << 16) | 2 = 65538. 7.1.2
        // is 13 and 10, giving 851978.
        EXPECT_EQ ((l.index << 16) | l.channels, code);
        EXPECT_EQ (l.index, Stem::getLayoutIndex (code));
        EXPECT_EQ (l.channels, Stem::getChannelCount (code));
        EXPECT_EQ (l.set, Stem::toChannelSet (code));
        EXPECT_EQ (l.channels, Stem::toChannelSet (code).size());
        // The reverse lookup must return exactly the offered code, so a set and its code convert
        // both ways.
        EXPECT_EQ (code, Stem::fromChannelSet (l.set));
        EXPECT_EQ (l.idChar, TaJuceAvidPlugIdGenerator::getStemFormatChar (code));
    }
}

TEST (AaxStemFormats, NoBusAndUnknownCodesAndSets)
{
    // The no-bus code: layout index -100, no channels.
    EXPECT_EQ (-100, Stem::getLayoutIndex (Stem::noBus));
    EXPECT_EQ (0, Stem::getChannelCount (Stem::noBus));
    // -100 in the upper 16 bits is 0xFF9C in two's complement. The lower half stays 0 for no
    // channels.
    EXPECT_EQ ((std::int32_t) 0xFF9C0000u, Stem::noBus);

    struct CodeCase { const char* what; std::int32_t code; };
    const CodeCase codes[] =
    {
        { "no bus",                      Stem::noBus },
        { "no channel set",              Stem::unknown },
        { "known index, wrong count",    (1 << 16) | 1 },
        { "unknown index",               (30 << 16) | 2 },
        { "plain channel count",         2 },
    };

    for (auto& c : codes)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (Set::disabled(), Stem::toChannelSet (c.code));
        EXPECT_EQ ('0', TaJuceAvidPlugIdGenerator::getStemFormatChar (c.code));
    }

    struct SetCase { const char* what; Set set; std::int32_t code; };
    const SetCase sets[] =
    {
        { "disabled",         Set::disabled(),               Stem::noBus },
        { "5.1.2",            Set::create5point1point2(),    Stem::unknown },
        { "7.1.4",            Set::create7point1point4(),    Stem::unknown },
        { "discrete 2",       Set::discreteChannels (2),     Stem::unknown },
        { "6.0 music",        Set::create6point0Music(),     Stem::unknown },
        { "ambisonics 4",     Set::ambisonic (4),            Stem::unknown },
    };

    for (auto& s : sets)
    {
        SCOPED_TRACE (s.what);
        EXPECT_EQ (s.code, Stem::fromChannelSet (s.set));
    }
}

TEST (AaxStemFormats, ChannelCountOnlyForm)
{
    // Each count picks one layout: 4 gives quad rather than LCRS, and 7 or 8 give the DTS forms. 0
    // gives noBus. 11, 16 and negative counts give unknown. 65538, which equals the stereo code's
    // value, is also refused as a count.
    const std::pair<int, std::int32_t> table[] =
    {
        { 0, Stem::noBus }, { 1, Stem::mono }, { 2, Stem::stereo }, { 3, Stem::lcr }, { 4, Stem::quad },
        { 5, Stem::s5_0 }, { 6, Stem::s5_1 }, { 7, Stem::s7_0DTS }, { 8, Stem::s7_1DTS },
        { 9, Stem::s7_0_2 }, { 10, Stem::s7_1_2 },
        { 11, Stem::unknown }, { 16, Stem::unknown }, { -1, Stem::unknown }, { 65538, Stem::unknown },
    };

    for (auto& [count, code] : table)
        EXPECT_EQ (code, Stem::fromChannelCount (count)) << count << " channels";
}

TEST (AaxPluginIds, FourCharactersFromTypeAndStemFormats)
{
    using Gen = TaJuceAvidPlugIdGenerator;

    // Only types 13, 14 and 15 have letters. Every other type, including 0 and 12, falls back to
    // '0'.
    EXPECT_EQ ('N', Gen::getTypeChar (13));
    EXPECT_EQ ('A', Gen::getTypeChar (14));
    EXPECT_EQ ('D', Gen::getTypeChar (15));
    EXPECT_EQ ('0', Gen::getTypeChar (12));
    EXPECT_EQ ('0', Gen::getTypeChar (0));

    struct Case { std::int32_t kind; std::int32_t in, out; const char* id; };
    // The ID is 'T', then the type character, then the input and output stem characters. Unknown,
    // noBus and unlisted types each contribute '0'.
    const Case cases[] =
    {
        { 13, Stem::stereo,      Stem::stereo,  "TN22" },
        { 14, Stem::stereo,      Stem::stereo,  "TA22" },
        { 13, Stem::mono,        Stem::mono,    "TN11" },
        { 14, Stem::mono,        Stem::stereo,  "TA12" },
        { 15, Stem::s7_1_2,      Stem::quad,    "TDXQ" },
        { 13, Stem::unknown,     Stem::stereo,  "TN02" },
        { 14, Stem::ambisonics3, Stem::noBus,   "TAT0" },
        { 60, Stem::s6_0,        Stem::s6_1,    "T0ab" },
    };

    for (auto& c : cases)
    {
        const auto id = Gen::getPluginId (c.kind, c.in, c.out);
        EXPECT_EQ (juce::String (c.id), tatest::fourCharText (id));
        // The four characters fill the 32-bit ID from the top byte down.
        EXPECT_EQ ((std::uint32_t) 'T', id >> 24) << "first character most significant";
    }
    // The same TN22 ID as the first row, checked as the packed number: 'T' 0x54, 'N' 0x4E, '2'
    // 0x32 twice.
    EXPECT_EQ (0x544E3232u, Gen::getPluginId (13, Stem::stereo, Stem::stereo));
}
