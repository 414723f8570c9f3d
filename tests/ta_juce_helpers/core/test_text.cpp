// Text from outside: the one UTF-8 check and the byte decoders that sessions, presets and the
// settings share, numbers as sessions and presets write them, and the XML check.
#include <gtest/gtest.h>

#include "ta_juce_helpers/core/TaJuceNumberText.h"
#include "ta_juce_helpers/core/TaJuceText.h"
#include "ta_juce_helpers/core/TaJuceXmlText.h"

#include <cstdio>
#include <string>

TEST (Text, Utf8CheckRefusesOverlongSurrogatesAndBeyondTheLastCodePoint)
{
    struct Case { std::string bytes; bool valid; };
    const Case cases[] =
    {
        { "", true }, { "plain", true }, { std::string ("a\0b", 3), true },
        { "\xc3\xa4", true }, { "\xe2\x82\xac", true }, { "\xf4\x8f\xbf\xbf", true },
        { "\xc0\xaf", false },            // overlong '/'
        { "\xe0\x80\xaf", false },        // overlong
        { "\xed\xa0\x80", false },        // a surrogate
        { "\xf4\x90\x80\x80", false },    // above U+10FFFF
        { "\xc3", false },                // cut short
        { "\x80", false }, { "\xff", false },
    };

    for (auto& c : cases)
        EXPECT_EQ (ta::isValidUtf8 (c.bytes.data(), c.bytes.size()), c.valid) << c.bytes;
}

TEST (Text, UntrustedBytesAreUtf8OrElseLatin1UpToTheFirstZero)
{
    struct Case { std::string bytes; const char* expectedUtf8; bool wasUtf8; };
    const Case cases[] =
    {
        { "Caf\xc3\xa9", "Caf\xc3\xa9", true },
        { "\xef\xbb\xbfGroup", "Group", true },                  // byte-order mark skipped
        { std::string ("ab\0cd", 5), "ab", true },               // up to the zero byte
        { "Caf\xe9", "Caf\xc3\xa9", false },                     // Latin-1
        { "\xff\xfe" "a", "\xc3\xbf\xc3\xbe" "a", false },       // no UTF-16 here
        { "", "", true },
    };

    for (auto& c : cases)
    {
        bool utf8 = ! c.wasUtf8;
        EXPECT_EQ (ta::textFromUntrustedBytes (c.bytes.data(), c.bytes.size(), &utf8), juce::String::fromUTF8 (c.expectedUtf8)) << c.bytes;
        EXPECT_EQ (utf8, c.wasUtf8) << c.bytes;
    }

    EXPECT_EQ (ta::textFromUntrustedBytes (nullptr, 5), juce::String());
}

TEST (Text, Utf16BytesNeedTheirByteOrderMark)
{
    struct Case { std::string bytes; const char* expectedUtf8; };
    const Case cases[] =
    {
        { std::string ("\xff\xfe" "A\0\xac\x20", 6), "A\xe2\x82\xac" },                  // little-endian
        { std::string ("\xfe\xff\0A\x20\xac", 6), "A\xe2\x82\xac" },                     // big-endian
        { std::string ("\xff\xfe" "=\xd8\0\xde", 6), "\xf0\x9f\x98\x80" },              // a surrogate pair
        { std::string ("\xff\xfe" "=\xd8" "A\0", 6), "\xef\xbf\xbd" "A" },               // a lone surrogate
        { std::string ("\xff\xfe" "A\0\0\0B\0", 8), "A" },                               // up to the zero unit
    };

    for (auto& c : cases)
    {
        EXPECT_TRUE (ta::hasUtf16ByteOrderMark (c.bytes.data(), c.bytes.size()));
        EXPECT_EQ (ta::textFromUtf16Bytes (c.bytes.data(), c.bytes.size()), juce::String::fromUTF8 (c.expectedUtf8));
    }

    EXPECT_FALSE (ta::hasUtf16ByteOrderMark ("\xff", 1));
    EXPECT_EQ (ta::textFromUtf16Bytes ("AB", 2), juce::String());
}

