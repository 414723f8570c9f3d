#pragma once

// Frames of an OpenGL surface on the desktop under Xvfb, for display tests: waits that count
// frames or poll conditions (never a fixed sleep), the back buffer read after a frame, and
// pixel comparisons. Used by the controls' and the product editor's display tests.

#include "ta_juce_helpers/opengl/TaOglComponent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace tatest
{
/** Pumps the message loop until the condition holds (false after the generous time-out). */
bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 60000);

/** The pixel's red, green and blue are within `tolerance` of argb's. */
::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::uint32 argb, int tolerance = 0);

/** Pixels of `area` whose red, green or blue differ by more than `tolerance` between two
    frames (every pixel of the area counts as different when either image lacks it). */
int countDifferentPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int tolerance = 0);
/** Whether any pixel of the area is brighter than 'level' in every channel. */
bool hasBrightPixel (const juce::Image& image, juce::Rectangle<int> area, int level);

/** Watches a surface's frames: counts them, reads the back buffer after a frame (rows flipped
    so that y grows downwards) and keeps the first GL error seen at the end of a frame. A
    surface draws only when asked: waiting for frames and capturing ask for frames while they
    wait (tests of what asks for frames by itself count getNumRenderedFrames instead). Destroy
    it before the surface. */
class FrameProbe
{
public:
    explicit FrameProbe (TaOglComponent& surface);
    ~FrameProbe();

    bool waitForFrames (int n);
    /** The frame drawn after at least 'settleFrames' further frames; invalid on time-out. */
    juce::Image capture (int settleFrames = 2);
    GLenum getFirstError() const noexcept   { return m_firstError.load(); }

private:
    void onFrame (TaOglComponent& surface);

    TaOglComponent& m_surface;
    std::atomic<GLenum> m_firstError { 0 };
    std::atomic<bool> m_captureRequested { false };
    std::atomic<juce::uint64> m_captureAfterFrame { 0 };
    juce::CriticalSection m_imageLock;
    juce::Image m_captured;
};
} // namespace tatest
