// What the display gallery's shown displays cost with and without audio: the frames per second
// its surface draws and the process's CPU time over wall time (all threads: the feeding thread,
// the message thread, JUCE's render thread, Mesa's llvmpipe threads), for the whole editor and
// for each display alone (the others hidden), first while a thread feeds the processor in real
// time ("fed"), then a few seconds after the feeding stopped ("fed nothing": levels have
// fallen, trails faded). Needs a display: run it as
//   bash tools/xvfb_session.sh taskset -c 2-7 build/release/bench/bench_gallery_idle [seconds]
#include "GalleryEditor.h"
#include "GalleryProcessor.h"
#include "support/ProcessIdle.h"

#include "BenchFrameClock.h"   // (Xlib: after JUCE's headers)
#include "BenchGalleryFeeder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr double fedSettleSeconds = 1.0;
constexpr double unfedSettleSeconds = 6.0;      // the meters' levels and peaks fall within 4 s

struct Figures { double framesPerSecond, cpuPercent; };

Figures measure (TaOglComponent& surface, double seconds)
{
    const auto frames0 = surface.getNumRenderedFrames();
    const double cpu0 = tatest::processCpuSeconds();
    const double wall0 = juce::Time::getMillisecondCounterHiRes();
    tatest::runMessageLoopFor (seconds);
    const double wall = (juce::Time::getMillisecondCounterHiRes() - wall0) / 1000.0;
    const double cpu = tatest::processCpuSeconds() - cpu0;
    return { (double) (surface.getNumRenderedFrames() - frames0) / wall, 100.0 * cpu / wall };
}

/** The gallery's displays by kind (the six grid meters are one view). */
struct View
{
    const char* name;
    std::function<bool (TaOglChildComponent&)> holds;
};

const View views[] = {
    { "whole editor", [] (TaOglChildComponent&) { return true; } },
    { "grid meters (6)", [] (TaOglChildComponent& c) { return dynamic_cast<TaJuceGridMeter*> (&c) != nullptr; } },
    { "fitted meter", [] (TaOglChildComponent& c) { return dynamic_cast<TaJuceFittedMeter*> (&c) != nullptr; } },
    { "correlation meter", [] (TaOglChildComponent& c) { return dynamic_cast<TaJuceCorrelationMeter*> (&c) != nullptr; } },
    { "composite graph", [] (TaOglChildComponent& c) { return dynamic_cast<CCompositeGraph*> (&c) != nullptr; } },
    { "stereo graph", [] (TaOglChildComponent& c) { return dynamic_cast<CStereoGraph*> (&c) != nullptr; } },
    { "correlation graph", [] (TaOglChildComponent& c) { return dynamic_cast<CCorrelationByFrequencyGraph*> (&c) != nullptr; } },
    { "surround dynamic display", [] (TaOglChildComponent& c)
      {
          return dynamic_cast<FenwispDynamicDisplay*> (&c) != nullptr && dynamic_cast<SurroundElevationDisplay*> (&c) == nullptr
                 && dynamic_cast<SurroundPanelDisplay*> (&c) == nullptr;
      } },
    { "surround front view", [] (TaOglChildComponent& c) { return dynamic_cast<SurroundElevationDisplay*> (&c) != nullptr; } },
    { "surround panel", [] (TaOglChildComponent& c) { return dynamic_cast<SurroundPanelDisplay*> (&c) != nullptr; } },
};

/** Every drawn component on the surface (the gallery's displays are its children). */
std::vector<TaOglChildComponent*> drawnChildren (TaOglComponent& surface)
{
    std::vector<TaOglChildComponent*> children;
    for (auto* c : surface.getChildren())
        if (auto* drawn = dynamic_cast<TaOglChildComponent*> (c))
            children.push_back (drawn);
    return children;
}
} // namespace

int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? std::max (1.0, std::atof (argv[1])) : 3.0;
    if (! bench::prepareDisplay())
        return 1;

    const juce::ScopedJuceInitialiser_GUI juce;
    auto processor = bench::makeGalleryProcessor();

    std::printf ("Display gallery editor, %d x %d (Mesa llvmpipe), %.0f s per figure; frames/s of its surface and "
                 "%% of a core (process CPU over wall time):\n",
                 GalleryLayout::editorWidth, GalleryLayout::editorHeight, seconds);
    std::printf ("  %-26s %22s %22s\n", "shown", "fed", "fed nothing");
    {
        std::unique_ptr<juce::AudioProcessorEditor> editorHolder (processor->createEditor());
        auto& surface = *dynamic_cast<tagallery::GalleryEditor&> (*editorHolder).getOglComponent();
        bench::showAtOrigin (*editorHolder);
        tatest::runMessageLoopFor (2.0);       // textures and fonts set up
        const auto children = drawnChildren (surface);

        for (const auto& view : views)
        {
            int shown = 0;
            for (auto* c : children)
            {
                const bool show = view.holds (*c);
                c->setVisible (show);
                shown += show ? 1 : 0;
            }
            if (shown == 0)
            {
                std::fprintf (stderr, "ERROR: the gallery shows no %s\n", view.name);
                return 1;
            }

            Figures fed {};
            {
                bench::GalleryFeeder feeder (*processor);
                tatest::runMessageLoopFor (fedSettleSeconds);
                fed = measure (surface, seconds);
            }
            tatest::runMessageLoopFor (unfedSettleSeconds);
            const auto unfed = measure (surface, seconds);
            std::printf ("  %-26s %8.1f frames/s %5.1f %% %8.1f frames/s %5.1f %%\n", view.name, fed.framesPerSecond,
                         fed.cpuPercent, unfed.framesPerSecond, unfed.cpuPercent);
            std::fflush (stdout);
        }
        editorHolder->removeFromDesktop();
    }
    processor->releaseResources();
    return 0;
}
