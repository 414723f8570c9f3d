// The product's block of the session chunk: its bytes, the group, reference, track and group
// names that come back in a fresh instance, and malformed product blocks.
#include "velidor/state/ProductStateSupport.h"

#include <functional>

using namespace VelidorParam;

namespace
{
// Uses the first-run fixture unchanged, so presets, stored defaults and group names are reset
// before and after each test.
class ProductState : public producttest::FirstRunTest {};
} // namespace

TEST_F (ProductState, NewInstanceWritesTheProductBlockByteForByte)
{
    auto p = producttest::makeProcessor();
    const auto chunk = producttest::saveState (*p);
    // The settings text length is counted in UTF-8 bytes, matching how the chunk stores it.
    const auto length = producttest::settingsTextOf (chunk).getNumBytesAsUTF8();

    // The product block: JUCE's layout (wrapped, CR LF), no declaration, no zero byte.
    const juce::String product = "<StateInfo Version=\"2\" TrackName=\"Audio 1\" GroupID=\"0\" GroupReference=\"1\"\r\n"
                                 "           StoredGroupNames=\"1\" GroupNames0=\"Group A\" GroupNames1=\"Group B\"\r\n"
                                 "           GroupNames2=\"Group C\" GroupNames3=\"Group D\" GroupNames4=\"Group E\"\r\n"
                                 "           GroupNames5=\"Group F\" GroupNames6=\"Group G\" GroupNames7=\"Group H\"\r\n"
                                 "           GroupNames8=\"Group I\" GroupNames9=\"Group J\" GroupNames10=\"Group K\"\r\n"
                                 "           GroupNames11=\"Group L\" GroupNames12=\"Group M\" GroupNames13=\"Group N\"\r\n"
                                 "           GroupNames14=\"Group O\" GroupNames15=\"Group P\"/>\r\n";
    EXPECT_EQ (product, producttest::productTextOf (chunk));
    // The chunk is the settings text, the product block and 9 more bytes of framing; the same 9
    // bytes appear when a chunk has no product block at all.
    EXPECT_EQ ((size_t) length + 9 + product.getNumBytesAsUTF8(), chunk.getSize());

    // A second instance does not carry the group names and holds no reference.
    auto second = producttest::makeProcessor();
    // Only the first instance in a group holds the reference and stores the group names; the
    // second gets the next default track name, "Audio 2".
    EXPECT_EQ (juce::String ("<StateInfo Version=\"2\" TrackName=\"Audio 2\" GroupID=\"0\" GroupReference=\"0\"\r\n"
                             "           StoredGroupNames=\"0\"/>\r\n"),
               producttest::productTextOf (producttest::saveState (*second)));
}

TEST_F (ProductState, ValuesProgramsNamesGroupReferenceAndTrackComeBackInAFreshInstance)
{
    juce::MemoryBlock chunk;

    {
        auto a = producttest::makeProcessor();

        // Program 2 gets its own values and name so that a restore must bring back a program other
        // than the current one.
        a->setCurrentProgram (2);
        a->setParameterValue (DelayAmountL, 0.125f, false);
        a->setParameterValue (PolarityR, 1.0f, false);
        a->changeProgramName (2, "Verse");

        a->setCurrentProgram (7);
        // Programs other than the first start from reset records (map version 0) when presets
        // are files; at version 0 a restore would upgrade it. Give it the current version.
        a->setParameterValue (ParamMapVersion, 0.001f, false);
        a->setParameterValue (DelayAmountR, 1.0f / 3.0f, false);
        a->setParameterValue (BypassL, 1.0f, false);
        a->setParameterValue (TimecodeFramerate, 0.004f, false);
        // The name holds &, <, > and quotes, which must survive escaping in the XML.
        a->changeProgramName (7, "Chorus & <Bridge> \"live\"");

        // With one step of 0.001 per choice, 0.003 comes back as group 3 and 0.002 as reference
        // choice 2 in the checks below.
        a->setParameterValue (MyGroupID, 0.003f, false);
        a->setParameterValue (GroupReference, 0.002f, false);
        // A track name with CR LF checks that line breaks inside an attribute round-trip.
        a->setTrackName ("Kick In\r\nsub");
        a->renameGroup ("Drums");
        // A non-ASCII group name, written as raw UTF-8 bytes, checks that the names are stored and
        // read as UTF-8.
        VelidorProcessor::setGroupNameByIndex (5, juce::String::fromUTF8 ("Room \xc3\xa4mbience"));

        chunk = producttest::saveState (*a);
    }

    // Resetting the names between save and restore means that "Drums" and the UTF-8 name can only
    // come back from the chunk.
    producttest::resetPresetsAndDefaults();
    ASSERT_EQ (juce::String ("Group D"), VelidorProcessor::getGroupNameByIndex (3));

    auto b = producttest::makeProcessor();
    producttest::restoreState (*b, chunk);

    EXPECT_EQ (7, b->getCurrentProgram());
    EXPECT_FLOAT_EQ (1.0f / 3.0f, b->getParamRecord (DelayAmountR).value);
    EXPECT_EQ (1.0f, b->getParamRecord (BypassL).value);
    EXPECT_EQ (0.004f, b->getParamRecord (TimecodeFramerate).value);
    EXPECT_EQ (juce::String ("Chorus & <Bridge> \"live\""), b->getProgramName (7));
    EXPECT_EQ (juce::String ("Verse"), b->getProgramName (2));

    EXPECT_EQ (3, b->getGroupNumber());
    EXPECT_EQ (2, ta::decodeParamChoice (b->getParamRecord (GroupReference).value));
    EXPECT_EQ (juce::String ("Kick In\r\nsub"), b->getTrackName());
    EXPECT_EQ (juce::String ("Drums"), VelidorProcessor::getGroupNameByIndex (3));
    EXPECT_EQ (juce::String::fromUTF8 ("Room \xc3\xa4mbience"), VelidorProcessor::getGroupNameByIndex (5));

    // Program 2 comes back too: switching to it applies its values.
    b->setCurrentProgram (2);
    EXPECT_EQ (0.125f, b->getParamRecord (DelayAmountL).value);
    EXPECT_EQ (1.0f, b->getParamRecord (PolarityR).value);
    // Program 7 is made current again because the chunk was saved while 7 was current; otherwise
    // the byte comparison below would differ.
    b->setCurrentProgram (7);

    // Saved again, the fresh instance gives the same bytes.
    const auto again = producttest::saveState (*b);
    // On failure both settings texts are printed so the differing bytes can be found.
    EXPECT_TRUE (again == chunk) << producttest::settingsTextOf (again) << "\n---\n" << producttest::settingsTextOf (chunk);
}

