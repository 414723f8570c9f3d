// Pixels of the alignment editor at its default size, read back from its frames: the grid
// areas, the reference disc and ring, the polarity picture and switch colours, the lamp's
// colours by level, the logo's text and dots, and the busy icon and locked Align button while
// a calculation runs.
#include "EditorDisplaySupport.h"

#include "velidor/editor/ReceivingAudioIcon.h"
#include "velidor/editor/TarvoVelidorLogo.h"
#include "velidor/editor/VelidorTheme.h"

#include <cmath>

using namespace edtest;
using namespace VelidorParam;
namespace L = VelidorLayout;

namespace
{
constexpr juce::uint32 accent = 0xfff76514;
constexpr juce::uint32 grey = 0xff555555;

int countPixels (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& match)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += match (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

bool isWhitish (juce::Colour c)  { return c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200; }
bool isAccentish (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 60 && c.getGreen() < 150 && c.getBlue() < 90; }

/** Four mono instances of one group, the first one's editor shown (four strips, 60 px wide). */
struct FourStrips
{
    FourStrips()
    {
        for (int i = 0; i < 4; ++i)
            group.add (1, 0, "Mic " + juce::String (i + 1));
        VelidorProcessor::setGroupReference (&group.processor (1), 0);
        group.show (0);
        EXPECT_TRUE (group.settle());
    }

    juce::Image capture()   { return group[0].capture(); }

    ShownGroup group;
    const L::ChannelColumns columns = L::channelColumns (4);
};
} // namespace

TEST (EditorPixels, GridAreasReferencePolarityAndLogo)
{
    ManualControlClock clock;   // the switches' colour fades run on it
    FourStrips rig;
    const auto image = rig.capture();
    ASSERT_TRUE (image.isValid());
    ASSERT_EQ (image.getWidth(), L::defaultWidth);

    // The utility row is flat grey; the main grid runs from (41, 41, 41) at the top to
    // (5, 5, 5) at the bottom.
    EXPECT_TRUE (pixelIs (image, 5, 16, 0xff3e3e3e));
    EXPECT_TRUE (pixelIs (image, 425, 16, 0xff3e3e3e));
    EXPECT_TRUE (pixelIs (image, 5, 100, 0xff1f1f1f, 2));   // 41 - 36 x 100.5 / 350
    EXPECT_TRUE (pixelIs (image, 5, 345, 0xff050505, 2));

    // The reference's disc is filled with the accent colour; another channel's ring is open.
    const auto disc = L::referenceButton (rig.columns, 1);
    EXPECT_TRUE (pixelIs (image, disc.centreX(), disc.centreY(), accent, 2));
    const auto ring = L::referenceButton (rig.columns, 0);
    EXPECT_LT (image.getPixelAt (ring.centreX(), ring.centreY()).getRed(), 60);
    EXPECT_GT (countPixels (image, toJuce (ring), isAccentish), 20);

    // The polarity switch: dark grey with the white ring-and-stroke picture in its middle.
    const auto polarity = L::polarityButton (rig.columns, 0);
    EXPECT_TRUE (pixelIs (image, polarity.x + 4, polarity.centreY(), grey, 2));
    const juce::Rectangle<int> picture (polarity.centreX() - 6, polarity.centreY() - 6, 12, 12);
    EXPECT_GT (countPixels (image, picture, isWhitish), 10);
    EXPECT_EQ (countPixels (image, toJuce (polarity).removeFromLeft (10), isWhitish), 0);

    // The logo: white text, the maker's last three letters and the middle dot in the accent
    // colour, the outer dots light grey.
    const auto logo = L::logo();
    for (int k = 0; k < 3; ++k)
    {
        const auto dot = TarvoVelidorLogo::dotBounds (logo.w, logo.h, k) + juce::Point<int> (logo.x, logo.y);
        EXPECT_TRUE (pixelIs (image, dot.getCentreX(), dot.getCentreY(), k == 1 ? accent : 0xffb6b6b6, 2)) << "dot " << k;
    }
    const juce::Rectangle<int> text (logo.x, logo.y + 6, logo.w / 2 + 10, logo.h - 12);
    EXPECT_GT (countPixels (image, text, isWhitish), 40);
    EXPECT_GT (countPixels (image, text, isAccentish), 15);

    // The column headings are drawn.
    EXPECT_GT (countPixels (image, toJuce (L::heading (rig.columns, 0)), isWhitish), 20);

    // Polarity on: the switch turns to the accent colour in every editor of the group.
    rig.group[0].click (centreOf (polarity));
    rig.group[0].move ({ 2, 340 });   // the mouse leaves: no hover colour
    ASSERT_TRUE (rig.group.settle());
    clock.advance (200);              // past the 100 ms fades
    EXPECT_EQ (valueOf (rig.group.processor (0), PolarityL), 1.0f);
    EXPECT_TRUE (pixelIs (rig.capture(), polarity.x + 4, polarity.centreY(), accent, 2));
}

TEST (EditorPixels, TheLampShowsItsChannelsLevel)
{
    FourStrips rig;
    auto* observer = rig.group.processor (0).getLevelObserver (0);
    ASSERT_NE (observer, nullptr);
    const auto lamp = L::audioIcon (rig.columns, 0);

    // Rising levels: the observer shows a new peak at once (falling ones release slowly).
    for (float db : { -60.0f, -30.0f, -20.0f, -10.0f, 0.0f })
    {
        // One block of this peak: the observer holds it until the next block comes.
        juce::AudioBuffer<float> block (1, 64);
        for (int i = 0; i < 64; ++i)
            block.setSample (0, i, (i % 2 == 0 ? 1.0f : -1.0f) * std::pow (10.0f, db / 20.0f));
        observer->observeAudio (block);

        const auto image = rig.capture();
        const auto want = ReceivingAudioIcon::colourForLevel (db);
        EXPECT_TRUE (pixelIs (image, lamp.centreX(), lamp.centreY(), want.getARGB(), 2)) << db << " dB";
        // A circle inscribed in its 8 x 8 bounds: the corners stay background.
        EXPECT_LT (image.getPixelAt (lamp.x, lamp.y).getRed(), 40) << db << " dB";
    }
}

TEST (EditorPixels, BusyIconAndLockedAlignButtonWhileCalculating)
{
    FourStrips rig;
    const auto busy = toJuce (L::busyIcon());
    const auto align = L::alignButton();
    const auto idle = rig.capture();
    EXPECT_TRUE (pixelIs (idle, align.x + 4, align.centreY(), grey, 2));

    // The instance takes part in a calculation: the icon spins, Align is locked and dimmed.
    rig.group.processor (0).getCapture().setCalculating (1);
    ASSERT_TRUE (waitUntil ([&] { return rig.group[0]->m_btnAlign.getText() == "Calculating..."; }));
    ASSERT_TRUE (rig.group[0].frames (40));
    const auto calculating = rig.capture();
    EXPECT_TRUE (rig.group[0]->m_btnAlign.isLocked());
    int changed = 0;
    for (int y = busy.getY(); y < busy.getBottom(); ++y)
        for (int x = busy.getX(); x < busy.getRight(); ++x)
            changed += calculating.getPixelAt (x, y) != idle.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (changed, 20);
    const auto dimmed = calculating.getPixelAt (align.x + 4, align.centreY());
    EXPECT_LT (dimmed.getRed(), 70);   // (85, 85, 85) at half alpha over the dark grid

    // Done: the icon fades back to its resting picture and Align is free again.
    rig.group.processor (0).getCapture().setCalculating (0);
    ASSERT_TRUE (waitUntil ([&] { return rig.group[0]->m_btnAlign.getText() == "Align"; }));
    ASSERT_TRUE (rig.group[0].frames (80));
    const auto after = rig.capture();
    EXPECT_TRUE (pixelIs (after, align.x + 4, align.centreY(), grey, 2));
    int different = 0;
    for (int y = busy.getY(); y < busy.getBottom(); ++y)
        for (int x = busy.getX(); x < busy.getRight(); ++x)
            different += after.getPixelAt (x, y) != idle.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (different, 0);
}
