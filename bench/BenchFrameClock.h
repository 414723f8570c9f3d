#pragma once

// Timing of OpenGL frames for the frame benchmarks (they need a display: run them through
// tools/xvfb_session.sh): the time from the owner's underlay to the end of the frame (before
// the swap), and the frames per second drawn when every turn of the message loop asks for one.

#include "ta_juce_helpers/opengl/TaOglComponent.h"
#include "ta_juce_helpers/opengl/gl/TaOglGL.h"

#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>

namespace bench
{
/** Time spent in frames of a surface: started by the owner's underlay (start), ended by the
    surface's after-frame hook (both on the render thread, under the render lock). */
struct FrameClock
{
    void start() noexcept   { frameStart = juce::Time::getMillisecondCounterHiRes(); }

    void attach (TaOglComponent& surface)
    {
        surface.setAfterFrameHook ([this] (TaOglComponent&)
        {
            if (measuring.load())
            {
                totalMs += juce::Time::getMillisecondCounterHiRes() - frameStart;
                ++frames;
            }
        });
    }

    std::atomic<bool> measuring { false };
    double frameStart = 0.0, totalMs = 0.0;
    int frames = 0;
};

/** A surface on a window of its own, its frames timed: the underlay clears and starts the
    clock; what is added to the surface draws. Drawn components find the processor (sample
    rates) that the window was given. */
class SurfaceWindow : public juce::Component, public TaOglEditorInterface
{
public:
    SurfaceWindow (int width, int height, TaJuceProcessorBase* processor = nullptr)
        : m_processor (processor)
    {
        addAndMakeVisible (surface);
        setSize (width, height);
        surface.setOwner (this);
        clock.attach (surface);
    }

    ~SurfaceWindow() override
    {
        surface.setAfterFrameHook ({});
        surface.stopRendering();
        surface.detachOpenGLContext();
    }

    void resized() override                                 { surface.setBounds (getLocalBounds()); }
    TaOglComponent* getOglComponent() noexcept override     { return &surface; }
    TaJuceProcessorBase* getProcessor() noexcept override   { return m_processor; }
    juce::Component& getEditorComponent() noexcept override { return *this; }
    bool isEditorTimerRunning() const noexcept override     { return true; }
    void startEditorTimer() override                        {}
    void renderUnderlay() override
    {
        clock.start();
        TaOglGL::glClear (juce::gl::GL_COLOR_BUFFER_BIT);
    }

    TaOglComponent surface;
    FrameClock clock;

private:
    TaJuceProcessorBase* m_processor;
};

struct FrameResult { double msPerFrame, framesPerSecond; };

/** Lets 20 frames settle (textures and font sheets uploaded), then times numFrames frames
    while the message loop runs, a frame asked for at every turn of the loop (surfaces draw on
    request only, paced at the display's rate: 60 a second under Xvfb). */
inline FrameResult measureFrames (TaOglComponent& surface, FrameClock& clock, int numFrames)
{
    auto& mm = *juce::MessageManager::getInstance();
    const auto settle = surface.getNumRenderedFrames() + 20;
    while (surface.getNumRenderedFrames() < settle)
    {
        surface.requestFrame();
        mm.runDispatchLoopUntil (5);
    }

    {
        const juce::ScopedLock lock (surface.m_renderLock);
        clock.totalMs = 0.0;
        clock.frames = 0;
        clock.measuring = true;
    }
    const double start = juce::Time::getMillisecondCounterHiRes();
    for (;;)
    {
        surface.requestFrame();
        mm.runDispatchLoopUntil (5);
        const juce::ScopedLock lock (surface.m_renderLock);
        if (clock.frames >= numFrames)
        {
            clock.measuring = false;
            const double elapsed = juce::Time::getMillisecondCounterHiRes() - start;
            return { clock.totalMs / clock.frames, clock.frames * 1000.0 / elapsed };
        }
    }
}

/** Puts a window on the desktop at (0, 0). */
inline void showAtOrigin (juce::Component& window)
{
    window.setTopLeftPosition (0, 0);
    window.addToDesktop (0);
    window.setVisible (true);
}

/** Xlib made thread-safe with errors ignored, before JUCE opens its display; false (with a
    message) without a display. */
inline bool prepareDisplay()
{
    XInitThreads();
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        std::fprintf (stderr, "ERROR: no display (run it through tools/xvfb_session.sh)\n");
        return false;
    }
    return true;
}
} // namespace bench
