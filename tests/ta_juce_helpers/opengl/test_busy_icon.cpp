// The busy icon: its state machine, the strip its generator thread renders, and the OpenGL
// icon's frame quad.
#include "OglTestSupport.h"

#include "ta_juce_helpers/core/TaJuceProcessEnd.h"
#include "ta_juce_helpers/opengl/busy/TaJuceOglBusyIcon.h"
#include "support/ProcessEndChildren.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
/** Waits (pumping messages) until the generator has delivered a strip of the wanted width. */
bool waitForStrip (TaJuceBusyIcon& icon, int width)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        if (! icon.getGenerator().isThreadRunning() && icon.getStrip().getWidth() == width)
            return true;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return false;
}

/** The software icon with a visible flag of its own and a way to run paint steps. */
struct Icon : public TaJuceBusyIcon
{
    void step (int n)
    {
        for (int i = 0; i < n; ++i)
            paintFrame (nullptr);
    }
};
}

TEST (OglBusyIcon, StatesFadeSpinAndReverse)
{
    Icon icon;
    icon.setVisible (true);
    struct Step { const char* what; std::function<void()> action; int state, frame; };
    const Step steps[] = {
        { "busy: appearing", [&] { icon.setBusy (true); }, 1, 0 },
        { "ten frames in", [&] { icon.step (10); }, 1, 10 },
        { "not busy while appearing: reverses from there", [&] { icon.setBusy (false); }, 3, 10 },
        { "busy again: appears from the same frame", [&] { icon.setBusy (true); }, 1, 10 },
        { "through the fade into spinning", [&] { icon.step (20); }, 2, 0 },
        { "spinning wraps after 60", [&] { icon.step (61); }, 2, 1 },
        { "not busy while spinning: fade back from 29", [&] { icon.setBusy (false); }, 3, 29 },
        { "fade down to frame 1", [&] { icon.step (27); }, 3, 2 },
        { "then rests at frame 0", [&] { icon.step (2); }, 0, 0 },
        { "idle stays idle", [&] { icon.step (3); icon.setBusy (false); }, 0, 0 },
        { "hidden and busy: straight to spinning", [&] { icon.setVisible (false); icon.setBusy (true); }, 2, 0 },
        { "hidden and not busy: idle", [&] { icon.setBusy (false); }, 0, 0 },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        s.action();
        EXPECT_EQ (icon.getState(), s.state);
        EXPECT_EQ (icon.getFrame(), s.frame);
    }
}