TEST (Text, ControlCharactersOfQuotedTextAreEscapedVisibly)
{
    auto text = [] (std::initializer_list<juce::juce_wchar> codePoints)
    {
        juce::String s;
        for (auto c : codePoints)
            s += c;
        return s;
    };

    struct Case { juce::String text; const char* escaped; };
    const Case cases[] =
    {
        { "plain name", "plain name" },
        { "", "" },
        { "a\nb", "a\\nb" },
        { "x\r\nWARNING: forged", "x\\r\\nWARNING: forged" },
        { "tab\there", "tab\\there" },
        { "\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m" },
        { text ({ 1, 0x1f, 0x7f, ' ' }), "\\x01\\x1f\\x7f " },
        { text ({ 'a', 0x85, 'b', 0x9b, 0x9f }), "a\\u0085b\\u009b\\u009f" },          // C1, the next-line character too
        { text ({ 'l', 0x2028, 'p', 0x2029 }), "l\\u2028p\\u2029" },                // line and paragraph separators
        { text ({ 0xe9, 0x20ac, 0xa0, 0x1f600 }), "\xc3\xa9\xe2\x82\xac\xc2\xa0\xf0\x9f\x98\x80" },   // kept
        { "back\\slash \\n", "back\\slash \\n" },                                // kept as it is
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (ta::escapeControlCharacters (c.text), juce::String::fromUTF8 (c.escaped)) << c.text;
        EXPECT_EQ (ta::escapeControlCharacters (ta::escapeControlCharacters (c.text)), juce::String::fromUTF8 (c.escaped))
            << "escaped text stays as it is";
    }
}

TEST (Text, UriCharacterCheckReadsTheBytesThatAreSent)
{
    // RFC 3986's characters that a URI holds raw: unreserved, gen-delims, sub-delims and the
    // percent sign of an escape. Every other ASCII character is refused.
    const std::string raw = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
                            "-._~" ":/?#[]@" "!$&'()*+,;=" "%";
    for (int c = 1; c < 0x80; ++c)
    {
        const auto text = juce::String::charToString ((juce::juce_wchar) c);
        EXPECT_EQ (ta::hasOnlyUriCharacters ("a" + text + "z"), raw.find ((char) c) != std::string::npos) << "character " << c;
    }

    // Bytes that are not valid UTF-8 are refused as they stand, whatever a decoder makes of
    // them (a lone continuation byte reads as the end of the text, C0 AF as '/').
    const std::string invalid[] = { "\x80", "\xa1", "\xc0\xaf", "\xe0\x80\xaf", "\xc3", "\xff", "\xf5\x80\x80\x80" };
    for (auto& bytes : invalid)
    {
        const auto address = "https://host.example/a" + bytes + "b";
        const auto text = juce::String::fromUTF8 (address.data(), (int) address.size());
        ASSERT_EQ (std::string (text.toRawUTF8()), address) << "the text keeps the bytes as they came";
        EXPECT_FALSE (ta::hasOnlyUriCharacters (text)) << address;
    }
    EXPECT_TRUE (ta::hasOnlyUriCharacters ("https://host.example/a%C3%A9b"));
    EXPECT_TRUE (ta::hasOnlyUriCharacters ({}));
}

