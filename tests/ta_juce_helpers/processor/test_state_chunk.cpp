// The host's state chunk: its bytes, round trips into fresh instances, the parameter-map
// versions, and what malformed chunks do (nothing harmful).

#include "StateTestSupport.h"
#include "ta_juce_helpers/core/TaJuceNumberText.h"

#include <clocale>

using namespace TestParam;
using tatest::makeChunk;
using tatest::restoreState;
using tatest::saveState;

namespace
{
// Fixture over FirstRunTest, with static helpers that build the expected text of one program
// element.
class StateChunk : public tatest::FirstRunTest
{
protected:

    // Builds one element as "<PRESETj values PRESETNAME="name"/>". For j = 3 with the zero values
    // that is "<PRESET3 Routing="0" … PRESETNAME=""/>". The name is pasted as is, so it must not
    // need XML escaping.
    static juce::String programText (int j, const juce::String& values, const juce::String& name = {})
    {
        return "<PRESET" + juce::String (j) + " " + values + " PRESETNAME=\"" + name + "\"/>";
    }

    // The attributes a fresh program writes, all "0", in the order the processor writes them. The
    // order matters because the expected chunk text is compared byte for byte.
    static const char* zeroValues()
    {
        return "Routing=\"0\" TimecodeFramerate=\"0\" ParamMapVersion=\"0\" Bypass=\"0\" SwitchA=\"0\" SwitchB=\"0\" "
               "LevelA=\"0\" LevelB=\"0\" ToggleA=\"0\" ToggleB=\"0\"";
    }
};

// Parses the settings text and reads one attribute from either the root or a direct child. Each
// failure returns its own marker string, so a failing EXPECT shows which step went wrong.
juce::String attributeOf (const juce::String& settings, const juce::String& element, const juce::String& attribute)
{
    auto xml = juce::parseXML (settings);
    if (xml == nullptr)
        return "<unparsable>";
    // Only the root or a direct child is searched. Deeper elements yield "<no element>".
    auto* e = element == xml->getTagName() ? xml.get() : xml->getChildByName (element);
    return e != nullptr ? e->getStringAttribute (attribute, "<absent>") : "<no element>";
}
} // namespace

//==============================================================================
TEST_F (StateChunk, NewInstanceWritesTheSettingsBlockAndTheProductBlockByteForByte)
{
    auto p = tatest::makeTestProcessor();
    const auto chunk = saveState (*p);
    auto* b = static_cast<const juce::uint8*> (chunk.getData());

    ASSERT_GT (chunk.getSize(), 9u);
    // The first four bytes must be the fixed magic.
    EXPECT_EQ (0, std::memcmp (b, "\x56\x43\x32\x21", 4));

    // Bytes 4..7 hold the settings text length, little-endian, least significant byte first.
    const juce::uint32 length = (juce::uint32) b[4] | ((juce::uint32) b[5] << 8) | ((juce::uint32) b[6] << 16) | ((juce::uint32) b[7] << 24);
    // 8 header bytes, the text and one zero byte take length + 9. The size must be strictly
    // larger, which leaves room for the product block.
    ASSERT_LT ((size_t) length + 9, chunk.getSize());
    EXPECT_EQ (0, b[8 + length]) << "the settings text ends with one zero byte";

    const auto settings = tatest::settingsTextOf (chunk);
    // The length counts the UTF-8 bytes of the settings text, without the trailing zero.
    EXPECT_EQ ((size_t) length, settings.getNumBytesAsUTF8());
    EXPECT_FALSE (settings.containsAnyOf ("\r\n")) << "one line";

    // Only PRESET0 carries the fresh instance's nonzero values. Programs 1..45 are written with
    // all zeros, so 46 programs appear in total.
    juce::String expected = "<MYPLUGINSETTINGS CURRENTPRESET=\"0\"><PRESETDATA FOLDERNAME=\"\" FILENAME=\"\"/>"
                            "<PRESET0 Routing=\"0.098999999463558197021\" TimecodeFramerate=\"0.0060000000521540641785\" "
                            "ParamMapVersion=\"0.0010000000474974513054\" Bypass=\"0\" SwitchA=\"0\" SwitchB=\"0\" "
                            "LevelA=\"0\" LevelB=\"0\" ToggleA=\"0\" ToggleB=\"0\" PRESETNAME=\"\"/>";
    for (int j = 1; j < 46; ++j)
        expected << programText (j, zeroValues());
    expected << "</MYPLUGINSETTINGS>";
    EXPECT_EQ (expected, settings);

    // The product block follows, as the product wrote it: no declaration, no zero byte.
    const juce::String product = "<TestState Label=\"Test\" Number=\"0\"/>\r\n";
    EXPECT_EQ (product, tatest::productTextOf (chunk));
    // The chunk is exactly header, text, zero byte and product block, with nothing after it.
    EXPECT_EQ ((size_t) length + 9 + product.getNumBytesAsUTF8(), chunk.getSize());
}

