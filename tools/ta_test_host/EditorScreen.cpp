/*
 * Screen helpers for editor checks turn layout rectangles into screen coordinates through
 * EditorRack::toScreen and read pixels with captureScreen. Most of them poll with waitUntil until
 * a screen condition holds or the timeout passes. Typed entry combines XTestDriver keys with
 * isTextEntryOpenAt's window tests, and savedProductAttribute reads one attribute from an
 * instance's saved chunk.
 */
#include "EditorScreen.h"

#include "PluginState.h"
#include "ScreenCapture.h"

namespace tahost
{

juce::Rectangle<int> onScreen (const EditorRack& rack, int index, const Layout::Rect& r)
{
    // Only the origin moves; the size is kept. Rect (20,30,40,10) on an editor at (100,200) gives
    // (120,230,40,10).
    return { rack.toScreen (index, { r.x, r.y }).x, rack.toScreen (index, { r.x, r.y }).y, r.w, r.h };
}

juce::Point<int> centreOnScreen (const EditorRack& rack, int index, const Layout::Rect& r)
{
    return rack.toScreen (index, { r.centreX(), r.centreY() });
}

juce::Colour pixelAt (const XDisplay& display, juce::Point<int> p)
{
    const auto image = captureScreen (display, { p.x, p.y, 1, 1 });
    // isNear compares only red, green and blue, so to it a failed read looks black.
    return image.isValid() ? image.getPixelAt (0, 0) : juce::Colours::transparentBlack;
}

juce::Rectangle<int> readoutText (const EditorRack& rack, int editor, const Layout::ChannelColumns& columns, int channel)
{
    // reduced (2) drops the readout's border.
    return onScreen (rack, editor, Layout::delayReadout (columns, channel)).reduced (2);
}

bool waitInEveryEditor (EditorRack& rack, const XDisplay& display, juce::Point<int> editorPoint,
                        const std::function<bool (juce::Colour)>& test, int timeoutMs)
{
    return waitUntil ([&]
    {
        // Every editor must pass in the same poll; one failing pixel retries the whole pass.
        for (int e = 0; e < rack.getNumEditors(); ++e)
            if (! test (pixelAt (display, rack.toScreen (e, editorPoint))))
                return false;
        return true;
    }, timeoutMs);
}

bool isNear (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

bool waitForPixel (const XDisplay& display, juce::Point<int> p, juce::Colour colour, int tolerance, int timeoutMs)
{
    return waitUntil ([&] { return isNear (pixelAt (display, p), colour, tolerance); }, timeoutMs);
}

bool waitForChange (const XDisplay& display, juce::Rectangle<int> area, const juce::Image& before, int minPixels, int timeoutMs)
{
    // 8 is handed to countDifferentPixels; strictly more than minPixels pixels must differ.
    return waitUntil ([&] { return countDifferentPixels (captureScreen (display, area), before, 8) > minPixels; }, timeoutMs);
}

bool waitUntilStill (const XDisplay& display, juce::Rectangle<int> area, int quietMs, int timeoutMs)
{
    auto last = captureScreen (display, area);
    auto stillSince = juce::Time::getMillisecondCounterHiRes();
    return waitUntil ([&]
    {
        auto now = captureScreen (display, area);
        const auto t = juce::Time::getMillisecondCounterHiRes();
        // Any change compared with the latest capture restarts the quiet period. With quietMs 300,
        // a change at t=1000 means true comes no sooner than t=1300.
        if (countDifferentPixels (now, last, 8) > 0)
        {
            last = now;
            stillSince = t;
        }
        return t - stillSince >= quietMs;
    }, timeoutMs);
}

bool isTextEntryOpenAt (const EditorRack& rack, const XDisplay& display, int index, juce::Point<int> p)
{
    const auto host = rack.getWindow (index).getXWindow();
    const auto under = display.getWindowAt (p);
    // The window at the point must not be the root, must lie outside the host window's tree, and
    // must not share the host's owner.
    return host != 0 && under != display.getRootWindow() && ! display.isInside (under, host)
        && ! display.haveSameOwner (under, host);
}

juce::String typeIntoTextEntry (XTestDriver& input, const EditorRack& rack, int index, juce::Point<int> p,
                                const juce::String& text, const std::function<bool()>& done)
{
    auto& display = input.getDisplay();

    if (! waitUntil ([&] { return isTextEntryOpenAt (rack, display, index, p); }))
        return "the text entry did not open";

    // Selecting everything first makes the typed text replace what the entry holds.
    input.key ("ctrl+a");
    if (! input.typeText (text))
        return "the keyboard map cannot type '" + text + "'";

    // Return ends the edit once the entry has been open for half a second: press it again
    // until the plug-in has taken the text.
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        input.key ("Return");
        if (waitUntil (done, 400))
            break;
    }

    // The loop can also end by running out of attempts, so done is checked once more.
    if (! done())
        return "typing '" + text + "' and Return changed nothing";

    if (! waitUntil ([&] { return ! isTextEntryOpenAt (rack, display, index, p); }))
        return "the text entry stayed open after Return";

    return {};
}

juce::String savedProductAttribute (juce::AudioPluginInstance& instance, PluginFormatKind kind, const juce::String& name)
{
    juce::MemoryBlock chunk;
    juce::String error;
    // On failure the error text, in angle brackets, comes back in place of the attribute.
    if (! getPluginChunk (instance, kind, chunk, error))
        return "<" + error + ">";
    return productAttribute (chunk, name);
}

} // namespace tahost
