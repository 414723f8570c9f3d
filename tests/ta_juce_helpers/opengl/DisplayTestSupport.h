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
    juce::Image capture (int settleFrames = 2)  { return probe.capture (settleFrames); }
    GLenum getFirstError() const noexcept       { return probe.getFirstError(); }

    TestOglEditor editor;

private:
    tatest::FrameProbe probe { editor.m_surface };   // destroyed before the editor
};

using tatest::waitUntil;
using tatest::pixelIs;
