// Cost of one frame of the OpenGL surface: an empty frame beside a frame full of text and
// rectangles, in the same run. Needs a display: run it as
//   bash tools/xvfb_session.sh build/release/bench/bench_ogl_frame
// It prints the time spent in the surface's render callback (our drawing code and the GL calls
// it makes, up to the swap) and the frames per second JUCE's render thread reaches.
#include "BenchFrameClock.h"
#include "ta_juce_helpers/opengl/TaOglChildComponent.h"
#include "ta_juce_helpers/opengl/fonts/TaJuceOglFont.h"

#include <cstdio>

namespace
{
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

}

int main()
{
    if (! bench::prepareDisplay())
        return 1;

    const juce::ScopedJuceInitialiser_GUI juce;
    const int numFrames = 300;
    bench::FrameResult empty {}, full {};
    {
        bench::SurfaceWindow editor (430, 350);
        FullChild child;
        child.setBounds (editor.getLocalBounds());
        editor.addToDesktop (0);
        editor.setVisible (true);
        editor.surface.m_renderingEnabled = true;

        empty = bench::measureFrames (editor.surface, editor.clock, numFrames);
        {
            const juce::ScopedLock lock (editor.surface.m_renderLock);
            editor.surface.addAndMakeVisible (child);
            child.setOwner (&editor);
        }
        full = bench::measureFrames (editor.surface, editor.clock, numFrames);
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
