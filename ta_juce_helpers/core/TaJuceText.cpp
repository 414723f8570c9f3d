#include "ta_juce_helpers/core/TaJuceText.h"

#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace ta
{
bool isValidUtf8 (const void* data, size_t size) noexcept
{
    auto* s = static_cast<const unsigned char*> (data);
    size_t i = 0;

    while (i < size)
    {
        const unsigned c = s[i];

        if (c < 0x80)
        {
            ++i;
            continue;
        }

        int extra;
        juce::uint32 cp, minimum;

        if ((c & 0xe0) == 0xc0)      { extra = 1; cp = c & 0x1f; minimum = 0x80; }
        else if ((c & 0xf0) == 0xe0) { extra = 2; cp = c & 0x0f; minimum = 0x800; }
        else if ((c & 0xf8) == 0xf0) { extra = 3; cp = c & 0x07; minimum = 0x10000; }
        else return false;

        if (size - i <= (size_t) extra)
            return false;

        for (int k = 1; k <= extra; ++k)
        {
            const unsigned next = s[i + (size_t) k];
            if ((next & 0xc0) != 0x80)
                return false;
            cp = (cp << 6) | (next & 0x3f);
        }

        if (cp < minimum || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return false;

        i += (size_t) extra + 1;
    }

    return true;
}

juce::String textFromUntrustedBytes (const void* data, size_t size, bool* wasUtf8)
{
    if (wasUtf8 != nullptr)
        *wasUtf8 = true;

    if (data == nullptr || size == 0)
        return {};

    auto* bytes = static_cast<const char*> (data);

    if (auto* zero = static_cast<const char*> (std::memchr (bytes, 0, size)))
        size = (size_t) (zero - bytes);

    if (size >= 3 && (unsigned char) bytes[0] == 0xef && (unsigned char) bytes[1] == 0xbb && (unsigned char) bytes[2] == 0xbf)
    {
        bytes += 3;
        size -= 3;
    }

    if (size == 0)
        return {};

    if (size <= (size_t) std::numeric_limits<int>::max() && isValidUtf8 (bytes, size))
        return juce::String::fromUTF8 (bytes, (int) size);

    if (wasUtf8 != nullptr)
        *wasUtf8 = false;

    // Most likely text in an 8-bit code page; Latin-1 keeps every byte visible.
    juce::MemoryOutputStream latin1 (size + size / 2 + 1);
    for (size_t i = 0; i < size; ++i)
        latin1.appendUTF8Char ((juce::juce_wchar) (unsigned char) bytes[i]);
    return latin1.toUTF8();
}

bool hasUtf16ByteOrderMark (const void* data, size_t size) noexcept
{
    auto* b = static_cast<const juce::uint8*> (data);
    return b != nullptr && size >= 2 && ((b[0] == 0xff && b[1] == 0xfe) || (b[0] == 0xfe && b[1] == 0xff));
}

juce::String textFromUtf16Bytes (const void* data, size_t size)
{
    if (! hasUtf16ByteOrderMark (data, size))
        return {};

    auto* bytes = static_cast<const juce::uint8*> (data);
    const bool bigEndian = bytes[0] == 0xfe;
    std::vector<juce::juce_wchar> codePoints;

    auto unitAt = [&] (size_t at) -> juce::uint32
    {
        return bigEndian ? ((juce::uint32) bytes[at] << 8) | bytes[at + 1]
                         : ((juce::uint32) bytes[at + 1] << 8) | bytes[at];
    };

    for (size_t i = 2; i + 1 < size; i += 2)
    {
        const auto unit = unitAt (i);

        if (unit == 0)
            break;

        if (unit >= 0xd800 && unit <= 0xdbff && i + 3 < size)
        {
            const auto low = unitAt (i + 2);

            if (low >= 0xdc00 && low <= 0xdfff)
            {
                codePoints.push_back ((juce::juce_wchar) (0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00)));
                i += 2;
                continue;
            }
        }

        codePoints.push_back (unit >= 0xd800 && unit <= 0xdfff ? (juce::juce_wchar) 0xfffd : (juce::juce_wchar) unit);
    }

    codePoints.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (codePoints.data()));
}

