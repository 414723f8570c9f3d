#pragma once

// Shared by the benchmarks that draw through a real OpenGL surface under Xvfb: the display's
// set-up, a bare editor that owns a surface and times its frames, and the measuring loop.

#include "ta_juce_helpers/opengl/TaOglComponent.h"
#include "ta_juce_helpers/opengl/gl/TaOglGL.h"

#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>

namespace ta_bench
{
inline int ignoreXError (Display*, XErrorEvent*) { return 0; }

/** Xlib made thread-safe before JUCE opens the display, X errors ignored; false (with a
    message) without a display. */
inline bool setUpDisplay()
{
    XInitThreads();
    XSetErrorHandler (ignoreXError);
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        std::fprintf (stderr, "ERROR: no display (run it through tools/xvfb_session.sh)\n");
        return false;
    }
    return true;
}

/** An editor that is only a surface: its underlay starts a frame's clock, the surface's
    after-frame hook stops it (both on the render thread, under the render lock). */
class BenchEditor : public juce::Component, public TaOglEditorInterface
{
public:
    BenchEditor (int w, int h)
    {
        addAndMakeVisible (surface);
        setSize (w, h);
        surface.setOwner (this);
        surface.setAfterFrameHook ([this] (TaOglComponent&) {
            const double now = juce::Time::getMillisecondCounterHiRes();
            if (measuring.load())
            {
                totalMs += now - frameStart;
                ++frames;
            }
        });
    }

    ~BenchEditor() override
    {
        surface.stopRendering();
        surface.detachOpenGLContext();
    }

    void resized() override                                 { surface.setBounds (getLocalBounds()); }
    TaOglComponent* getOglComponent() noexcept override     { return &surface; }
    TaJuceProcessorBase* getProcessor() noexcept override   { return nullptr; }
    juce::Component& getEditorComponent() noexcept override { return *this; }
    bool isEditorTimerRunning() const noexcept override     { return true; }
    void startEditorTimer() override                        {}
    void renderUnderlay() override
    {
        frameStart = juce::Time::getMillisecondCounterHiRes();
        TaOglGL::glClear (juce::gl::GL_COLOR_BUFFER_BIT);
    }

    TaOglComponent surface;
    std::atomic<bool> measuring { false };
    double frameStart = 0.0, totalMs = 0.0;
    int frames = 0;
};

struct FrameResult { double msPerFrame, framesPerSecond; };

/** Twenty frames to warm up (texture uploads), then the mean time in the render callback of
    numFrames frames and the frame rate reached meanwhile. */
inline FrameResult measureFrames (BenchEditor& editor, int numFrames)
{
    const auto settle = editor.surface.getNumRenderedFrames() + 20;
    while (editor.surface.getNumRenderedFrames() < settle)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    {
        const juce::ScopedLock lock (editor.surface.m_renderLock);
        editor.totalMs = 0.0;
        editor.frames = 0;
        editor.measuring = true;
    }
    const double start = juce::Time::getMillisecondCounterHiRes();
    while (true)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        const juce::ScopedLock lock (editor.surface.m_renderLock);
        if (editor.frames >= numFrames)
        {
            editor.measuring = false;
            const double elapsed = juce::Time::getMillisecondCounterHiRes() - start;
            return { editor.totalMs / editor.frames, editor.frames * 1000.0 / elapsed };
        }
    }
}
} // namespace ta_bench
