/*
 * Free functions for the shared control conventions; their only state is a host-name override that
 * tests set and isHostProTools checks before the real host path.
 */
#include "ta_juce_helpers/controls/TaJuceControlHelpers.h"

namespace
{
// A function-local static is built on first use, so no other translation unit's static
// initialisation can reach it too early.
juce::String& hostNameOverride()
{
    static juce::String name;
    return name;
}
}

int ta::valueIndex (float value) noexcept
{
    // Example: 0.4996 gives 500.1, index 500; 1.2 gives 1200.5, capped at 1000. scaled != scaled
    // holds only for a NaN.
    const float scaled = value * 1000.0f + 0.5f;
    if (scaled != scaled)
        return 0;
    if (scaled >= 1000.0f)
        return 1000;
    // Very negative inputs stop at -1e9 so the int cast stays within int's range.
    if (scaled <= -1.0e9f)
        return -1000000000;
    return (int) scaled;   // truncates towards zero
}

float ta::valueOfIndex (int index) noexcept
{
    return (float) juce::jmin (index, 1000) / 1000.0f;
}

bool ta::isProToolsHostName (const juce::String& fileName)
{
    return fileName.containsIgnoreCase ("Pro Tools") || fileName.containsIgnoreCase ("ProTools");
}

bool ta::isHostProTools()
{
    const auto& overrideName = hostNameOverride();
    if (overrideName.isNotEmpty())
        return isProToolsHostName (overrideName);
    return isProToolsHostName (juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFileName());
}

void ta::setHostApplicationNameForTesting (const juce::String& fileName)
{
    hostNameOverride() = fileName;
}

bool ta::isResetModifierHeld (juce::ModifierKeys mods, bool proTools) noexcept
{
    return proTools ? mods.isAltDown() : mods.isCtrlDown();
}

float ta::getDragSpeedFactor (juce::ModifierKeys mods, bool proTools) noexcept
{
    return (proTools ? mods.isCtrlDown() : mods.isShiftDown()) ? 0.1f : 1.0f;
}

juce::Colour ta::lightenColour (juce::Colour c) noexcept
{
    return c.interpolatedWith (juce::Colours::white, 0.2f);
}

juce::Colour ta::addColoursSaturated (juce::Colour a, juce::Colour b) noexcept
{
    // Summed as int before capping: 200 + 100 gives 255 rather than a wrapped 44.
    const auto add = [] (juce::uint8 x, juce::uint8 y) { return (juce::uint8) juce::jmin (255, (int) x + (int) y); };
    return juce::Colour (add (a.getRed(), b.getRed()), add (a.getGreen(), b.getGreen()),
                         add (a.getBlue(), b.getBlue()), add (a.getAlpha(), b.getAlpha()));
}

juce::Image ta::getImageStripFrame (const juce::Image& strip, int frame, int frameCount)
{
    if (! strip.isValid())
        return {};
    if (frameCount < 1)
        return strip;

    // A 300 px strip of 3 frames gives h = 100, so frame 2 covers rows 200 to 299.
    const int h = strip.getHeight() / frameCount;
    if (h <= 0)
        return {};   // a strip lower than its frame count has no pixels per frame
    return strip.getClippedImage ({ 0, frame * h, strip.getWidth(), h });
}
