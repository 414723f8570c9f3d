// The settings store: typed values on disk, keys without case, damaged files, and writers in
// many threads and processes at once.

#include <gtest/gtest.h>

#include "ta_juce_helpers/platform/TaJuceSettingsStore.h"
#include "ta_juce_helpers/platform/TaJuceSettingsHiveText.h"
#include "support/ScratchSettings.h"
#include "support/OrdinaryUser.h"

#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tatest;
using Store = TaJuceSettingsStore;

namespace
{
// Key path used by most tests. Its parent key is also written directly in some tests, so the two
// keys share a path prefix in the same hive file.
const juce::String storeProductKey ("SOFTWARE\\TARVO Audio\\TestProduct_1");

// Each test gets new scratch folders, one root per hive. A store is built over both roots. Tests
// often create a second store to read back, so the result comes from the file rather than from the
// writing store's own state.
class SettingsStoreTest : public ::testing::Test
{
protected:
    // Member initialisers run in declaration order, so folder must stay declared before hkcu and
    // hklm, which are built from it.
    juce::File folder = makeScratchFolder ("store");
    juce::File hkcu = folder.getChildFile ("hkcu");
    juce::File hklm = folder.getChildFile ("hklm");

    // Each call gives an independent store over the same two roots. Several stores over one folder
    // stand in for separate users of the settings.
    std::unique_ptr<Store> makeStore() const     { return std::make_unique<Store> (hkcu, hklm); }
    // Path of the per-user hive file. Tests write raw bytes here to fake hand edits and damage,
    // and read it back to check that it was left unchanged.
    juce::File hiveFile() const                  { return hkcu.getChildFile (Store::hiveFileName); }

