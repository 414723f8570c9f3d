/*
 * Converts a settings hive to and from a line-based text form: a header with a format version,
 * bracketed key lines, quoted-name value lines and a closing end line. parse walks the buffer line
 * by line with a small cursor type and stores each readable key and value into the output hive. It
 * counts the lines it rejects and keeps only the first reason. A missing or too-new header stops
 * it before any other line is read. serialise writes keys and values in the order the hive yields
 * them, choosing a quoted string, dword, plain hex or hex-with-type form per value, each of which
 * parse maps back to a type.
 */
#include "ta_juce_helpers/platform/TaJuceSettingsHiveText.h"
#include "ta_juce_helpers/core/TaJuceText.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// First word of the header line; parse requires it followed by one space and the version digits,
// and serialise writes it the same way.
constexpr const char* headerTag = "TaSettingsHive";
constexpr const char* hexDigits = "0123456789abcdef";

// Value 0–15 of one hex digit in either case, or -1, which every caller treats as a rejected byte
// or the end of a digit run.
int hexDigitValue (char c) noexcept
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

//==============================================================================
// Text form: parsing
//==============================================================================
juce::String TaJuceSettingsHiveText::ParseResult::describe() const
{
    switch (status)
    {
        case Status::ok:            return "no problems";
        case Status::empty:         return "the file is empty";
        case Status::unrecognised:  return "the file is not a settings hive (" + firstProblem + ")";
        case Status::newerFormat:   return "the file was written by a newer version (" + firstProblem + ")";
        case Status::tooLarge:      return "the file is larger than " + juce::String ((juce::int64) maxFileBytes) + " bytes";
        case Status::damaged:
            return juce::String (numProblems) + (numProblems == 1 ? " unreadable line" : " unreadable lines")
                     + ", first " + firstProblem;
    }

    // Reached only for a status value outside the enumerators; yields an empty text.
    return {};
}

namespace
{
// Cursor over one trimmed line: p advances as pieces are consumed and end is one past the last
// byte, so every read checks p against end and nothing relies on a terminator.
struct LineParser
{
    const char* p;
    const char* end;

    bool atEnd() const noexcept      { return p >= end; }

    void skipSpace() noexcept
    {
        while (p < end && (*p == ' ' || *p == '\t'))
            ++p;
    }

    // Advances past text only when all of it matches at p; on a mismatch p stays where it was, so
    // callers can try the next alternative prefix.
    bool consume (const char* text) noexcept
    {
        const auto n = std::strlen (text);

        if ((size_t) (end - p) < n || std::memcmp (p, text, n) != 0)
            return false;

        p += n;
        return true;
    }

    // A double-quoted text with the escapes \\, \" and \xHH; raw bytes below 0x20 other than
    // tab are refused.
    bool quoted (std::string& out, const char*& error)
    {
        if (p >= end || *p != '"')
        {
            error = "expected a quoted text";
            return false;
        }

        // On success p stops just past the closing quote; bytes are appended to out, so callers
        // pass an empty string.
        ++p;

        while (p < end)
        {
            const auto c = (unsigned char) *p++;

            if (c == '"')
                return true;

            if (c == '\\')
            {
                // A backslash as the last byte leaves the loop and ends in the unterminated error.
                if (p >= end) break;

                const char e = *p++;

                if (e == '\\' || e == '"')
                {
                    out.push_back (e);
                }
                else if (e == 'x')
                {
                    // Both digits must be present before either is used, so "\x4" at the end of
                    // the line fails instead of reading past end; "\x41" appends the byte 4 * 16 +
                    // 1 = 65.
                    const int hi = end - p >= 2 ? hexDigitValue (p[0]) : -1;
                    const int lo = end - p >= 2 ? hexDigitValue (p[1]) : -1;

                    if (hi < 0 || lo < 0)
                    {
                        error = "bad \\x escape";
                        return false;
                    }

                    out.push_back ((char) (hi * 16 + lo));
                    p += 2;
                }
                else
                {
                    error = "unknown escape";
                    return false;
                }
            }
            else if (c < 0x20 && c != '\t')
            {
                // Raw control bytes other than tab are refused; appendQuoted writes them as \xHH,
                // which this parser accepts.
                error = "control character in a quoted text";
                return false;
            }
            else
            {
                out.push_back ((char) c);
            }
        }

        error = "unterminated quoted text";
        return false;
    }

