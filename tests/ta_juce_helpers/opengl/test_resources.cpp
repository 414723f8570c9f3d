// The embedded resources: lookup by the 31-hash of the name, the set and its images.
#include "resources/TaJuceResources.h"

#include <BinaryData.h>
#include <juce_graphics/juce_graphics.h>
#include <gtest/gtest.h>

#include <cstring>

namespace
{
// One expected resource: its name in the generated resource table and the pixel size its decoded
// image must have.
struct ImageCase
{
    const char* name;
    int width, height;
};

// Every image the resource set holds. The count check below takes this list's length plus one for
// the version script, so an image added to the resources must be listed here too.
const ImageCase images[] = {
    { "FONT_FontText10_png", 512, 180 }, { "FONT_FontText11_png", 480, 728 }, { "FONT_FontText12_png", 480, 844 },
    { "FONT_FontText14_png", 480, 1092 }, { "FONT_FontText18_png", 480, 892 },
    { "logo_48x48_png", 48, 48 }, { "button_AB_png", 44, 44 }, { "button_A_to_B_png", 44, 44 },
    { "button_B_to_A_png", 44, 44 }, { "button_Undo_png", 44, 44 }, { "button_Redo_png", 44, 44 },
    { "button_Bypass_png", 50, 44 }, { "ButtonVSmall_png", 10, 10 }, { "Phase_png", 12, 12 },
    { "Rename_icon_png", 13, 14 }, { "Settings_png", 17, 17 }, { "back_png", 400, 500 },
    { "preset_next_png", 13, 28 }, { "preset_next_highlight_png", 13, 28 }, { "preset_previous_png", 13, 28 },
    { "preset_previous_highlight_png", 13, 28 }, { "preset_open_window_png", 16, 32 },
    { "preset_open_window_highlight_png", 16, 32 }, { "updating_done_png", 24, 24 },
    { "updating_in_progress_png", 24, 264 },
};
}

TEST (OglResources, EveryImageIsAPngOfItsListedSize)
{
    for (const auto& c : images)
    {
        SCOPED_TRACE (c.name);
        int size = -1;
        // Looks up through the generated table directly, not through the hashed lookup that the
        // later tests use.
        const char* data = BinaryData::getNamedResource (c.name, size);
        ASSERT_NE (data, nullptr);
        // More than eight bytes must be present before the standard eight-byte PNG signature is
        // compared below.
        ASSERT_GT (size, 8);
        EXPECT_EQ (std::memcmp (data, "\x89PNG\r\n\x1a\n", 8), 0);

        // Decoding checks more than the signature: a truncated or corrupt file gives an invalid
        // image and stops this case.
        const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);
    }
}

TEST (OglResources, TheSetHoldsTheImagesAndTheVersionScriptOnly)
{
    // 25 images plus the script make 26 entries, so any extra resource fails here.
    EXPECT_EQ (BinaryData::namedResourceListSize, (int) std::size (images) + 1);

    int size = 0;
    const char* script = BinaryData::getNamedResource ("Velidor_rc", size);
    ASSERT_NE (script, nullptr);
    // The script is read as UTF-8 of exactly its size, because the resource need not end in a zero
    // byte.
    EXPECT_TRUE (juce::String (juce::CharPointer_UTF8 (script), (size_t) size).contains ("VERSIONINFO"));
}

TEST (OglResources, LookupFailuresGiveNullAndSizeZero)
{
    struct Case { const char* name; };
    const Case cases[] = {
        { "FONT_FontText20_png" }, { "FONT_FontText22_png" }, { "FONT_FontText24_png" }, { "FONT_FontText28_png" },
        { "Graph_particle_png" }, { "" }, { nullptr },
        { "font_fonttext14_png" },     // letter case matters
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name != nullptr ? c.name : "(null)");
        // Starts at 123 rather than zero, so the check below proves the lookup writes zero on
        // failure and does not leave size untouched.
        int size = 123;
        EXPECT_EQ (TaJuceResources::getNamedResource (c.name, size), nullptr);
        EXPECT_EQ (size, 0);
    }
}

TEST (OglResources, TheLookupComparesHashesOnly)
{
    // "FO" -> "G0": 'F' + 1 and 'O' - 31 keep h x 31 + c over the pair, so the hash is the same.
    const char* twin = "G0NT_FontText14_png";
    // 70 x 31 + 79 = 2249 for "FO" and 71 x 31 + 48 = 2249 for "G0". Both prefixes carry the same
    // value into the rest of the name, so the full hashes match.
    ASSERT_EQ (TaJuceResources::hashResourceName (twin), TaJuceResources::hashResourceName ("FONT_FontText14_png"));

    int sizeOfTwin = 0, size = 0;
    const char* viaTwin = TaJuceResources::getNamedResource (twin, sizeOfTwin);
    const char* direct = TaJuceResources::getNamedResource ("FONT_FontText14_png", size);
    ASSERT_NE (direct, nullptr);
    // Equal pointers show that the lookup resolves by hash alone and hands back the first name's
    // data for its twin.
    EXPECT_EQ (viaTwin, direct);
    EXPECT_EQ (sizeOfTwin, size);
}

TEST (OglResources, HashIsTheWrapping31HashOfSignedBytes)
{
    EXPECT_EQ (TaJuceResources::hashResourceName (""), 0u);
    EXPECT_EQ (TaJuceResources::hashResourceName ("a"), 97u);
    // 97 x 31 + 98 = 3105: each byte multiplies the running value by 31 before it is added.
    EXPECT_EQ (TaJuceResources::hashResourceName ("ab"), 97u * 31u + 98u);
    // A byte above 127 counts as a negative value.
    EXPECT_EQ (TaJuceResources::hashResourceName ("\xff"), 0xffffffffu);
}