TEST_F (StateChunk, NumbersHaveTwentySignificantDigitsWhateverTheLocale)
{
    auto p = tatest::makeTestProcessor();
    const float values[] = { 1.0f / 3.0f, 0.5f, 1.0f, 0.099f, 1.0e-7f, 0.30000001f };

    // A locale with a decimal comma, where the machine has one.
    const std::string previous = std::setlocale (LC_NUMERIC, nullptr);
    // setlocale returns null when a locale is missing. Because of the ||, the French locale is
    // tried only if the German one is absent.
    const bool commaLocale = std::setlocale (LC_NUMERIC, "de_DE.UTF-8") != nullptr
                          || std::setlocale (LC_NUMERIC, "fr_FR.UTF-8") != nullptr;

    // EXPECT rather than ASSERT keeps a failing value from skipping the locale restore below.
    for (float v : values)
    {
        p->setParameterValue (LevelA, v, true);
        const auto text = attributeOf (tatest::settingsTextOf (saveState (*p)), "PRESET0", "LevelA");
        // printf20g gives the expected text with 20 significant digits.
        EXPECT_EQ (tatest::printf20g (v), text) << "value " << v;
        EXPECT_FALSE (text.containsChar (','));
    }

    EXPECT_EQ (juce::String ("0.098999999463558197021"), ta::formatXmlNumber ((double) 0.099f));
    // Restores the previous numeric locale so later tests are not parsed or printed with a decimal
    // comma.
    std::setlocale (LC_NUMERIC, previous.c_str());

    if (! commaLocale)
        GTEST_LOG_ (INFO) << "no locale with a decimal comma on this machine; checked in the classic locale only";
}

//==============================================================================
TEST_F (StateChunk, ValuesProgramsNamesAndProductStateComeBackInAFreshInstance)
{
    // Declared outside the inner block so the chunk outlives processor a, which is destroyed
    // before b restores it.
    juce::MemoryBlock chunk;

    {
        auto a = tatest::makeTestProcessor();

        // Parameter and name changes apply to the current program, so program 2 is selected before
        // its values are set.
        a->setCurrentProgram (2);
        a->setParameterValue (LevelA, 0.125f, false);
        a->setParameterValue (ToggleB, 1.0f, false);
        a->changeProgramName (2, "Verse");

        a->setCurrentProgram (7);
        // Programs other than the first start from reset records (map version 0) when presets
        // are files; at version 0 a restore would upgrade it. Give it the current version.
        a->setParameterValue (ParamMapVersion, 0.001f, false);
        a->setParameterValue (LevelB, 1.0f / 3.0f, false);
        a->setParameterValue (SwitchA, 1.0f, false);
        a->setParameterValue (TimecodeFramerate, 0.004f, false);
        // The name holds &, <, > and quotes to check that XML escaping survives the round trip.
        a->changeProgramName (7, "Chorus & <Bridge> \"live\"");

        // A CR LF inside the label checks that the product block carries line breaks back
        // unchanged.
        a->label = "Kick In\r\nsub";
        a->number = 3;

        chunk = saveState (*a);
    }

    // Clears shared preset and default state so b cannot pick up a's values from anywhere but the
    // chunk.
    tatest::resetPresetsAndDefaults();

    auto b = tatest::makeTestProcessor();
    restoreState (*b, chunk);

    // The restore selects the saved current program, 7, whose values are checked first.
    EXPECT_EQ (7, b->getCurrentProgram());
    EXPECT_FLOAT_EQ (1.0f / 3.0f, b->getParamRecord (LevelB).value);
    EXPECT_EQ (1.0f, b->getParamRecord (SwitchA).value);
    EXPECT_EQ (0.004f, b->getParamRecord (TimecodeFramerate).value);
    EXPECT_EQ (juce::String ("Chorus & <Bridge> \"live\""), b->getProgramName (7));
    EXPECT_EQ (juce::String ("Verse"), b->getProgramName (2));

    EXPECT_EQ (juce::String ("Kick In\r\nsub"), b->label);
    EXPECT_EQ (3, b->number);

    // Program 2 comes back too: switching to it applies its values.
    b->setCurrentProgram (2);
    EXPECT_EQ (0.125f, b->getParamRecord (LevelA).value);
    EXPECT_EQ (1.0f, b->getParamRecord (ToggleB).value);
    b->setCurrentProgram (7);

    // Saved again, the fresh instance gives the same bytes.
    const auto again = saveState (*b);
    // The fresh instance must produce identical bytes. On failure both settings texts are printed
    // for comparison.
    EXPECT_TRUE (again == chunk) << tatest::settingsTextOf (again) << "\n---\n" << tatest::settingsTextOf (chunk);
}

