// Cost of one frame of the alignment editor with 16 channel strips (16 mono instances in one
// group, the editor at the width they need) beside an empty OpenGL surface of the same size,
// in the same run. Needs a display: run it as
//   bash tools/xvfb_session.sh build/release/bench/bench_editor_frame
// It prints the time spent in the surface's render callback (from the underlay to the end of
// the frame, before the swap) and the frames per second drawn while the editor's and the
// instances' timers run on the message thread, a frame asked for at every turn of the message
// loop (the surface's pacing allows 60 a second under Xvfb).
#include "ta_juce_helpers/opengl/TaOglComponent.h"
#include "ta_juce_helpers/opengl/gl/TaOglGL.h"
#include "velidor/VelidorProcessor.h"
#include "velidor/editor/VelidorEditor.h"

#include "BenchDisplay.h"   // (Xlib: after JUCE's headers)

#include <cstdio>
#include <memory>
#include <vector>

namespace
{
constexpr int numStrips = 16;
constexpr int numFrames = 300;

/** Time spent in frames of a surface: started by the owner's underlay, ended by the surface's
    after-frame hook (both on the render thread, under the render lock). */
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

/** An empty surface on a window of its own: the frame clears and draws nothing else. */
class EmptyEditor : public juce::Component, public TaOglEditorInterface
{
public:
    EmptyEditor (int width, int height)
    {
        addAndMakeVisible (surface);
        setSize (width, height);
        surface.setOwner (this);
        clock.attach (surface);
    }

    ~EmptyEditor() override
    {
        surface.setAfterFrameHook ({});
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
        clock.start();
        TaOglGL::glClear (juce::gl::GL_COLOR_BUFFER_BIT);
    }

    TaOglComponent surface;
    FrameClock clock;
};

/** The alignment editor with its underlay timed. */
class TimedEditor : public VelidorEditor
{
public:
    explicit TimedEditor (VelidorProcessor& p) : VelidorEditor (p)
    {
        clock.attach (m_oglComponent);
        startEditorTimer();
    }

    ~TimedEditor() override   { m_oglComponent.setAfterFrameHook ({}); }

    void renderUnderlay() override
    {
        clock.start();
        VelidorEditor::renderUnderlay();
    }

    FrameClock clock;
};

struct Result { double msPerFrame, framesPerSecond; };

Result measure (TaOglComponent& surface, FrameClock& clock)
{
    auto& mm = *juce::MessageManager::getInstance();

    // Warm up (textures and font sheets uploaded), then measure.
    const auto settle = surface.getNumRenderedFrames() + 20;
    while (surface.getNumRenderedFrames() < settle)
    {
        surface.requestFrame();   // frames are drawn on request only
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

void show (juce::Component& window)
{
    window.setTopLeftPosition (0, 0);
    window.addToDesktop (0);
    window.setVisible (true);
}
} // namespace

int main()
{
    if (! benchdisplay::prepare())
        return 1;

    const juce::ScopedJuceInitialiser_GUI juce;

    // Sixteen mono instances in the first group, prepared as a host prepares them.
    std::vector<std::unique_ptr<VelidorProcessor>> instances;
    for (int i = 0; i < numStrips; ++i)
    {
        instances.emplace_back (dynamic_cast<VelidorProcessor*> (createPluginFilter()));
        auto& p = *instances.back();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::mono());
        layout.outputBuses.add (juce::AudioChannelSet::mono());
        p.setBusesLayout (layout);
        p.setRateAndBufferSizeDetails (48000.0, 256);
        p.prepareToPlay (48000.0, 256);
        p.setParameterValue (VelidorParam::MyGroupID, ta::encodeParamChoice (0), false);
    }

    Result editorResult {}, emptyResult {};
    int width = 0, height = 0, strips = 0;
    {
        TimedEditor editor (*instances.front());
        show (editor);
        // The strips are built on the editor's ticks as the instances join.
        while (editor.getNumStrips() < numStrips)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        width = editor.getWidth();
        height = editor.getHeight();
        strips = editor.getNumStrips();
        editorResult = measure (editor.m_oglComponent, editor.clock);
        editor.removeFromDesktop();
    }
    {
        EmptyEditor empty (width, height);
        show (empty);
        empty.surface.m_renderingEnabled = true;
        emptyResult = measure (empty.surface, empty.clock);
        empty.removeFromDesktop();
    }
    instances.clear();

    std::printf ("Alignment editor frame, %d x %d (Mesa llvmpipe), %d frames each:\n", width, height, numFrames);
    std::printf ("  empty GL surface:          %8.3f ms in the render callback, %7.1f frames/s\n",
                 emptyResult.msPerFrame, emptyResult.framesPerSecond);
    std::printf ("  editor with %2d strips:     %8.3f ms in the render callback, %7.1f frames/s\n",
                 strips, editorResult.msPerFrame, editorResult.framesPerSecond);
    std::printf ("  cost of the editor's drawing: %8.3f ms per frame\n", editorResult.msPerFrame - emptyResult.msPerFrame);
    return 0;
}
