/*
 * Waits for and inspects frames of an OpenGL surface. waitUntil checks a condition, then pumps the
 * message loop in 2 ms slices until it holds or the time-out passes. FrameProbe hooks the
 * surface's after-frame callback. onFrame keeps the first GL error and, once a capture is pending
 * and enough frames have passed, reads the frame into a juce::Image and clears the request flag
 * that capture waits on. m_imageLock guards handing over that image. The pixel helpers compare
 * red, green and blue only, never alpha.
 */
#include "support/FrameProbe.h"

#include "ta_juce_helpers/opengl/gl/TaOglGL.h"

#include <vector>

using namespace juce::gl;

namespace tatest
{
bool waitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    // The condition is checked before the deadline, so one that already holds returns true even
    // with a zero time-out.
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        // Pumping lets message-thread work, such as frame requests, make progress between checks.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }
    return true;
}

bool hasBrightPixel (const juce::Image& image, juce::Rectangle<int> area, int level)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // Each channel must be strictly above level: with level 200, (201, 201, 201) counts
            // but (255, 255, 200) does not.
            if (c.getRed() > level && c.getGreen() > level && c.getBlue() > level)
                return true;
        }
    return false;
}

::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::uint32 argb, int tolerance)
{
    if (! image.isValid())
        return ::testing::AssertionFailure() << "no image";
    const auto c = image.getPixelAt (x, y);
    const juce::Colour want (argb);
    // Only a difference strictly greater than tolerance fails: tolerance 2 accepts 100 against 102
    // but rejects 103.
    const auto off = [tolerance] (int a, int b) { return std::abs (a - b) > tolerance; };
    if (off (c.getRed(), want.getRed()) || off (c.getGreen(), want.getGreen()) || off (c.getBlue(), want.getBlue()))
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << c.toDisplayString (false)
                                             << ", wanted " << want.toDisplayString (false);
    return ::testing::AssertionSuccess();
}

int countDifferentPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int tolerance)
{
    // An area that does not lie inside both images counts whole: a 10 by 10 area gives 100.
    if (! a.isValid() || ! b.isValid() || ! a.getBounds().contains (area) || ! b.getBounds().contains (area))
        return area.getWidth() * area.getHeight();

    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            // A pixel counts once, however many channels differ.
            n += (std::abs (p.getRed() - q.getRed()) > tolerance || std::abs (p.getGreen() - q.getGreen()) > tolerance
                  || std::abs (p.getBlue() - q.getBlue()) > tolerance) ? 1 : 0;
        }
    return n;
}

//==============================================================================
FrameProbe::FrameProbe (TaOglComponent& surface)
    : m_surface (surface)
{
    // The hook captures this; the destructor clears it, so the surface never calls a destroyed
    // probe.
    m_surface.setAfterFrameHook ([this] (TaOglComponent& s) { onFrame (s); });
}

FrameProbe::~FrameProbe()
{
    m_surface.setAfterFrameHook ({});
}

bool FrameProbe::waitForFrames (int n)
{
    // A surface draws only when asked: the probe asks for the frames it waits for.
    const auto target = m_surface.getNumRenderedFrames() + (juce::uint64) n;
    // The target is relative to the current count, so frames drawn before the call do not count.
    return waitUntil ([&]
    {
        m_surface.requestFrame();
        return m_surface.getNumRenderedFrames() >= target;
    });
}

juce::Image FrameProbe::capture (int settleFrames)
{
    {
        const juce::ScopedLock lock (m_imageLock);
        // Clearing first makes a time-out return an invalid image, not an earlier capture.
        m_captured = {};
    }
    // The target is set before the flag, so onFrame never sees a request with a stale target. With
    // 10 frames drawn and settleFrames 2, the first frame whose count reaches 12 is captured.
    m_captureAfterFrame = m_surface.getNumRenderedFrames() + (juce::uint64) settleFrames;
    m_captureRequested = true;
    waitUntil ([&]
    {
        m_surface.requestFrame();
        return ! m_captureRequested.load();
    });

    const juce::ScopedLock lock (m_imageLock);
    return m_captured;
}

void FrameProbe::onFrame (TaOglComponent& surface)
{
    // Only the first error is kept; later frames' errors are read but dropped.
    const auto error = TaOglGL::glGetError();
    if (error != GL_NO_ERROR && m_firstError.load() == GL_NO_ERROR)
        m_firstError = error;

    if (! m_captureRequested.load() || surface.getNumRenderedFrames() < m_captureAfterFrame.load())
        return;

    // Reads physical pixels: a 200 by 100 surface at scale 2 gives a 400 by 200 image.
    const double scale = surface.getContext().getRenderingScale();
    const int w = juce::roundToInt (surface.getWidth() * scale), h = juce::roundToInt (surface.getHeight() * scale);
    std::vector<juce::uint8> rgba ((size_t) (w * h * 4));
    // An alignment of 1 keeps rows tightly packed, matching the (row * w + x) * 4 indexing below.
    TaOglGL::glPixelStorei (GL_PACK_ALIGNMENT, 1);
    TaOglGL::glReadPixels (0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());

    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    {
        juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const auto* p = &rgba[(size_t) (((h - 1 - y) * w + x) * 4)];   // GL rows run bottom-up
                // Alpha is forced opaque, whatever the back buffer holds.
                data.setPixelColour (x, y, juce::Colour (p[0], p[1], p[2], (juce::uint8) 255));
            }
    }

    // The image is stored before the flag clears, so when capture sees the flag false, it finds
    // the image.
    const juce::ScopedLock lock (m_imageLock);
    m_captured = image;
    m_captureRequested = false;
}
} // namespace tatest
