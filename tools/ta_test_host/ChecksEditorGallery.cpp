// The display gallery (tools/gallery) as a real plug-in: its editor shows every meter, graph and
// surround display of the analysis toolkit, fed from the known signal its processor makes
// while the host plays. Every display must draw (pixels that are not the editor's background,
// in several colours) and keep moving for ten seconds; a screenshot of each is kept.
#include "CheckHelpers.h"

#include "EditorRack.h"
#include "ScreenCapture.h"
#include "XTestDriver.h"
#include "support/ProcessIdle.h"
#include "tools/gallery/GalleryLayout.h"

namespace tahost
{

namespace
{
constexpr double animationSeconds = 10.0;
constexpr double captureEverySeconds = 1.0;
constexpr int firstFramesTimeoutMs = 60000;      // generous: a loaded two-core machine draws slowly
constexpr int minDrawnPermille = 10;             // of a display's area not the background
constexpr int minColours = 3;

using GalleryLayout::displays;
constexpr int numDisplays = GalleryLayout::numDisplays;

juce::Rectangle<int> displayArea (int index)
{
    const auto& d = displays[index];
    return { d.x, d.y, d.width, d.height };
}

/** Pixels of the image that differ from the editor's background by more than a little. */
int countNotBackground (const juce::Image& image)
{
    const auto background = juce::Colour (GalleryLayout::backgroundColour);
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            count += std::abs (p.getRed() - background.getRed()) + std::abs (p.getGreen() - background.getGreen())
                         + std::abs (p.getBlue() - background.getBlue()) > 24 ? 1 : 0;
        }
    return count;
}

bool showsSomething (const juce::Image& image)
{
    return image.isValid() && countNotBackground (image) * 1000 >= image.getWidth() * image.getHeight() * minDrawnPermille
        && countColours (image, minColours) >= minColours;
}

/** Each display's part of a capture of the whole editor. */
std::vector<juce::Image> splitIntoDisplays (const juce::Image& editor)
{
    std::vector<juce::Image> parts;
    for (int i = 0; i < numDisplays; ++i)
        parts.push_back (editor.isValid() ? editor.getClippedImage (displayArea (i)).createCopy() : juce::Image());
    return parts;
}
} // namespace

//==============================================================================
void checkEditorGallery (CheckContext& ctx)
{
    auto display = openDisplay (ctx);
    if (display == nullptr)
        return;

    XTestDriver input (*display);
    input.parkPointer();

    EditorRack rack (ctx, *display);
    RackOptions options;
    options.numInstances = 1;
    options.recordSeconds = 2.0;
    options.timeoutMs = firstFramesTimeoutMs;

    if (! rack.open (options))
        return;

    if (const auto name = rack.getInstance (0).getName(); name != "TARVO Display Gallery")
        return ctx.fail ("this check needs the display gallery plug-in (tools/gallery), not '" + name + "'");

    const auto editorArea = rack.getEditorScreenBounds (0);
    if (editorArea.getWidth() != GalleryLayout::editorWidth || editorArea.getHeight() != GalleryLayout::editorHeight)
        return ctx.fail ("the editor is " + editorArea.toString() + ", the gallery's layout "
                         + juce::String (GalleryLayout::editorWidth) + " x " + juce::String (GalleryLayout::editorHeight));

    // Every display draws: its area is not the background and holds a few colours.
    std::vector<juce::Image> parts;
    const bool allDrawn = waitUntil ([&]
    {
        parts = splitIntoDisplays (captureScreen (*display, editorArea));
        return std::all_of (parts.begin(), parts.end(), [] (const juce::Image& p) { return showsSomething (p); });
    }, firstFramesTimeoutMs);

    if (! allDrawn)
        for (int i = 0; i < numDisplays; ++i)
            if (! showsSomething (parts[(size_t) i]))
                ctx.fail (juce::String (displays[i].name) + " shows nothing but the background within "
                          + juce::String (firstFramesTimeoutMs / 1000) + " s");

    // Ten seconds of the signal: each display must change between captures (counted per
    // display; how many captures fit depends on the machine, never a frame rate).
    const auto blocksBefore = rack.getPlayback().getBlockCount();
    std::vector<int> changes ((size_t) numDisplays, 0);
    int captures = 0;
    const double start = juce::Time::getMillisecondCounterHiRes();
    while (juce::Time::getMillisecondCounterHiRes() - start < animationSeconds * 1000.0)
    {
        tatest::runMessageLoopFor (captureEverySeconds);
        auto next = splitIntoDisplays (captureScreen (*display, editorArea));
        ++captures;
        for (int i = 0; i < numDisplays; ++i)
            if (countDifferentPixels (parts[(size_t) i], next[(size_t) i]) > 0)
                ++changes[(size_t) i];
        parts = std::move (next);
    }

    const auto blocks = rack.getPlayback().getBlockCount() - blocksBefore;
    ctx.note (juce::String (blocks) + " blocks played in " + juce::String (animationSeconds, 0) + " s; "
              + juce::String (captures) + " captures");
    if (blocks <= 0)
        ctx.fail ("the host played no blocks");

    juce::StringArray counts;
    for (int i = 0; i < numDisplays; ++i)
    {
        counts.add (juce::String (displays[i].name) + " " + juce::String (changes[(size_t) i]));
        if (changes[(size_t) i] == 0)
            ctx.fail (juce::String (displays[i].name) + " did not change in " + juce::String (animationSeconds, 0) + " s");
    }
    ctx.note ("captures that changed, per display: " + counts.joinIntoString (", "));

    const auto editor = captureScreen (*display, editorArea);
    ctx.saveScreenshot (editor, "gallery");
    for (int i = 0; i < numDisplays; ++i)
        ctx.saveScreenshot (editor.getClippedImage (displayArea (i)).createCopy(), displays[i].name);

    rack.close();
}

} // namespace tahost
