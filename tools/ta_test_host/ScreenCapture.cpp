#include "ScreenCapture.h"

#include <set>

// X11 after JUCE: its macros (None, KeyPress, Status, ...) must not reach JUCE's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tahost
{

namespace
{
/** Scales a masked channel value to 8 bits. */
juce::uint8 channel (unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;

    int shift = 0;

    while (((mask >> shift) & 1) == 0)
        ++shift;

    const auto max = mask >> shift;
    return (juce::uint8) (((pixel & mask) >> shift) * 255 / max);
}
} // namespace

juce::Image captureScreen (const XDisplay& display, juce::Rectangle<int> area)
{
    const auto screen = display.getScreenBounds();
    area = area.isEmpty() ? screen : area.getIntersection (screen);

    if (area.isEmpty())
        return {};

    auto* x = static_cast<Display*> (display.getNativeDisplay());
    display.sync();
    auto* xImage = XGetImage (x, (::Window) display.getRootWindow(), area.getX(), area.getY(),
                              (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap);

    if (xImage == nullptr)
        return {};

    juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), false);

    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

        for (int py = 0; py < area.getHeight(); ++py)
        {
            for (int px = 0; px < area.getWidth(); ++px)
            {
                const auto value = XGetPixel (xImage, px, py);
                pixels.setPixelColour (px, py, juce::Colour (channel (value, xImage->red_mask),
                                                             channel (value, xImage->green_mask),
                                                             channel (value, xImage->blue_mask)));
            }
        }
    }

    XDestroyImage (xImage);
    return image;
}

int countDifferentPixels (const juce::Image& a, const juce::Image& b, int tolerance)
{
    if (a.getBounds() != b.getBounds())
        return juce::jmax (a.getWidth() * a.getHeight(), b.getWidth() * b.getHeight());

    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);
    int count = 0;

    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto ca = pa.getPixelColour (x, y), cb = pb.getPixelColour (x, y);

            if (std::abs (ca.getRed() - cb.getRed()) > tolerance
                || std::abs (ca.getGreen() - cb.getGreen()) > tolerance
                || std::abs (ca.getBlue() - cb.getBlue()) > tolerance
                || std::abs (ca.getAlpha() - cb.getAlpha()) > tolerance)
                ++count;
        }
    }

    return count;
}

int countColours (const juce::Image& image, int limit)
{
    if (! image.isValid())
        return 0;

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    std::set<juce::uint32> colours;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (colours.insert (pixels.getPixelColour (x, y).getARGB()).second && (int) colours.size() >= limit)
                return limit;

    return (int) colours.size();
}

} // namespace tahost
