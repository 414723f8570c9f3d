#pragma once

#include <juce_core/juce_core.h>

/*  Text from bytes that came from outside (session chunks, preset files, settings values).
    Independent of the C locale.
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
} // namespace ta