TEST_F (StateChunk, KeptPresetDataSurvivesSaveAndRestoreByteForByte)
{
    auto p = tatest::makeTestProcessor();
    juce::MemoryBlock kept;
    // 900 bytes including zero and 0xff bytes, which would break if the data were ever handled as
    // text.
    for (int i = 0; i < 300; ++i)
        kept.append ("\x00\xff\x10", 3);
    // JUCE's toBase64Encoding writes the byte count, a dot and then the data, the same form the
    // LOADEDFROMPREV cases later corrupt.
    const auto encoded = kept.toBase64Encoding();

    auto settings = tatest::settingsTextOf (saveState (*p));
    // Inserts the attribute right after CURRENTPRESET, where the processor itself is expected to
    // write it.
    settings = settings.replaceFirstOccurrenceOf ("CURRENTPRESET=\"0\"", "CURRENTPRESET=\"0\" LOADEDFROMPREV=\"" + encoded + "\"");
    restoreState (*p, makeChunk (settings));

    ASSERT_TRUE (p->hasKeptPresetData);
    EXPECT_TRUE (p->keptPresetData == kept);

    const auto written = tatest::settingsTextOf (saveState (*p));
    EXPECT_EQ (encoded, attributeOf (written, "MYPLUGINSETTINGS", "LOADEDFROMPREV"));
    EXPECT_TRUE (written.startsWith ("<MYPLUGINSETTINGS CURRENTPRESET=\"0\" LOADEDFROMPREV=\"")) << "attribute order";

    // A second fresh instance checks that the kept data also travels through a chunk the processor
    // wrote itself.
    auto fresh = tatest::makeTestProcessor();
    restoreState (*fresh, saveState (*p));
    EXPECT_TRUE (fresh->keptPresetData == kept);
}

