#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/*  Text and XML helpers for what the framework reads from outside (session chunks, preset
    files) and writes for it. Everything here is independent of the C locale.
*/

/** Largest XML text the framework parses (bytes). */
constexpr size_t taMaxXmlTextBytes = 16u * 1024u * 1024u;

/** Deepest element nesting the framework parses (the root counts as 1). */
constexpr int taMaxXmlDepth = 64;

/** A number as C's printf ("%.20g") writes it in the classic locale: up to 20 significant
    digits in the shortest general notation (0.5 is "0.5", a single-precision 0.099 widened
    to double is "0.098999999463558197021"). */
juce::String taFormatXmlNumber (double value);

/** What taParseXmlNumber found. */
enum class TaXmlNumber
{
    ok,          // a finite number (a number too small for a double reads as 0)
    noNumber,    // the text does not start with a number
    notFinite    // "nan", "inf", or a number too large for a double
};

/** Reads a decimal floating-point number the way C's strtod does in the classic locale:
    leading white space skipped, an optional sign, digits with an optional fraction and
    exponent; what follows the number is ignored. 'value' is set only for TaXmlNumber::ok. */
TaXmlNumber taParseXmlNumber (const juce::String& text, double& value);

/** Counts of stored parameter values that could not be taken as they were written. */
struct TaXmlValueProblems
{
    int notFinite = 0, outOfRange = 0, notNumbers = 0;
};

/** A normalised parameter value as stored in a session or preset: a finite number is limited
    to 0..1 (counted when it was outside), text without a number reads as 0, and NaN,
    infinity or a number beyond a float give 'fallback' (the caller's "absent") and set
    'takenAsAbsent'. */
float taReadParameterValue (const juce::String& text, float fallback, TaXmlValueProblems& problems,
                            bool& takenAsAbsent);

/** Reads a decimal integer the way C's atoi does (leading white space, optional sign,
    digits up to the first other character; 0 without digits), but saturating at the int
    range instead of overflowing. 'hasDigits' tells whether any digit was read. */
int taParseDecimalInt (const juce::String& text, bool* hasDigits = nullptr);

/** Text from bytes that came from outside: up to the first zero byte, as UTF-8 when the
    bytes are valid UTF-8 (a UTF-8 byte-order mark is skipped), otherwise byte by byte as
    Latin-1, which 'wasUtf8' then reports as false. Never reads past 'size'. */
juce::String taTextFromUntrustedBytes (const void* data, size_t size, bool* wasUtf8 = nullptr);

/** True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing
    above U+10FFFF). */
bool taIsValidUtf8 (const void* data, size_t size) noexcept;

/** Checks that an XML text keeps to what the framework's files and chunks use before it is
    handed to JUCE's parser: elements with quoted attributes, text, comments, processing
    instructions (outside the root element) and CDATA sections, nested at most 'maxDepth' deep, with only the five
    predefined entities and numeric character references. A document type declaration
    (which could define or fetch entities), any other entity, '<' inside an attribute
    value, mismatched tags and text after the root element are refused. On refusal returns
    false and says why in 'problem'. */
bool taCheckXmlText (const juce::String& text, int maxDepth, juce::String& problem);

/** Parses XML text that came from outside: size and structure are checked first
    (taCheckXmlText), then JUCE parses it from the string, so that no external entity or
    file is ever read. Empty text nodes are dropped. Null with 'problem' set when the text is
    refused or does not parse. */
std::unique_ptr<juce::XmlElement> taParseUntrustedXml (const juce::String& text, juce::String& problem);

/** The first child element whose tag equals 'name', ignoring case when asked (JUCE's own
    lookups assert on a case mismatch in debug builds). */
juce::XmlElement* taFindChildElement (const juce::XmlElement& parent, const juce::String& name, bool ignoreCase);

/** An attribute's text when the element has it. */
bool taGetAttribute (const juce::XmlElement& element, const juce::String& name, juce::String& text);
