// Cost of one frame of the OpenGL surface: an empty frame beside a frame full of text and
// rectangles, in the same run. Needs a display: run it as
//   bash tools/xvfb_session.sh build/release/bench/bench_ogl_frame
// It prints the time spent in the surface's render callback (our drawing code and the GL calls
// it makes, up to the swap) and the frames per second drawn when a frame is asked for at every
// turn of the message loop (the surface's pacing allows 60 a second under Xvfb).
#include "ta_juce_helpers/opengl/TaOglChildComponent.h"
#include "ta_juce_helpers/opengl/TaOglComponent.h"
#include "ta_juce_helpers/opengl/fonts/TaJuceOglFont.h"
#include "ta_juce_helpers/opengl/gl/TaOglGL.h"

#include "BenchDisplay.h"   // (Xlib: after JUCE's headers)

#include <cstdio>

namespace
{
class BenchEditor : public juce::Component, public TaOglEditorInterface
{
public:
    BenchEditor()
    {
        addAndMakeVisible (surface);
        setSize (430, 350);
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

/** 400 rectangles and 100 strings in four fonts. */
class FullChild : public TaOglChildComponent
{
public:
    void paintOgl (juce::uint32) override
    {
        for (int i = 0; i < 400; ++i)
            fillRectColour ({ (i * 37) % 420, (i * 53) % 340, 10, 8 }, juce::Colour ((juce::uint32) (0xff000000 | (i * 0x010203))));
        auto* s = m_oglComponent.get();
        for (int i = 0; i < 100; ++i)
        {
            auto* font = s->getFont (i % 5);
            font->drawText ({ 0, (i * 13) % 340, 430, font->getHeight() }, "Channel 12 [L] delay 1234 samples", juce::Colours::white, i % 3);
        }
    }
};

struct Result { double msPerFrame, framesPerSecond; };

Result measure (BenchEditor& editor, int numFrames)
{
    // Warm up (texture uploads), then measure.
    const auto settle = editor.surface.getNumRenderedFrames() + 20;
    while (editor.surface.getNumRenderedFrames() < settle)
    {
        editor.surface.requestFrame();   // frames are drawn on request only
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    {
        const juce::ScopedLock lock (editor.surface.m_renderLock);
        editor.totalMs = 0.0;
        editor.frames = 0;
        editor.measuring = true;
    }
    const double start = juce::Time::getMillisecondCounterHiRes();
    while (true)
    {
        editor.surface.requestFrame();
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
}

int main()
{
    if (! benchdisplay::prepare())
        return 1;

    const juce::ScopedJuceInitialiser_GUI juce;
    const int numFrames = 300;
    Result empty {}, full {};
    {
        BenchEditor editor;
        FullChild child;
        child.setBounds (editor.getLocalBounds());
        editor.addToDesktop (0);
        editor.setVisible (true);
        editor.surface.m_renderingEnabled = true;

        empty = measure (editor, numFrames);
        {
            const juce::ScopedLock lock (editor.surface.m_renderLock);
            editor.surface.addAndMakeVisible (child);
            child.setOwner (&editor);
        }
        full = measure (editor, numFrames);
        {
            const juce::ScopedLock lock (editor.surface.m_renderLock);
            editor.surface.removeChildComponent (&child);
        }
        editor.removeFromDesktop();
    }

    std::printf ("OpenGL frame of a 430 x 350 surface (Mesa llvmpipe), %d frames each:\n", numFrames);
    std::printf ("  empty frame:                        %8.3f ms in the render callback, %7.1f frames/s\n", empty.msPerFrame, empty.framesPerSecond);
    std::printf ("  400 rects + 100 strings (5 fonts):  %8.3f ms in the render callback, %7.1f frames/s\n", full.msPerFrame, full.framesPerSecond);
    return 0;
}