juce::String escapeControlCharacters (const juce::String& text)
{
    auto isEscaped = [] (juce::juce_wchar c)
    {
        return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
    };

    auto p = text.getCharPointer();
    while (! p.isEmpty() && ! isEscaped (*p))
        ++p;

    if (p.isEmpty())
        return text;

    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8() + 16);

    for (auto q = text.getCharPointer(); ! q.isEmpty(); ++q)
    {
        const auto c = *q;

        if (! isEscaped (c))
            result += c;
        else if (c == '\n')
            result += "\\n";
        else if (c == '\r')
            result += "\\r";
        else if (c == '\t')
            result += "\\t";
        else if (c < 0x80)
            result += "\\x" + juce::String::toHexString ((int) c).paddedLeft ('0', 2);
        else
            result += "\\u" + juce::String::toHexString ((int) c).paddedLeft ('0', 4);
    }

    return result;
}

bool hasOnlyUriCharacters (const juce::String& text) noexcept
{
    // The bytes that are sent, not JUCE's decoding of them: a decoder reads a lone
    // continuation byte as 0 and some malformed sequences as ASCII, so every byte on its own
    // must be one of the raw set (each is below 0x80, so the text is plain ASCII too).
    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        const auto b = (unsigned char) *p;
        const bool allowed = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9')
                          || (b < 0x80 && std::strchr ("-._~:/?#[]@!$&'()*+,;=%", b) != nullptr);
        if (! allowed)
            return false;
    }
    return true;
}

