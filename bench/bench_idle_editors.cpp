// What open editors cost while nothing happens, and how fast an animation draws: the process's
// CPU time over wall time (all threads: the message thread, JUCE's render thread, Mesa's
// llvmpipe threads) and the frames drawn per second, with the host stopped and no audio.
// Needs a display: run it as
//   bash tools/xvfb_session.sh taskset -c 2-7 build/release/bench/bench_idle_editors
// Cases, each measured for a few seconds after a settling second:
//   - a plain JUCE window of the editor's size (what any JUCE window costs: the floor);
//   - one alignment editor of one instance, idle;
//   - eight alignment editors of eight instances (one group), idle;
//   - one OpenGL surface of the editor's size showing a spinning busy icon and nothing else.
// The goals beside the figures: an idle editor at most 3 % of a core, eight at most 15 %, the
// busy icon at most 60 frames per second.
#include "ta_juce_helpers/opengl/TaOglComponent.h"
#include "ta_juce_helpers/opengl/busy/TaJuceOglBusyIcon.h"
#include "ta_juce_helpers/opengl/gl/TaOglGL.h"
#include "velidor/VelidorProcessor.h"
#include "velidor/editor/VelidorEditor.h"
#include "support/ProcessIdle.h"

#include "BenchFrameClock.h"   // (Xlib: after JUCE's headers)

#include <cstdio>
#include <memory>
#include <vector>

namespace
{
constexpr double settleSeconds = 1.0;
constexpr double measureSeconds = 4.0;

using tatest::processCpuSeconds;

struct Figures { double cpuPercent, framesPerSecond; };

/** Settles, then measures the process's CPU share and the frames the surfaces draw. */
Figures measure (const std::vector<TaOglComponent*>& surfaces)
{
    tatest::runMessageLoopFor (settleSeconds);

    const auto countFrames = [&]
    {
        juce::uint64 n = 0;
        for (auto* s : surfaces)
            n += s->getNumRenderedFrames();
        return n;
    };

    const auto frames0 = countFrames();
    const double cpu0 = processCpuSeconds();
    const double wall0 = juce::Time::getMillisecondCounterHiRes();
    tatest::runMessageLoopFor (measureSeconds);
    const double wall = (juce::Time::getMillisecondCounterHiRes() - wall0) / 1000.0;
    const double cpu = processCpuSeconds() - cpu0;
    const auto frames = countFrames() - frames0;
    return { 100.0 * cpu / wall, (double) frames / wall / (double) surfaces.size() };
}

void show (juce::Component& window, juce::Point<int> topLeft)
{
    window.setTopLeftPosition (topLeft);
    window.addToDesktop (0);
    window.setVisible (true);
}

/** A prepared mono instance in group A, as a host that has stopped holds it. */
std::unique_ptr<VelidorProcessor> makeInstance()
{
    std::unique_ptr<VelidorProcessor> p (dynamic_cast<VelidorProcessor*> (createPluginFilter()));
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    p->setBusesLayout (layout);
    p->setRateAndBufferSizeDetails (48000.0, 256);
    p->prepareToPlay (48000.0, 256);
    p->setParameterValue (VelidorParam::MyGroupID, ta::encodeParamChoice (0), false);
    return p;
}

/** The alignment editors of n instances, opened as a host opens them, side by side. */
Figures idleEditors (int n)
{
    std::vector<std::unique_ptr<VelidorProcessor>> instances;
    for (int i = 0; i < n; ++i)
        instances.push_back (makeInstance());

    std::vector<std::unique_ptr<juce::AudioProcessorEditor>> editors;
    std::vector<TaOglComponent*> surfaces;
    for (int i = 0; i < n; ++i)
    {
        editors.emplace_back (instances[(size_t) i]->createEditorIfNeeded());
        auto* editor = dynamic_cast<VelidorEditor*> (editors.back().get());
        show (*editor, { (i % 2) * 640, (i / 2) * 250 });
        surfaces.push_back (&editor->m_oglComponent);
    }

    const auto figures = measure (surfaces);

    editors.clear();   // each tells its instance that it goes
    instances.clear();
    return figures;
}

/** A surface of the editor's size that shows one busy icon, spinning. */
class BusyIconWindow : public juce::Component, public TaOglEditorInterface
{
public:
    BusyIconWindow()
    {
        addAndMakeVisible (surface);
        setSize (430, 350);
        surface.setOwner (this);
        icon.setBounds (200, 160, 30, 30);
        {
            const juce::ScopedLock lock (surface.m_renderLock);
            surface.addAndMakeVisible (icon);
            icon.setOwner (this);
        }
    }

    ~BusyIconWindow() override
    {
        surface.stopRendering();
        surface.detachOpenGLContext();
        const juce::ScopedLock lock (surface.m_renderLock);
        surface.removeChildComponent (&icon);
    }

    void resized() override                                 { surface.setBounds (getLocalBounds()); }
    TaOglComponent* getOglComponent() noexcept override     { return &surface; }
    TaJuceProcessorBase* getProcessor() noexcept override   { return nullptr; }
    juce::Component& getEditorComponent() noexcept override { return *this; }
    bool isEditorTimerRunning() const noexcept override     { return true; }
    void startEditorTimer() override                        {}
    void renderUnderlay() override                          { TaOglGL::glClear (juce::gl::GL_COLOR_BUFFER_BIT); }

    TaOglComponent surface;
    TaJuceOglBusyIcon icon;
};

Figures spinningBusyIcon()
{
    BusyIconWindow window;
    show (window, {});
    window.surface.m_renderingEnabled = true;
    window.icon.setBusy (true);
    const auto figures = measure ({ &window.surface });
    window.removeFromDesktop();
    return figures;
}

/** The floor under every figure: a plain JUCE window of the editor's size, drawn by nothing
    of ours (JUCE's window already runs a timer of its own at the display's rate). */
Figures plainWindow()
{
    juce::Component window;
    window.setSize (430, 350);
    show (window, {});
    tatest::runMessageLoopFor (settleSeconds);
    const double cpu0 = processCpuSeconds();
    const double wall0 = juce::Time::getMillisecondCounterHiRes();
    tatest::runMessageLoopFor (measureSeconds);
    const double wall = (juce::Time::getMillisecondCounterHiRes() - wall0) / 1000.0;
    const double cpu = processCpuSeconds() - cpu0;
    window.removeFromDesktop();
    return { 100.0 * cpu / wall, 0.0 };
}

void print (const char* what, const Figures& f, const char* goal)
{
    std::printf ("  %-34s %6.1f %% of a core   %8.1f frames/s per surface   (goal: %s)\n",
                 what, f.cpuPercent, f.framesPerSecond, goal);
}
} // namespace

int main()
{
    if (! bench::prepareDisplay())
        return 1;

    const juce::ScopedJuceInitialiser_GUI juce;

    const auto floor = plainWindow();
    const auto one = idleEditors (1);
    const auto eight = idleEditors (8);
    const auto busy = spinningBusyIcon();

    std::printf ("Idle editors and animations (Mesa llvmpipe, host stopped, no audio), %.0f s each:\n", measureSeconds);
    print ("a plain JUCE window (the floor):", floor, "none");
    print ("one idle alignment editor:", one, "at most 3 % of a core");
    print ("eight idle alignment editors:", eight, "at most 15 % of a core");
    print ("busy icon spinning:", busy, "at most 60 frames/s");
    return 0;
}
