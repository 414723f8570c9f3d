// The display gallery's editor (tools/gallery) with every display live: the render thread's
// frame (from the editor's underlay to the end of the frame, before the swap), its mean and
// 95th percentile, and the frames per second it reaches while an audio thread feeds the
// gallery's processor in real time. Needs a display: run it as
//   bash tools/xvfb_session.sh build/release/bench/bench_gallery_frame [seconds]
#include "BenchFrameClock.h"
#include "BenchGalleryFeeder.h"

#include "GalleryEditor.h"
#include "GalleryProcessor.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
constexpr double settleSeconds = 2.0;
} // namespace

int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? std::max (1.0, std::atof (argv[1])) : 10.0;
    if (! bench::prepareDisplay())
        return 1;

    const juce::ScopedJuceInitialiser_GUI juce;
    auto processor = bench::makeGalleryProcessor();

    // Frame times in ms, written on the render thread (room reserved: no allocation there).
    std::vector<double> frameMs;
    frameMs.reserve (100000);
    std::atomic<bool> measuring { false };
    double frameStart = 0.0;

    std::vector<double> measured;
    double elapsedSeconds = 0.0;
    {
        bench::GalleryFeeder feeder (*processor);
        std::unique_ptr<juce::AudioProcessorEditor> editorHolder (processor->createEditor());
        auto& editor = dynamic_cast<tagallery::GalleryEditor&> (*editorHolder);
        auto& surface = *editor.getOglComponent();
        editor.onFrameStart = [&] { frameStart = juce::Time::getMillisecondCounterHiRes(); };
        surface.setAfterFrameHook ([&] (TaOglComponent&)
        {
            if (measuring.load() && frameMs.size() < frameMs.capacity())
                frameMs.push_back (juce::Time::getMillisecondCounterHiRes() - frameStart);
        });
        bench::showAtOrigin (editor);

        auto& mm = *juce::MessageManager::getInstance();
        mm.runDispatchLoopUntil ((int) (settleSeconds * 1000.0));   // textures, fonts and trails set up
        measuring = true;
        const double start = juce::Time::getMillisecondCounterHiRes();
        mm.runDispatchLoopUntil ((int) (seconds * 1000.0));
        {
            const juce::ScopedLock lock (surface.m_renderLock);
            measuring = false;
            elapsedSeconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
            measured = frameMs;
        }
        surface.setAfterFrameHook ({});
        editor.removeFromDesktop();
    }
    processor->releaseResources();

    if (measured.empty())
    {
        std::fprintf (stderr, "ERROR: no frame was drawn in %.0f s\n", seconds);
        return 1;
    }

    double total = 0.0;
    for (double ms : measured)
        total += ms;
    std::sort (measured.begin(), measured.end());
    const double p95 = measured[std::min (measured.size() - 1, (size_t) (0.95 * (double) measured.size()))];

    std::printf ("Display gallery editor, %d x %d, every display live (graphs N = %d, surround N = %d; Mesa llvmpipe), %.0f s:\n",
                 GalleryLayout::editorWidth, GalleryLayout::editorHeight, tagallery::GalleryProcessor::graphFftSize,
                 tagallery::GalleryProcessor::surroundFftSize, elapsedSeconds);
    std::printf ("  render thread's frame: mean %.2f ms, 95th percentile %.2f ms, longest %.2f ms\n",
                 total / (double) measured.size(), p95, measured.back());
    std::printf ("  %zu frames: %.1f frames/s\n", measured.size(), (double) measured.size() / elapsedSeconds);
    return 0;
}
