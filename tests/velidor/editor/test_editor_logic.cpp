// The editor's pure rules as tables: the Align button's progress, the names strips show, the
// typed delay and threshold, the report's text, the lamp's colours, the theme, the logo's dots,
// and the product controls' own behaviour without a display.
#include "EditorTestSupport.h"

#include "ta_juce_helpers/opengl/fonts/TaJuceOglFont.h"
#include "velidor/editor/ReceivingAudioIcon.h"
#include "velidor/editor/TarvoVelidorLogo.h"
#include "velidor/editor/VelidorDragControl.h"
#include "velidor/editor/VelidorSelectorControl.h"
#include "velidor/editor/VelidorTheme.h"

#include <cmath>

using namespace edtest;
using Lock = VelidorAlignCaption::Lock;

TEST (EditorLogic, AlignCaptionFollowsCaptureAndCalculation)
{
    // At 48000 samples per second the caption counts whole seconds stored plus one, so 120000
    // samples (2.5 s) shows "3". Zero samples shows "Waiting...", and from 240000 samples (five
    // seconds) it shows nothing.
    constexpr double rate = 48000.0;
    // Each row gives the Calculate parameter value, the samples captured, the calculating flag,
    // the expected caption and the expected lock. Captions keep the button locked state as it is
    // while capturing. Calculation with Calculate back at 0 locks it. With everything at zero the
    // button unlocks and reads "Align".
    const struct { float calculate; int captured; int calculating; const char* caption; Lock lock; } cases[] = {
        { 1.0f, 0, 0, "Waiting...", Lock::keep },
        { 1.0f, 1, 0, "1", Lock::keep },
        { 1.0f, 47999, 0, "1", Lock::keep },
        { 1.0f, 48000, 0, "2", Lock::keep },             // exactly one second stored
        { 1.0f, 120000, 0, "3", Lock::keep },            // 2.5 s
        { 1.0f, 144000, 0, "4", Lock::keep },
        { 1.0f, 192000, 0, "5", Lock::keep },
        { 1.0f, 239999, 0, "5", Lock::keep },
        { 1.0f, 240000, 0, "", Lock::keep },             // five seconds: the caption stays
        { 1.0f, 240000, 1, "", Lock::keep },
        { 0.0f, 240000, 1, "Calculating...", Lock::lock },
        { 0.0f, 0, 0, "Align", Lock::unlock },
        { std::nanf (""), 0, 0, "Waiting...", Lock::keep },   // not a number counts as set
    };

    for (const auto& c : cases)
    {
        // forState is a pure function of the parameter value, captured count, sample rate and
        // calculating count, so no editor or rig is needed.
        const auto state = VelidorAlignCaption::forState (c.calculate, c.captured, rate, c.calculating);
        EXPECT_EQ (state.caption, juce::String (c.caption)) << c.captured << " samples, calculating " << c.calculating;
        EXPECT_EQ (state.lock, c.lock) << c.captured;
    }

    // Without a sample rate no second is ever reached: the caption stays.
    EXPECT_EQ (VelidorAlignCaption::forState (1.0f, 100, 0.0, 0).caption, juce::String());
}

TEST (EditorLogic, StripsShowNamesThatFitTheirFifteenCharacters)
{
    // Stereo names get "[L]" for channel 0 or "[R]" for channel 1. The name is cut so name plus
    // suffix fit fifteen characters: "Overheads Le" is 12 characters, plus 3 for the suffix. An
    // empty stereo name leaves only the suffix.
    const struct { const char* name; int channel; bool stereo; const char* shown; } cases[] = {
        { "Kick", 0, false, "Kick" },
        { "Kick", 0, true, "Kick[L]" },
        { "Kick", 1, true, "Kick[R]" },
        { "Overheads Left and Right", 0, false, "Overheads Left and Right" },   // the entry keeps 15
        { "Overheads Left and Right", 0, true, "Overheads Le[L]" },
        { "Overheads Left and Right", 1, true, "Overheads Le[R]" },
        { "", 1, true, "[R]" },
    };

    for (const auto& c : cases)
    {
        const auto shown = VelidorEditor::shownTrackName (c.name, c.channel, c.stereo);
        EXPECT_EQ (shown, juce::String (c.shown)) << c.name;
        if (c.stereo)
        {
            // Only stereo results are held to the limit, since mono names are passed through
            // uncut.
            EXPECT_LE (shown.length(), VelidorLayout::trackNameMaxLength);
        }
    }
}