TEST_F (StateChunk, WhatTheChunkLacksTakesItsDefaultOrStaysAsItIs)
{
    auto source = tatest::makeTestProcessor();
    source->label = "Source";
    const auto full = saveState (*source);
    const auto settings = tatest::settingsTextOf (full);

    auto p = tatest::makeTestProcessor();
    p->label = "Keep";

    // Without a product block (9 + L bytes) the product's reader is not called.
    const auto withoutProduct = makeChunk (settings);
    ASSERT_EQ (settings.getNumBytesAsUTF8() + 9, withoutProduct.getSize());
    // productStateReads counts calls to the product reader, so an unchanged count proves it was
    // not called.
    const int readsBefore = p->productStateReads;
    restoreState (*p, withoutProduct);
    EXPECT_EQ (readsBefore, p->productStateReads);
    EXPECT_EQ (juce::String ("Keep"), p->label);

    // PRESET3 without SwitchB: program 3's SwitchB goes back to its declared default.
    p->setCurrentProgram (3);
    p->setParameterValue (SwitchB, 1.0f, false);
    p->setCurrentProgram (0);
    // The match includes everything before SwitchB so that only PRESET3's SwitchB is dropped.
    // ASSERT_NE proves the pattern was found.
    auto lacking = settings.replaceFirstOccurrenceOf ("<PRESET3 Routing=\"0\" TimecodeFramerate=\"0\" ParamMapVersion=\"0\" Bypass=\"0\" SwitchA=\"0\" SwitchB=\"0\"",
                                                      "<PRESET3 Routing=\"0\" TimecodeFramerate=\"0\" ParamMapVersion=\"0\" Bypass=\"0\" SwitchA=\"0\"");
    ASSERT_NE (lacking, settings);
    restoreState (*p, makeChunk (lacking));
    p->setCurrentProgram (3);
    EXPECT_EQ (0.0f, p->getParamRecord (SwitchB).value);

    // Without any ParamMapVersion the instance ends at version 1.
    p->setCurrentProgram (0);
    auto unversioned = settings;
    // Both spellings go: PRESET0 writes the version as a nonzero number and every other program
    // writes "0".
    for (auto* v : { "ParamMapVersion=\"0.0010000000474974513054\" ", "ParamMapVersion=\"0\" " })
        unversioned = unversioned.replace (v, "");
    ASSERT_FALSE (unversioned.contains ("ParamMapVersion"));
    restoreState (*p, makeChunk (unversioned));
    // Version 1 is stored as 0.001, the same as in a fresh chunk.
    EXPECT_EQ (0.001f, p->getParamRecord (ParamMapVersion).value);

    // A chunk without the magic goes whole to the product.
    const juce::String productOnly = "<TestState Label=\"Solo\" Number=\"4\"/>";
    restoreState (*p, juce::MemoryBlock (productOnly.toRawUTF8(), productOnly.getNumBytesAsUTF8()));
    EXPECT_EQ (juce::String ("Solo"), p->label);
    EXPECT_EQ (4, p->number);
}

//==============================================================================
namespace
{
/** A product whose parameter map is at version 3 and that records its upgrade calls. */
class UpgradingProcessor : public TestProcessor
{
public:
    // Reports map version 3 so a version-1 chunk is older than the code.
    int getParamMapVersion() override               { return 3; }
    // Records every version passed in, so the test can check the upgrade order.
    void upgradeParamMap (int version) override     { upgrades.add (version); }
    juce::Array<int> upgrades;
};
} // namespace

TEST_F (StateChunk, OlderMapVersionsAreUpgradedStepByStep)
{
    auto old = tatest::makeTestProcessor();
    const auto chunk = saveState (*old);   // version 1

    std::unique_ptr<UpgradingProcessor> p (new UpgradingProcessor());
    // Cleared just before the restore so only the restore's upgrade calls are counted.
    p->upgrades.clear();
    tatest::LogCatcher log;
    restoreState (*p, chunk);

    // Going from version 1 to version 3 calls the upgrade once per step, with 1 and then 2. The
    // stored version is then 0.003.
    EXPECT_EQ ((juce::Array<int> { 1, 2 }), p->upgrades);
    EXPECT_EQ (0.003f, p->getParamRecord (ParamMapVersion).value);
    EXPECT_TRUE (log.contains ("TaJuceEditorBase::checkParamMapVersionCompatibility: nLoadingInVersion=1, nCodeVersion=3"));
}

TEST_F (StateChunk, NewerMapVersionWarnsOncePerProcessWithoutBlocking)
{
    int shown = 0;
    juce::String shownText;
    // The lambda captures locals by reference, so it is removed again at the end of the test.
    TaJuceProcessorBase::setNewerVersionWarningHandler ([&] (const juce::String& t) { ++shown; shownText = t; });
    // The counter spans the whole process, so an earlier test may already have posted the warning.
    const int postedBefore = TaJuceProcessorBase::getNumNewerVersionWarningsPosted();

    auto a = tatest::makeTestProcessor();
    auto b = tatest::makeTestProcessor();
    // Raises PRESET0's map version to 2, above the test processor's version 1.
    const auto settings = tatest::settingsTextOf (saveState (*a)).replace ("ParamMapVersion=\"0.0010000000474974513054\"",
                                                                           "ParamMapVersion=\"0.002\"");
    tatest::LogCatcher log;
    restoreState (*a, makeChunk (settings));
    restoreState (*b, makeChunk (settings));

    // Two instances restore the newer chunk but only one warning is posted.
    EXPECT_EQ (1, TaJuceProcessorBase::getNumNewerVersionWarningsPosted());
    EXPECT_TRUE (log.contains ("nLoadingInVersion=2, nCodeVersion=1"));
    // The handler has not run yet because the warning waits for the message thread.
    EXPECT_EQ (0, shown) << "the box waits for the message thread";

    tatest::pumpMessages (50);
    // The box is shown only if this test posted the first warning in the process. Otherwise the
    // count stays 0.
    EXPECT_EQ (postedBefore == 0 ? 1 : 0, shown);
    if (shown == 1)
    {
        EXPECT_EQ (juce::String ("This session was saved with a newer version of TestProduct than the one you have installed. "
                                 "You may lose session data if saving out with this plugin. Please update to the latest version."),
                   shownText);
    }

    // Removes the handler before the locals it captured go out of scope.
    TaJuceProcessorBase::setNewerVersionWarningHandler (nullptr);
}

