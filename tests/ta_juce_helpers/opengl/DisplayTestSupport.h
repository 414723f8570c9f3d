#pragma once

#include "OglTestSupport.h"

/** An editor on the desktop at (0, 0) whose surface renders under Xvfb, with a hook that reads
    the back buffer after a frame (rows flipped, so y grows downwards) and checks glGetError
    after every frame. Waits count frames, never milliseconds. */
class ShownEditor
{
public:
    explicit ShownEditor (int w = 160, int h = 120);
    ~ShownEditor();

    /** Adds a drawn child and switches rendering on. */
    void show (TaOglChildComponent& child);

    /** Pumps the message loop until the surface has drawn n more frames (false after a
        generous time-out). */
    bool waitForFrames (int n);

    /** The frame drawn after at least 'settleFrames' further frames; null on time-out. */
    juce::Image capture (int settleFrames = 2);

    /** The first GL error seen at the end of a frame, GL_NO_ERROR if none. */
    GLenum getFirstError() const noexcept   { return m_firstError.load(); }

    TestOglEditor editor;

private:
    void onFrame (TaOglComponent& surface);

    std::atomic<GLenum> m_firstError { 0 };
    std::atomic<bool> m_captureRequested { false };
    std::atomic<juce::uint64> m_captureAfterFrame { 0 };
    juce::CriticalSection m_imageLock;
    juce::Image m_captured;
};

/** Waits with the message loop running until the condition holds (false after the time-out). */
bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 60000);

::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::uint32 argb, int tolerance = 0);
