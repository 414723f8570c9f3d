#include "ta_juce_helpers/platform/TaJuceSettingsStore.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

//==============================================================================
// The hive in memory
//==============================================================================
namespace
{
constexpr const char* headerTag = "TaSettingsHive";

bool isControlChar (juce::juce_wchar c) noexcept
{
    return c < 0x20 || c == 0x7f;
}

int hexDigitValue (char c) noexcept
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr const char* hexDigits = "0123456789abcdef";
} // namespace

TaJuceSettingsHive::Value& TaJuceSettingsHive::Value::operator= (const Value& other)
{
    name = other.name;
    type = other.type;
    data.replaceAll (other.data.getData(), other.data.getSize());
    return *this;
}

bool TaJuceSettingsHive::Value::hasData (const void* bytes, size_t numBytes) const noexcept
{
    return data.getSize() == numBytes && (numBytes == 0 || std::memcmp (data.getData(), bytes, numBytes) == 0);
}

bool TaJuceSettingsHive::Value::operator== (const Value& other) const noexcept
{
    return name == other.name && type == other.type && hasData (other.data.getData(), other.data.getSize());
}

bool TaJuceSettingsHive::Key::operator== (const Key& other) const noexcept
{
    return path == other.path && values == other.values;
}

juce::String TaJuceSettingsHive::normaliseKeyPath (const juce::String& keyPath)
{
    juce::String result;
    auto p = keyPath.getCharPointer();
    auto componentStart = p;

    auto addComponent = [&result] (juce::String::CharPointerType start, juce::String::CharPointerType end)
    {
        if (start == end)
            return;

        if (result.isNotEmpty())
            result << "\\";

        result << juce::String (start, end);
    };

    for (;;)
    {
        auto here = p;
        auto c = p.getAndAdvance();

        if (c == 0 || c == '\\')
        {
            addComponent (componentStart, here);
            componentStart = p;

            if (c == 0)
                break;
        }
    }

    return result;
}

juce::String TaJuceSettingsHive::foldCase (const juce::String& text)
{
    return text.toLowerCase();
}