    // Reads comma-separated two-digit hex bytes up to the end of the line, allowing spaces around
    // each byte; an empty remainder gives an empty value. For " 0a, ff" out becomes the two bytes
    // 0x0a and 0xff. A trailing comma fails, since the next pass finds no digits.
    bool hexList (juce::MemoryBlock& out, const char*& error)
    {
        std::vector<std::uint8_t> bytes;
        skipSpace();

        if (atEnd())
        {
            out.reset();
            return true;
        }

        for (;;)
        {
            skipSpace();
            const int hi = end - p >= 2 ? hexDigitValue (p[0]) : -1;
            const int lo = end - p >= 2 ? hexDigitValue (p[1]) : -1;

            if (hi < 0 || lo < 0)
            {
                error = "bad hex byte";
                return false;
            }

            // Checked before the push, so a list of exactly maxValueBytes bytes is accepted and
            // one more byte is refused.
            if (bytes.size() >= TaJuceSettingsHive::maxValueBytes)
            {
                error = "value too large";
                return false;
            }

            bytes.push_back ((std::uint8_t) (hi * 16 + lo));
            p += 2;
            skipSpace();

            if (atEnd())
                break;

            if (*p++ != ',')
            {
                error = "expected a comma between hex bytes";
                return false;
            }
        }

        // out is replaced only once the whole list has parsed, so a failing line leaves it as it
        // was.
        out.replaceAll (bytes.data(), bytes.size());
        return true;
    }
};

// Takes a trimmed line beginning with '[' and yields the normalised key path between the brackets.
// The raw bytes must fit maxKeyPathBytes, be UTF-8 and hold no control byte before normalising,
// and the normalised path must still pass isValidKeyPath.
bool parseKeyLine (const char* begin, const char* end, juce::String& path, const char*& error)
{
    // begin points at '[', end - 1 at ']'
    if (end - begin < 2 || end[-1] != ']')
    {
        error = "key line without a closing ']'";
        return false;
    }

    const char* inner = begin + 1;
    // For "[Audio]" inner starts at 'A' and n is 5.
    const size_t n = (size_t) (end - 1 - inner);

    if (n > TaJuceSettingsHive::maxKeyPathBytes || ! ta::isValidUtf8 (inner, n))
    {
        error = "key path is too long or not UTF-8";
        return false;
    }

    for (size_t i = 0; i < n; ++i)
    {
        if ((unsigned char) inner[i] < 0x20 || inner[i] == 0x7f)
        {
            error = "control character in a key path";
            return false;
        }
    }

    // The normalised form is what parse stores and remembers as the current key, so later value
    // lines go under that spelling.
    path = TaJuceSettingsHive::normaliseKeyPath (juce::String::fromUTF8 (inner, (int) n));

    if (! TaJuceSettingsHive::isValidKeyPath (path))
    {
        error = "empty key path";
        return false;
    }

    return true;
}

// Parses "name"=value where value is a quoted text, dword:XXXXXXXX, hex:list or hex(type):list;
// the outputs are meaningful only when it returns true, and the whole line must be consumed.
bool parseValueLine (const char* begin, const char* end, juce::String& name, std::uint32_t& type,
                     juce::MemoryBlock& data, const char*& error)
{
    LineParser lp { begin, end };
    std::string rawName;

    if (! lp.quoted (rawName, error))
        return false;

    // A zero byte in the name, which a \x00 escape could produce, is refused because the name
    // becomes a juce::String.
    if (rawName.size() > TaJuceSettingsHive::maxNameBytes
         || rawName.find ('\0') != std::string::npos
         || ! ta::isValidUtf8 (rawName.data(), rawName.size()))
    {
        error = "value name is too long or not UTF-8";
        return false;
    }

    name = juce::String::fromUTF8 (rawName.data(), (int) rawName.size());

    lp.skipSpace();

    if (! lp.consume ("="))
    {
        error = "expected '=' after the value name";
        return false;
    }

    lp.skipSpace();

    if (! lp.atEnd() && *lp.p == '"')
    {
        std::string text;

        if (! lp.quoted (text, error))
            return false;

        // The terminating zero is counted: a text of maxValueBytes - 1 bytes fits, one byte more
        // does not.
        if (text.size() + 1 > TaJuceSettingsHive::maxValueBytes)
        {
            error = "value too large";
            return false;
        }

        // Stored with a trailing zero byte, the layout isPlainString checks for when writing it
        // back.
        text.push_back ('\0');
        type = TaJuceSettingsHive::typeString;
        data.replaceAll (text.data(), text.size());
    }
    else if (lp.consume ("dword:"))
    {
        std::uint32_t v = 0;

        // Exactly eight digits are read, most significant first; a ninth digit is left over and
        // rejected below as text after the value.
        for (int i = 0; i < 8; ++i)
        {
            const int d = lp.atEnd() ? -1 : hexDigitValue (*lp.p);

            if (d < 0)
            {
                error = "a dword needs exactly 8 hex digits";
                return false;
            }

            v = (v << 4) | (std::uint32_t) d;
            ++lp.p;
        }

        // Stored little-endian: dword:00000102 gives v 0x102 and the bytes 02 01 00 00.
        const std::uint8_t bytes[4] = { (std::uint8_t) v, (std::uint8_t) (v >> 8),
                                        (std::uint8_t) (v >> 16), (std::uint8_t) (v >> 24) };
        type = TaJuceSettingsHive::typeDword;
        data.replaceAll (bytes, 4);
    }
    else if (lp.consume ("hex:"))
    {
        type = TaJuceSettingsHive::typeBinary;

        if (! lp.hexList (data, error))
            return false;
    }
    else if (lp.consume ("hex("))
    {
        std::uint32_t t = 0;
        int digits = 0;

        // Up to eight digits of the type number: "hex(7):" gives type 7, while a ninth digit makes
        // the "):" check fail.
        while (! lp.atEnd() && hexDigitValue (*lp.p) >= 0 && digits < 8)
        {
            t = (t << 4) | (std::uint32_t) hexDigitValue (*lp.p++);
            ++digits;
        }

        if (digits == 0 || ! lp.consume ("):"))
        {
            error = "bad hex(type): prefix";
            return false;
        }

        type = t;

        if (! lp.hexList (data, error))
            return false;
    }
    else
    {
        error = "unknown value form";
        return false;
    }

    lp.skipSpace();

    if (! lp.atEnd())
    {
        error = "unexpected text after the value";
        return false;
    }

    return true;
}

// Strips spaces and tabs at both ends and carriage returns at the end, so files with CRLF line
// ends parse the same.
void trim (const char*& b, const char*& e) noexcept
{
    while (b < e && (*b == ' ' || *b == '\t'))
        ++b;

    while (e > b && (e[-1] == ' ' || e[-1] == '\t' || e[-1] == '\r'))
        --e;
}

// Exact equality of the whole range with a C string; the "end" line must match it after trimming.
bool equalsText (const char* b, const char* e, const char* text) noexcept
{
    const auto n = std::strlen (text);
    return (size_t) (e - b) == n && std::memcmp (b, text, n) == 0;
}
} // namespace

