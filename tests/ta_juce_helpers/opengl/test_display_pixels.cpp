// Real pixels under Xvfb: rectangles, textures, text and gradients read back from the frame.
#include "DisplayTestSupport.h"

#include "ta_juce_helpers/opengl/TaOglDriverCheck.h"
#include "ta_juce_helpers/opengl/fonts/TaJuceOglFont.h"
#include "ta_juce_helpers/opengl/gradients/TaJuceGradient.h"
#include "ta_juce_helpers/opengl/scroll/TaJuceOglScrollArea.h"
#include "ta_juce_helpers/opengl/textures/TaOglComponentTexture.h"

using namespace juce::gl;

namespace
{
// Holds the surface's render lock while removing the child, so the removal cannot run at the same
// time as any code that takes that lock. Each test calls it last, before its local child is
// destroyed.
void removeChildUnderLock (ShownEditor& shown, juce::Component& child)
{
    const juce::ScopedLock lock (shown.editor.m_surface.m_renderLock);
    shown.editor.m_surface.removeChildComponent (&child);
}
}

TEST (OglDisplay, AChildsFilledRectLandsOnExactlyItsPixels)
{
    ShownEditor shown (160, 120);
    LambdaChild child ([] (LambdaChild& c) {
        c.fillRectColour (c.getLocalBoundsAtOrigin(), juce::Colour (0xffff0000));
        // The 1 x 1 green square at local (0, 0) has to land at frame pixel (30, 20). This shows
        // that child coordinates start at the top left and are offset by the child's bounds.
        c.fillRectColour ({ 0, 0, 1, 1 }, juce::Colour (0xff00ff00));    // origin: top left
    });
    child.setBounds (30, 20, 40, 30);
    shown.show (child);

    const auto image = shown.capture();
    ASSERT_TRUE (image.isValid());
    EXPECT_TRUE (pixelIs (image, 30, 20, 0xff00ff00));
    EXPECT_TRUE (pixelIs (image, 31, 20, 0xffff0000));
    // (69, 49) is 30 + 40 - 1 and 20 + 30 - 1: the last pixel inside the 40 x 30 child.
    EXPECT_TRUE (pixelIs (image, 69, 49, 0xffff0000));
    int wrong = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
        {
            const bool inside = x >= 30 && x < 70 && y >= 20 && y < 50;
            // Every pixel of the frame is compared. Anything outside the child must stay opaque
            // black.
            const auto want = (x == 30 && y == 20) ? 0xff00ff00u : inside ? 0xffff0000u : 0xff000000u;
            wrong += pixelIs (image, x, y, want) ? 0 : 1;
        }
    EXPECT_EQ (wrong, 0);
    EXPECT_EQ (shown.getFirstError(), (GLenum) GL_NO_ERROR);
    removeChildUnderLock (shown, child);
}

// A scroll area shows only its own part of a wider content, moved by the offset, and draws its
// bar in its bottom strip; nothing of the content lands beside it.
TEST (OglDisplay, AScrollAreaClipsItsContentAndDrawsItsBar)
{
    // Six bands, each 50 wide, make the content 300 pixels wide, three times the area's width.
    const juce::uint32 bands[] = { 0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffff00, 0xffff00ff, 0xffffffff };
    LambdaChild content ([&] (LambdaChild& c) {
        for (int k = 0; k < 6; ++k)
            c.fillRectColour ({ 50 * k, 0, 50, c.getHeight() }, juce::Colour (bands[k]));
    });

    ShownEditor shown (160, 120);
    TaJuceOglScrollArea area;
    area.setBar (10, 6, 20);
    area.setColours (juce::Colour (0xff404040), juce::Colour (0xff00ffff), juce::Colour (0xffff8000));
    // The area covers x 40..139 and y 20..79. Its bottom 10 rows (70..79) are the bar strip, so
    // content shows only in rows 20..69.
    area.setBounds (40, 20, 100, 60);
    area.setContent (&content);
    area.setContentWidth (300);
    shown.show (area);

    struct Case { int offset, thumbX; };
    // The thumb is 100 * 100 / 300 = 33 long, and its position is offset * 100 / 300, rounded. An
    // offset of 120 gives 40. An offset of 200 is the last one (300 - 100) and gives 67, which is
    // 100 - 33.
    for (const auto& c : { Case { 0, 0 }, Case { 120, 40 }, Case { 200, 67 } })
    {
        SCOPED_TRACE (c.offset);
        area.setOffset (c.offset);
        const auto image = shown.capture();
        ASSERT_TRUE (image.isValid());

        int wrong = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x)
            {
                juce::uint32 want = 0xff000000;
                if (x >= 40 && x < 140 && y >= 20 && y < 70)
                    want = bands[(x - 40 + c.offset) / 50];
                // The strip rows inside the area are skipped here and checked below. Rows from 80
                // down are not compared at all.
                wrong += (y < 80 && ! (y >= 70 && x >= 40 && x < 140)) && ! pixelIs (image, x, y, want) ? 1 : 0;
            }
        EXPECT_EQ (wrong, 0);

        // The bar, 6 high in the middle of the 10-pixel strip: the thumb (33 long) and the
        // track beside it.
        EXPECT_TRUE (pixelIs (image, 40 + c.thumbX + 16, 20 + 60 - 5, 0xff00ffff));
        // The track is sampled on whichever side the thumb is not. x = 50 is used once the thumb
        // has moved past 20; otherwise x = 130, right of a thumb at 0..32.
        const int trackX = c.thumbX > 20 ? 40 + 10 : 40 + 90;
        EXPECT_TRUE (pixelIs (image, trackX, 20 + 60 - 5, 0xff404040));
        // The 10-row strip spans y 70..79, and the bar is 6 high in its middle (72..77). So y = 71
        // is strip background above the bar, while y = 75 above lies inside the bar.
        EXPECT_TRUE (pixelIs (image, 40 + 50, 20 + 60 - 9, 0xff000000));   // the strip above the bar
    }
    EXPECT_EQ (shown.getFirstError(), (GLenum) GL_NO_ERROR);
    removeChildUnderLock (shown, area);
}

