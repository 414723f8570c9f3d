#pragma once

#include "OglTestSupport.h"
#include "support/FrameProbe.h"

/** An editor on the desktop at (0, 0) whose surface renders under Xvfb, watched by a frame
    probe (tests/support/FrameProbe: the back buffer read after a frame, glGetError after
    every frame). Waits count frames, never milliseconds. */
class ShownEditor
{
public:
    explicit ShownEditor (int w = 160, int h = 120);
    ~ShownEditor();

    /** Adds a drawn child and switches rendering on. */
    void show (TaOglChildComponent& child);

    bool waitForFrames (int n)                  { return probe.waitForFrames (n); }

    /** Waits until the X server has handled every request made so far and JUCE's loop has
        taken every event that came back (the surface's event-loop wake brings them in at the
        blanks). JUCE answers each exposure of a surface's window (its first showing, a window
        moved off it) with a frame of its own, whenever the event reaches the loop: a test that
        counts frames waits here before it expects none. False without a GL context yet. */
    bool waitForWindowEvents();
    juce::Image capture (int settleFrames = 2)  { return probe.capture (settleFrames); }
    GLenum getFirstError() const noexcept       { return probe.getFirstError(); }

    TestOglEditor editor;

private:
    tatest::FrameProbe probe { editor.m_surface };   // destroyed before the editor
};

using tatest::waitUntil;
using tatest::pixelIs;