// Clears out first, so empty, tooLarge, unrecognised and newerFormat all leave an empty hive.
// Otherwise lines are judged one by one, and lines already stored stay in out when a later one
// fails.
TaJuceSettingsHiveText::ParseResult TaJuceSettingsHiveText::parse (const void* data, size_t numBytes,
                                                           TaJuceSettingsHive& out)
{
    using Status = ParseResult::Status;
    ParseResult result;
    out.clear();

    if (numBytes == 0 || data == nullptr)
    {
        result.status = Status::empty;
        return result;
    }

    if (numBytes > maxFileBytes)
    {
        result.status = Status::tooLarge;
        return result;
    }

    const char* p = static_cast<const char*> (data);
    const char* const end = p + numBytes;

    // Skips a UTF-8 byte order mark so the header can still match.
    if (numBytes >= 3 && (unsigned char) p[0] == 0xef && (unsigned char) p[1] == 0xbb && (unsigned char) p[2] == 0xbf)
        p += 3;

    // Splits off the next line without copying: b..e is the line without its '\n' and p moves past
    // it; a last line without '\n' makes it return false.
    auto nextLine = [&p, end] (const char*& b, const char*& e) -> bool   // true when '\n'-terminated
    {
        b = p;
        auto* nl = static_cast<const char*> (std::memchr (p, '\n', (size_t) (end - p)));
        e = nl != nullptr ? nl : end;
        p = nl != nullptr ? nl + 1 : end;
        return nl != nullptr;
    };

    // Header: "TaSettingsHive <version>"
    {
        const char *b, *e;
        nextLine (b, e);
        trim (b, e);
        const auto tagLength = std::strlen (headerTag);

        // Needs the tag, one space and at least one more byte: "TaSettingsHive 1" passes, while
        // "TaSettingsHive" and "TaSettingsHive " fail.
        if ((size_t) (e - b) <= tagLength + 1 || std::memcmp (b, headerTag, tagLength) != 0 || b[tagLength] != ' ')
        {
            result.status = Status::unrecognised;
            result.firstProblem = "line 1: no \"" + juce::String (headerTag) + "\" header";
            return result;
        }

        const char* v = b + tagLength + 1;
        long long version = 0;
        int digits = 0;

        // At most nine digits are summed, so version cannot overflow; a tenth digit leaves v short
        // of e and is refused below.
        for (; v < e && *v >= '0' && *v <= '9' && digits < 9; ++v, ++digits)
            version = version * 10 + (*v - '0');

        if (digits == 0 || v != e || version < 1)
        {
            result.status = Status::unrecognised;
            result.firstProblem = "line 1: bad format version";
            return result;
        }

        // A newer version stops here, before any key or value reaches out.
        if (version > formatVersion)
        {
            result.status = Status::newerFormat;
            result.firstProblem = "format " + juce::String (version);
            return result;
        }
    }

    // Counts every rejected line but keeps only the first message, which is the one describe
    // reports.
    auto problem = [&result] (int line, const juce::String& what)
    {
        if (result.numProblems++ == 0)
            result.firstProblem = "line " + juce::String (line) + ": " + what;
    };

    // Starts at 1 for the header and rises before each later line, blank or not, so messages carry
    // the line numbers an editor shows.
    int lineNumber = 1;
    bool sawEnd = false;
    bool haveKey = false;
    // When false, the values under a bad key line count as problems instead of landing in the
    // previous key.
    bool keyReadable = true;
    juce::String currentKey;

    while (p < end)
    {
        ++lineNumber;
        const char *b, *e;
        const bool complete = nextLine (b, e);
        trim (b, e);

        // Blank lines and lines starting with ';' or '#' are skipped, even after end and on an
        // unterminated last line.
        if (b == e || *b == ';' || *b == '#')
            continue;

        if (! complete && ! equalsText (b, e, "end"))
        {
            // A cut-off last line could look valid with fewer bytes: never take it.
            problem (lineNumber, "incomplete last line");
            break;
        }

        // After end, any further non-comment line is a problem, so text appended after it cannot
        // add settings.
        if (sawEnd)
        {
            problem (lineNumber, "text after the end line");
            break;
        }

        if (equalsText (b, e, "end"))
        {
            sawEnd = true;
            continue;
        }

        const char* error = "line not understood";

        if (*b == '[')
        {
            juce::String path;
            haveKey = true;
            keyReadable = parseKeyLine (b, e, path, error);

            if (keyReadable)
            {
                out.createKey (path);
                currentKey = path;
            }
            else
            {
                problem (lineNumber, error);
            }
        }
        else if (*b == '"')
        {
            juce::String name;
            std::uint32_t type = 0;
            juce::MemoryBlock bytes;

            // A value line is stored only under the last key line, and only if that key line was
            // readable.
            if (! haveKey)
                problem (lineNumber, "value outside any key");
            else if (! keyReadable)
                problem (lineNumber, "value of an unreadable key");
            else if (! parseValueLine (b, e, name, type, bytes, error))
                problem (lineNumber, error);
            else
                out.setValue (currentKey, name, type, bytes.getData(), bytes.getSize());
        }
        else
        {
            problem (lineNumber, error);
        }
    }

    // Reported only when no other problem was counted, so it never takes the place of a more
    // specific first problem.
    if (! sawEnd && result.numProblems == 0)
        problem (lineNumber, "the end line is missing (file cut short?)");

    // Any counted problem makes the result damaged, while out keeps every key and value that was
    // read.
    result.status = result.numProblems == 0 ? Status::ok : Status::damaged;
    return result;
}