    // Returns the stored bytes as a std::string so EXPECT_EQ can compare them, NUL bytes included.
    // A missing value gives the text "<absent>". The value's type is read but discarded.
    static std::string valueBytes (Store& store, const juce::String& key, const juce::String& name,
                                   Store::Hive hive = Store::currentUser)
    {
        juce::MemoryBlock data;
        std::uint32_t type = 0;

        if (! store.getValue (hive, key, name, data, type))
            return "<absent>";

        // Building from pointer and size keeps embedded NULs that a C-string constructor would
        // stop at.
        return std::string (static_cast<const char*> (data.getData()), data.getSize());
    }
};

// Encodes a 32-bit number as 4 little-endian bytes. For example, 0x8000002a becomes 2a 00 00 80
// and 42 becomes 2a 00 00 00.
std::string storeLe32 (std::uint32_t v)
{
    // The top byte needs no mask: shifting a 32-bit unsigned value right by 24 leaves only 8 bits.
    const char b[4] = { (char) (v & 0xff), (char) ((v >> 8) & 0xff), (char) ((v >> 16) & 0xff), (char) (v >> 24) };
    return std::string (b, 4);
}

// A hive file with three values A (dword 1), B (string "x") and C (binary 01 02) in the product key.
std::string threeValueFile()
{
    // Header line, blank line, key line, one line per value and a closing end line. The damage
    // tests cut or patch this text at known substrings such as "hex:01" and "dword:000".
    return "TaSettingsHive 1\n"
           "\n"
           "[SOFTWARE\\TARVO Audio\\TestProduct_1]\n"
           "\"A\"=dword:00000001\n"
           "\"B\"=\"x\"\n"
           "\"C\"=hex:01,02\n"
           "\n"
           "end\n";
}

// Replaces only the first match, in a copy of the text. If the pattern is absent, the EXPECT
// reports which pattern was missing and the text is returned unchanged, so the case still runs.
std::string replaced (std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find (from);
    EXPECT_NE (at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace (at, from.size(), to);
}
} // namespace

//==============================================================================
TEST_F (SettingsStoreTest, EveryValueTypeRoundTripsExactlyThroughTheFile)
{
    // Covers bytes 0 to 255, so the file encoding must carry every byte value, including NUL and
    // the bytes the text syntax uses.
    std::string allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes.push_back ((char) i);

    // Exactly maxValueBytes, the largest size a write may have. The fill i*7+3 varies the bytes:
    // i=0 gives 3, i=36 gives 255 and i=37 wraps to 6.
    std::string largest (TaJuceSettingsHive::maxValueBytes, '\0');
    for (size_t i = 0; i < largest.size(); ++i)
        largest[i] = (char) (i * 7 + 3);

    // The case label is also the value name, so names with spaces round trip too. The last case
    // has an empty name.
    struct Case { const char* name; std::uint32_t type; std::string bytes; };
    // String cases state whether they end in NUL: "abc" has none, and the read must not add one.
    // The two-byte dword and the type 0x12345678 expect the bytes and type number back exactly as
    // written.
    const Case cases[] =
    {
        { "string",                         TaJuceSettingsHive::typeString,          std::string ("Velidor\0", 8) },
        { "string with quotes and controls", TaJuceSettingsHive::typeString,         std::string ("a\"b\\c\n\t\x01\x7f caf\xc3\xa9 ]\0", 19) },
        { "string without NUL",             TaJuceSettingsHive::typeString,          "abc" },
        { "string with inner NUL",          TaJuceSettingsHive::typeString,          std::string ("a\0b\0", 4) },
        { "string that is not UTF-8",       TaJuceSettingsHive::typeString,          std::string ("caf\xe9\0", 5) },
        { "empty string",                   TaJuceSettingsHive::typeString,          std::string ("\0", 1) },
        { "float",                          TaJuceSettingsHive::typeBinary,          "\x9a\x99\x19\x3f" },
        { "every byte value",               TaJuceSettingsHive::typeBinary,          allBytes },
        { "empty binary",                   TaJuceSettingsHive::typeBinary,          "" },
        { "dword",                          TaJuceSettingsHive::typeDword,           storeLe32 (0x8000002a) },
        { "dword of two bytes",             TaJuceSettingsHive::typeDword,           "\x01\x02" },
        { "big-endian dword",               TaJuceSettingsHive::typeDwordBigEndian,  storeLe32 (0x01000000) },
        { "multi-string",                   TaJuceSettingsHive::typeMultiString,     std::string ("a\0b\0\0", 5) },
        { "qword",                          TaJuceSettingsHive::typeQword,           std::string ("\x01\0\0\0\0\0\0\x80", 8) },
        { "none",                           TaJuceSettingsHive::typeNone,            "" },
        { "unknown type",                   0x12345678u,                "xyz" },
        { "largest value",                  TaJuceSettingsHive::typeBinary,          largest },
        { "",                               TaJuceSettingsHive::typeString,          std::string ("default value\0", 14) },
    };

    {
        // The writer lives only in this block, so it is destroyed before the reads begin. Every
        // write must report ok, and ASSERT stops the test at the first failure.
        auto writer = makeStore();
        for (auto& c : cases)
            ASSERT_EQ (writer->setValue (Store::currentUser, storeProductKey, c.name, c.type, c.bytes.data(), c.bytes.size()),
                       Store::WriteResult::ok) << c.name;
    }

    auto reader = makeStore();   // a fresh store parses the file

    // Checks both the type number and the exact bytes, so a value that comes back with the right
    // bytes but a changed type still fails.
    for (auto& c : cases)
    {
        juce::MemoryBlock data;
        std::uint32_t type = 0;
        ASSERT_TRUE (reader->getValue (Store::currentUser, storeProductKey, c.name, data, type)) << c.name;
        EXPECT_EQ (type, c.type) << c.name;
        EXPECT_EQ (std::string (static_cast<const char*> (data.getData()), data.getSize()), c.bytes) << c.name;
    }
}

TEST_F (SettingsStoreTest, KeysAndValueNamesCompareWithoutCase)
{
    // The product key is spelled with the maker part in capitals.
    auto store = makeStore();
    ASSERT_EQ (store->setValue (Store::currentUser, storeProductKey, "CorrThreshold", TaJuceSettingsHive::typeBinary, "\x01\x02\x03\x04", 4),
               Store::WriteResult::ok);
    // The maker key is written with a different case spelling than the product key's parent.
    ASSERT_EQ (store->setValue (Store::currentUser, "SOFTWARE\\Tarvo Audio", "ShowDebugFeatures", TaJuceSettingsHive::typeDword, "\x01\0\0\0", 4),
               Store::WriteResult::ok);

    auto reader = makeStore();
    // Lowercase and uppercase key components and names all find the value written above.
    EXPECT_EQ (valueBytes (*reader, "software\\tarvo audio\\TESTPRODUCT_1", "corrTHRESHOLD"), "\x01\x02\x03\x04");
    // A doubled separator and a trailing separator still resolve to the same key.
    EXPECT_EQ (valueBytes (*reader, "SOFTWARE\\\\TARVO Audio\\TestProduct_1\\", "CorrThreshold"), "\x01\x02\x03\x04");
    // The maker key and its value name are looked up in spellings that differ from how they were
    // written.
    EXPECT_EQ (valueBytes (*reader, "SOFTWARE\\TARVO AUDIO", "showdebugfeatures"), std::string ("\x01\0\0\0", 4));

    // The maker key and the product key's parent are one key: one key line for it in the file.
    EXPECT_EQ (reader->getHive (Store::currentUser)->getKeys().size(), 2u);

    // Cases for keyExists. SOFTWARE counts as present even though no value was written directly in
    // it. A deeper key that was never written, and the empty path, count as absent.
    struct Case { const char* path; bool exists; };
    const Case keys[] =
    {
        { "SOFTWARE",                              true },
        { "software\\tarvo audio",                 true },
        { "SOFTWARE\\TARVO Audio\\TestProduct_1",      true },
        { "SOFTWARE\\TARVO Audio\\TestProduct_10",     false },   // a prefix only at a component boundary
        { "SOFTWARE\\TARVO",                       false },
        { "SOFTWARE\\TARVO Audio\\TestProduct_1\\Sub", false },
        { "",                                      false },
    };

    for (auto& k : keys)
        EXPECT_EQ (reader->keyExists (Store::currentUser, k.path), k.exists) << k.path;

    // Writing the same name in another case changes the one value and keeps its first spelling.
    ASSERT_EQ (store->setValue (Store::currentUser, storeProductKey, "CORRTHRESHOLD", TaJuceSettingsHive::typeBinary, "\x05\x06\x07\x08", 4),
               Store::WriteResult::ok);
    // A new store re-parses the file. The hive holds 2 values: the product key's value and the
    // maker key's value.
    auto hive = makeStore()->getHive (Store::currentUser);
    EXPECT_EQ (hive->getNumValues(), 2u);
    ASSERT_NE (hive->findValue (storeProductKey, "corrthreshold"), nullptr);
    // The stored name keeps the spelling of the first write, not the CORRTHRESHOLD spelling of the
    // later one.
    EXPECT_EQ (hive->findValue (storeProductKey, "corrthreshold")->name, "CorrThreshold");
    // reader was made before the rewrite and still returns the new bytes, so it does not keep
    // serving the bytes it read first.
    EXPECT_EQ (valueBytes (*reader, storeProductKey, "CorrThreshold"), "\x05\x06\x07\x08");
}

TEST_F (SettingsStoreTest, HivesAreSeparateAndReadsReportTheStoredSize)
{
    auto store = makeStore();
    ASSERT_EQ (store->setValue (Store::currentUser, storeProductKey, "Ten", TaJuceSettingsHive::typeBinary, "0123456789", 10),
               Store::WriteResult::ok);

    // A write to the current-user hive is not visible in the local-machine hive. Reading that hive
    // creates no folder for it.
    EXPECT_EQ (valueBytes (*store, storeProductKey, "Ten", Store::localMachine), "<absent>");
    EXPECT_FALSE (hklm.exists());

    // The first four bytes are preset to 'q' and the rest are zero, so the test can show that a
    // read into a buffer that is too small writes nothing.
    char buffer[10] = { 'q', 'q', 'q', 'q' };
    size_t size = 0;
    std::uint32_t type = 0;
    // A 4-byte buffer for a 10-byte value gives bufferTooSmall and still sets size to 10, so a
    // caller can allocate the right size and read again.
    EXPECT_EQ (store->readValue (Store::currentUser, storeProductKey, "Ten", buffer, 4, size, type), Store::ReadResult::bufferTooSmall);
    EXPECT_EQ (size, 10u);
    EXPECT_EQ (std::string (buffer, 4), "qqqq");
    // A buffer of exactly the stored size is enough.
    EXPECT_EQ (store->readValue (Store::currentUser, storeProductKey, "Ten", buffer, 10, size, type), Store::ReadResult::found);
    EXPECT_EQ (std::string (buffer, 10), "0123456789");
    // An absent name gives notFound, not an error.
    EXPECT_EQ (store->readValue (Store::currentUser, storeProductKey, "Eleven", buffer, 10, size, type), Store::ReadResult::notFound);
}

TEST_F (SettingsStoreTest, DeleteReportsWhatItFound)
{
    auto store = makeStore();
    ASSERT_EQ (store->setValue (Store::currentUser, storeProductKey, "A", TaJuceSettingsHive::typeBinary, "a", 1), Store::WriteResult::ok);
    ASSERT_EQ (store->setValue (Store::currentUser, storeProductKey, "B", TaJuceSettingsHive::typeBinary, "b", 1), Store::WriteResult::ok);

    // The steps run in order on one store. The first deletes A through the lowercase name a, so
    // the second step finds it gone.
    struct Case { const char* label; juce::String key; const char* name; Store::DeleteResult expected; };
    // The maker key exists only as a parent, without values, so a delete there gives
    // valueNotFound, while a key that was never written gives keyNotFound.
    const Case steps[] =
    {
        { "present value",                  storeProductKey,                 "a", Store::DeleteResult::deleted },
        { "the same value again",           storeProductKey,                 "A", Store::DeleteResult::valueNotFound },
        { "absent value of a key",          storeProductKey,                 "Z", Store::DeleteResult::valueNotFound },
        { "key that exists as parent only", "SOFTWARE\\TARVO Audio",    "B", Store::DeleteResult::valueNotFound },
        { "absent key",                     "SOFTWARE\\Elsewhere",      "B", Store::DeleteResult::keyNotFound },
    };

    for (auto& s : steps)
        EXPECT_EQ (store->deleteValue (Store::currentUser, s.key, s.name), s.expected) << s.label;

    // A new store confirms on disk that only A was removed.
    auto reader = makeStore();
    EXPECT_EQ (valueBytes (*reader, storeProductKey, "A"), "<absent>");
    EXPECT_EQ (valueBytes (*reader, storeProductKey, "B"), "b");

    // Deleting from a hive that was never written creates nothing on disk.
    EXPECT_EQ (store->deleteValue (Store::localMachine, storeProductKey, "B"), Store::DeleteResult::keyNotFound);
    // The failed delete on an unwritten hive did not create its folder.
    EXPECT_FALSE (hklm.exists());
}

TEST_F (SettingsStoreTest, InvalidWritesAreRefusedWithAnError)
{
    auto store = makeStore();
    // Each case clears the capture and then expects exactly one problem line, starting with
    // ERROR:.
    LogCapture log;
    // One byte over the limit. Its buffer also supplies the data for the other cases, which pass
    // size 1.
    const std::string tooLarge (TaJuceSettingsHive::maxValueBytes + 1, 'x');

    // A path made only of separators counts as empty, like the empty path. A newline in a key
    // component and a name of 16384 characters are also refused.
    struct Case { const char* label; juce::String key; juce::String name; size_t size; };
    const Case cases[] =
    {
        { "value too large",         storeProductKey,                "Big", tooLarge.size() },
        { "empty key path",          "",                        "A",   1 },
        { "key path of separators",  "\\\\",                    "A",   1 },
        { "control char in a key",   "SOFTWARE\\A\nB",          "A",   1 },
        { "name too long",           storeProductKey,                juce::String::repeatedString ("n", 16384), 1 },
    };

    for (auto& c : cases)
    {
        log.clear();
        EXPECT_EQ (store->setValue (Store::currentUser, c.key, c.name, TaJuceSettingsHive::typeBinary, tooLarge.data(), c.size),
                   Store::WriteResult::invalidArgument) << c.label;
        EXPECT_EQ (log.problems().size(), 1) << c.label;
        EXPECT_TRUE (log.problems()[0].startsWith ("ERROR:")) << c.label;
    }

    // None of the refused writes left a hive file behind.
    EXPECT_FALSE (hiveFile().exists());
}

TEST_F (SettingsStoreTest, AHandWrittenFileIsRead)
{
    // Hand-style input: a UTF-8 byte-order mark, CRLF line ends, comment lines beginning with ';'
    // and '#', spaces around the key line, around '=' and between hex bytes, uppercase hex digits,
    // backslash, quote and hex-byte escapes, and the hex(b) form.
    ASSERT_TRUE (writeRawFile (hiveFile(),
        "\xEF\xBB\xBFTaSettingsHive 1\r\n"
        "; written by hand\r\n"
        "# also a comment\r\n"
        "  [SOFTWARE\\Tarvo Audio]  \r\n"
        "\"ShowDebugFeatures\" = dword:0000002A\r\n"
        "\"ISVENUEVERSION\"=\"1\"\r\n"
        "[software\\tarvo audio\\TestProduct_1]\r\n"
        "\"Install Folder\"=\"/opt/TARVO Audio/Velidor\"\r\n"
        "\"Path\"=\"C:\\\\Program Files\\\\x \\\"q\\\" \\x41\"\r\n"
        "\"Blob\"=hex: 0A , ff,00\r\n"
        "\"Q\"=hex(b):01,00,00,00,00,00,00,00\r\n"
        "end\r\n"));

    LogCapture log;
    auto store = makeStore();
    // dword:0000002A is read as hex and comes back as the 4 little-endian bytes of 42.
    EXPECT_EQ (valueBytes (*store, "SOFTWARE\\TARVO Audio", "ShowDebugFeatures"), storeLe32 (42));
    // Quoted text is stored with a terminating NUL, so "1" reads back as 2 bytes.
    EXPECT_EQ (valueBytes (*store, "SOFTWARE\\TARVO Audio", "ISVENUEVERSION"), std::string ("1\0", 2));
    EXPECT_EQ (valueBytes (*store, storeProductKey, "Install Folder"), std::string ("/opt/TARVO Audio/Velidor\0", 25));
    EXPECT_EQ (valueBytes (*store, storeProductKey, "Path"), std::string ("C:\\Program Files\\x \"q\" A\0", 25));
    EXPECT_EQ (valueBytes (*store, storeProductKey, "Blob"), std::string ("\x0a\xff\x00", 3));
    EXPECT_EQ (valueBytes (*store, storeProductKey, "Q"), std::string ("\x01\0\0\0\0\0\0\0", 8));

    juce::MemoryBlock data;
    std::uint32_t type = 0;
    // The hex(b) form sets the value's type, checked here as the qword type, and the 8 listed
    // bytes become the data.
    ASSERT_TRUE (store->getValue (Store::currentUser, storeProductKey, "Q", data, type));
    EXPECT_EQ (type, (std::uint32_t) TaJuceSettingsHive::typeQword);
    // None of the accepted syntax above produced a warning.
    EXPECT_TRUE (log.problems().isEmpty()) << log.problems().joinIntoString ("\n");
}

// Works on an in-memory hive only: serialise and parse must be exact inverses, with no store or
// file involved.
TEST (SettingsHive, SerialisedHiveParsesBackUnchanged)
{
    TaJuceSettingsHive hive;
    // Names that collide with the file's syntax: empty, quotes and backslashes, control
    // characters, outer spaces, brackets, '=', a leading ';', the word end, and non-ASCII UTF-8.
    const char* const awkwardNames[] =
    {
        "", "plain", "with \"quotes\" and \\backslashes\\", ("new\nline\tand\x01" "control"),
        " leading and trailing ", "]", "[x]", "=", "caf\xc3\xa9 \xe2\x82\xac", "; not a comment", "end",
    };
    // Keys with brackets, spaces around components and non-ASCII text. Two of them differ only in
    // case, so they must merge into one key.
    const char* const awkwardKeys[] =
    {
        "SOFTWARE\\TARVO Audio\\TestProduct_1", "SOFTWARE\\Tarvo Audio", "A]\\[B", " spaced \\ key ", "\xc3\x84rger\\end",
    };

    // 5 keys times 11 names gives 55 values, numbered 0 to 54. n % 13 cycles the type through 0 to
    // 12. Each value holds NUL, quote, backslash and newline, then n as text, so no two values are
    // equal.
    std::uint32_t n = 0;
    for (auto& key : awkwardKeys)
    {
        for (auto& name : awkwardNames)
        {
            const std::string bytes = std::string ("v\0\"\\\n", 5) + std::to_string (n);
            ASSERT_TRUE (hive.setValue (juce::String::fromUTF8 (key), juce::String::fromUTF8 (name),
                                        n % 13, bytes.data(), bytes.size()));
            ++n;
        }
    }
    // A key with no values must also survive the round trip, and is found again below under a
    // lowercase spelling.
    ASSERT_TRUE (hive.createKey ("SOFTWARE\\Empty Key"));

    const auto text = TaJuceSettingsHiveText::serialise (hive);
    TaJuceSettingsHive parsed;
    const auto result = TaJuceSettingsHiveText::parse (text.data(), text.size(), parsed);
    EXPECT_TRUE (result.isOk()) << result.describe();
    // Compares the whole parsed hive with the original, not only the values checked one by one.
    EXPECT_TRUE (parsed == hive);
    EXPECT_TRUE (parsed.hasKey ("software\\empty key"));
}

//==============================================================================
TEST_F (SettingsStoreTest, DamagedFilesGiveNotFoundAndOneWarning)
{
    const auto valid = threeValueFile();
    // 600 bytes from (i*73+11) & 0xff: i=0 gives 11 and i=1 gives 84. The result does not start
    // with the header line.
    std::string garbage;
    for (int i = 0; i < 600; ++i)
        garbage.push_back ((char) ((i * 73 + 11) & 0xff));

    // readable names must be found and missing names must not be. logText is a fragment that the
    // single warning must contain.
    struct Case
    {
        const char* label;
        std::string content;
        std::vector<const char*> readable;
        std::vector<const char*> missing;
        const char* logText;
    };

    // Damage to the header, the version or the key line loses every value. Damage inside one value
    // line drops only that value. A cut file keeps the values on its complete lines.
    const Case cases[] =
    {
        { "empty file",               "",                                                      {}, { "A", "B", "C" }, "empty" },
        { "garbage",                  garbage,                                                 {}, { "A", "B", "C" }, "not a settings hive" },
        { "header only, cut short",   "TaSettingsHive 1",                                      {}, { "A", "B", "C" }, "end line is missing" },
        { "newer format",             replaced (valid, "Hive 1", "Hive 2"),                    {}, { "A", "B", "C" }, "newer version" },
        { "bad version",              replaced (valid, "Hive 1", "Hive one"),                  {}, { "A", "B", "C" }, "not a settings hive" },
        { "cut inside the last value", valid.substr (0, valid.find ("hex:01") + 6),            { "A", "B" }, { "C" }, "incomplete last line" },
        { "cut inside a dword",       valid.substr (0, valid.find ("dword:000") + 9),          {}, { "A", "B", "C" }, "incomplete last line" },
        { "cut at a line end",        valid.substr (0, valid.find ("\"C\"")),                  { "A", "B" }, { "C" }, "end line is missing" },
        { "one damaged line",         replaced (valid, "hex:01,02", "hex:01,0g"),              { "A", "B" }, { "C" }, "bad hex byte" },
        { "short dword",              replaced (valid, "dword:00000001", "dword:001"),         { "B", "C" }, { "A" }, "8 hex digits" },
        { "NUL inside a text",        replaced (valid, "\"x\"", std::string ("\"x\0y\"", 5)),  { "A", "C" }, { "B" }, "control character" },
        { "unterminated text",        replaced (valid, "\"x\"", "\"x"),                        { "A", "C" }, { "B" }, "unterminated" },
        { "bad escape",               replaced (valid, "\"x\"", "\"\\q\""),                    { "A", "C" }, { "B" }, "unknown escape" },
        { "value before any key",     replaced (valid, "[SOFTWARE", "\"D\"=dword:00000002\n[SOFTWARE"), { "A", "B", "C" }, { "D" }, "outside any key" },
        { "damaged key line",         replaced (valid, "TestProduct_1]", "TestProduct_1"),             {}, { "A", "B", "C" }, "closing" },
        { "text after the end",       valid + "\"D\"=dword:00000002\n",                        { "A", "B", "C" }, { "D" }, "after the end" },
        { "binary junk instead of end", valid.substr (0, valid.find ("end")) + std::string ("\xff\xfe\0junk", 7),
                                                                                               { "A", "B", "C" }, {}, "incomplete last line" },
        { "value too large",          replaced (valid, "hex:01,02", "hex:" + [] { std::string s; for (size_t i = 0; i <= TaJuceSettingsHive::maxValueBytes; ++i) s += "00,"; s += "00"; return s; }()),
                                                                                               { "A", "B" }, { "C" }, "too large" },
    };

    // Each case writes its file, makes a new store and captures only that store's messages.
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        ASSERT_TRUE (writeRawFile (hiveFile(), c.content));
        LogCapture log;
        auto store = makeStore();

        // Reading every name three times while expecting a single warning shows that a damaged
        // file is reported once per store, not on each read.
        for (int repeat = 0; repeat < 3; ++repeat)     // the editor reads some values every frame
        {
            for (auto* name : c.readable)
                EXPECT_NE (valueBytes (*store, storeProductKey, name), "<absent>") << name;

            for (auto* name : c.missing)
                EXPECT_EQ (valueBytes (*store, storeProductKey, name), "<absent>") << name;
        }

        const auto problems = log.problems();
        // Exactly one message, at warning level, naming the file's full path so a user can find
        // it.
        ASSERT_EQ (problems.size(), 1) << problems.joinIntoString ("\n");
        EXPECT_TRUE (problems[0].startsWith ("WARNING:")) << problems[0];
        EXPECT_TRUE (problems[0].contains (c.logText)) << problems[0];
        EXPECT_TRUE (problems[0].contains (hiveFile().getFullPathName())) << problems[0];
    }
}

