/*
 * Converts between doubles and text without the C locale, using std::to_chars and std::from_chars.
 * Leading white space and the sign are handled here, because from_chars accepts neither a leading
 * '+' nor white space. parseXmlNumber ignores trailing text and underlies readParameterValue.
 * parseTypedNumber requires the number to fill the text and underlies readNormalisedValueText.
 */
#include "ta_juce_helpers/core/TaJuceNumberText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

namespace ta
{
juce::String formatXmlNumber (double value)
{
    // std::to_chars never looks at the locale; with a precision it writes what printf's
    // "%.20g" writes in the classic locale.
    char buffer[64];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::general, 20);

    // On failure the buffer holds no complete number, so "0" is returned instead.
    if (result.ec != std::errc())
        return "0";

    return juce::String (buffer, (size_t) (result.ptr - buffer));
}

namespace
{
bool isCSpace (juce::juce_wchar c) noexcept
{
    // Space plus character codes 9 to 13, the set C's isspace accepts in the classic locale.
    return c == ' ' || (c >= '\t' && c <= '\r');
}
} // namespace

float readParameterValue (const juce::String& text, float fallback, TaXmlValueProblems& problems,
                            bool& takenAsAbsent)
{
    takenAsAbsent = false;
    double number = 0.0;
    const auto parsed = parseXmlNumber (text, number);

    // The test is on the float, not the double: "1e300" parses as ok but is infinite as a float,
    // so it reaches the notFinite branch below.
    if (parsed == TaXmlNumber::ok && std::isfinite ((float) number))
    {
        const float v = (float) number;
        if (v < 0.0f || v > 1.0f)
        {
            ++problems.outOfRange;
            // For example, 1.5 gives 1.0 and -0.2 gives 0.0, each counted once.
            return juce::jlimit (0.0f, 1.0f, v);
        }
        return v;
    }

    if (parsed == TaXmlNumber::noNumber)
    {
        ++problems.notNumbers;
        return 0.0f;
    }

    // NaN, infinity or beyond a float: as if there were no value.
    ++problems.notFinite;
    takenAsAbsent = true;
    return fallback;
}

TaXmlNumber parseXmlNumber (const juce::String& text, double& value)
{
    const std::string utf8 = text.toStdString();
    const char* p = utf8.c_str();
    const char* end = p + utf8.size();

    // Casting through unsigned char keeps UTF-8 bytes above 127 from turning negative, so they are
    // never taken as white space.
    while (p < end && isCSpace ((juce::juce_wchar) (unsigned char) *p))
        ++p;

    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
    {
        negative = (*p == '-');
        ++p;
    }

    // from_chars takes no sign of its own here (a second sign is not a number).
    if (p == end || *p == '+' || *p == '-')
        return TaXmlNumber::noNumber;

    double parsed = 0.0;
    const auto result = std::from_chars (p, end, parsed, std::chars_format::general);

    if (result.ec == std::errc::invalid_argument)
        return TaXmlNumber::noNumber;

    if (result.ec == std::errc::result_out_of_range)
    {
        // Too small for a double reads as 0, as strtod gives; too large is not finite.
        const std::string_view number (p, (size_t) (result.ptr - p));
        const auto e = number.find_first_of ("eE");

        // The exponent's sign separates underflow from overflow: "1e-400" reads as 0, while
        // "1e400" is notFinite.
        if (e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-')
        {
            value = negative ? -0.0 : 0.0;
            return TaXmlNumber::ok;
        }

        return TaXmlNumber::notFinite;
    }

    if (! std::isfinite (parsed))
        return TaXmlNumber::notFinite;

    value = negative ? -parsed : parsed;
    return TaXmlNumber::ok;
}

int parseDecimalInt (const juce::String& text, bool* hasDigits)
{
    auto p = text.getCharPointer();

    while (isCSpace (*p))
        ++p;

    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = (*p == '-');
        ++p;
    }

    juce::int64 magnitude = 0;
    bool digits = false;
    // One past INT_MAX, so a negative magnitude can reach INT_MIN exactly: "-2147483648" gives
    // INT_MIN, and "99999999999" saturates to INT_MAX.
    const juce::int64 limit = (juce::int64) std::numeric_limits<int>::max() + 1;

    while (*p >= '0' && *p <= '9')
    {
        digits = true;
        // Clamping at each digit keeps magnitude at or below limit, so magnitude * 10 + 9 never
        // overflows int64, however many digits follow.
        magnitude = juce::jmin (limit, magnitude * 10 + (juce::int64) (*p - '0'));
        ++p;
    }

    if (hasDigits != nullptr)
        *hasDigits = digits;

    const juce::int64 signedValue = negative ? -magnitude : magnitude;
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                               (juce::int64) std::numeric_limits<int>::max(), signedValue);
}

bool parseTypedNumber (const juce::String& text, double& value)
{
    // Only white space around the number is removed; any other text after it makes from_chars stop
    // early and the read fail.
    const std::string utf8 = text.trim().toStdString();
    const char* p = utf8.c_str();
    const char* end = p + utf8.size();

    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
    {
        negative = (*p == '-');
        ++p;
    }

    if (p == end || *p == '+' || *p == '-')
        return false;

    double parsed = 0.0;
    const auto result = std::from_chars (p, end, parsed, std::chars_format::general);

    // Nothing may follow the number; a number beyond a double, NaN or infinity is no value.
    if (result.ec != std::errc() || result.ptr != end || ! std::isfinite (parsed))
        return false;

    value = negative ? -parsed : parsed;
    return true;
}

float readNormalisedValueText (const juce::String& text, float unreadable)
{
    double number = 0.0;

    if (! parseTypedNumber (text, number))
        return unreadable;

    // For example, "1.7" gives 1.0 and "-3" gives 0.0.
    return (float) juce::jlimit (0.0, 1.0, number);
}
} // namespace ta