bool TaJuceSettingsHive::isValidUtf8 (const void* data, size_t numBytes) noexcept
{
    auto* p = static_cast<const std::uint8_t*> (data);
    size_t i = 0;

    while (i < numBytes)
    {
        const auto b = p[i];

        if (b < 0x80)
        {
            ++i;
            continue;
        }

        size_t extra = 0;
        std::uint32_t cp = 0, minimum = 0;

        if ((b & 0xe0) == 0xc0)      { extra = 1; cp = b & 0x1fu; minimum = 0x80; }
        else if ((b & 0xf0) == 0xe0) { extra = 2; cp = b & 0x0fu; minimum = 0x800; }
        else if ((b & 0xf8) == 0xf0) { extra = 3; cp = b & 0x07u; minimum = 0x10000; }
        else return false;

        if (numBytes - i <= extra)
            return false;

        for (size_t k = 1; k <= extra; ++k)
        {
            const auto cb = p[i + k];

            if ((cb & 0xc0) != 0x80)
                return false;

            cp = (cp << 6) | (cb & 0x3fu);
        }

        if (cp < minimum || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return false;

        i += extra + 1;
    }

    return true;
}

bool TaJuceSettingsHive::isValidKeyPath (const juce::String& normalisedPath)
{
    if (normalisedPath.isEmpty() || normalisedPath.getNumBytesAsUTF8() > maxKeyPathBytes)
        return false;

    for (auto p = normalisedPath.getCharPointer(); ! p.isEmpty();)
        if (isControlChar (p.getAndAdvance()))
            return false;

    const auto* utf8 = normalisedPath.toRawUTF8();
    return isValidUtf8 (utf8, std::strlen (utf8));
}

bool TaJuceSettingsHive::isValidValueName (const juce::String& name)
{
    const auto* utf8 = name.toRawUTF8();
    const auto length = std::strlen (utf8);
    return length <= maxNameBytes && isValidUtf8 (utf8, length);
}

bool TaJuceSettingsHive::hasKey (const juce::String& keyPath) const
{
    const auto folded = foldCase (normaliseKeyPath (keyPath));

    if (folded.isEmpty())
        return false;

    if (m_keys.count (folded) != 0)
        return true;

    // Any key below this one makes it exist.
    const auto prefix = folded + "\\";
    auto it = m_keys.lower_bound (prefix);
    return it != m_keys.end() && it->first.startsWith (prefix);
}

const TaJuceSettingsHive::Value* TaJuceSettingsHive::findValue (const juce::String& keyPath,
                                                                const juce::String& name) const
{
    auto key = m_keys.find (foldCase (normaliseKeyPath (keyPath)));

    if (key == m_keys.end())
        return nullptr;

    auto value = key->second.values.find (foldCase (name));
    return value != key->second.values.end() ? &value->second : nullptr;
}

bool TaJuceSettingsHive::createKey (const juce::String& keyPath)
{
    const auto path = normaliseKeyPath (keyPath);

    if (! isValidKeyPath (path))
        return false;

    auto folded = foldCase (path);

    if (m_keys.count (folded) == 0)
        m_keys[folded].path = path;

    return true;
}

bool TaJuceSettingsHive::setValue (const juce::String& keyPath, const juce::String& name,
                                   std::uint32_t type, const void* data, size_t numBytes)
{
    if (numBytes > maxValueBytes || (data == nullptr && numBytes != 0) || ! isValidValueName (name))
        return false;

    if (! createKey (keyPath))
        return false;

    auto& key = m_keys[foldCase (normaliseKeyPath (keyPath))];
    auto& value = key.values[foldCase (name)];

    if (value.name.isEmpty())
        value.name = name;

    value.type = type;
    value.data.replaceAll (data, numBytes);
    return true;
}

TaJuceSettingsHive::RemoveResult TaJuceSettingsHive::removeValue (const juce::String& keyPath,
                                                                  const juce::String& name)
{
    if (! hasKey (keyPath))
        return RemoveResult::keyNotFound;

    auto key = m_keys.find (foldCase (normaliseKeyPath (keyPath)));

    if (key == m_keys.end())
        return RemoveResult::valueNotFound;   // exists only as the parent of other keys

    return key->second.values.erase (foldCase (name)) != 0 ? RemoveResult::removed
                                                           : RemoveResult::valueNotFound;
}

size_t TaJuceSettingsHive::getNumValues() const noexcept
{
    size_t n = 0;

    for (auto& key : m_keys)
        n += key.second.values.size();

    return n;
}

//==============================================================================
// Text form: parsing
//==============================================================================
juce::String TaJuceSettingsHive::ParseResult::describe() const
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

    return {};
}

namespace
{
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

        ++p;

