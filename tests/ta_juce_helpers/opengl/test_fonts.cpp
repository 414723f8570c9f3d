// Texture fonts without GL: string widths from the metric tables, justification, line
// breaking, truncation and the highlight markup.
#include "OglTestSupport.h"

#include "ta_juce_helpers/opengl/fonts/TaJuceOglFont.h"
#include "ta_juce_helpers/opengl/fonts/TaJuceOglFontUser.h"

namespace
{
/** A font with the 14 px metrics and no surface: everything but drawing works. */
struct Font14
{
    Font14() { font.metrics = &fontMetrics14; }
    int w (const juce::String& s) const { return font.getStringWidth (s); }
    TaJuceOglFont font;
};
}

TEST (OglFonts, StringWidthIsTheSumOfTheAdvances)
{
    Font14 f;
    const auto& m = fontMetrics14;
    struct Case { juce::String text; int expected; };
    const Case cases[] = {
        { "", 0 },
        { "a", 8 },
        { "A", 9 },
        { " ", 4 },
        { "aA a", 8 + 9 + 4 + 8 },
        { "`", 0 },                                                     // grave accent: no glyph
        { juce::String::charToString ((juce::juce_wchar) 0x4e2d), 0 },  // outside the table
        { juce::String::charToString ((juce::juce_wchar) 0x416), m.getAdvance (0x416) },   // Cyrillic Zhe
        { "a\nb", 8 + m.getAdvance ('b') },                             // line feed advances 0
    };
    for (const auto& c : cases)
        EXPECT_EQ (f.w (c.text), c.expected) << c.text;

    TaJuceOglFont none;
    EXPECT_EQ (none.getStringWidth ("abc"), 0);
    EXPECT_EQ (none.getHeight(), 0);
}

TEST (OglFonts, JustificationPlacesByWidthWithIntegerHalves)
{
    const juce::Rectangle<int> area (10, 0, 101, 20);
    struct Case { int width, justification, expectedX; };
    const Case cases[] = {
        { 40, 0, 10 },          // left
        { 40, 2, 10 + 30 },     // centred: (101 - 40) / 2 = 30
        { 40, 1, 10 + 61 },     // any other value: right
        { 40, 7, 10 + 61 },
        { 120, 1, 10 - 19 },    // wider than the area: starts left of it
        { 120, 2, 10 - 9 },     // (101 - 120) / 2 truncates toward zero: -9
    };
    for (const auto& c : cases)
        EXPECT_EQ (TaJuceOglFont::getJustifiedX (area, c.width, c.justification), c.expectedX)
            << "width " << c.width << " justification " << c.justification;
}

TEST (OglFonts, LinesBreakAtSpacesAndLineFeeds)
{
    Font14 f;
    const int both = f.w ("alpha beta"), alpha = f.w ("alpha"), beta = f.w ("beta");

    struct Case { juce::String text; int width; juce::StringArray lines; };
    const Case cases[] = {
        { "a\n\nb", 100, { "a", "", "b" } },
        { "alpha beta", both, { "alpha beta" } },
        { "alpha beta", both - 1, { "alpha", "beta" } },
        { "alpha beta", juce::jmax (alpha, beta), { "alpha", "beta" } },
        { "alpha", 1, { "alpha" } },                            // a word wider than the area stands alone
        { "  alpha \r\n beta  ", 1000, { "alpha", "beta" } },   // empty tokens and carriage returns go
        { "\nalpha", 1000, { "", "alpha" } },
        { "", 100, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text.quoted());
        EXPECT_EQ (f.font.splitIntoLines (c.text, c.width).joinIntoString ("|"), c.lines.joinIntoString ("|"));
    }
}

TEST (OglFonts, TruncationKeepsWhatFitsBeforeTheEllipsis)
{
    Font14 f;
    const juce::String word ("Alignment");   // nine letters
    const int fiveAndDots = f.w ("Align...");
    const int sixAndDots = f.w ("Alignm...");
    ASSERT_LT (fiveAndDots, sixAndDots);

    struct Case { juce::String text; int maxWidth; juce::String expected; };
    const Case cases[] = {
        { word, fiveAndDots, "Align..." },
        { word, sixAndDots - 1, "Align..." },
        { word, f.w (word), word },
        { word, f.w ("...") - 1, "" },
        { word, f.w ("..."), "..." },
        { "", 0, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (f.font.truncateToWidth (c.text, c.maxWidth), c.expected) << c.text << " in " << c.maxWidth;
}

TEST (OglFonts, HighlightMarkupMarksTheCharacterAfterEachHash)
{
    TaJuceOglFontUser user;
    EXPECT_EQ (user.parseHighlightMarkup ("a#bc"), "a#bc");   // markup off

    user.m_markupEnabled = true;
    user.setHighlightMarkup ("#", juce::Colours::white, juce::Colours::orange);
    struct Case { juce::String text, shown; std::vector<bool> bits; };
    const Case cases[] = {
        { "a#bc", "abc", { false, true, false } },
        { "TARVO Au#d#i#o", "TARVO Audio", { false, false, false, false, false, false, false, false, true, true, true } },
        { "##", "", {} },
        { "abc#", "abc", { false, false, false } },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (user.parseHighlightMarkup (c.text), c.shown);
        EXPECT_EQ (user.m_highlight.bits, c.bits) << c.text;
    }
}

TEST (OglFonts, TheLogoDotsFallInsideItsRunOfSpacesAt14Pixels)
{
    // A logo 200 wide centres "TARVO Audio", nine spaces and "Velidor" and draws its three
    // 6 x 6 dots at x = 112, 120 and 128: the spaces must cover 112..134.
    Font14 f;
    const int maker = f.w ("TARVO Audio"), product = f.w ("Velidor"), spaces = 9 * f.w (" ");
    const int textX = TaJuceOglFont::getJustifiedX ({ 0, 0, 200, 32 }, maker + spaces + product, 2);
    EXPECT_LE (textX + maker, 112);
    EXPECT_GE (textX + maker + spaces, 134);
}

TEST (OglFonts, AUserWithoutSurfaceKeepsNoFontAndDrawsNothing)
{
    TaOglGLRecorder recorder;
    const TaOglGL::ScopedDispatch route (recorder);

    TaJuceOglFontUser user;
    user.ensureFont();
    EXPECT_EQ (user.m_font, nullptr);
    EXPECT_EQ (user.m_activeFont, nullptr);
    user.drawText ("abc", { 0, 0, 50, 20 });
    user.drawMultiLineText ({ 0, 0, 50, 20 }, "abc", juce::Colours::white, 0);
    EXPECT_TRUE (recorder.getCalls().empty());
}
