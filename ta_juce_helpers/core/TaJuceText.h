#pragma once

#include <juce_core/juce_core.h>

/*  Text from bytes that came from outside (session chunks, preset files, settings values), and
    outside text as a log line quotes it. Independent of the C locale.
*/
namespace ta
{
/** True when the bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing above
    U+10FFFF. NUL bytes are allowed. */
bool isValidUtf8 (const void* data, size_t size) noexcept;

/** Text from bytes that came from outside: up to the first zero byte, as UTF-8 when the
    bytes are valid UTF-8 (a UTF-8 byte-order mark is skipped), otherwise byte by byte as
    Latin-1, which 'wasUtf8' then reports as false. Never reads past 'size'. */
juce::String textFromUntrustedBytes (const void* data, size_t size, bool* wasUtf8 = nullptr);

/** True when the bytes start with a UTF-16 byte-order mark (either byte order). */
bool hasUtf16ByteOrderMark (const void* data, size_t size) noexcept;

/** Text from UTF-16 bytes that start with a byte-order mark (which chooses the byte order), up
    to the first zero unit; a lone surrogate becomes U+FFFD. */
juce::String textFromUtf16Bytes (const void* data, size_t size);

/** Outside text (a name, a path, a setting's value, a reply) as a log line quotes it: every
    control character (U+0000 to U+001F, U+007F to U+009F) and the line and paragraph
    separators (U+2028, U+2029) written as a visible escape: \n, \r and \t, else \x1b below U+0080
    and \u0085 above. The line stays one line of the log, and no terminal
    sequence reaches whoever reads it; everything else (backslashes too) is kept as it is. */
juce::String escapeControlCharacters (const juce::String& text);

/** True when every character of the text is one a URI may hold as it is (RFC 3986): ASCII
    letters and digits and -._~:/?#[]@!$&'()*+,;=%. Control characters, blanks, DEL, "<>\^`{|}
    and every character outside ASCII (U+0085, U+2028 and U+2029 among them) are not. The
    text's UTF-8 bytes are checked one by one, so bytes that are not valid UTF-8 are refused
    too. The web launcher and the fetch worker open or fetch only such addresses. */
bool hasOnlyUriCharacters (const juce::String& text) noexcept;

/** A web address (or text meant as one) as a log line may show it, without anything that may
    be a secret. What may be user information goes: everything from just after the scheme's
    "//" (from the start where no scheme stands before the first "://") up to and including
    the last '@' or "%40" anywhere in the text, whatever '/', '?' or '#' stands before it. Of
    the rest, the query and the fragment go (from the first '?' or '#'); when a '?' or '#'
    stood before that last '@', all of the rest may be a query's or a fragment's and goes too.
    So "https://jdoe:pa/ss@updates.example.org/v1/?key=..." shows as
    "https://updates.example.org/v1/", "https://h.example/f?sig=..." as "https://h.example/f",
    "https://jdoe:pa?ss@updates.example.org/" and "https://h.example/?to=a@b.example&key=..."
    as "https://". An authority left with anything but a port of digits after its host
    ("https://jdoe:pa/", "https://jdoe:pa]/", "https://jdoe:p:/") may be user information
    without its '@' and goes whole ("https:///"); its host is an IPv6 literal only when it
    begins with '[' (up to the first ']', hex digits, ':' and '.' only), any other host holds
    no ':'. Authorities are read at the start of what is left and after every "://" in it,
    whether a scheme stands before it or not ("<https://jdoe:pa/>" shows as "<https:///>").
    Read again, the result loses nothing more. 'leftOut' gets what went, in this order: "user
    information" (an '@' stood there, or such a port), "query" (a '?' before any '#'),
    "fragment" (a '#'). */
juce::String withoutSecrets (const juce::String& address, juce::StringArray& leftOut);

/** A web address as every log line quotes it: withoutSecrets, at most 200 characters, control
    characters escaped, in double quotes, followed by what was left out, if anything:
    "https://updates.example.org/" (shown without its user information and query). */
juce::String quotedAddressForLog (const juce::String& address);
} // namespace ta