//==============================================================================
// Text form: writing
//==============================================================================
namespace
{
// Writes bytes as a quoted text that LineParser::quoted reads back: backslash and quote are
// escaped, and bytes below 0x20 and 0x7f become \xHH, so a newline 0x0a is written as \x0a and
// cannot split the line.
void appendQuoted (std::string& out, const char* data, size_t n)
{
    out.push_back ('"');

    for (size_t i = 0; i < n; ++i)
    {
        const auto c = (unsigned char) data[i];

        if (c == '\\' || c == '"')
        {
            out.push_back ('\\');
            out.push_back ((char) c);
        }
        else if (c < 0x20 || c == 0x7f)
        {
            out += "\\x";
            out.push_back (hexDigits[c >> 4]);
            out.push_back (hexDigits[c & 15]);
        }
        else
        {
            out.push_back ((char) c);
        }
    }

    out.push_back ('"');
}

// Two lowercase digits per byte, separated by commas without spaces; an empty block writes
// nothing, which hexList reads back as an empty value.
void appendHexList (std::string& out, const juce::MemoryBlock& data)
{
    auto* bytes = static_cast<const std::uint8_t*> (data.getData());

    for (size_t i = 0; i < data.getSize(); ++i)
    {
        if (i > 0)
            out.push_back (',');

        out.push_back (hexDigits[bytes[i] >> 4]);
        out.push_back (hexDigits[bytes[i] & 15]);
    }
}

// A string value gets the quoted form only when it ends in one zero byte, holds no other zero and
// the rest is UTF-8. Bytes 'a', 'b', 0 are written as "ab". A string value that fails these checks
// is written in a hex form instead.
bool isPlainString (const TaJuceSettingsHive::Value& v)
{
    const auto n = v.data.getSize();
    auto* bytes = static_cast<const char*> (v.data.getData());

    return v.type == TaJuceSettingsHive::typeString
             && n >= 1 && bytes[n - 1] == 0
             && std::memchr (bytes, 0, n - 1) == nullptr
             && ta::isValidUtf8 (bytes, n - 1);
}
} // namespace