TEST (OglDisplay, NearestTexturesGiveTheirExactColours)
{
    // A 2 x 2 image per format, drawn 16 x 16 with GL_NEAREST: each quarter one exact colour.
    struct Case { const char* what; juce::Image::PixelFormat format; bool dropAlpha; };
    const Case cases[] = { { "ARGB", juce::Image::ARGB, false }, { "RGB", juce::Image::RGB, false },
                           { "ARGB uploaded without alpha", juce::Image::ARGB, true } };
    const juce::uint32 colours[4] = { 0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff };

    std::vector<std::unique_ptr<TaOglComponentTexture>> textures;
    for (const auto& c : cases)
    {
        // Pixel i sits at (i % 2, i / 2): red top left, green top right, blue bottom left, white
        // bottom right. All four are fully opaque, so dropping alpha must not change them.
        juce::Image image (c.format, 2, 2, true, juce::SoftwareImageType());
        for (int i = 0; i < 4; ++i)
            image.setPixelAt (i % 2, i / 2, juce::Colour (colours[i]));
        auto texture = std::make_unique<TaOglComponentTexture>();
        // Nearest filtering makes each texel cover exactly one 8 x 8 quarter of the 16 x 16 quad,
        // with no blending at the sampled centres.
        texture->linearFiltering = false;
        texture->m_dropAlpha = c.dropAlpha;
        // The textures are built before the child and kept in the vector. The paint lambda
        // captures them by reference, so they must outlive every frame.
        texture->setImage (image);
        textures.push_back (std::move (texture));
    }

    ShownEditor shown (160, 120);
    LambdaChild child ([&] (LambdaChild& c) {
        for (size_t i = 0; i < textures.size(); ++i)
        {
            // Each texture is bound to this child's surface before it draws, on every paint.
            textures[i]->bind (c.m_oglComponent.get());
            textures[i]->draw ({ 10 + 30 * (int) i, 10, 16, 16 });
        }
    });
    child.setBounds (0, 0, 160, 120);
    shown.show (child);

    const auto image = shown.capture();
    for (size_t i = 0; i < textures.size(); ++i)
    {
        SCOPED_TRACE (cases[i].what);
        const int x0 = 10 + 30 * (int) i;
        for (int q = 0; q < 4; ++q)
            EXPECT_TRUE (pixelIs (image, x0 + 4 + 8 * (q % 2), 14 + 8 * (q / 2), colours[q]));
    }
    EXPECT_EQ (shown.getFirstError(), (GLenum) GL_NO_ERROR);
    removeChildUnderLock (shown, child);
}

