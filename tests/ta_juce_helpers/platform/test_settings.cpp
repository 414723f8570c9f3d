// Settings of the framework (registry-style) on top of the settings store: read order over the
// two hives, value encodings, delete codes and the install-folder paths.

#include <gtest/gtest.h>

#include "ta_juce_helpers/platform/TaJuceSerialPort.h"
#include "ta_juce_helpers/platform/TaJuceSettings.h"
#include "ta_juce_helpers/platform/TaJuceZentUser.h"
#include "support/TaLogCapture.h"
#include "support/ScratchSettings.h"
#include "support/OrdinaryUser.h"
#include "support/ProcessEndChildren.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tatest;
using Store = TaJuceSettingsStore;

namespace
{
const juce::String productKey ("TARVO Audio\\TestProduct_1");     // below "SOFTWARE\"
// The maker key differs in case from the first part of productKey. Values written under "TARVO
// AUDIO" are read back through this spelling, so key lookup ignores case.
const juce::String makerKey ("Tarvo Audio");

// Least significant byte first: 0x01020304 gives the bytes 04 03 02 01. This is the layout the
// hives store numbers in.
std::string le32 (std::uint32_t v)
{
    const char b[4] = { (char) (v & 0xff), (char) ((v >> 8) & 0xff), (char) ((v >> 16) & 0xff), (char) (v >> 24) };
    return std::string (b, 4);
}

// The float's IEEE bit pattern as four little-endian bytes: 1.0f (0x3f800000) gives 00 00 80 3f.
// This is the exact content expected in a hive.
std::string floatBytes (float f)
{
    std::uint32_t bits;
    std::memcpy (&bits, &f, 4);
    return le32 (bits);
}

// Comparing bit patterns tells 0.0f from -0.0f, which compare equal as floats, so the round trip
// must keep the sign.
std::uint32_t bitsOf (float f)
{
    std::uint32_t bits;
    std::memcpy (&bits, &f, 4);
    return bits;
}

// Copies every byte of the block, NULs included, so comparisons are byte-exact.
std::string asString (const juce::MemoryBlock& block)
{
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

// Every test starts with both hives of the process-wide store empty.
class RegistrySettingsTest : public ScratchSettingsTest {};
} // namespace

//==============================================================================
TEST_F (RegistrySettingsTest, FloatsRoundTripBitExactAsFourLittleEndianBytesInBothHives)
{
    // -0.0f, the smallest denormal and FLT_MAX are values that text formatting or a float
    // comparison could lose. Only the bit comparison catches a change to them.
    const float values[] = { 0.0f, -0.0f, 0.6f, 1.0f, 0.099f, 0.001f, -1e8f,
                             std::numeric_limits<float>::denorm_min(), FLT_MAX };

    for (size_t i = 0; i < std::size (values); ++i)
    {
        const auto name = "Value" + juce::String ((int) i);
        ASSERT_TRUE (ta::writeProductRegistryFloat (name, values[i]));

        // The out value is preset, so a read that reports success without writing it would show up
        // as 12345.
        float read = 12345.0f;
        ASSERT_TRUE (ta::readProductRegistryFloat (name, read)) << name;
        EXPECT_EQ (bitsOf (read), bitsOf (values[i])) << name;
        // The overload without an out parameter returns the raw stored block, which must be
        // exactly the four little-endian bytes.
        EXPECT_EQ (asString (ta::readProductRegistryFloat (name)), floatBytes (values[i])) << name;

        // Each write goes to both hives, and the stored type is binary in each.
        for (auto hive : { Store::currentUser, Store::localMachine })
        {
            std::uint32_t type = 0;
            EXPECT_EQ (stored (hive, productKey, name, &type), floatBytes (values[i])) << name;
            EXPECT_EQ (type, (std::uint32_t) TaJuceSettingsHive::typeBinary);
        }
    }

    // The product's values live in exactly this key.
    EXPECT_TRUE (readRawFile (userRoot.getChildFile (Store::hiveFileName)).find ("[SOFTWARE\\TARVO Audio\\TestProduct_1]\n")
                   != std::string::npos);
}

TEST_F (RegistrySettingsTest, ReadsTakeTheCurrentUserFirstAndFallBackToTheLocalMachine)
{
    const std::string userFloat = floatBytes (0.25f), machineFloat = floatBytes (0.75f);
    // These are one value exactly the size of the read buffer and one a byte larger. A value too
    // large for the buffer counts as absent in its hive, so the read moves on to the local
    // machine.
    const std::string fullBuffer (taJuceRegistryValueBufferSize, 'u');
    const std::string overBuffer (taJuceRegistryValueBufferSize + 1, 'u');

    struct Case
    {
        const char* label;
        std::optional<std::string> user, machine;
        std::string expected;           // what readRegistryValue yields ("" when absent)
    };

    // "8 bytes in the current user still hide": eight bytes fit the buffer, so the current user
    // wins. readProductRegistryFloat then fails on the size instead of falling back to the
    // machine's valid float.
    const Case cases[] =
    {
        { "only the local machine",               std::nullopt, machineFloat, machineFloat },
        { "only the current user",                userFloat,    std::nullopt, userFloat },
        { "both: the current user hides",         userFloat,    machineFloat, userFloat },
        { "current user exactly fills the buffer", fullBuffer,  machineFloat, fullBuffer },
        { "current user over the buffer",         overBuffer,   machineFloat, machineFloat },
        { "over the buffer in both",              overBuffer,   overBuffer,   "" },
        { "8 bytes in the current user still hide", std::string (8, '\0'), machineFloat, std::string (8, '\0') },
        { "neither",                              std::nullopt, std::nullopt, "" },
    };

    // Each row uses a fresh value name because the hives are not cleared between rows.
    int row = 0;
    for (auto& c : cases)
    {
        const auto name = "Row" + juce::String (row++);
        if (c.user)    put (Store::currentUser, productKey, name, TaJuceSettingsHive::typeBinary, *c.user);
        if (c.machine) put (Store::localMachine, productKey, name, TaJuceSettingsHive::typeBinary, *c.machine);

        // An empty block means absent in both hives, or too large in every hive that holds it.
        EXPECT_EQ (asString (ta::readRegistryValue (productKey, name)), c.expected) << c.label;

        float value = -7.0f;
        // The float read succeeds only when the value that wins has exactly four bytes. Example:
        // the fullBuffer row yields taJuceRegistryValueBufferSize bytes, so it fails.
        EXPECT_EQ (ta::readProductRegistryFloat (name, value), c.expected.size() == 4) << c.label;
    }

    // Removing the current user's value uncovers the local machine's again.
    put (Store::currentUser, productKey, "Shadowed", TaJuceSettingsHive::typeBinary, userFloat);
    put (Store::localMachine, productKey, "Shadowed", TaJuceSettingsHive::typeBinary, machineFloat);
    float value = 0.0f;
    ASSERT_TRUE (ta::readProductRegistryFloat ("Shadowed", value));
    EXPECT_EQ (value, 0.25f);
    // Goes to the store directly with the full "SOFTWARE\" key, and only to the current user's
    // hive, so the local machine's copy stays.
    ASSERT_EQ (store.deleteValue (Store::currentUser, "SOFTWARE\\" + productKey, "Shadowed"), Store::DeleteResult::deleted);
    ASSERT_TRUE (ta::readProductRegistryFloat ("Shadowed", value));
    EXPECT_EQ (value, 0.75f);
}

TEST_F (RegistrySettingsTest, FloatsOfTheWrongSizeOrNotFiniteAreIgnoredWithAWarning)
{
    struct Case { const char* name; std::uint32_t type; std::string bytes; };
    const Case cases[] =
    {
        { "EightBytes",  TaJuceSettingsHive::typeBinary, std::string ("\0\0\0\0\0\0\xe0\x3f", 8) },
        { "ThreeBytes",  TaJuceSettingsHive::typeBinary, std::string ("\0\0\x80", 3) },
        { "AsString",    TaJuceSettingsHive::typeString, std::string ("0.5\0", 4) },
        { "NaN",         TaJuceSettingsHive::typeBinary, floatBytes (std::numeric_limits<float>::quiet_NaN()) },
        { "Infinity",    TaJuceSettingsHive::typeBinary, floatBytes (std::numeric_limits<float>::infinity()) },
    };

    for (auto& c : cases)
    {
        // The value lives in the current user's hive only. The log capture starts after the put,
        // so only warnings from the read are counted.
        put (Store::currentUser, productKey, c.name, c.type, c.bytes);
        LogCapture log;
        // A rejected value must leave the out value as it was.
        float value = 0.6f;
        EXPECT_FALSE (ta::readProductRegistryFloat (c.name, value)) << c.name;
        EXPECT_EQ (value, 0.6f) << c.name;
        // Exactly one warning per rejected value, and it names the value.
        ASSERT_EQ (log.problems().size(), 1) << c.name;
        EXPECT_TRUE (log.problems()[0].startsWith ("WARNING:")) << c.name;
        EXPECT_TRUE (log.problems()[0].contains (c.name)) << c.name;
    }

    // A missing value is not a problem: the read fails without any warning.
    LogCapture log;
    float value = 0.6f;
    EXPECT_FALSE (ta::readProductRegistryFloat ("Absent", value));
    EXPECT_TRUE (log.problems().isEmpty());
}

// "eight bytes, low four zero" gives 0 because only the first four bytes count. For "text 1", the
// byte '1' is 0x31, so the dword is 49. All bits set reads as -1 through the int return.
TEST_F (RegistrySettingsTest, MakerDwordsReadTheFirstFourBytesWhateverTheType)
{
    struct Case
    {
        const char* label;
        std::optional<std::string> bytes;
        std::uint32_t type;
        Store::Hive hive;
        int expectedValue;
        bool debugOn;
    };

    const Case cases[] =
    {
        { "absent",                         std::nullopt,                   TaJuceSettingsHive::typeDword,  Store::currentUser,  0,    false },
        { "zero",                           le32 (0),                       TaJuceSettingsHive::typeDword,  Store::currentUser,  0,    false },
        { "one",                            le32 (1),                       TaJuceSettingsHive::typeDword,  Store::currentUser,  1,    true },
        { "all bits",                       le32 (0xffffffff),              TaJuceSettingsHive::typeDword,  Store::currentUser,  -1,   true },
        { "set machine-wide",               le32 (2),                       TaJuceSettingsHive::typeDword,  Store::localMachine, 2,    true },
        { "one byte, zero-extended",        std::string ("\x01", 1),        TaJuceSettingsHive::typeBinary, Store::currentUser,  1,    true },
        { "eight bytes, low four zero",     std::string ("\0\0\0\0\x01\0\0\0", 8), TaJuceSettingsHive::typeQword, Store::currentUser, 0, false },
        { "text \"1\"",                     std::string ("1\0", 2),         TaJuceSettingsHive::typeString, Store::currentUser,  0x31, true },
    };

    for (auto& c : cases)
    {
        // Every case writes the same value name, so the hives are emptied first.
        clearSettings();

        // Written through the product key's parent spelling: the maker key is the same key.
        if (c.bytes)
            put (c.hive, "TARVO AUDIO", "ShowDebugFeatures", c.type, *c.bytes);

        EXPECT_EQ (ta::readMakerRegistryDword ("ShowDebugFeatures"), c.expectedValue) << c.label;
        // Across the cases, debug features are on exactly when the dword is not zero.
        EXPECT_EQ (ta::isShowDebugFeaturesEnabled(), c.debugOn) << c.label;

        // Preset to 4711. readRegistryDword returns false for an absent value and leaves out
        // unchanged.
        int out = 4711;
        EXPECT_EQ (ta::readRegistryDword (makerKey, "ShowDebugFeatures", out), c.bytes.has_value()) << c.label;
        EXPECT_EQ (out, c.bytes ? c.expectedValue : 4711) << c.label;
    }
}

TEST_F (RegistrySettingsTest, StringsDecodeAsUtf8UpToTheFirstNul)
{
    struct Case { const char* label; std::string bytes; juce::String expected; };
    const Case cases[] =
    {
        { "plain",                      std::string ("1\0", 2),                             "1" },
        { "without NUL",                "1",                                                "1" },
        { "trailing space",             std::string ("1 \0", 3),                            "1 " },
        { "text after the NUL",         std::string ("1\0junk", 6),                         "1" },
        { "UTF-8 byte-order mark",      std::string ("\xef\xbb\xbf" "1\0", 5),              "1" },
        { "UTF-16 little-endian",       std::string ("\xff\xfe" "1\0\0\0", 6),              "1" },
        { "UTF-16 big-endian",          std::string ("\xfe\xff\0" "1\0\0", 6),              "1" },
        { "UTF-16 pair and odd byte",   std::string ("\xff\xfe\x3d\xd8\x00\xde" "A\0x", 9), juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x98\x80" "A")) },
        { "UTF-16 lone surrogate",      std::string ("\xff\xfe\x3d\xd8" "A\0", 6),          juce::String (juce::CharPointer_UTF8 ("\xef\xbf\xbd" "A")) },
        { "UTF-8",                      std::string ("caf\xc3\xa9\0", 6),                   juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9")) },
        { "not UTF-8: Latin-1",         std::string ("caf\xe9\0", 5),                       juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9")) },
        { "empty",                      "",                                                 "" },
        { "only NUL",                   std::string ("\0", 1),                              "" },
    };

    int row = 0;
    for (auto& c : cases)
    {
        // Each row gets its own name because rows are not cleared in between.
        const auto name = "Text" + juce::String (row++);
        put (Store::currentUser, productKey, name, TaJuceSettingsHive::typeString, c.bytes);
        EXPECT_EQ (ta::readProductRegistryString (name), c.expected) << c.label;
    }

    // An absent value reads as the empty string, the same as a stored empty value.
    EXPECT_EQ (ta::readProductRegistryString ("Absent"), "");
}

TEST_F (RegistrySettingsTest, OnlyTheExactTextOneMarksTheVenueEdition)
{
    struct Case { std::string bytes; bool venue; };
    const Case cases[] =
    {
        { std::string ("1\0", 2),     true },
        { std::string ("1 \0", 3),    false },
        { std::string ("true\0", 5),  false },
        { std::string ("01\0", 3),    false },
        { std::string ("\0", 1),      false },
    };

    for (auto& c : cases)
    {
        put (Store::currentUser, "TARVO Audio", "ISVENUEVERSION", TaJuceSettingsHive::typeString, c.bytes);
        // Only the exact text "1" counts. A trailing space, a leading zero or "true" do not. The
        // same value name is overwritten in each case.
        EXPECT_EQ (ta::readMakerRegistryString ("ISVENUEVERSION") == "1", c.venue) << c.bytes;
    }
}

TEST_F (RegistrySettingsTest, StringsAreWrittenAsUtf8WithOneNulToBothHives)
{
    // The text holds multi-byte UTF-8 characters, so a byte count taken from the character count
    // would be wrong.
    const juce::String text (juce::CharPointer_UTF8 ("\xc3\x9c" "n\xc3\xaf" "code \xe2\x82\xac preset"));
    ASSERT_TRUE (ta::writeProductRegistryString ("TJDEFAULT_PRESET_FILE", text));
    ASSERT_TRUE (ta::writeProductRegistryString ("Empty", ""));

    for (auto hive : { Store::currentUser, Store::localMachine })
    {
        std::uint32_t type = 0;
        // The stored bytes are the UTF-8 form plus exactly one terminating NUL. An empty string is
        // stored as a single NUL.
        EXPECT_EQ (stored (hive, productKey, "TJDEFAULT_PRESET_FILE", &type),
                   std::string (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1));
        EXPECT_EQ (type, (std::uint32_t) TaJuceSettingsHive::typeString);
        EXPECT_EQ (stored (hive, productKey, "Empty"), std::string ("\0", 1));
    }

    EXPECT_EQ (ta::readProductRegistryString ("TJDEFAULT_PRESET_FILE"), text);
    EXPECT_EQ (ta::readProductRegistryString ("Empty"), "");
}

TEST_F (RegistrySettingsTest, DefaultValueNamesNeverCollide)
{
    ASSERT_TRUE (ta::writeProductRegistryFloat ("TJDEFAULT Bypass", 1.0f));
    ASSERT_TRUE (ta::writeProductRegistryString ("TJDEFAULT_PRESET_FILE", "Default"));
    ASSERT_TRUE (ta::writeProductRegistryString ("TJDEFAULT_PRESET_FOLDER", "Factory"));

    // Deleting one TJDEFAULT-prefixed name must leave the other two, which share the prefix.
    EXPECT_EQ (ta::deleteProductRegistryValue ("TJDEFAULT Bypass"), taRegDeleted);

    float value = 0.0f;
    EXPECT_FALSE (ta::readProductRegistryFloat ("TJDEFAULT Bypass", value));
    EXPECT_EQ (ta::readProductRegistryString ("TJDEFAULT_PRESET_FILE"), "Default");
    EXPECT_EQ (ta::readProductRegistryString ("TJDEFAULT_PRESET_FOLDER"), "Factory");
}

//==============================================================================
TEST_F (RegistrySettingsTest, AFailingLocalMachineWriteIsIgnored)
{
    // A plain file where the machine-wide folder should be: no folder can be made there.
    ASSERT_TRUE (writeRawFile (machineRoot, "not a folder"));

    // The write still reports success when only the local machine's hive fails, and the current
    // user's value reads back.
    EXPECT_TRUE (ta::writeProductRegistryFloat ("CorrThreshold", 0.7f));
    EXPECT_EQ (stored (Store::currentUser, productKey, "CorrThreshold"), floatBytes (0.7f));
    float value = 0.0f;
    ASSERT_TRUE (ta::readProductRegistryFloat ("CorrThreshold", value));
    EXPECT_EQ (value, 0.7f);
}

TEST_F (RegistrySettingsTest, AFailingCurrentUserWriteFailsAndSkipsTheLocalMachine)
{
    ASSERT_TRUE (writeRawFile (userRoot, "not a folder"));

    EXPECT_FALSE (ta::writeProductRegistryFloat ("CorrThreshold", 0.7f));
    EXPECT_FALSE (ta::writeProductRegistryString ("TJDEFAULT_PRESET_FILE", "x"));
    EXPECT_EQ (stored (Store::localMachine, productKey, "CorrThreshold"), std::nullopt);
    EXPECT_FALSE (machineRoot.exists());
}

TEST_F (RegistrySettingsTest, AnOrdinaryUserWritesTheLocalMachineSilentlyNot)
{
    // The machine-wide hive is read-only to the user (root would write it all the same: as
    // root the writes run in a child process with the rights of the user "nobody").
    ASSERT_TRUE (machineRoot.createDirectory());
    // The machine-wide folder gets mode 0555, so the ordinary user can read the hive but not
    // create one.
    ASSERT_EQ (::chmod (machineRoot.getFullPathName().toRawUTF8(), 0555), 0);
    ASSERT_TRUE (userRoot.createDirectory());

    // Only userRoot is passed through to the ordinary user. The writes there must succeed while
    // the machine-wide write quietly does nothing.
    runAsOrdinaryUser ({ userRoot }, [&]
    {
        LogCapture log;
        EXPECT_TRUE (ta::writeProductRegistryFloat ("CorrThreshold", 0.7f));
        EXPECT_EQ (stored (Store::currentUser, productKey, "CorrThreshold"), floatBytes (0.7f));
        EXPECT_EQ (stored (Store::localMachine, productKey, "CorrThreshold"), std::nullopt);
        // The machine hive never got the key, so the delete reports that key as not opened, and
        // nothing is logged for it.
        EXPECT_EQ (ta::deleteProductRegistryValue ("CorrThreshold"), taRegDeleteMachineKeyNotOpened);
        EXPECT_TRUE (log.lines().isEmpty()) << log.lines().joinIntoString ("\n");
    });
}

TEST_F (RegistrySettingsTest, DeleteReturnsTheCodeOfItsFirstFailure)
{
    struct Case
    {
        const char* label;
        juce::String key;
        bool userKey, userValue, machineKey, machineValue;
        bool machineUnreadable;
        int expected;
        bool userValueAfter, machineValueAfter;
    };

    // The codes come in the order of the steps: the key is checked, then the current user, then
    // the local machine. In "no current-user key" the machine's value survives because the delete
    // stops before reaching it. A value missing in a hive still counts as deleted.
    const Case cases[] =
    {
        { "empty key",                       "",         true,  true,  true,  true,  false, taRegDeleteEmptyKey,            true,  true },
        { "value in both hives",             productKey, true,  true,  true,  true,  false, taRegDeleted,                   false, false },
        { "value in neither hive",           productKey, true,  false, true,  false, false, taRegDeleted,                   false, false },
        { "value in the current user only",  productKey, true,  true,  true,  false, false, taRegDeleted,                   false, false },
        { "no current-user key",             productKey, false, false, true,  true,  false, taRegDeleteUserKeyNotOpened,    false, true },
        { "no local-machine key",            productKey, true,  true,  false, false, false, taRegDeleteMachineKeyNotOpened, false, false },
        { "unreadable local-machine hive",   productKey, true,  true,  true,  true,  true,  taRegDeleteMachineFailed,       false, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        clearSettings();
        const auto fullKey = "SOFTWARE\\" + productKey;

        if (c.userKey)      { ASSERT_EQ (store.createKey (Store::currentUser, fullKey), Store::WriteResult::ok); }
        if (c.userValue)    { put (Store::currentUser, productKey, "Gone", TaJuceSettingsHive::typeBinary, "u"); }
        if (c.machineKey)   { ASSERT_EQ (store.createKey (Store::localMachine, fullKey), Store::WriteResult::ok); }
        if (c.machineValue) { put (Store::localMachine, productKey, "Gone", TaJuceSettingsHive::typeBinary, "m"); }

        if (c.machineUnreadable)
        {
            // A folder in place of the machine's hive file makes that hive unreadable after both
            // keys were created.
            ASSERT_TRUE (machineRoot.getChildFile (Store::hiveFileName).deleteFile());
            ASSERT_TRUE (machineRoot.getChildFile (Store::hiveFileName).createDirectory());
        }

        LogCapture log;
        EXPECT_EQ (ta::deleteRegistryValue (c.key, "Gone"), c.expected);
        EXPECT_EQ (stored (Store::currentUser, productKey, "Gone").has_value(), c.userValueAfter);
        EXPECT_EQ (stored (Store::localMachine, productKey, "Gone").has_value(), c.machineValueAfter);
    }

    clearSettings();
    ASSERT_TRUE (ta::writeProductRegistryFloat ("Other", 1.0f));
    // Deleting a name that was never written, under a key that exists, still reports deleted.
    EXPECT_EQ (ta::deleteProductRegistryValue ("NeverWritten"), taRegDeleted);
}

//==============================================================================
TEST_F (RegistrySettingsTest, InstallFolderAndManualPath)
{
    struct Case
    {
        const char* label;
        std::optional<juce::String> user, machine;
        juce::String presets, manual;
        bool warns;
    };

    // When no valid folder is set, the result is an empty folder joined with a backslash, e.g.
    // "\Presets". Relative or Windows-style paths are refused with one warning and treated like no
    // setting. A trailing separator is not doubled.
    const Case cases[] =
    {
        { "not installed",          std::nullopt,              std::nullopt,          "\\Presets", "\\TestProduct Manual.pdf", false },
        { "installed",              "/opt/TARVO Audio/Velidor", std::nullopt,         "/opt/TARVO Audio/Velidor/Presets",
                                                                                       "/opt/TARVO Audio/Velidor/TestProduct Manual.pdf", false },
        { "trailing separator",     "/opt/velidor/",           std::nullopt,          "/opt/velidor/Presets", "/opt/velidor/TestProduct Manual.pdf", false },
        { "installed machine-wide", std::nullopt,              "/usr/share/velidor",  "/usr/share/velidor/Presets",
                                                                                       "/usr/share/velidor/TestProduct Manual.pdf", false },
        { "user value wins",        "/home/u/velidor",         "/usr/share/velidor",  "/home/u/velidor/Presets",
                                                                                       "/home/u/velidor/TestProduct Manual.pdf", false },
        { "relative path",          "Program Files\\TARVO",    std::nullopt,          "\\Presets", "\\TestProduct Manual.pdf", true },
        { "Windows path",           "C:\\Program Files\\TARVO", std::nullopt,         "\\Presets", "\\TestProduct Manual.pdf", true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        clearSettings();

        auto putText = [this] (Store::Hive hive, const juce::String& text)
        {
            // Stored as UTF-8 with one terminating NUL, the way writeProductRegistryString stores
            // text.
            put (hive, productKey, "Install Folder", TaJuceSettingsHive::typeString, std::string (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1));
        };

        if (c.user)    putText (Store::currentUser, *c.user);
        if (c.machine) putText (Store::localMachine, *c.machine);

        LogCapture log;
        EXPECT_EQ (ta::getInstallFolder ("Presets"), c.presets);
        EXPECT_EQ (ta::getManualPath(), c.manual);
        // Only whether exactly one problem was logged is compared with the expectation.
        EXPECT_EQ (log.problems().size() == 1, c.warns) << log.problems().joinIntoString ("\n");
    }
}

// A setting's value that a warning quotes is outside text: its control characters are escaped,
// so that the warning stays one line of the log.
TEST_F (RegistrySettingsTest, AValueQuotedInAWarningHasItsControlCharactersEscaped)
{
    // Each case reads a different setting through its own reader. All three readers must escape
    // the value they quote.
    struct Case { const char* what; juce::String key, name; std::function<juce::String()> read; };
    const Case cases[] =
    {
        { "the install folder", "TARVO Audio\\TestProduct_1", "Install Folder", [] { return ta::getInstallFolder ("Presets"); } },
        { "a serial port's device", "Tarvo Audio\\Serial Ports", "COM7", [] { return TaJuceSerialPort::getDevicePath (7); } },
        { "the inter-instance library", "Tarvo Audio", "ZentComLibPath", [] { return getZentLibraryPath(); } },
    };

    // The value carries a newline, a carriage return, an escape sequence and a tab. Written raw,
    // these could split the log line or add a forged one.
    const juce::String value ("relative\nWARNING: forged\r\x1b[2J\tend");
    // The expected quoted form: each control character is written out as a backslash escape, with
    // the whole value in quotes and parentheses.
    const juce::String shown ("(\"relative\\nWARNING: forged\\r\\x1b[2J\\tend\")");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        clearSettings();
        ASSERT_TRUE (ta::writeRegistryString (c.key, c.name, value));

        LogCapture log;
        c.read();
        const auto lines = log.lines();
        ASSERT_EQ (lines.size(), 1) << lines.joinIntoString ("|");
        EXPECT_TRUE (lines[0].startsWith ("WARNING: setting \"" + c.name + "\"")) << lines[0];
        EXPECT_TRUE (lines[0].contains (shown)) << lines[0];
        // No raw control character may remain anywhere in the logged line.
        EXPECT_FALSE (lines[0].containsAnyOf ("\n\r\t\x1b")) << lines[0];
    }
}

//==============================================================================
TEST_F (RegistrySettingsTest, ThreadsWritingAndReadingAtOnceEachGetTheirOwnValues)
{
    constexpr int numThreads = 6, valuesPerThread = 20;
    std::atomic<int> mismatches { 0 };
    // The value follows from thread and index: t = 2, i = 5 gives 205 / 1000 = 0.205f. A value
    // read back in the wrong thread or slot would differ.
    auto valueOf = [] (int t, int i) { return (float) (t * 100 + i) / 1000.0f; };

    std::vector<std::thread> threads;
    for (int t = 0; t < numThreads; ++t)
    {
        // Each thread rereads every value it has written so far. At i = 19 that is 20 reads, 210
        // reads per thread in all.
        threads.emplace_back ([&, t]
        {
            for (int i = 0; i < valuesPerThread; ++i)
            {
                const auto name = "Thread" + juce::String (t) + "_" + juce::String (i);
                EXPECT_TRUE (ta::writeProductRegistryFloat (name, valueOf (t, i)));

                // Reads share one buffer: each must still get its own value.
                for (int k = 0; k <= i; ++k)
                {
                    float read = -1.0f;
                    if (! ta::readProductRegistryFloat ("Thread" + juce::String (t) + "_" + juce::String (k), read)
                         || read != valueOf (t, k))
                        ++mismatches;
                }

                // A maker-key read runs between the product reads, so reads of two different keys
                // also overlap.
                ta::isShowDebugFeaturesEnabled();
            }
        });
    }

    for (auto& th : threads)
        th.join();

    // mismatches is atomic because every thread increments it.
    EXPECT_EQ (mismatches.load(), 0);

    // After all threads end, both hives must hold all 120 values with their exact bytes.
    for (auto hive : { Store::currentUser, Store::localMachine })
        for (int t = 0; t < numThreads; ++t)
            for (int i = 0; i < valuesPerThread; ++i)
                EXPECT_EQ (stored (hive, productKey, "Thread" + juce::String (t) + "_" + juce::String (i)), floatBytes (valueOf (t, i)));
}

//==============================================================================
TEST (RegistrySettingsProcessEnd, MakerValuesReadWhileTheProcessEndsReadNothingFreed)
{
    // An editor's frame settings read two maker values once a second on the message thread,
    // which a host may keep running while another of its threads calls exit() and the static
    // objects go; neither hive holds them here. In a child process a thread of its own stands for
    // those reads, and an exit handler registered before the store was first used for the
    // host's own exit code, which exit() runs after the store's static objects would have gone.
    struct EndPoint
    {
        const char* name;
        bool hiveFiles;   // both hives on disk, each cached: the store then holds no empty hive
    };
    static const EndPoint points[] =
    {
        { "maker values read while the process ends", false },
        // Another process rewrites the user's hive meanwhile: each read loads it again.
        { "maker values read while the process ends and another rewrites the hives", true },
    };

    // The end point is run once per entry of points. The lambda is the body that ends the process.
    tatest::expectEveryEndPointEndsCleanly (points, [] (const EndPoint& point)
    {
        // These two calls come before any use of the store in the body.
        tatest::removeScratchHomeAtExit();
        tatest::waitAtExitForTheWorkingThread();

        static std::string* userHive = nullptr;   // (never destroyed: the thread reads it to the end)
        if (point.hiveFiles)
        {
            auto& store = Store::getInstance();
            // Writing a maker value makes both hive files exist. Without them the second end point
            // would not test cached hives, so it gives up instead.
            if (! ta::writeRegistryString (ta::getMakerRegistryKey(), "Other", "value")
                 || ! store.getHiveFile (Store::currentUser).existsAsFile() || ! store.getHiveFile (Store::localMachine).existsAsFile())
                tatest::giveUpProcessEnd ("the hives could not be written");
            // The path is kept for the thread, which touches the file on every call.
            userHive = new std::string (store.getHiveFile (Store::currentUser).getFullPathName().toStdString());
        }

        tatest::endProcessWhileAThreadWorks ([] (int i)
        {
            if (userHive != nullptr)
            {
                // The access time is left as it is (UTIME_OMIT), and the modification time is set
                // to 1000000 + i seconds. Each call therefore gives the user's hive a new time
                // stamp, which the store reacts to by loading it again.
                const struct timespec times[2] = { { 0, UTIME_OMIT }, { 1000000 + i, 0 } };
                ::utimensat (AT_FDCWD, userHive->c_str(), times, 0);
            }
            // Two maker reads: the debug flag and "F9ScalesWindow". Neither hive holds them here,
            // so both read nothing.
            ta::isShowDebugFeaturesEnabled();
            ta::readMakerRegistryDword ("F9ScalesWindow");
        });
    });
}