TEST (EditorLogic, TypedDelaysAndThresholdsAreReadSafely)
{
    // Leading spaces and trailing junk are ignored, fractions are dropped (12.7 gives 12), text
    // with no digits gives 0, and a sign is honoured. The sample count is then divided by 240000,
    // so "480" gives 0.002.
    const struct { const char* text; float samples; } delays[] = {
        { "480", 480.0f }, { "  42x", 42.0f }, { "12.7", 12.0f }, { "abc", 0.0f }, { "-5", -5.0f },
        { "300000", 300000.0f }, { "+7", 7.0f },
        { "99999999999999999999", 2147483647.0f },   // saturates instead of wrapping
        { "-99999999999999999999", -2147483648.0f },
    };
    for (const auto& d : delays)
        EXPECT_FLOAT_EQ (delayTextToValue (d.text), (float) ((double) d.samples / 240000.0)) << d.text;

    // The readout keeps the typed value within 0..1.
    VelidorDragControl readout;
    // The readout clamps its value to 0..1, so 999999 samples becomes 1.0 and shows "240000", and
    // -5 becomes 0.
    for (const auto& [text, shown] : { std::pair<const char*, const char*> { "50000", "50000" }, { "999999", "240000" },
                                       { "-5", "0" }, { "999999999999", "240000" } })
    {
        readout.setValue (delayTextToValue (text), true);
        EXPECT_EQ (VelidorDragControl::samplesText (readout.getValue()), juce::String (shown)) << text;
    }

    // Thresholds are read as a leading decimal number. "none" reads as 0.
    EXPECT_FLOAT_EQ (thresholdTextToValue ("0.75"), 0.75f);
    EXPECT_FLOAT_EQ (thresholdTextToValue ("  .5 and more"), 0.5f);
    EXPECT_FLOAT_EQ (thresholdTextToValue ("none"), 0.0f);
    // Infinities, NaN and magnitudes beyond the float range (1e39 exceeds the largest float, about
    // 3.4e38) all come back as NaN.
    for (const char* notFinite : { "nan", "inf", "-inf", "1e400", "1e39" })
        EXPECT_TRUE (std::isnan (thresholdTextToValue (notFinite))) << notFinite;
}