TEST (OglBusyIcon, GeneratorRendersAStripOfSquareFrames)
{
    Icon icon;
    icon.setVisible (true);
    icon.setSize (40, 30);                          // frames of 30 x 30
    ASSERT_TRUE (waitForStrip (icon, 1800));
    const auto strip = icon.getStrip();
    EXPECT_EQ (strip.getHeight(), 60);
    EXPECT_EQ (icon.getGenerator().getFrameSize(), 30);

    // The resting frame shows white dots; the spinning row shows the arc in the accent colour.
    const auto resting = strip.getClippedImage ({ 0, 0, 30, 30 });
    EXPECT_GT (resting.getPixelAt (6, 6).getAlpha(), 200);
    icon.updateColour (juce::Colour (0xfff76514));
    ASSERT_TRUE (waitForStrip (icon, 1800));
    const auto spinning = icon.getStrip().getClippedImage ({ 0, 30, 30, 30 });
    bool accentFound = false;
    for (int y = 0; y < 30 && ! accentFound; ++y)
        for (int x = 0; x < 30 && ! accentFound; ++x)
        {
            const auto c = spinning.getPixelAt (x, y);
            accentFound = c.getAlpha() > 200 && c.getRed() > 200 && c.getGreen() < 140 && c.getBlue() < 80;
        }
    EXPECT_TRUE (accentFound);

    // Size 0 delivers a null strip.
    icon.setSize (0, 0);
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    while ((icon.getGenerator().isThreadRunning() || icon.getStrip().isValid()) && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    EXPECT_FALSE (icon.getStrip().isValid());
}

TEST (OglBusyIcon, OglIconDrawsItsFrameCentredAndAdvancesByElapsedTime)
{
    TaOglGLRecorder recorder;
    const TaOglGL::ScopedDispatch route (recorder);
    TestOglEditor editor;
    TaJuceOglBusyIcon icon;
    icon.setSize (40, 30);
    editor.addDrawnChild (icon);
    ASSERT_TRUE (waitForStrip (icon, 1800));
    EXPECT_EQ (icon.getTypeName(), "TaJuceOglBusyIcon");

    // The first frame after the icon became busy shows the first picture of the fade, however
    // long ago the surface's previous frame was.
    icon.setBusy (true);
    recorder.clear();
    icon.paintOgl (5000);
    // The frame is centred horizontally: x = 40 / 2 - 30 / 2 = 5; source column 0, row 0.
    EXPECT_EQ (recorder.getCalls ({ "glVertex2f", "glTexCoord2f" }),
               (std::vector<juce::String> { "glTexCoord2f 0 0.5", "glVertex2f 5 30", "glTexCoord2f 0 0", "glVertex2f 5 0",
                                            "glTexCoord2f 0.0166667 0", "glVertex2f 35 0", "glTexCoord2f 0.0166667 0.5",
                                            "glVertex2f 35 30" }));
    EXPECT_EQ (icon.getFrame(), 0);
    EXPECT_EQ (editor.m_surface.m_glState.wanted.texture2D, 0);

    // Then it steps 60 times a second of elapsed time, at any frame rate (the fraction of a
    // step is carried over to the next frame).
    struct Frames { const char* what; int count; juce::uint32 elapsedMs; int state, frame; };
    const Frames frames[] = {
        { "a frame without elapsed time", 1, 0, 1, 0 },
        { "sixteen frames of 1 ms: under a step", 16, 1, 1, 0 },
        { "one more millisecond: a step", 1, 1, 1, 1 },
        { "one frame of 50 ms: three steps", 1, 50, 1, 4 },
        { "two frames of 250 ms: thirty steps, through the fade into the turn", 2, 250, 2, 4 },
        { "a thousand frames of 1 ms: one second, sixty steps (a whole turn)", 1000, 1, 2, 4 },
    };
    for (const auto& f : frames)
    {
        SCOPED_TRACE (f.what);
        for (int i = 0; i < f.count; ++i)
            icon.paintOgl (f.elapsedMs);
        EXPECT_EQ (icon.getState(), f.state);
        EXPECT_EQ (icon.getFrame(), f.frame);
    }

    {
        const juce::ScopedLock lock (editor.m_surface.m_renderLock);
        editor.m_surface.removeChildComponent (&icon);
    }
}

// A generator's run under way as the process ends (a host that quits as an editor opens: its
// busy icon's strip being drawn) draws on with JUCE's fonts and images, which stay, and no run
// starts once the process has begun to end. In a child process a listener that takes its time
// stands for a long run, drawing text with JUCE's fonts while it waits, and a host's exit
// handler, registered before the process end's, runs after it: the run under way still goes on
// (the sanitizer build would see anything it reads go), and a run asked for then does not start.
TEST (OglBusyIcon, ARunUnderWayAsTheProcessEndsReadsNothingThatGoesAndNoRunStartsAfter)
{
    using TaJuceBusyIconNamespace::ImageGeneratorThread;
    struct SlowListener : public ImageGeneratorThread::Listener
    {
        void imagesGenerated (ImageGeneratorThread* thread, const juce::Image&) override
        {
            reached = true;
            juce::Image picture (juce::Image::ARGB, 64, 16, true);
            const auto end = tatest::processend::steadyMs() + 60000;
            while (! thread->threadShouldExit() && tatest::processend::steadyMs() < end)
            {
                juce::Graphics g (picture);
                g.setFont (juce::Font (12.0f));
                g.drawText ("busy " + juce::String (++texts), picture.getBounds(), juce::Justification::centred);
            }
        }
        std::atomic<bool> reached { false };
        std::atomic<int> texts { 0 };
    };

    if (tatest::processEndChildIndex() >= 0)
    {
        tatest::removeScratchHomeAtExit();
        static ImageGeneratorThread* generator = nullptr;
        static SlowListener* listener = nullptr;
        std::atexit ([]
        {
            // The process end's handler has run: the run under way still draws (a text more
            // within 5 s: one text takes a loaded machine and the sanitizer well over 50 ms).
            const int drawn = listener->texts.load();
            const auto giveUpAt = tatest::processend::steadyMs() + 5000;
            while (listener->texts.load() == drawn)
            {
                if (tatest::processend::steadyMs() > giveUpAt)
                    tatest::giveUpProcessEnd ("the run under way stopped drawing as the process ended");
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
            generator->setFrameSize (32);
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            if (generator->isThreadRunning())
            {
                std::printf ("ERROR: a generator's run started after the process had begun to end\n");
                std::fflush (stdout);
                std::_Exit (3);
            }
        });
        // The host's exit code was registered before the plug-in's first use, and so before the
        // process end's handler.
        TaJuceProcessEnd::registerAgain();

        listener = new SlowListener();
        generator = new ImageGeneratorThread();
        generator->addListener (listener);
        generator->setFrameSize (16);
        // The run's first strip: well under a second on a quiet machine; under the address
        // sanitizer at load 55 on eight cores it once took over 10 s. The harness's start limit
        // (120 s) stands above this wait.
        const auto giveUpAt = tatest::processend::steadyMs() + 60000;
        while (! listener->reached.load())
            if (tatest::processend::steadyMs() > giveUpAt)
                tatest::giveUpProcessEnd ("the generator's run came to no end");
        tatest::endProcessNow();
    }

    for (const auto& run : tatest::runProcessEnds ({ "a generator's run under way as the process ends" }))
        tatest::expectEndedCleanly (run);
}