//==============================================================================
// Malformed chunks: each is refused or read safely, nothing outside the preset folders is
// touched, every value stays finite within 0..1, and a log line says what was wrong.

namespace
{
// One malformed chunk. make builds it from the good settings text, logged is a substring the log
// must contain, and check asserts the processor state afterwards.
struct BadChunkCase
{
    const char* name;
    std::function<juce::MemoryBlock (const juce::String& goodSettings)> make;
    const char* logged;      // part of the expected log line ("" for none)
    std::function<void (TestProcessor&)> check;
};

// The first count bytes of the UTF-8 text, cut to the text's length. Used for chunks shorter than
// a header.
juce::MemoryBlock bytes (const juce::String& s, size_t count)
{
    return juce::MemoryBlock (s.toRawUTF8(), juce::jmin (count, s.getNumBytesAsUTF8()));
}

// Replaces the first LevelA="0.25". The loop asserts that the good text contains it.
juce::MemoryBlock withValue (const juce::String& good, const juce::String& value)
{
    return makeChunk (good.replaceFirstOccurrenceOf ("LevelA=\"0.25\"", "LevelA=\"" + value + "\""));
}

// Replaces the root's CURRENTPRESET attribute. The replacement may also add attributes after it.
juce::MemoryBlock withRootAttribute (const juce::String& good, const juce::String& attribute)
{
    return makeChunk (good.replaceFirstOccurrenceOf ("CURRENTPRESET=\"0\"", attribute));
}

juce::MemoryBlock withPresetData (const juce::String& good, const juce::String& folder, const juce::String& file)
{
    return makeChunk (good.replaceFirstOccurrenceOf ("<PRESETDATA FOLDERNAME=\"\" FILENAME=\"\"/>",
                                                     "<PRESETDATA FOLDERNAME=\"" + folder + "\" FILENAME=\"" + file + "\"/>"));
}

// Appends the given text as the product block after the good settings.
juce::MemoryBlock withProduct (const juce::String& good, const juce::String& product)
{
    return makeChunk (good, product);
}

void expectDelayL (TestProcessor& p, float expected)
{
    EXPECT_EQ (expected, p.getParamRecord (LevelA).value);
}

// 0.25 is the LevelA value each case sets before the restore. An unchanged value shows the chunk
// was not applied.
void expectUnchanged (TestProcessor& p)   { expectDelayL (p, 0.25f); }
} // namespace