TEST_F (SettingsStoreTest, OversizedFileIsNotRead)
{
    std::string content = threeValueFile();
    // Inserts a newline plus maxFileBytes - 1 ';' characters before the end line. That is a valid
    // comment line, but the file grows to maxFileBytes plus the original length, over the size
    // limit, so the file is refused before parsing.
    content.insert (content.find ("end"), std::string (TaJuceSettingsHiveText::maxFileBytes, ';').replace (0, 1, "\n"));
    ASSERT_TRUE (writeRawFile (hiveFile(), content));

    LogCapture log;
    auto store = makeStore();
    EXPECT_EQ (valueBytes (*store, storeProductKey, "A"), "<absent>");
    ASSERT_EQ (log.problems().size(), 1);
    EXPECT_TRUE (log.problems()[0].contains ("larger than"));
}

TEST_F (SettingsStoreTest, UnreadableFileGivesNotFoundAndIsNotReplaced)
{
    // A folder where the file should be: unreadable for everyone, also for root.
    ASSERT_TRUE (hiveFile().createDirectory());
    // A file inside the folder lets the test check afterwards that a failed write did not remove
    // or replace the folder.
    ASSERT_TRUE (hiveFile().getChildFile ("keep").create());

    LogCapture log;
    auto store = makeStore();
    // Read twice, yet one warning: the unreadable file is reported only once.
    EXPECT_EQ (valueBytes (*store, storeProductKey, "A"), "<absent>");
    EXPECT_EQ (valueBytes (*store, storeProductKey, "A"), "<absent>");
    ASSERT_EQ (log.problems().size(), 1);
    EXPECT_TRUE (log.problems()[0].startsWith ("WARNING:"));
    EXPECT_TRUE (log.problems()[0].contains ("cannot be read"));

    log.clear();
    // The write fails and logs one ERROR rather than replacing the folder with a new hive file.
    EXPECT_EQ (store->setValue (Store::currentUser, storeProductKey, "A", TaJuceSettingsHive::typeBinary, "a", 1), Store::WriteResult::failed);
    EXPECT_TRUE (hiveFile().getChildFile ("keep").existsAsFile());
    ASSERT_EQ (log.problems().size(), 1);
    EXPECT_TRUE (log.problems()[0].startsWith ("ERROR:"));
}

