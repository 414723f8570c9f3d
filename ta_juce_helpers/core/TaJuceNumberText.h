#pragma once

#include <juce_core/juce_core.h>

/*  Numbers as the framework writes them into sessions and presets and reads them back,
    independent of the C locale.
*/

/** What ta::parseXmlNumber found. */
enum class TaXmlNumber
{
    ok,          // a finite number (a number too small for a double reads as 0)
    noNumber,    // the text does not start with a number
    notFinite    // "nan", "inf", or a number too large for a double
};

/** Counts of stored parameter values that could not be taken as they were written. */
struct TaXmlValueProblems
{
    int notFinite = 0, outOfRange = 0, notNumbers = 0;
};

namespace ta
{
/** A number as C's printf ("%.20g") writes it in the classic locale: up to 20 significant
    digits in the shortest general notation (0.5 is "0.5", a single-precision 0.099 widened
    to double is "0.098999999463558197021"). */
juce::String formatXmlNumber (double value);

/** Reads a decimal floating-point number the way C's strtod does in the classic locale:
    leading white space skipped, an optional sign, digits with an optional fraction and
    exponent; what follows the number is ignored. 'value' is set only for TaXmlNumber::ok. */
TaXmlNumber parseXmlNumber (const juce::String& text, double& value);

/** A normalised parameter value as stored in a session or preset: a finite number is limited
    to 0..1 (counted when it was outside), text without a number reads as 0, and NaN,
    infinity or a number beyond a float give 'fallback' (the caller's "absent") and set
    'takenAsAbsent'. */
float readParameterValue (const juce::String& text, float fallback, TaXmlValueProblems& problems,
                          bool& takenAsAbsent);

/** Reads a decimal integer the way C's atoi does (leading white space, optional sign,
    digits up to the first other character; 0 without digits), but saturating at the int
    range instead of overflowing. 'hasDigits' tells whether any digit was read. */
int parseDecimalInt (const juce::String& text, bool* hasDigits = nullptr);

/** A number typed for a value: the whole text (white space around it aside) must be one
    decimal number as parseXmlNumber reads it. False for anything else, NaN and infinity
    included; 'value' is set only on success. */
bool parseTypedNumber (const juce::String& text, double& value);

/** A normalised value typed as a decimal number (parseTypedNumber), limited to 0..1;
    'unreadable' (the current value) for text that is no finite number. */
float readNormalisedValueText (const juce::String& text, float unreadable);
} // namespace ta