TEST (OglDisplay, TextWithoutSheetIsSolidAndSheetTextStaysInItsBoxes)
{
    ShownEditor shown (160, 120);
    // Both widths are atomics because the paint lambda writes them on the render thread, and the
    // test thread reads them after the capture.
    std::atomic<int> boxWidth { 0 }, sheetWidth { 0 };   // measured on the render thread
    LambdaChild child ([&] (LambdaChild& c) {
        auto* surface = c.m_oglComponent.get();
        auto* noSheet = surface->getFont (5);      // 20 px, no embedded sheet
        boxWidth = noSheet->getStringWidth ("AB");
        noSheet->drawText ({ 10, 10, 100, 21 }, "AB", juce::Colours::white, 0);

        auto* withSheet = surface->getFont (3);    // 14 px
        sheetWidth = withSheet->getStringWidth ("Hg");
        withSheet->drawText ({ 10, 60, 100, 15 }, "Hg", juce::Colours::white, 0);
    });
    child.setBounds (0, 0, 160, 120);
    shown.show (child);

    const auto image = shown.capture();
    ASSERT_GT (boxWidth, 0);
    int wrong = 0;
    // The scan covers the 21-row box plus a 5-pixel margin on every side. Text from the sheetless
    // font must fill its whole box in white and light nothing around it.
    for (int y = 5; y < 40; ++y)
        for (int x = 5; x < 10 + boxWidth + 5; ++x)
        {
            const bool inside = x >= 10 && x < 10 + boxWidth && y >= 10 && y < 31;
            wrong += pixelIs (image, x, y, inside ? 0xffffffffu : 0xff000000u) ? 0 : 1;
        }
    EXPECT_EQ (wrong, 0);

    // Sheet text: ink inside the two glyph boxes, nothing around them.
    int ink = 0, outside = 0;
    for (int y = 55; y < 80; ++y)
        for (int x = 5; x < 10 + sheetWidth + 5; ++x)
        {
            // Any brightness above zero counts as ink. Sheet glyphs have no fixed shape to compare
            // against, only a box they must stay inside.
            const bool lit = image.getPixelAt (x, y).getBrightness() > 0.0f;
            const bool inBox = x >= 10 && x < 10 + sheetWidth && y >= 60 && y < 75;
            ink += (lit && inBox) ? 1 : 0;
            outside += (lit && ! inBox) ? 1 : 0;
        }
    // More than 20 lit pixels inside the box shows the glyphs were actually drawn, not just left
    // blank.
    EXPECT_GT (ink, 20);
    EXPECT_EQ (outside, 0);
    EXPECT_EQ (shown.getFirstError(), (GLenum) GL_NO_ERROR);
    removeChildUnderLock (shown, child);
}

TEST (OglDisplay, GradientCornersKeepTheirColours)
{
    ShownEditor shown (200, 160);
    TaJuceGradient gradient;
    gradient.m_topLeft = juce::Colour (0xffff0000);
    gradient.m_topRight = juce::Colour (0xff00ff00);
    gradient.m_bottomLeft = juce::Colour (0xff0000ff);
    gradient.m_bottomRight = juce::Colour (0xffffffff);
    gradient.setBounds (0, 0, 200, 160);
    shown.show (gradient);

    const auto image = shown.capture();
    // The four samples are the frame's extreme pixels: column 199 and row 159 are the last of 200
    // x 160.
    EXPECT_TRUE (pixelIs (image, 0, 0, 0xffff0000, 2));
    EXPECT_TRUE (pixelIs (image, 199, 0, 0xff00ff00, 2));
    EXPECT_TRUE (pixelIs (image, 0, 159, 0xff0000ff, 2));
    EXPECT_TRUE (pixelIs (image, 199, 159, 0xffffffff, 2));
    EXPECT_EQ (shown.getFirstError(), (GLenum) GL_NO_ERROR);
    removeChildUnderLock (shown, gradient);
}

TEST (OglDisplay, TheContextIsACompatibilityProfileOfARecentDriver)
{
    ShownEditor shown (40, 30);
    std::atomic<int> compatible { -1 };
    juce::String version, extensions;
    juce::CriticalSection lock;
    // Paint runs on the render thread, and only the first frame queries the driver; later frames
    // return at once. The lock guards the two strings, which the test thread reads afterwards.
    LambdaChild child ([&] (LambdaChild&) {
        if (compatible.load() >= 0)
            return;
        const juce::ScopedLock sl (lock);
        version = reinterpret_cast<const char*> (TaOglGL::glGetString (GL_VERSION));
        extensions = reinterpret_cast<const char*> (TaOglGL::glGetString (GL_EXTENSIONS));
        compatible = TaOglDriverCheck::checkCompatibilityProfile() ? 1 : 0;
    });
    child.setBounds (0, 0, 40, 30);
    shown.show (child);
    // The test polls until a frame has run the check. Asserting here stops the expectations below
    // from reading strings that were never filled.
    ASSERT_TRUE (waitUntil ([&] { return compatible.load() >= 0; }));

    EXPECT_EQ (compatible.load(), 1);
    {
        const juce::ScopedLock sl (lock);
        // The driver's own version and extension strings are passed to the warning check.
        // Streaming the version prints it if the check fails.
        EXPECT_FALSE (TaOglDriverCheck::needsOpenGLWarning (version, extensions)) << version;
    }
    EXPECT_EQ (shown.getFirstError(), (GLenum) GL_NO_ERROR);
    removeChildUnderLock (shown, child);
}