TEST_F (SettingsStoreTest, FileWithoutReadPermissionGivesNotFoundAndIsNotReplaced)
{
    ASSERT_TRUE (writeRawFile (hiveFile(), threeValueFile()));

    // Root reads files whatever their permissions: as root this runs in a child process with
    // the rights of the user "nobody", who owns the folders and may replace the file.
    runAsOrdinaryUser ({ folder }, [&]
    {
        // Runs inside the lambda so the permission change is made with the lowered rights, on a
        // file that this user may still replace.
        ASSERT_EQ (::chmod (hiveFile().getFullPathName().toRawUTF8(), 0), 0);

        LogCapture log;
        auto store = makeStore();
        EXPECT_EQ (valueBytes (*store, storeProductKey, "A"), "<absent>");
        EXPECT_EQ (valueBytes (*store, storeProductKey, "A"), "<absent>");
        ASSERT_EQ (log.problems().size(), 1);
        EXPECT_TRUE (log.problems()[0].contains ("cannot be read"));

        // Any result other than ok is accepted. The point is that the unread file is not replaced
        // by one holding only D.
        EXPECT_NE (store->setValue (Store::currentUser, storeProductKey, "D", TaJuceSettingsHive::typeBinary, "d", 1), Store::WriteResult::ok);

        // Read permission is restored only to compare contents: the file must still be byte for
        // byte the original.
        ASSERT_EQ (::chmod (hiveFile().getFullPathName().toRawUTF8(), 0644), 0);
        EXPECT_EQ (readRawFile (hiveFile()), threeValueFile());
    });
}