TEST_F (ProductState, TrackNameAndGroupFromTheProductBlockAlone)
{
    auto source = producttest::makeProcessor();
    source->setTrackName ("Source");
    const auto settings = producttest::settingsTextOf (producttest::saveState (*source));

    auto p = producttest::makeProcessor();
    p->setTrackName ("Keep");

    // Without a product block (9 + L bytes) the product's reader is not called.
    const auto withoutProduct = producttest::makeChunk (settings);
    ASSERT_EQ (settings.getNumBytesAsUTF8() + 9, withoutProduct.getSize());
    producttest::restoreState (*p, withoutProduct);
    EXPECT_EQ (juce::String ("Keep"), p->getTrackName());

    // A chunk without the magic goes whole to the product.
    const juce::String productOnly = "<StateInfo Version=\"2\" TrackName=\"Solo\" GroupID=\"4\" GroupReference=\"0\" StoredGroupNames=\"0\"/>";
    // Raw product XML with no framing is handed entirely to the product's reader, so its track
    // name and group 4 are applied.
    producttest::restoreState (*p, juce::MemoryBlock (productOnly.toRawUTF8(), productOnly.getNumBytesAsUTF8()));
    EXPECT_EQ (juce::String ("Solo"), p->getTrackName());
    EXPECT_EQ (4, p->getGroupNumber());

    // A block of version 1 restores the track name only.
    const juce::String version1 = "<StateInfo Version=\"1\" TrackName=\"Old\" GroupID=\"9\" GroupReference=\"2\" StoredGroupNames=\"0\"/>";
    producttest::restoreState (*p, juce::MemoryBlock (version1.toRawUTF8(), version1.getNumBytesAsUTF8()));
    EXPECT_EQ (juce::String ("Old"), p->getTrackName());
    EXPECT_EQ (4, p->getGroupNumber());
}

TEST_F (ProductState, MalformedProductBlocksAreReadSafely)
{
    // Each case holds a product block, a phrase its log must contain and an extra check on the
    // processor after the restore.
    struct Case { const char* name; juce::String product; const char* logged; std::function<void (VelidorProcessor&)> check; };
    const Case cases[] =
    {
        { "product block not XML",   "\xff\xfe<<<", "track settings", [] (VelidorProcessor&) {} },
        { "product group 999",       "<StateInfo Version=\"2\" GroupID=\"999\" GroupReference=\"7\"/>", "out of range",
                                     [] (VelidorProcessor& p) { EXPECT_EQ (15, p.getGroupNumber()); } },
        { "product group -3",        "<StateInfo Version=\"2\" GroupID=\"-3\" GroupReference=\"-1\"/>", "is negative",
                                     [] (VelidorProcessor& p) { EXPECT_EQ (0, p.getGroupNumber()); EXPECT_EQ (0.0f, p.getParamRecord (GroupReference).value); } },
        { "product block too large", "<StateInfo TrackName=\"" + juce::String::repeatedString ("x", 2 << 20) + "\"/>", "more than the",
                                     [] (VelidorProcessor&) {} },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = producttest::makeProcessor();
        p->setParameterValue (DelayAmountL, 0.25f, false);
        p->setParameterValue (MyGroupID, 0.002f, false);
        // Valid settings are saved with delay 0.25 and group 2, so the checks below show which
        // values survive a bad product block.
        const auto good = producttest::settingsTextOf (producttest::saveState (*p));

        producttest::LogCatcher log;
        producttest::restoreState (*p, producttest::makeChunk (good, c.product));

        EXPECT_TRUE (log.contains (c.logged)) << "log:\n" << log.all();
        // The settings part of the chunk is still applied when the product block is rejected.
        EXPECT_EQ (0.25f, p->getParamRecord (DelayAmountL).value);
        EXPECT_LE (ta::decodeParamChoice (p->getParamRecord (MyGroupID).value), 15) << "the stored group, not only the one read";
        c.check (*p);
    }
}
