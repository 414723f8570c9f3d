// The process's first editor: how long its open holds the message thread (its window put on the
// desktop, as a host shows a plug-in's view; the GL driver's first use in the process begins
// there, on a thread of its own) and how long until its first frame is
// drawn. A first editor comes once per process: each run is a fresh process (this program
// started again with --once), one after another.
// Needs a display: run it as
//   bash tools/xvfb_session.sh build/release/bench/bench_first_open [runs]
#include "velidor/VelidorProcessor.h"
#include "velidor/editor/VelidorEditor.h"

#include "BenchFrameClock.h"   // (Xlib: after JUCE's headers)

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
struct Figures { double constructMs, openMs, firstFrameMs; };

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

/** One first editor: a prepared mono instance, its alignment editor made, then shown. */
int runOnce()
{
    if (! bench::prepareDisplay())
        return 1;

    const juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<VelidorProcessor> instance (dynamic_cast<VelidorProcessor*> (createPluginFilter()));
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    instance->setBusesLayout (layout);
    instance->setRateAndBufferSizeDetails (48000.0, 256);
    instance->prepareToPlay (48000.0, 256);

    const double t0 = nowMs();
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    auto* velidorEditor = dynamic_cast<VelidorEditor*> (editor.get());
    const double t1 = nowMs();
    bench::showAtOrigin (*editor);
    const double t2 = nowMs();
    while (velidorEditor->m_oglComponent.getNumRenderedFrames() == 0 && nowMs() < t2 + 10000.0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    const double t3 = nowMs();

    std::printf ("FIGURES %.1f %.1f %.1f\n", t1 - t0, t2 - t1, t3 - t1);
    editor.reset();
    instance.reset();
    return 0;
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v[v.size() / 2];
}
} // namespace

int main (int argc, char** argv)
{
    if (argc > 1 && juce::String (argv[1]) == "--once")
        return runOnce();

    const int runs = argc > 1 ? juce::jmax (1, juce::String (argv[1]).getIntValue()) : 9;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    std::vector<double> construct, open, firstFrame;

    std::printf ("The process's first alignment editor (Mesa llvmpipe), %d fresh processes:\n", runs);
    std::printf ("  %10s %10s %14s   (ms)\n", "construct", "open", "first frame");
    for (int i = 0; i < runs; ++i)
    {
        juce::ChildProcess child;
        if (! child.start (juce::StringArray { self, "--once" }))
            return 1;
        const auto output = child.readAllProcessOutput();
        Figures f {};
        if (std::sscanf (output.fromFirstOccurrenceOf ("FIGURES ", false, false).toRawUTF8(), "%lf %lf %lf",
                         &f.constructMs, &f.openMs, &f.firstFrameMs) != 3)
        {
            std::fprintf (stderr, "ERROR: a run gave no figures:\n%s\n", output.toRawUTF8());
            return 1;
        }
        std::printf ("  %10.1f %10.1f %14.1f\n", f.constructMs, f.openMs, f.firstFrameMs);
        construct.push_back (f.constructMs);
        open.push_back (f.openMs);
        firstFrame.push_back (f.firstFrameMs);
    }
    std::printf ("  median: the editor made in %.1f ms; its window's open held the message thread %.1f ms;\n"
                 "  its first frame drawn %.1f ms after the open began\n",
                 median (construct), median (open), median (firstFrame));
    return 0;
}
