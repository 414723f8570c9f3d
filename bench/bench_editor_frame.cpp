// Cost of one frame of the alignment editor with 16 channel strips (16 mono instances in one
// group, the editor at the width they need) beside an empty OpenGL surface of the same size,
// in the same run. Needs a display: run it as
//   bash tools/xvfb_session.sh build/release/bench/bench_editor_frame
// It prints the time spent in the surface's render callback (from the underlay to the end of
// the frame, before the swap) and the frames per second JUCE's render thread reaches while
// the editor's and the instances' timers run on the message thread.
#include "BenchFrameClock.h"
#include "velidor/VelidorProcessor.h"
#include "velidor/editor/VelidorEditor.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace
{
using bench::FrameClock;

constexpr int numStrips = 16;
constexpr int numFrames = 300;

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

} // namespace

int main()
{
    if (! bench::prepareDisplay())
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

    bench::FrameResult editorResult {}, emptyResult {};
    int width = 0, height = 0, strips = 0;
    {
        TimedEditor editor (*instances.front());
        bench::showAtOrigin (editor);
        // The strips are built on the editor's ticks as the instances join.
        while (editor.getNumStrips() < numStrips)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        width = editor.getWidth();
        height = editor.getHeight();
        strips = editor.getNumStrips();
        editorResult = bench::measureFrames (editor.m_oglComponent, editor.clock, numFrames);
        editor.removeFromDesktop();
    }
    {
        bench::SurfaceWindow empty (width, height);
        bench::showAtOrigin (empty);
        empty.surface.m_renderingEnabled = true;
        emptyResult = bench::measureFrames (empty.surface, empty.clock, numFrames);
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