TEST (NumberText, NumbersAreWrittenAsPrintfAndReadAsStrtodInTheClassicLocale)
{
    for (const double v : { 0.0, 0.5, 1.0, (double) 0.099f, (double) 0.001f, 1.0e-30, 123456789.0, -2.5 })
    {
        char expected[64];
        std::snprintf (expected, sizeof (expected), "%.20g", v);
        EXPECT_EQ (ta::formatXmlNumber (v), juce::String (expected)) << v;
    }

    struct Case { const char* text; TaXmlNumber result; double value; };
    const Case cases[] =
    {
        { "  0.25xyz", TaXmlNumber::ok, 0.25 }, { "-1e-400", TaXmlNumber::ok, -0.0 }, { "+3", TaXmlNumber::ok, 3.0 },
        { "abc", TaXmlNumber::noNumber, 0.0 }, { "--1", TaXmlNumber::noNumber, 0.0 }, { "", TaXmlNumber::noNumber, 0.0 },
        { "nan", TaXmlNumber::notFinite, 0.0 }, { "inf", TaXmlNumber::notFinite, 0.0 }, { "1e999", TaXmlNumber::notFinite, 0.0 },
    };

    for (auto& c : cases)
    {
        double value = 42.0;
        EXPECT_EQ (ta::parseXmlNumber (c.text, value), c.result) << c.text;
        if (c.result == TaXmlNumber::ok)
        {
            EXPECT_EQ (value, c.value) << c.text;
        }
    }

    bool digits = true;
    EXPECT_EQ (ta::parseDecimalInt (" -12abc", &digits), -12);
    EXPECT_TRUE (digits);
    EXPECT_EQ (ta::parseDecimalInt ("99999999999999"), std::numeric_limits<int>::max());
    EXPECT_EQ (ta::parseDecimalInt ("-99999999999999"), std::numeric_limits<int>::min());
    EXPECT_EQ (ta::parseDecimalInt ("x", &digits), 0);
    EXPECT_FALSE (digits);
}

TEST (NumberText, TypedNumbersAreWholeFiniteNumbersAndValuesStayIn0To1)
{
    struct Case { const char* text; bool ok; double value; float normalised; };
    constexpr float unreadable = 0.25f;
    const Case cases[] =
    {
        { "0.6",     true,  0.6,    0.6f },
        { " 0.75 ",  true,  0.75,   0.75f },
        { "-0.2",    true,  -0.2,   0.0f },
        { "+1.5",    true,  1.5,    1.0f },
        { "1e30",    true,  1e30,   1.0f },
        { "0.60abc", false, 0.0,    unreadable },
        { "abc",     false, 0.0,    unreadable },
        { "",        false, 0.0,    unreadable },
        { "--1",     false, 0.0,    unreadable },
        { "nan",     false, 0.0,    unreadable },
        { "-inf",    false, 0.0,    unreadable },
        { "1e999",   false, 0.0,    unreadable },
        { "0x10",    false, 0.0,    unreadable },
    };

    for (auto& c : cases)
    {
        double value = 42.0;
        EXPECT_EQ (ta::parseTypedNumber (c.text, value), c.ok) << c.text;
        EXPECT_EQ (value, c.ok ? c.value : 42.0) << c.text;
        EXPECT_FLOAT_EQ (ta::readNormalisedValueText (c.text, unreadable), c.normalised) << c.text;
    }
}

TEST (XmlText, OnlyThePlainSubsetReachesTheParser)
{
    struct Case { juce::String text; bool parses; const char* problem; };
    const Case cases[] =
    {
        { "<?xml version=\"1.0\"?><A b=\"&amp;&#x41;\"><C/>text<![CDATA[x]]></A>", true, "" },
        { "<!DOCTYPE A [<!ENTITY e \"x\">]><A/>", false, "document type declarations" },
        { "<A b=\"&e;\"/>", false, "entity" },
        { "<A><B></A></B>", false, "closed by another tag" },
        { "<A/><B/>", false, "after the root element" },
        { "<A><?pi x?>text</A>", false, "processing instructions" },
        { juce::String::repeatedString ("<A>", 65) + juce::String::repeatedString ("</A>", 65), false, "nested more than 64" },
    };

    for (auto& c : cases)
    {
        juce::String problem;
        const auto xml = ta::parseUntrustedXml (c.text, problem);
        EXPECT_EQ (xml != nullptr, c.parses) << c.text;
        EXPECT_TRUE (problem.contains (c.problem)) << c.text << ": " << problem;
    }

    juce::String problem;
    const auto xml = ta::parseUntrustedXml ("<Root><specificdata x=\"1\"/></Root>", problem);
    ASSERT_NE (xml, nullptr);
    EXPECT_NE (ta::findChildElement (*xml, "SpecificData", true), nullptr);
    EXPECT_EQ (ta::findChildElement (*xml, "SpecificData", false), nullptr);
    juce::String text;
    EXPECT_TRUE (ta::getAttribute (*ta::findChildElement (*xml, "specificdata", false), "x", text));
    EXPECT_EQ (text, "1");
}