// Writes the header and a comment line, then each key line followed by its values, and finishes
// with "end" so parse can tell a complete file from a cut-off one.
std::string TaJuceSettingsHiveText::serialise (const TaJuceSettingsHive& hive)
{
    std::string out;
    out += headerTag;
    out += " " + std::to_string (formatVersion) + "\n";
    out += "; TARVO Audio settings. Key paths and value names are compared without case.\n";

    for (auto& entry : hive.getKeys())
    {
        const auto& key = entry.second;
        out += "\n[";
        out += key.path.toStdString();
        out += "]\n";

        for (auto& valueEntry : key.values)
        {
            const auto& v = valueEntry.second;
            const auto* name = v.name.toRawUTF8();
            appendQuoted (out, name, std::strlen (name));
            out.push_back ('=');

            if (isPlainString (v))
            {
                // The trailing zero is left out here; parse appends it again.
                appendQuoted (out, static_cast<const char*> (v.data.getData()), v.data.getSize() - 1);
            }
            else if (v.type == TaJuceSettingsHive::typeDword && v.data.getSize() == 4)
            {
                // Only a four-byte dword uses the dword form; its bytes are read little-endian to
                // match parse, so 02 01 00 00 is written as dword:00000102.
                auto* b = static_cast<const std::uint8_t*> (v.data.getData());
                const std::uint32_t x = (std::uint32_t) b[0] | ((std::uint32_t) b[1] << 8)
                                         | ((std::uint32_t) b[2] << 16) | ((std::uint32_t) b[3] << 24);
                char text[16];
                std::snprintf (text, sizeof (text), "dword:%08x", (unsigned) x);
                out += text;
            }
            else if (v.type == TaJuceSettingsHive::typeBinary)
            {
                out += "hex:";
                appendHexList (out, v.data);
            }
            else
            {
                // Other types, and dwords of another size, keep their type number in hex(...),
                // written in lowercase hex without leading zeros.
                char text[24];
                std::snprintf (text, sizeof (text), "hex(%x):", (unsigned) v.type);
                out += text;
                appendHexList (out, v.data);
            }

            out.push_back ('\n');
        }
    }

    out += "\nend\n";
    return out;
}

