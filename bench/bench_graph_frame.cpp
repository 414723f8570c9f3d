// Cost of one frame of a spectrum graph: a 600 x 300 graph (background, frequency and level
// grids, one bar per pixel column fetched with ballistics and peak hold from an observer of
// 2049 bins, labels and a readout) beside an empty surface of the same size, in the same run,
// with a thread handing the observer a new spectrum every 5 ms; per column and in
// third-octave bands. Also the fetch alone (2049 bins into 600 columns) on the calling thread.
// Needs a display: run it as
//   bash tools/xvfb_session.sh taskset -c 2-7 build/release/bench/bench_graph_frame
// (the product's processor only lends the graph its sample rate, 48 kHz).
#include "BenchFrameClock.h"
#include "support/SpectrumBarGraph.h"
#include "velidor/VelidorProcessor.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>

namespace
{
constexpr int width = 600, height = 300, fftSize = 4096, numFrames = 300;
using Observer = TaJuceObserverFrequencyDomainLegacy;

/** Noise spectra into an observer every 5 ms while it lives, as a processor's analysis would. */
class SpectrumFeeder
{
public:
    explicit SpectrumFeeder (Observer& o) : m_observer (o), m_thread ([this] { run(); }) {}
    ~SpectrumFeeder()   { m_running = false; m_thread.join(); }

private:
    void run()
    {
        std::mt19937 rng (5);
        std::normal_distribution<double> noise (0.0, 0.05);
        FreqDataStore<ComplexType<double>>::Ptr s (new FreqDataStore<ComplexType<double>> (1, fftSize));
        while (m_running.load())
        {
            auto* bins = s->getChannelPointer (0);
            for (int k = 0; k <= fftSize / 2; ++k)
                bins[k] = { noise (rng) * 1000.0 / (k + 10), noise (rng) * 1000.0 / (k + 10) };
            m_observer.observeSpectrum (s);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    Observer& m_observer;
    std::atomic<bool> m_running { true };
    std::thread m_thread;
};

struct Setup
{
    const char* what;
    float bandRatio;
};

bench::FrameResult measureGraph (TaJuceProcessorBase& processor, Observer::Ptr observer, const Setup& setup)
{
    bench::SurfaceWindow window (width, height, &processor);
    tatest::SpectrumBarGraph graph;
    graph.setBounds (0, 0, width, height);
    graph.setDispInfoObserver (0, 0, observer);
    graph.getGraphDisplayInfo (0)->m_colours[0] = juce::Colour (0xff40c040);
    graph.m_bandRatio = setup.bandRatio;
    graph.m_levelLabelSide = 0;
    graph.setHoverText ("1000Hz");
    {
        const juce::ScopedLock lock (window.surface.m_renderLock);
        window.surface.addAndMakeVisible (graph);
        graph.setOwner (&window);
    }
    bench::showAtOrigin (window);
    window.surface.m_renderingEnabled = true;
    const auto result = bench::measureFrames (window.surface, window.clock, numFrames);
    {
        const juce::ScopedLock lock (window.surface.m_renderLock);
        window.surface.removeChildComponent (&graph);
    }
    window.removeFromDesktop();
    return result;
}

/** Microseconds of one fetch of 2049 bins into 600 columns (the graph not shown). */
double fetchMicroseconds (TaJuceProcessorBase& processor, Observer::Ptr observer, float bandRatio)
{
    bench::SurfaceWindow window (width, height, &processor);
    CFreqSpectrumGraph graph;
    graph.ensureNumDispInfos (1);
    graph.setSize (width, height);
    graph.setOwner (&window);
    graph.setDispInfoObserver (0, 0, observer);
    graph.m_bandRatio = bandRatio;

    constexpr int n = 2000;
    double best = 1.0e30;
    for (int batch = 0; batch < 5; ++batch)
    {
        const double start = juce::Time::getMillisecondCounterHiRes();
        for (int i = 0; i < n; ++i)
            graph.fetchMagnitudes (0, 0, true, false, false, false);
        best = juce::jmin (best, (juce::Time::getMillisecondCounterHiRes() - start) * 1000.0 / n);
    }
    graph.setOwner (nullptr);
    return best;
}
} // namespace

int main()
{
    if (! bench::prepareDisplay())
        return 1;

    const juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    processor->setRateAndBufferSizeDetails (48000.0, 512);
    processor->prepareToPlay (48000.0, 512);
    auto& base = dynamic_cast<TaJuceProcessorBase&> (*processor);

    Observer::Ptr observer (new Observer (1, fftSize, 48000.0f));
    observer->setNormaliseBySize (false);

    bench::FrameResult empty {};
    {
        bench::SurfaceWindow window (width, height);
        bench::showAtOrigin (window);
        window.surface.m_renderingEnabled = true;
        empty = bench::measureFrames (window.surface, window.clock, numFrames);
        window.removeFromDesktop();
    }

    const Setup setups[] = { { "graph, one value per column", 0.0f }, { "graph, third-octave bands", 1.259921f } };
    bench::FrameResult graphs[2] {};
    double fetches[2] {};
    {
        SpectrumFeeder feeder (*observer);
        for (int i = 0; i < 2; ++i)
        {
            graphs[i] = measureGraph (base, observer, setups[i]);
            fetches[i] = fetchMicroseconds (base, observer, setups[i].bandRatio);
        }
    }
    processor->releaseResources();
    processor.reset();

    std::printf ("Spectrum graph frame, %d x %d, %d bins (N = %d, 48 kHz; Mesa llvmpipe), %d frames each:\n", width, height,
                 fftSize / 2 + 1, fftSize, numFrames);
    std::printf ("  empty GL surface:                %8.3f ms in the render callback, %7.1f frames/s\n",
                 empty.msPerFrame, empty.framesPerSecond);
    for (int i = 0; i < 2; ++i)
        std::printf ("  %-31s %8.3f ms in the render callback, %7.1f frames/s (the graph: %6.3f ms)\n", setups[i].what,
                     graphs[i].msPerFrame, graphs[i].framesPerSecond, graphs[i].msPerFrame - empty.msPerFrame);
    std::printf ("One fetch of %d bins into %d columns (best of 5 x 2000): %.1f us per column pass, %.1f us in bands\n",
                 fftSize / 2 + 1, width, fetches[0], fetches[1]);
    return 0;
}