TEST (EditorLogic, ReadoutShowsWholeSamplesWithHalvesToEven)
{
    // samplesText multiplies by 240000 and rounds halves to even, so 2.5 samples shows "2" and 3.5
    // shows "4".
    const struct { float value; const char* text; } cases[] = {
        { 0.0f, "0" }, { 1.0f, "240000" }, { 1.0f / 240000.0f, "1" }, { 0.001f, "240" },
        { 2.5f / 240000.0f, "2" }, { 3.5f / 240000.0f, "4" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (VelidorDragControl::samplesText (c.value), juce::String (c.text)) << c.value;
}

TEST (EditorLogic, ReportListsAtMostSixNamesThenTheRest)
{
    // The heading is prefixed to every report, including an empty one.
    const juce::String heading (OverlayWindow::heading);
    auto names = [] (int n)
    {
        juce::StringArray a;
        for (int i = 1; i <= n; ++i)
            a.add ("Track " + juce::String (i));
        return a;
    };

    // Each of the first six names is followed by a newline. Any further names collapse into one
    // "And N others" line with no trailing newline: 20 names give "And 14 others".
    EXPECT_EQ (OverlayWindow::composeReportText ({}), heading);
    EXPECT_EQ (OverlayWindow::composeReportText (names (1)), heading + "Track 1\n");
    EXPECT_EQ (OverlayWindow::composeReportText (names (6)),
               heading + "Track 1\nTrack 2\nTrack 3\nTrack 4\nTrack 5\nTrack 6\n");
    EXPECT_EQ (OverlayWindow::composeReportText (names (7)),
               heading + "Track 1\nTrack 2\nTrack 3\nTrack 4\nTrack 5\nTrack 6\nAnd 1 others");
    EXPECT_TRUE (OverlayWindow::composeReportText (names (20)).endsWith ("Track 6\nAnd 14 others"));
}

TEST (EditorLogic, LampColoursFollowTheLevel)
{
    // The lamp is full orange at 0 dB and above and plain grey at -40 dB and below, with values in
    // between moving from one to the other. NaN also gives grey.
    const struct { float db; juce::uint32 rgb; } cases[] = {
        { 6.0f, 0xf76514 }, { 0.0f, 0xf76514 }, { -5.0f, 0xf46415 }, { -10.0f, 0xec6418 },
        { -20.0f, 0xce6124 }, { -30.0f, 0x9b5c38 }, { -40.0f, 0x555555 }, { -100.0f, 0x555555 },
        { std::nanf (""), 0x555555 },
    };
    for (const auto& c : cases)
    {
        const auto colour = ReceivingAudioIcon::colourForLevel (c.db);
        // Masking with 0xffffff drops the alpha byte so only RGB is compared; alpha is checked
        // separately.
        EXPECT_EQ (colour.getARGB() & 0xffffff, c.rgb) << c.db << " dB gives " << colour.toDisplayString (false);
        EXPECT_EQ (colour.getAlpha(), 255);
    }
}

TEST (EditorLogic, ThemeColoursAndLogoDots)
{
    using namespace VelidorTheme;
    EXPECT_EQ (themeWhiteDim, juce::Colour ((juce::uint8) 212, (juce::uint8) 212, (juce::uint8) 212));
    EXPECT_EQ (themeGreyLight, juce::Colour ((juce::uint8) 133, (juce::uint8) 133, (juce::uint8) 133));
    EXPECT_EQ (accentColourLight, juce::Colour ((juce::uint8) 249, (juce::uint8) 145, (juce::uint8) 87));
    EXPECT_EQ (TarvoVelidorLogo::dotColour (0), juce::Colour ((juce::uint8) 182, (juce::uint8) 182, (juce::uint8) 182));
    EXPECT_EQ (TarvoVelidorLogo::dotColour (1), accentColour);

    // The dots are 6 by 6, vertically centred ((32 - 6) / 2 = 13), starting 15 px right of (w - 6)
    // / 2 and 8 px apart. For w = 200 that is 97 + 15 = 112, then 120 and 128.
    EXPECT_EQ (TarvoVelidorLogo::dotBounds (200, 32, 0), juce::Rectangle<int> (112, 13, 6, 6));
    EXPECT_EQ (TarvoVelidorLogo::dotBounds (200, 32, 1), juce::Rectangle<int> (120, 13, 6, 6));
    EXPECT_EQ (TarvoVelidorLogo::dotBounds (200, 32, 2), juce::Rectangle<int> (128, 13, 6, 6));
    EXPECT_EQ (TarvoVelidorLogo::dotBounds (5, 32, 0).getX(), 15);   // (5 - 6) / 2 truncates to 0

    // The dots lie inside the run of spaces between "Audio" and "Velidor" at 14 px, wherever
    // the centred text starts.
    TaJuceOglFont font;
    font.load ("FONT_FontText14_png", &fontMetrics14, nullptr);
    // The '#' marks are removed to get the string as drawn, so its width matches what the logo
    // centres.
    const juce::String shown = juce::String (TarvoVelidorLogo::markedText).removeCharacters ("#");
    const int w = VelidorLayout::logo().w;
    // The left edge of the centred text is found with the same justification call and argument 2
    // that the text is laid out with. The run of nine spaces after the opening words then bounds
    // the three dots.
    const int left = TaJuceOglFont::getJustifiedX ({ 0, 0, w, 32 }, font.getStringWidth (shown), 2);
    const int spacesStart = left + font.getStringWidth ("TARVO Audio");
    const int spacesEnd = spacesStart + font.getStringWidth ("         ");
    EXPECT_GE (TarvoVelidorLogo::dotBounds (w, 32, 0).getX(), spacesStart);
    EXPECT_LE (TarvoVelidorLogo::dotBounds (w, 32, 2).getRight(), spacesEnd);
}

TEST (EditorLogic, ProductControlsBehaveWithoutADisplay)
{
    // The group selector says what a click in its open list does.
    VelidorSelectorControl selector;
    selector.setItems ({ "Group A", "Group B" }, 0);
    // With items set, the display text follows the value; 0.001 already shows the second item.
    selector.setValue (0.001f, false);
    EXPECT_EQ (selector.getDisplayText(), "Group B");
    // While the list is open the text switches to openListText, and closing it restores the
    // selected item.
    selector.openPopup();
    EXPECT_EQ (selector.getDisplayText(), juce::String (VelidorSelectorControl::openListText));
    selector.closePopup();
    EXPECT_EQ (selector.getDisplayText(), "Group B");

    // The round button's pictures: a ring open in the middle, a filled disc.
    const auto disc = VelidorHollowRoundButton::makeDiscImage();
    const auto ring = VelidorHollowRoundButton::makeRingImage();
    // Both pictures are 24 px wide. The centre pixel (12, 12) is opaque on the disc and
    // transparent on the ring, and the ring's top edge in rows 0 or 1 is mostly opaque.
    ASSERT_EQ (disc.getWidth(), 24);
    EXPECT_EQ (disc.getPixelAt (12, 12).getAlpha(), 255);
    EXPECT_EQ (ring.getPixelAt (12, 12).getAlpha(), 0);
    EXPECT_GT (juce::jmax (ring.getPixelAt (12, 0).getAlpha(), ring.getPixelAt (12, 1).getAlpha()), 100);
    EXPECT_EQ (ring.getPixelAt (12, 0).getRed(), 255);

    // The hover colour is the fade's target while the mouse is over it.
    VelidorHollowRoundButton round ("r", VelidorTheme::accentColour, VelidorTheme::accentColourLight);
    // The mouse-over flag is set directly, with no mouse event. updateFade reads it and retargets
    // the colour fade to the hover or base colour.
    round.m_bMouseOver = true;
    round.updateFade();
    EXPECT_EQ (round.m_colourFade.getTarget(), VelidorTheme::accentColourLight);
    round.m_bMouseOver = false;
    round.updateFade();
    EXPECT_EQ (round.m_colourFade.getTarget(), VelidorTheme::accentColour);

    // The polarity picture is ours and has the size the strip draws.
    const auto polarity = ChannelControlStrip::getPolarityImage();
    // 12 by 12 is the size the strip draws the polarity picture at.
    EXPECT_EQ (polarity.getWidth(), 12);
    EXPECT_EQ (polarity.getHeight(), 12);
}