TEST_F (StateChunk, MalformedChunksAreRefusedOrReadSafely)
{
    // Marker file whose contents are checked after every case, including the external-entity case
    // that names its path.
    const auto secret = tatest::scratchRoot().getChildFile ("secret.txt");
    secret.replaceWithText ("TOP-SECRET");
    // A valid preset outside the preset folders, which a crafted folder name must not reach.
    const auto outside = tatest::presetRoot().getParentDirectory().getParentDirectory().getChildFile ("outside.tvp");
    outside.getParentDirectory().createDirectory();
    outside.replaceWithText ("<?xml version=\"1.0\"?><TARVOAudioPreset><Parameters LevelA=\"0.75\"/></TARVOAudioPreset>");

    // 100000 unclosed elements to push the nesting depth past the reader's limit.
    const auto deep = juce::String::repeatedString ("<a>", 100000);

    // Under four bytes there is no full magic, so the chunk goes to the product reader, which logs
    // "product state". From 4 to 7 bytes the length field itself is cut short. 0xfffffff7 + 9
    // wraps to 0 in 32-bit arithmetic, so the size check must not add in 32 bits. Non-finite
    // values, including 1e39 past the float range, and non-numbers become 0. 2.5 and -1 are
    // clamped to 1 and 0. 1e-400 underflows to 0 with no particular line expected.
    const BadChunkCase cases[] =
    {
        { "empty chunk",              [] (auto&) { return juce::MemoryBlock(); }, "", expectUnchanged },
        { "1 byte",                   [] (auto& g) { return bytes ("VC2!" + g, 1); }, "product state", expectUnchanged },
        { "3 bytes",                  [] (auto& g) { return bytes ("VC2!" + g, 3); }, "product state", expectUnchanged },
        { "4 bytes (magic only)",     [] (auto& g) { return bytes ("VC2!" + g, 4); }, "inside the length", expectUnchanged },
        { "5 bytes",                  [] (auto& g) { auto m = makeChunk (g); m.setSize (5); return m; }, "inside the length", expectUnchanged },
        { "7 bytes",                  [] (auto& g) { auto m = makeChunk (g); m.setSize (7); return m; }, "inside the length", expectUnchanged },
        { "8 bytes",                  [] (auto& g) { auto m = makeChunk (g); m.setSize (8); return m; }, "claims", expectUnchanged },
        { "length one past the end",  [] (auto& g) { auto m = makeChunk (g); m.setSize (m.getSize() - 1); return m; }, "claims", expectUnchanged },
        { "length 2^32 - 1",          [] (auto& g) { return makeChunk (g, {}, 0xffffffffLL); }, "claims", expectUnchanged },
        { "length 2^32 - 9 (wraps in 32 bits)", [] (auto& g) { return makeChunk (g, {}, 0xfffffff7LL); }, "claims", expectUnchanged },
        { "length 0",                 [] (auto& g) { return makeChunk (g, {}, 0); }, "empty", expectUnchanged },
        { "length shorter than the text", [] (auto& g) { return makeChunk (g, {}, 40); }, "not restored", expectUnchanged },
        { "oversized chunk",          [] (auto& g) { auto m = makeChunk (g); m.setSize (TaJuceProcessorBase::maxStateChunkBytes + 1, true); return m; },
                                      "more than the", expectUnchanged },
        { "CURRENTPRESET 46",         [] (auto& g) { return withRootAttribute (g, "CURRENTPRESET=\"46\""); }, "is not one of 0..45",
                                      [] (TestProcessor& p) { EXPECT_EQ (0, p.getCurrentProgram()); } },
        { "CURRENTPRESET -1",         [] (auto& g) { return withRootAttribute (g, "CURRENTPRESET=\"-1\""); }, "is not one of 0..45",
                                      [] (TestProcessor& p) { EXPECT_EQ (0, p.getCurrentProgram()); } },
        { "CURRENTPRESET not a number", [] (auto& g) { return withRootAttribute (g, "CURRENTPRESET=\"abc\""); }, "is not one of 0..45",
                                      [] (TestProcessor& p) { EXPECT_EQ (0, p.getCurrentProgram()); } },
        { "CURRENTPRESET 10^20",      [] (auto& g) { return withRootAttribute (g, "CURRENTPRESET=\"99999999999999999999\""); }, "is not one of 0..45",
                                      [] (TestProcessor& p) { EXPECT_EQ (0, p.getCurrentProgram()); } },
        { "LOADEDFROMPREV 4e9 bytes", [] (auto& g) { return withRootAttribute (g, "CURRENTPRESET=\"0\" LOADEDFROMPREV=\"4000000000.AAAA\""); },
                                      "LOADEDFROMPREV was ignored", [] (TestProcessor& p) { EXPECT_FALSE (p.hasKeptPresetData); } },
        { "LOADEDFROMPREV negative",  [] (auto& g) { return withRootAttribute (g, "CURRENTPRESET=\"0\" LOADEDFROMPREV=\"-5.AAAAAAAA\""); },
                                      "LOADEDFROMPREV was ignored", [] (TestProcessor& p) { EXPECT_FALSE (p.hasKeptPresetData); } },
        { "LOADEDFROMPREV one byte more than its text", [] (auto& g) { return withRootAttribute (g, "CURRENTPRESET=\"0\" LOADEDFROMPREV=\"4.AAAA\""); },
                                      "LOADEDFROMPREV was ignored", [] (TestProcessor& p) { EXPECT_FALSE (p.hasKeptPresetData); } },
        { "LOADEDFROMPREV without size", [] (auto& g) { return withRootAttribute (g, "CURRENTPRESET=\"0\" LOADEDFROMPREV=\"AAAA\""); },
                                      "LOADEDFROMPREV was ignored", [] (TestProcessor& p) { EXPECT_FALSE (p.hasKeptPresetData); } },
        { "value nan",                [] (auto& g) { return withValue (g, "nan"); }, "not finite", [] (TestProcessor& p) { expectDelayL (p, 0.0f); } },
        { "value inf",                [] (auto& g) { return withValue (g, "inf"); }, "not finite", [] (TestProcessor& p) { expectDelayL (p, 0.0f); } },
        { "value -inf",               [] (auto& g) { return withValue (g, "-inf"); }, "not finite", [] (TestProcessor& p) { expectDelayL (p, 0.0f); } },
        { "value 1e999",              [] (auto& g) { return withValue (g, "1e999"); }, "not finite", [] (TestProcessor& p) { expectDelayL (p, 0.0f); } },
        { "value 1e39 (beyond a float)", [] (auto& g) { return withValue (g, "1e39"); }, "not finite", [] (TestProcessor& p) { expectDelayL (p, 0.0f); } },
        { "value 2.5",                [] (auto& g) { return withValue (g, "2.5"); }, "outside 0..1", [] (TestProcessor& p) { expectDelayL (p, 1.0f); } },
        { "value -1",                 [] (auto& g) { return withValue (g, "-1"); }, "outside 0..1", [] (TestProcessor& p) { expectDelayL (p, 0.0f); } },
        { "value not a number",       [] (auto& g) { return withValue (g, "abc"); }, "not a number", [] (TestProcessor& p) { expectDelayL (p, 0.0f); } },
        { "value 1e-400 (below a double)", [] (auto& g) { return withValue (g, "1e-400"); }, "", [] (TestProcessor& p) { expectDelayL (p, 0.0f); } },
        { "truncated XML",            [] (auto& g) { return makeChunk (g.substring (0, g.length() / 2)); }, "not restored", expectUnchanged },
        { "invalid XML",              [] (auto&) { return makeChunk ("<MYPLUGINSETTINGS CURRENTPRESET=\"0\"><PRESET0 LevelA=1/></MYPLUGINSETTINGS>"); },
                                      "not restored", expectUnchanged },
        { "another root element",     [] (auto&) { return makeChunk ("<OTHERSETTINGS CURRENTPRESET=\"0\"/>"); }, "not <MYPLUGINSETTINGS>", expectUnchanged },
        { "external entity",          [secret] (auto&) { return makeChunk ("<!DOCTYPE MYPLUGINSETTINGS [<!ENTITY s SYSTEM \"" + secret.getFullPathName()
                                                                          + "\">]><MYPLUGINSETTINGS CURRENTPRESET=\"0\"><PRESET0 LevelA=\"0.5\" PRESETNAME=\"&s;\"/></MYPLUGINSETTINGS>"); },
                                      "document type declarations", [] (TestProcessor& p) { expectUnchanged (p); EXPECT_FALSE (p.getProgramName (0).contains ("SECRET")); } },
        { "recursive entity",         [] (auto&) { return makeChunk ("<!DOCTYPE r [<!ENTITY a \"&a;&a;\">]><MYPLUGINSETTINGS CURRENTPRESET=\"0\"><PRESET0 PRESETNAME=\"&a;\"/></MYPLUGINSETTINGS>"); },
                                      "document type declarations", expectUnchanged },
        { "unknown entity holding elements", [] (auto&) { return makeChunk ("<MYPLUGINSETTINGS CURRENTPRESET=\"0\">&<PRESET0 LevelA=\"0.5\"/>;</MYPLUGINSETTINGS>"); },
                                      "entity", expectUnchanged },
        { "processing instruction before text", [] (auto&) { return makeChunk ("<MYPLUGINSETTINGS CURRENTPRESET=\"0\"><?x?>text</MYPLUGINSETTINGS>"); },
                                      "processing instructions", expectUnchanged },
        { "100000 nested elements",   [deep] (auto&) { return makeChunk ("<MYPLUGINSETTINGS>" + deep); }, "nested more than", expectUnchanged },
        { "invalid UTF-8 in a name",  [] (auto& g) { auto s = g.replaceFirstOccurrenceOf ("PRESETNAME=\"\"", "PRESETNAME=\"X\"");
                                                     // Finds the first quote followed by X, the name
                                                     // value just placed, and overwrites the X with byte
                                                     // 0xff, which is not valid UTF-8 on its own.
                                                     auto m = makeChunk (s); auto* d = static_cast<char*> (m.getData());
                                                     for (size_t i = 0; i + 2 < m.getSize(); ++i) if (d[i] == '"' && d[i + 1] == 'X') { d[i + 1] = (char) 0xff; break; }
                                                     return m; },
                                      "Latin-1", [] (TestProcessor& p) { EXPECT_EQ (juce::String::charToString (0xff), p.getProgramName (0)); } },
        { "preset folder ..",         [] (auto& g) { return withPresetData (g, "..", "outside"); }, "leaves the preset folder",
                                      [] (TestProcessor& p) { expectUnchanged (p); EXPECT_FALSE (p.getCurrentPreset().isLoaded()); } },
        { "preset folder ../..",      [] (auto& g) { return withPresetData (g, "../..", "outside"); }, "has no file",
                                      [] (TestProcessor& p) { expectUnchanged (p); EXPECT_FALSE (p.getCurrentPreset().isLoaded()); } },
        { "preset name with separators", [] (auto& g) { return withPresetData (g, "User", "../../../outside"); }, "has no file",
                                      [] (TestProcessor& p) { expectUnchanged (p); EXPECT_FALSE (p.getCurrentPreset().isLoaded());
                                                                 // Even after the crafted name, the current preset's
                                                                 // file must lie inside the preset root.
                                                                 EXPECT_TRUE (p.getCurrentPreset().getFile().isAChildOf (tatest::presetRoot())); } },
        { "product block not XML",    [] (auto& g) { return withProduct (g, "\xff\xfe<<<"); }, "product state", expectUnchanged },
        { "product block too large",  [] (auto& g) { return withProduct (g, "<TestState Label=\"" + juce::String::repeatedString ("x", 2 << 20) + "\"/>"); },
                                      "more than the", expectUnchanged },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case gets a fresh processor, so one case's state cannot leak into the next.
        auto p = tatest::makeTestProcessor();
        p->setParameterValue (LevelA, 0.25f, false);
        p->setParameterValue (Choice, 0.002f, false);
        // The good text is this processor's own saved state, so every malformed chunk is built
        // from it.
        const auto good = tatest::settingsTextOf (saveState (*p));
        ASSERT_TRUE (good.contains ("LevelA=\"0.25\""));

        const auto chunk = c.make (good);
        // The files outside the preset folders are snapshotted before the restore and compared
        // after it.
        const auto before = tatest::snapshotFilesOutsidePresets();

        tatest::LogCatcher log;
        restoreState (*p, chunk);

        // An empty logged string means no particular line is expected, though every line still
        // gets the prefix check below.
        if (juce::String (c.logged).isNotEmpty())
        {
            EXPECT_TRUE (log.contains (c.logged)) << "log:\n" << log.all();
        }
        // Every line the restore logs must start with one of the three prefixes.
        for (auto& line : log.lines())
            EXPECT_TRUE (line.startsWith ("WARNING:") || line.startsWith ("ERROR:") || line.startsWith ("TaJuceEditorBase::"))
                << line;

        EXPECT_TRUE (tatest::allProgramValuesValid (*p));
        c.check (*p);
        // The restore must not create, change or delete any file outside the preset folders.
        EXPECT_TRUE (before == tatest::snapshotFilesOutsidePresets()) << "a file outside the preset folders changed";
        EXPECT_EQ (juce::String ("TOP-SECRET"), secret.loadFileAsString());
        EXPECT_TRUE (outside.existsAsFile());
    }

    // Removes both helper files so later tests see the scratch and preset folders as before.
    secret.deleteFile();
    outside.deleteFile();
}