namespace
{
/** True for a scheme as RFC 3986 writes one: a letter, then letters, digits, '+', '-' or '.'. */
bool isScheme (const juce::String& text)
{
    const auto letter = [] (juce::juce_wchar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (text.isEmpty() || ! letter (text[0]))
        return false;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (! (letter (*p) || (*p >= '0' && *p <= '9') || *p == '+' || *p == '-' || *p == '.'))
            return false;
    return true;
}

/** True when what follows an authority's host is anything but a port of digits (or an empty
    one): a user name and password whose '@' and host are missing, maybe. The host is an IPv6
    literal only when the authority begins with '[', up to its first ']', and only when nothing
    but hex digits, ':' and '.' stand between; so a ']' elsewhere ("jdoe:S3cret]",
    "jdoe:[S3cret]") ends nothing. Any other host holds no ':' at all: its first ':' begins
    the port. */
bool hasPortOtherThanDigits (const juce::String& authority)
{
    juce::String afterHost;
    if (const int close = authority.indexOfChar (']');
        authority.startsWithChar ('[') && close > 0 && authority.substring (1, close).containsOnly ("0123456789abcdefABCDEF:."))
        afterHost = authority.substring (close + 1);
    else if (const int colon = authority.indexOfChar (':'); colon >= 0)
        afterHost = authority.substring (colon);
    return afterHost.isNotEmpty() && ! (afterHost[0] == ':' && afterHost.substring (1).containsOnly ("0123456789"));
}

/** 'text' without every authority in it whose port is no number (hasPortOtherThanDigits);
    'found' is set when one went. Authorities are read at the start of the text and after
    every "://" in it, each up to the next '/': what a reader may take for one, whether or not
    a scheme that RFC 3986 allows stands before it ("<https://jdoe:S3cret/>" has no scheme
    but reads as one). All of them in one walk through the text, so that a long value of them
    (a server's Location header) costs time in proportion to its length. */
juce::String withoutAuthoritiesWithPortOtherThanDigits (const juce::String& text, bool& found)
{
    juce::String kept;
    bool wentAny = false;
    auto copiedUpTo = text.getCharPointer();
    for (auto begin = text.getCharPointer();;)
    {
        auto end = begin;
        while (! end.isEmpty() && *end != '/')
            ++end;
        if (hasPortOtherThanDigits (juce::String (begin, end)))
        {
            if (! wentAny)
                kept.preallocateBytes (text.getNumBytesAsUTF8());   // (appended piece by piece)
            kept += juce::String (copiedUpTo, begin);
            copiedUpTo = end;
            wentAny = found = true;
        }

        // The next authority follows the next "://" (whose ':' may be this one's last).
        bool another = false;
        for (auto p = begin; ! p.isEmpty() && ! another; ++p)
        {
            auto after = p;
            if (*after == ':' && *++after == '/' && *++after == '/')
            {
                begin = ++after;
                another = true;
            }
        }
        if (! another)
            break;
    }
    if (! wentAny)
        return text;
    kept += juce::String (copiedUpTo);
    return kept;
}
} // namespace

namespace
{
/** One pass of withoutSecrets. */
juce::String withoutSecretsOnce (const juce::String& address, juce::StringArray& leftOut)
{
    const int separator = address.indexOf ("://");
    const int start = separator > 0 && isScheme (address.substring (0, separator)) ? separator + 3 : 0;

    // What may be user information ends with the last '@', written as it is or as "%40";
    // neither can stand in a scheme, so it is never before 'start'.
    const int lastEncodedAt = address.lastIndexOf ("%40");
    const int lastAt = juce::jmax (address.lastIndexOfChar ('@'), lastEncodedAt >= 0 ? lastEncodedAt + 2 : -1);
    const bool userInformation = lastAt >= start;
    const int tailStart = userInformation ? lastAt + 1 : start;
    // A '?' or '#' before it: what follows may be the query's or the fragment's (RFC 3986 reads
    // "https://a?b@c/" as the host "a" and the query "b@c/"), so none of it is shown.
    const bool doubtful = userInformation && address.substring (start, lastAt).containsAnyOf ("?#");

    auto tail = doubtful ? juce::String() : address.substring (tailStart);
    if (const int cut = tail.indexOfAnyOf ("?#"); cut >= 0)
        tail = tail.substring (0, cut);

    // A "port" that is no number after what is left of the authority ("https://jdoe:pass/"),
    // or after one that a "://" further on begins: a password whose '@' and host were left out,
    // maybe, so none of that authority shows.
    bool passwordLike = false;
    tail = withoutAuthoritiesWithPortOtherThanDigits (tail, passwordLike);

    // Every '?' and '#' after 'start' went: the first of them tells a query from a fragment.
    const auto after = address.substring (start);
    const int queryAt = after.indexOfChar ('?');
    const int fragmentAt = after.indexOfChar ('#');
    if (userInformation || passwordLike)
        leftOut.addIfNotAlreadyThere ("user information");
    if (queryAt >= 0 && (fragmentAt < 0 || queryAt < fragmentAt))
        leftOut.addIfNotAlreadyThere ("query");
    if (fragmentAt >= 0)
        leftOut.addIfNotAlreadyThere ("fragment");
    return address.substring (0, start) + tail;
}
} // namespace

juce::String withoutSecrets (const juce::String& address, juce::StringArray& leftOut)
{
    // What one pass leaves may read as an address of its own, with secrets of its own: from
    // "ht@tps://jdoe:pass," the first pass takes "ht@" (a scheme holds no '@') and leaves
    // "tps://jdoe:pass,". Passes until nothing more goes; a pass that takes something leaves a
    // shorter text, so they end.
    auto shown = address;
    for (;;)
    {
        auto next = withoutSecretsOnce (shown, leftOut);
        if (next == shown)
            return shown;
        shown = std::move (next);
    }
}

juce::String quotedAddressForLog (const juce::String& address)
{
    juce::StringArray leftOut;
    auto text = escapeControlCharacters (withoutSecrets (address, leftOut).substring (0, 200)).quoted();
    if (! leftOut.isEmpty())
    {
        const auto last = leftOut[leftOut.size() - 1];
        leftOut.remove (leftOut.size() - 1);
        text << " (shown without its " << (leftOut.isEmpty() ? last : leftOut.joinIntoString (", ") + " and " + last) << ")";
    }
    return text;
}
} // namespace ta