TEST_F (SettingsStoreTest, WritingOverADamagedFileKeepsABackupAndTheReadableValues)
{
    const auto damaged = replaced (threeValueFile(), "hex:01,02", "hex:01,0g");

    // backup says whether a ".corrupt" copy must appear. readableAfter lists every value in the
    // rewritten file, D included.
    struct Case { const char* label; std::string content; bool backup; std::vector<const char*> readableAfter; };
    const Case cases[] =
    {
        { "damaged line",  damaged,                     true,  { "A", "B", "D" } },
        { "garbage",       std::string ("\x01\x02zz"),  true,  { "D" } },
        { "cut short",     threeValueFile().substr (0, 40), true, { "D" } },
        { "empty",         "",                          false, { "D" } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Clears the user root so that backups from the previous case cannot be mistaken for this
        // case's backup.
        hkcu.deleteRecursively();
        ASSERT_TRUE (writeRawFile (hiveFile(), c.content));

        LogCapture log;
        auto store = makeStore();
        ASSERT_EQ (store->setValue (Store::currentUser, storeProductKey, "D", TaJuceSettingsHive::typeBinary, "d", 1), Store::WriteResult::ok);

        // The backup sits next to the hive file and has the suffix .corrupt.
        const auto backup = hkcu.getChildFile (juce::String (Store::hiveFileName) + ".corrupt");
        EXPECT_EQ (backup.existsAsFile(), c.backup);

        if (c.backup)
        {
            // The backup holds the damaged bytes unchanged, and an ERROR message names its path.
            EXPECT_EQ (readRawFile (backup), c.content);
            EXPECT_TRUE (log.problems().joinIntoString ("\n").contains ("ERROR:"));
            EXPECT_TRUE (log.problems().joinIntoString ("\n").contains (backup.getFullPathName()));
        }

        auto reader = makeStore();
        // The count of values must equal readableAfter, so no damaged value is recovered as junk.
        EXPECT_EQ (reader->getHive (Store::currentUser)->getNumValues(), c.readableAfter.size());
        for (auto* name : c.readableAfter)
            EXPECT_NE (valueBytes (*reader, storeProductKey, name), "<absent>") << name;

        // A second damaged file never overwrites the first backup.
        if (c.backup)
        {
            // Damages the file again, then writes through the same store as before.
            ASSERT_TRUE (writeRawFile (hiveFile(), "junk"));
            ASSERT_EQ (store->setValue (Store::currentUser, storeProductKey, "E", TaJuceSettingsHive::typeBinary, "e", 1), Store::WriteResult::ok);
            EXPECT_EQ (readRawFile (backup), c.content);
            // The second backup takes the next free name, ending in -2.
            EXPECT_EQ (readRawFile (hkcu.getChildFile (juce::String (Store::hiveFileName) + ".corrupt-2")), "junk");
        }
    }
}

TEST_F (SettingsStoreTest, FileOfANewerFormatIsNeverOverwritten)
{
    // The format version is above the one the store reads.
    const auto newer = replaced (threeValueFile(), "Hive 1", "Hive 7");
    ASSERT_TRUE (writeRawFile (hiveFile(), newer));

    LogCapture log;
    auto store = makeStore();
    // A write and a delete both fail rather than replace the file, so settings written in the
    // newer format survive.
    EXPECT_EQ (store->setValue (Store::currentUser, storeProductKey, "D", TaJuceSettingsHive::typeBinary, "d", 1), Store::WriteResult::failed);
    EXPECT_EQ (store->deleteValue (Store::currentUser, storeProductKey, "A"), Store::DeleteResult::failed);
    // The file is still byte for byte as written.
    EXPECT_EQ (readRawFile (hiveFile()), newer);
    EXPECT_TRUE (log.problems().joinIntoString ("\n").contains ("ERROR:"));
}

TEST_F (SettingsStoreTest, ChangesMadeElsewhereAreSeen)
{
    // Two stores over the same folder stand in for two users of the settings.
    auto writer = makeStore();
    auto reader = makeStore();

    ASSERT_EQ (writer->setValue (Store::currentUser, storeProductKey, "X", TaJuceSettingsHive::typeDword, storeLe32 (1).data(), 4), Store::WriteResult::ok);
    // Each write by one store is visible to the other on its next read.
    EXPECT_EQ (valueBytes (*reader, storeProductKey, "X"), storeLe32 (1));

    ASSERT_EQ (writer->setValue (Store::currentUser, storeProductKey, "X", TaJuceSettingsHive::typeDword, storeLe32 (2).data(), 4), Store::WriteResult::ok);
    EXPECT_EQ (valueBytes (*reader, storeProductKey, "X"), storeLe32 (2));

    // Edited in place by hand (same inode).
    auto text = readRawFile (hiveFile());
    // Replaces the dword line with a hex form holding the bytes of 3, written back into the same
    // file.
    ASSERT_TRUE (writeRawFile (hiveFile(), replaced (text, "dword:00000002", "hex(4):03,00,00,00")));
    EXPECT_EQ (valueBytes (*reader, storeProductKey, "X"), storeLe32 (3));

    ASSERT_TRUE (hiveFile().deleteFile());
    // Once the file is deleted, the reader reports the value as absent instead of returning the
    // last bytes it saw.
    EXPECT_EQ (valueBytes (*reader, storeProductKey, "X"), "<absent>");
}

TEST_F (SettingsStoreTest, DefaultRootsFollowTheEnvironment)
{
    // The current values are saved so they can be checked as the defaults and restored at the end.
    const juce::String savedUser (std::getenv ("TA_SETTINGS_HKCU"));
    const juce::String savedMachine (std::getenv ("TA_SETTINGS_HKLM"));

    // With the variables set, each hive's default root is the folder they name.
    EXPECT_EQ (Store::getDefaultRoot (Store::currentUser), juce::File (savedUser));
    EXPECT_EQ (Store::getDefaultRoot (Store::localMachine), juce::File (savedMachine));

    ::unsetenv ("TA_SETTINGS_HKCU");
    ::setenv ("TA_SETTINGS_HKLM", "", 1);
    EXPECT_EQ (Store::getDefaultRoot (Store::currentUser),
               juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("TARVO Audio/Settings"));
    EXPECT_EQ (Store::getDefaultRoot (Store::localMachine), juce::File ("/var/lib/TARVO Audio/Settings"));

    ::setenv ("TA_SETTINGS_HKCU", savedUser.toRawUTF8(), 1);
    ::setenv ("TA_SETTINGS_HKLM", savedMachine.toRawUTF8(), 1);
}

//==============================================================================
TEST_F (SettingsStoreTest, ThreadsWritingAtOnceLoseNothing)
{
    // 8 threads times 40 values gives 320 distinct values in the one hive file.
    constexpr int numThreads = 8, valuesPerThread = 40;
    auto shared = makeStore();
    LogCapture log;
    std::atomic<bool> writersDone { false };
    std::atomic<int> wrongReads { 0 };

    // Each thread and index gets its own 4-byte pattern, with the multiply wrapping modulo 2^32.
    // For example, t=0 and i=0 give 0.
    auto expected = [] (int t, int i) { return storeLe32 ((std::uint32_t) (t * 1000 + i) * 2654435761u); };
    // Names such as T3_17 keep every write distinct, so a lost write shows as a missing name.
    auto nameOf = [] (int t, int i) { return "T" + juce::String (t) + "_" + juce::String (i); };

    std::vector<std::thread> writers;
    for (int t = 0; t < numThreads; ++t)
    {
        writers.emplace_back ([&, t]
        {
            // Half the threads share one store, the others have their own (like separate plug-ins).
            std::unique_ptr<Store> own = (t % 2 == 1) ? makeStore() : nullptr;
            // Odd-numbered threads use their own store, even-numbered threads use the shared one.
            // This exercises locking within one store and between stores.
            Store& store = own != nullptr ? *own : *shared;

            for (int i = 0; i < valuesPerThread; ++i)
            {
                const auto bytes = expected (t, i);
                EXPECT_EQ (store.setValue (Store::currentUser, storeProductKey, nameOf (t, i), TaJuceSettingsHive::typeBinary, bytes.data(), 4),
                           Store::WriteResult::ok);
            }
        });
    }

    // Reads with a separate store while the writers run. Absent is fine, since the value may not
    // be written yet, but any other bytes count as a wrong read.
    std::thread reader ([&]
    {
        auto store = makeStore();
        for (int k = 0; ! writersDone; ++k)
        {
            // Walks through the names in turn: for example, k=9 gives t=1 and i=1.
            const int t = k % numThreads, i = (k / numThreads) % valuesPerThread;
            const auto got = valueBytes (*store, storeProductKey, nameOf (t, i));
            if (got != "<absent>" && got != expected (t, i))
                ++wrongReads;
        }
    });

    for (auto& w : writers)
        w.join();
    // Set only after every writer has joined, so the reader stops after the last write.
    writersDone = true;
    reader.join();

    EXPECT_EQ (wrongReads.load(), 0);
    auto check = makeStore();
    // All 320 values must be present, so no write overwrote another thread's changes with older
    // file contents.
    EXPECT_EQ (check->getHive (Store::currentUser)->getNumValues(), (size_t) (numThreads * valuesPerThread));
    for (int t = 0; t < numThreads; ++t)
        for (int i = 0; i < valuesPerThread; ++i)
            EXPECT_EQ (valueBytes (*check, storeProductKey, nameOf (t, i)), expected (t, i)) << nameOf (t, i);

    EXPECT_TRUE (log.problems().isEmpty()) << log.problems().joinIntoString ("\n");
    // No file matching *.tmp-* may remain in the folder once all writes are done.
    EXPECT_EQ (hkcu.findChildFiles (juce::File::findFiles, false, "*.tmp-*").size(), 0);
}

TEST_F (SettingsStoreTest, ProcessesWritingAtOnceLoseNothing)
{
    // 4 processes times 60 values gives 240 values in one file.
    constexpr int numChildren = 4, valuesPerChild = 60;
    auto expected = [] (int c, int i) { return storeLe32 ((std::uint32_t) (c * 1000 + i) * 2246822519u); };
    auto nameOf = [] (int c, int i) { return "P" + juce::String (c) + "_" + juce::String (i); };

    // Start gate: each child blocks in read until every write end is closed, and the parent closes
    // its ends only after forking all children, so the children start together.
    int startPipe[2];
    ASSERT_EQ (::pipe (startPipe), 0);
    std::vector<pid_t> children;

    for (int c = 0; c < numChildren; ++c)
    {
        // ASSERT_GE runs in the parent. If fork fails, the children already started stay blocked
        // until the parent's pipe ends close on exit.
        const pid_t pid = ::fork();
        ASSERT_GE (pid, 0);

        // A child must close its own copy of the write end first. Otherwise its read would never
        // see end of file.
        if (pid == 0)
        {
            ::close (startPipe[1]);
            char dummy;
            while (::read (startPipe[0], &dummy, 1) > 0) {}     // every child starts when the pipe closes

            // Each child builds its own store, as separate processes would.
            Store store (hkcu, hklm);
            int failures = 0;
            for (int i = 0; i < valuesPerChild; ++i)
            {
                const auto bytes = expected (c, i);
                if (store.setValue (Store::currentUser, storeProductKey, nameOf (c, i), TaJuceSettingsHive::typeBinary, bytes.data(), 4)
                      != Store::WriteResult::ok)
                    ++failures;
            }
            ::_exit (failures == 0 ? 0 : 1);
        }

        children.push_back (pid);
    }

    ::close (startPipe[0]);
    ::close (startPipe[1]);

    for (auto pid : children)
    {
        int status = 0;
        // Each child must exit normally with code 0, meaning all 60 of its writes reported ok.
        ASSERT_EQ (::waitpid (pid, &status, 0), pid);
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
    }

    auto check = makeStore();
    // The count proves no child's writes were lost when another process replaced the file.
    EXPECT_EQ (check->getHive (Store::currentUser)->getNumValues(), (size_t) (numChildren * valuesPerChild));
    for (int c = 0; c < numChildren; ++c)
        for (int i = 0; i < valuesPerChild; ++i)
            EXPECT_EQ (valueBytes (*check, storeProductKey, nameOf (c, i)), expected (c, i)) << nameOf (c, i);
}