        while (p < end)
        {
            const auto c = (unsigned char) *p++;

            if (c == '"')
                return true;

            if (c == '\\')
            {
                if (p >= end) break;

                const char e = *p++;

                if (e == '\\' || e == '"')
                {
                    out.push_back (e);
                }
                else if (e == 'x')
                {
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

        out.replaceAll (bytes.data(), bytes.size());
        return true;
    }
};

bool parseKeyLine (const char* begin, const char* end, juce::String& path, const char*& error)
{
    // begin points at '[', end - 1 at ']'
    if (end - begin < 2 || end[-1] != ']')
    {
        error = "key line without a closing ']'";
        return false;
    }

    const char* inner = begin + 1;
    const size_t n = (size_t) (end - 1 - inner);

    if (n > TaJuceSettingsHive::maxKeyPathBytes || ! TaJuceSettingsHive::isValidUtf8 (inner, n))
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

    path = TaJuceSettingsHive::normaliseKeyPath (juce::String::fromUTF8 (inner, (int) n));

    if (! TaJuceSettingsHive::isValidKeyPath (path))
    {
        error = "empty key path";
        return false;
    }

    return true;
}

bool parseValueLine (const char* begin, const char* end, juce::String& name, std::uint32_t& type,
                     juce::MemoryBlock& data, const char*& error)
{
    LineParser lp { begin, end };
    std::string rawName;

    if (! lp.quoted (rawName, error))
        return false;

    if (rawName.size() > TaJuceSettingsHive::maxNameBytes
         || rawName.find ('\0') != std::string::npos
         || ! TaJuceSettingsHive::isValidUtf8 (rawName.data(), rawName.size()))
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

        if (text.size() + 1 > TaJuceSettingsHive::maxValueBytes)
        {
            error = "value too large";
            return false;
        }

        text.push_back ('\0');
        type = TaJuceSettingsStore::typeString;
        data.replaceAll (text.data(), text.size());
    }
    else if (lp.consume ("dword:"))
    {
        std::uint32_t v = 0;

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

        const std::uint8_t bytes[4] = { (std::uint8_t) v, (std::uint8_t) (v >> 8),
                                        (std::uint8_t) (v >> 16), (std::uint8_t) (v >> 24) };
        type = TaJuceSettingsStore::typeDword;
        data.replaceAll (bytes, 4);
    }
    else if (lp.consume ("hex:"))
    {
        type = TaJuceSettingsStore::typeBinary;

        if (! lp.hexList (data, error))
            return false;
    }
    else if (lp.consume ("hex("))
    {
        std::uint32_t t = 0;
        int digits = 0;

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

void trim (const char*& b, const char*& e) noexcept
{
    while (b < e && (*b == ' ' || *b == '\t'))
        ++b;

    while (e > b && (e[-1] == ' ' || e[-1] == '\t' || e[-1] == '\r'))
        --e;
}

bool equalsText (const char* b, const char* e, const char* text) noexcept
{
    const auto n = std::strlen (text);
    return (size_t) (e - b) == n && std::memcmp (b, text, n) == 0;
}
} // namespace

TaJuceSettingsHive::ParseResult TaJuceSettingsHive::parse (const void* data, size_t numBytes,
                                                           TaJuceSettingsHive& out)
{
    using Status = ParseResult::Status;
    ParseResult result;
    out.m_keys.clear();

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

    if (numBytes >= 3 && (unsigned char) p[0] == 0xef && (unsigned char) p[1] == 0xbb && (unsigned char) p[2] == 0xbf)
        p += 3;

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

        if ((size_t) (e - b) <= tagLength + 1 || std::memcmp (b, headerTag, tagLength) != 0 || b[tagLength] != ' ')
        {
            result.status = Status::unrecognised;
            result.firstProblem = "line 1: no \"" + juce::String (headerTag) + "\" header";
            return result;
        }

        const char* v = b + tagLength + 1;
        long long version = 0;
        int digits = 0;

        for (; v < e && *v >= '0' && *v <= '9' && digits < 9; ++v, ++digits)
            version = version * 10 + (*v - '0');

        if (digits == 0 || v != e || version < 1)
        {
            result.status = Status::unrecognised;
            result.firstProblem = "line 1: bad format version";
            return result;
        }

        if (version > formatVersion)
        {
            result.status = Status::newerFormat;
            result.firstProblem = "format " + juce::String (version);
            return result;
        }
    }

    auto problem = [&result] (int line, const juce::String& what)
    {
        if (result.numProblems++ == 0)
            result.firstProblem = "line " + juce::String (line) + ": " + what;
    };

    int lineNumber = 1;
    bool sawEnd = false;
    bool haveKey = false;
    bool keyReadable = true;
    juce::String currentKey;

    while (p < end)
    {
        ++lineNumber;
        const char *b, *e;
        const bool complete = nextLine (b, e);
        trim (b, e);

        if (b == e || *b == ';' || *b == '#')
            continue;

        if (! complete && ! equalsText (b, e, "end"))
        {
            // A cut-off last line could look valid with fewer bytes: never take it.
            problem (lineNumber, "incomplete last line");
            break;
        }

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

    if (! sawEnd && result.numProblems == 0)
        problem (lineNumber, "the end line is missing (file cut short?)");

    result.status = result.numProblems == 0 ? Status::ok : Status::damaged;
    return result;
}

//==============================================================================
// Text form: writing
//==============================================================================
namespace
{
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

bool isPlainString (const TaJuceSettingsHive::Value& v)
{
    const auto n = v.data.getSize();
    auto* bytes = static_cast<const char*> (v.data.getData());

    return v.type == TaJuceSettingsStore::typeString
             && n >= 1 && bytes[n - 1] == 0
             && std::memchr (bytes, 0, n - 1) == nullptr
             && TaJuceSettingsHive::isValidUtf8 (bytes, n - 1);
}
} // namespace

std::string TaJuceSettingsHive::serialise() const
{
    std::string out;
    out += headerTag;
    out += " " + std::to_string (formatVersion) + "\n";
    out += "; TARVO Audio settings. Key paths and value names are compared without case.\n";

    for (auto& entry : m_keys)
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
                appendQuoted (out, static_cast<const char*> (v.data.getData()), v.data.getSize() - 1);
            }
            else if (v.type == TaJuceSettingsStore::typeDword && v.data.getSize() == 4)
            {
                auto* b = static_cast<const std::uint8_t*> (v.data.getData());
                const std::uint32_t x = (std::uint32_t) b[0] | ((std::uint32_t) b[1] << 8)
                                         | ((std::uint32_t) b[2] << 16) | ((std::uint32_t) b[3] << 24);
                char text[16];
                std::snprintf (text, sizeof (text), "dword:%08x", (unsigned) x);
                out += text;
            }
            else if (v.type == TaJuceSettingsStore::typeBinary)
            {
                out += "hex:";
                appendHexList (out, v.data);
            }
            else
            {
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

//==============================================================================
// The store on disk
//==============================================================================
namespace
{
struct FileStamp
{
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    long long mtimeNs = 0, ctimeNs = 0;

    static FileStamp of (const struct stat& st) noexcept
    {
        FileStamp s;
        s.dev = st.st_dev;
        s.ino = st.st_ino;
        s.size = st.st_size;
        s.mtimeNs = (long long) st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
        s.ctimeNs = (long long) st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec;
        return s;
    }

    bool operator== (const FileStamp& o) const noexcept
    {
        return dev == o.dev && ino == o.ino && size == o.size && mtimeNs == o.mtimeNs && ctimeNs == o.ctimeNs;
    }
};

bool isAccessError (int err) noexcept
{
    return err == EACCES || err == EPERM || err == EROFS;
}

juce::String errorText (int err)
{
    return juce::String::fromUTF8 (std::strerror (err));
}

const std::shared_ptr<const TaJuceSettingsHive>& emptyHive()
{
    static const std::shared_ptr<const TaJuceSettingsHive> empty = std::make_shared<TaJuceSettingsHive>();
    return empty;
}

// mkdir -p; returns 0 or the errno of the failing step.
int makeDirectories (const juce::File& dir)
{
    struct stat st;
    const auto* path = dir.getFullPathName().toRawUTF8();

    if (::stat (path, &st) == 0)
        return S_ISDIR (st.st_mode) ? 0 : ENOTDIR;

    const auto parent = dir.getParentDirectory();

    if (parent != dir)
        if (const int err = makeDirectories (parent))
            return err;

    if (::mkdir (path, 0755) != 0 && errno != EEXIST)
        return errno;

    return 0;
}

bool writeAll (int fd, const char* data, size_t n)
{
    while (n > 0)
    {
        const auto written = ::write (fd, data, n);

        if (written < 0)
        {
            if (errno == EINTR)
                continue;

            return false;
        }

        data += written;
        n -= (size_t) written;
    }

    return true;
}

class ScopedFd
{
public:
    explicit ScopedFd (int f) noexcept : fd (f) {}
    ~ScopedFd()                             { if (fd >= 0) ::close (fd); }
    int get() const noexcept                { return fd; }
private:
    int fd;
    JUCE_DECLARE_NON_COPYABLE (ScopedFd)
};
} // namespace

struct TaJuceSettingsStore::LoadedFile
{
    bool exists = false;
    int readError = 0;                     // errno when the file exists but could not be read
    juce::String readErrorText;
    FileStamp stamp;                       // valid when exists
    mode_t mode = 0644;

    // The file stays open while it is cached: its inode cannot be reused by a later file, so an
    // equal stamp really means the same file.
    std::shared_ptr<ScopedFd> openFile;
    TaJuceSettingsHive::ParseResult parse;
    std::shared_ptr<const TaJuceSettingsHive> hive = emptyHive();

    juce::String describeProblem() const
    {
        if (! exists)
            return {};

        if (readError != 0)
            return "cannot be read (" + readErrorText + ")";

        return parse.isOk() ? juce::String() : parse.describe();
    }
};

struct TaJuceSettingsStore::HiveState
{
    juce::File root, file, lockFile;

    std::mutex cacheMutex;      // guards the three members below
    bool haveCache = false;
    LoadedFile cache;           // the file as last read, good while its stamp is unchanged
    juce::String lastReadProblem;

    std::mutex writeMutex;      // one writer per process at a time; flock orders the processes
};

TaJuceSettingsStore::TaJuceSettingsStore (const juce::File& currentUserRoot, const juce::File& localMachineRoot)
{
    const juce::File roots[2] = { currentUserRoot, localMachineRoot };

    for (int i = 0; i < 2; ++i)
    {
        m_hives[i] = std::make_unique<HiveState>();
        m_hives[i]->root = roots[i];
        m_hives[i]->file = roots[i].getChildFile (hiveFileName);
        m_hives[i]->lockFile = roots[i].getChildFile (lockFileName);
    }
}

TaJuceSettingsStore::~TaJuceSettingsStore() = default;

TaJuceSettingsStore& TaJuceSettingsStore::getInstance()
{
    static TaJuceSettingsStore instance (getDefaultRoot (currentUser), getDefaultRoot (localMachine));
    return instance;
}

juce::File TaJuceSettingsStore::getDefaultRoot (Hive hive)
{
    if (const char* env = std::getenv (hive == currentUser ? "TA_SETTINGS_HKCU" : "TA_SETTINGS_HKLM"))
    {
        if (*env != 0)
        {
            const auto path = juce::String::fromUTF8 (env);

            if (juce::File::isAbsolutePath (path))
                return juce::File (path);

            return juce::File::getCurrentWorkingDirectory().getChildFile (path);
        }
    }

    if (hive == currentUser)
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                   .getChildFile ("TARVO Audio").getChildFile ("Settings");

    return juce::File ("/var/lib/TARVO Audio/Settings");
}

juce::File TaJuceSettingsStore::getRoot (Hive hive) const       { return m_hives[hive == localMachine ? 1 : 0]->root; }
juce::File TaJuceSettingsStore::getHiveFile (Hive hive) const   { return m_hives[hive == localMachine ? 1 : 0]->file; }

//==============================================================================
TaJuceSettingsStore::LoadedFile TaJuceSettingsStore::loadFile (const HiveState& state)
{
    LoadedFile result;
    const auto path = state.file.getFullPathName();
    const auto* rawPath = path.toRawUTF8();

    auto fail = [&result] (int err, const juce::String& text)
    {
        result.readError = err;
        result.readErrorText = text;
        return result;
    };

    struct stat st;

    if (::stat (rawPath, &st) != 0)
    {
        const int err = errno;

        if (err == ENOENT || err == ENOTDIR)
            return result;

        result.exists = true;
        return fail (err, errorText (err));
    }

    result.exists = true;
    result.stamp = FileStamp::of (st);
    result.mode = st.st_mode;

    if (! S_ISREG (st.st_mode))
        return fail (EISDIR, "it is not a regular file");

    // O_NONBLOCK: a FIFO swapped in after the stat must not hang us.
    const int fd = ::open (rawPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);

    if (fd < 0)
    {
        const int err = errno;

        if (err == ENOENT)
            return LoadedFile();

        return fail (err, errorText (err));
    }

    result.openFile = std::make_shared<ScopedFd> (fd);

    if (::fstat (fd, &st) != 0 || ! S_ISREG (st.st_mode))
        return fail (EISDIR, "it is not a regular file");

    result.stamp = FileStamp::of (st);
    result.mode = st.st_mode;

    if ((std::uint64_t) st.st_size > TaJuceSettingsHive::maxFileBytes)
    {
        result.parse.status = TaJuceSettingsHive::ParseResult::Status::tooLarge;
        return result;
    }

    std::vector<char> bytes;
    bytes.reserve ((size_t) st.st_size + 1);
    char chunk[65536];

    for (;;)
    {
        const auto n = ::read (fd, chunk, sizeof (chunk));

        if (n < 0)
        {
            if (errno == EINTR)
                continue;

            const int err = errno;
            return fail (err, errorText (err));
        }

        if (n == 0)
            break;

        if (bytes.size() + (size_t) n > TaJuceSettingsHive::maxFileBytes)
        {
            result.parse.status = TaJuceSettingsHive::ParseResult::Status::tooLarge;
            return result;
        }

        bytes.insert (bytes.end(), chunk, chunk + n);
    }

    auto hive = std::make_shared<TaJuceSettingsHive>();
    result.parse = TaJuceSettingsHive::parse (bytes.data(), bytes.size(), *hive);
    result.hive = std::move (hive);
    return result;
}

std::shared_ptr<const TaJuceSettingsHive> TaJuceSettingsStore::readCurrent (HiveState& state)
{
    juce::String message;
    std::shared_ptr<const TaJuceSettingsHive> hive;

    {
        std::lock_guard<std::mutex> lock (state.cacheMutex);
        struct stat st;

        if (::stat (state.file.getFullPathName().toRawUTF8(), &st) != 0)
        {
            const int err = errno;
            state.haveCache = false;
            state.cache = LoadedFile();

            if (err == ENOENT || err == ENOTDIR)
            {
                state.lastReadProblem.clear();
                return emptyHive();
            }

            hive = emptyHive();
            message = "cannot be read (" + errorText (err) + ")";
        }
        else if (state.haveCache && FileStamp::of (st) == state.cache.stamp)
        {
            return state.cache.hive;
        }
        else
        {
            state.cache = loadFile (state);
            state.haveCache = state.cache.exists;   // also an unreadable file: no retry until it changes
            hive = state.cache.hive;
            message = state.cache.describeProblem();
        }

        // One line per problem, not one per read (the editor reads some values every frame).
        if (message == state.lastReadProblem)
            message.clear();
        else
            state.lastReadProblem = message;
    }

    if (message.isNotEmpty())
        juce::Logger::writeToLog ("WARNING: settings file \"" + state.file.getFullPathName() + "\" " + message
                                    + "; the values it cannot give are treated as not set");

    return hive;
}

std::shared_ptr<const TaJuceSettingsHive> TaJuceSettingsStore::getHive (Hive hive)
{
    return readCurrent (*m_hives[hive == localMachine ? 1 : 0]);
}

bool TaJuceSettingsStore::keyExists (Hive hive, const juce::String& keyPath)
{
    return getHive (hive)->hasKey (keyPath);
}

TaJuceSettingsStore::ReadResult TaJuceSettingsStore::readValue (Hive hive, const juce::String& keyPath,
                                                                const juce::String& name, void* buffer,
                                                                size_t capacity, size_t& storedSize,
                                                                std::uint32_t& type)
{
    const auto snapshot = getHive (hive);
    const auto* value = snapshot->findValue (keyPath, name);

    if (value == nullptr)
        return ReadResult::notFound;

    storedSize = value->data.getSize();
    type = value->type;

    if (storedSize > capacity || (buffer == nullptr && storedSize > 0))
        return ReadResult::bufferTooSmall;

    if (storedSize > 0)
        std::memcpy (buffer, value->data.getData(), storedSize);

    return ReadResult::found;
}

bool TaJuceSettingsStore::getValue (Hive hive, const juce::String& keyPath, const juce::String& name,
                                    juce::MemoryBlock& data, std::uint32_t& type)
{
    const auto snapshot = getHive (hive);

    if (const auto* value = snapshot->findValue (keyPath, name))
    {
        data.replaceAll (value->data.getData(), value->data.getSize());
        type = value->type;
        return true;
    }

    return false;
}

//==============================================================================
template <typename Change>
TaJuceSettingsStore::WriteResult TaJuceSettingsStore::modify (Hive hive, Change&& change)
{
    auto& state = *m_hives[hive == localMachine ? 1 : 0];
    std::lock_guard<std::mutex> writeLock (state.writeMutex);

    auto logError = [&state] (const juce::String& what)
    {
        juce::Logger::writeToLog ("ERROR: settings file \"" + state.file.getFullPathName() + "\": " + what);
    };

    auto failWith = [&] (int err, const juce::String& what)
    {
        if (isAccessError (err))
            return WriteResult::accessDenied;   // e.g. the machine-wide hive for an ordinary user

        logError (what + " (" + errorText (err) + ")");
        return WriteResult::failed;
    };

    // Nothing to do and no folder yet: leave the disk alone.
    {
        struct stat st;

        if (::stat (state.root.getFullPathName().toRawUTF8(), &st) != 0)
        {
            TaJuceSettingsHive probe;

            if (! change (probe))
                return WriteResult::ok;
        }
    }

    if (const int err = makeDirectories (state.root))
        return failWith (err, "cannot create the folder \"" + state.root.getFullPathName() + "\"");

    const int lockFd = ::open (state.lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);

    if (lockFd < 0)
    {
        const int err = errno;
        return failWith (err, "cannot open the lock file");
    }

    ScopedFd lockCloser (lockFd);

    // Wait for other processes, but never forever: a writer holds the lock for milliseconds.
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);

        while (::flock (lockFd, LOCK_EX | LOCK_NB) != 0)
        {
            const int err = errno;

            if (err != EWOULDBLOCK && err != EINTR)
                return failWith (err, "cannot lock the lock file");

            if (std::chrono::steady_clock::now() > deadline)
            {
                logError ("another process has held the settings lock for more than 10 seconds; the change was not saved");
                return WriteResult::failed;
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    // Current content, read under the lock (the cached copy is good while the file is unchanged).
    LoadedFile current;
    bool haveCurrent = false;

    {
        std::lock_guard<std::mutex> lock (state.cacheMutex);
        struct stat st;

        if (state.haveCache && ::stat (state.file.getFullPathName().toRawUTF8(), &st) == 0
             && FileStamp::of (st) == state.cache.stamp)
        {
            current = state.cache;
            haveCurrent = true;
        }
    }

    if (! haveCurrent)
        current = loadFile (state);

    bool mustWrite = false;
    TaJuceSettingsHive content;

    if (current.exists)
    {
        if (current.readError != 0)
            return failWith (current.readError, "cannot be read, so it was not changed");

        using Status = TaJuceSettingsHive::ParseResult::Status;
        const auto status = current.parse.status;

        if (status == Status::newerFormat)
        {
            logError ("written by a newer version (" + current.parse.firstProblem + "); not changed");
            return WriteResult::failed;
        }

        if (status == Status::ok)
        {
            content = *current.hive;
        }
        else
        {
            // Never drop a file we could not read fully: keep it as a backup first.
            if (status != Status::empty)
            {
                juce::File backup;

                for (int i = 1; i <= 1000 && backup == juce::File(); ++i)
                {
                    auto candidate = state.file.getSiblingFile (state.file.getFileName()
                                                                  + (i == 1 ? ".corrupt" : ".corrupt-" + juce::String (i)));
                    struct stat st;

                    if (::lstat (candidate.getFullPathName().toRawUTF8(), &st) != 0 && errno == ENOENT)
                        backup = candidate;
                }

                if (backup == juce::File())
                {
                    logError ("is damaged (" + current.parse.describe() + ") and no backup name is free; not changed");
                    return WriteResult::failed;
                }

                // A hard link keeps the damaged file in place until the new one replaces it, so a
                // failure further on leaves everything as it was (plus the backup).
                const auto* from = state.file.getFullPathName().toRawUTF8();
                const auto* to = backup.getFullPathName().toRawUTF8();

                if (::link (from, to) != 0)
                {
                    const int linkError = errno;

                    if (isAccessError (linkError) && linkError != EPERM)
                        return failWith (linkError, "is damaged and could not be backed up");

                    if (::rename (from, to) != 0)   // a file system without hard links
                    {
                        const int err = errno;
                        return failWith (err, "is damaged (" + current.parse.describe() + ") and could not be backed up");
                    }
                }

                logError ("was damaged (" + current.parse.describe() + "); kept a copy in \"" + backup.getFullPathName()
                            + "\" and kept the " + juce::String ((juce::int64) current.hive->getNumValues())
                            + " values that could still be read");
            }

            content = *current.hive;
            mustWrite = true;
        }
    }

    if (change (content))
        mustWrite = true;

    if (! mustWrite)
        return WriteResult::ok;

    const auto text = content.serialise();

    if (text.size() > TaJuceSettingsHive::maxFileBytes)
    {
        logError ("the settings would exceed " + juce::String ((juce::int64) TaJuceSettingsHive::maxFileBytes)
                    + " bytes; the change was not saved");
        return WriteResult::failed;
    }

    // Write a temporary file next to the hive, then rename it over the hive.
    auto tempTemplate = state.file.getFullPathName() + ".tmp-XXXXXX";
    std::vector<char> tempPath (tempTemplate.toRawUTF8(), tempTemplate.toRawUTF8() + tempTemplate.getNumBytesAsUTF8() + 1);
    const int tempFd = ::mkostemp (tempPath.data(), O_CLOEXEC);

    if (tempFd < 0)
    {
        const int err = errno;
        return failWith (err, "cannot create a temporary file");
    }

    auto newFile = std::make_shared<ScopedFd> (tempFd);

    {
        ::fchmod (tempFd, current.exists ? ((current.mode & 07777) | 0600) : 0644);

        if (! writeAll (tempFd, text.data(), text.size()) || ::fdatasync (tempFd) != 0)
        {
            const int err = errno;
            ::unlink (tempPath.data());
            return failWith (err, "cannot write the temporary file");
        }
    }

    if (::rename (tempPath.data(), state.file.getFullPathName().toRawUTF8()) != 0)
    {
        const int err = errno;
        ::unlink (tempPath.data());
        return failWith (err, "cannot replace the file");
    }

    {
        std::lock_guard<std::mutex> lock (state.cacheMutex);
        struct stat st;

        // fstat after the rename: some file systems change the inode's ctime on a rename.
        if (::fstat (tempFd, &st) == 0)
        {
            LoadedFile written;
            written.exists = true;
            written.stamp = FileStamp::of (st);
            written.mode = st.st_mode;
            written.openFile = std::move (newFile);
            written.hive = std::make_shared<TaJuceSettingsHive> (std::move (content));
            state.cache = std::move (written);
            state.haveCache = true;
            state.lastReadProblem.clear();
        }
        else
        {
            state.haveCache = false;
        }
    }

    return WriteResult::ok;
}

TaJuceSettingsStore::WriteResult TaJuceSettingsStore::createKey (Hive hive, const juce::String& keyPath)
{
    if (! TaJuceSettingsHive::isValidKeyPath (TaJuceSettingsHive::normaliseKeyPath (keyPath)))
        return WriteResult::invalidArgument;

    return modify (hive, [&] (TaJuceSettingsHive& h)
    {
        if (h.hasKey (keyPath) && h.getKeys().count (TaJuceSettingsHive::foldCase (TaJuceSettingsHive::normaliseKeyPath (keyPath))) != 0)
            return false;

        return h.createKey (keyPath);
    });
}

TaJuceSettingsStore::WriteResult TaJuceSettingsStore::setValue (Hive hive, const juce::String& keyPath,
                                                                const juce::String& name, std::uint32_t type,
                                                                const void* data, size_t numBytes)
{
    TaJuceSettingsHive check;

    if (! check.setValue (keyPath, name, type, data, numBytes))
    {
        juce::Logger::writeToLog ("ERROR: settings value \"" + name + "\" of key \"" + keyPath
                                    + "\" was not saved: invalid key path, name or size ("
                                    + juce::String ((juce::int64) numBytes) + " bytes)");
        return WriteResult::invalidArgument;
    }

    return modify (hive, [&] (TaJuceSettingsHive& h)
    {
        if (const auto* existing = h.findValue (keyPath, name))
            if (existing->type == type && existing->hasData (data, numBytes))
                return false;   // unchanged: no need to rewrite the file

        return h.setValue (keyPath, name, type, data, numBytes);
    });
}

TaJuceSettingsStore::DeleteResult TaJuceSettingsStore::deleteValue (Hive hive, const juce::String& keyPath,
                                                                    const juce::String& name)
{
    auto removeResult = TaJuceSettingsHive::RemoveResult::keyNotFound;

    const auto written = modify (hive, [&] (TaJuceSettingsHive& h)
    {
        removeResult = h.removeValue (keyPath, name);
        return removeResult == TaJuceSettingsHive::RemoveResult::removed;
    });

    switch (written)
    {
        case WriteResult::ok:               break;
        case WriteResult::accessDenied:     return DeleteResult::accessDenied;
        case WriteResult::failed:
        case WriteResult::invalidArgument:  return DeleteResult::failed;
    }

    switch (removeResult)
    {
        case TaJuceSettingsHive::RemoveResult::removed:         return DeleteResult::deleted;
        case TaJuceSettingsHive::RemoveResult::valueNotFound:   return DeleteResult::valueNotFound;
        case TaJuceSettingsHive::RemoveResult::keyNotFound:     return DeleteResult::keyNotFound;
    }

    return DeleteResult::failed;
}
