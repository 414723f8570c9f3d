// Frames on request: what asks a surface for a frame, what a frame answers, the pacer's budget
// at the display's rate, polled displays, and the steps of animations by elapsed time.
#include "OglTestSupport.h"

#include "ta_juce_helpers/opengl/TaOglContentPoller.h"
#include "ta_juce_helpers/opengl/TaOglExitGate.h"
#include "ta_juce_helpers/opengl/TaOglStepClock.h"
#include "ta_juce_helpers/opengl/textures/TaOglComponentTexture.h"
#include "support/ProcessEndChildren.h"

#include <future>
#include <thread>

namespace
{
struct Frames : public ::testing::Test
{
    Frames() : route (recorder)
    {
        editor.addDrawnChild (child);
        child.setBounds (0, 0, 20, 20);
        surface.m_renderingEnabled = true;
        blank();
    }

    ~Frames() override
    {
        const juce::ScopedLock lock (surface.m_renderLock);
        surface.removeChildComponent (&child);
    }

    /** A blank of the display: a frame when one is wanted (recorded, no context). */
    void blank()
    {
        if (surface.onFrameTick())
            surface.renderOpenGL();
    }

    TaOglGLRecorder recorder;
    TaOglGL::ScopedDispatch route;
    TestOglEditor editor;
    TaOglComponent& surface { editor.m_surface };
    LambdaChild child;
};
}

TEST_F (Frames, RequestsAnimationsAndSkippedFramesDecideWhatTheNextBlankDraws)
{
    TaOglComponentTexture texture;
    auto goes = std::make_unique<TaOglComponentTexture>();
    for (auto* t : { &texture, goes.get() })
    {
        t->setImage (juce::Image (juce::Image::ARGB, 2, 2, true));
        t->bind (&surface);
    }
    blank();

    struct Step { const char* what; std::function<void()> action; bool wanted; };
    const Step steps[] = {
        { "nothing asked", [] {}, false },
        { "requestFrame: I changed", [&] { child.requestFrame(); }, true },
        { "the next blank draws it", [&] { blank(); }, false },
        { "JUCE's repaint of a drawn component", [&] { child.repaint(); }, true },
        { "a drawn frame answers every request made before it", [&] { surface.renderOpenGL(); }, false },
        { "a texture drawn before takes a new image", [&] { texture.setImage (juce::Image (juce::Image::ARGB, 2, 2, true)); }, true },
        { "drawn", [&] { blank(); }, false },
        { "a texture goes: a frame deletes its name", [&] { goes.reset(); }, true },
        { "drawn", [&] { blank(); }, false },
        { "a frame skipped while another thread holds the render lock is asked for again", [&]
          {
              std::promise<void> locked, release;
              std::thread holder ([&] {
                  const juce::ScopedLock lock (surface.m_renderLock);
                  locked.set_value();
                  release.get_future().wait();
              });
              locked.get_future().wait();
              surface.renderOpenGL();
              release.set_value();
              holder.join();
          }, true },
        { "drawn", [&] { blank(); }, false },
        { "a paintOgl that asks for the next frame: still animating", [&]
          {
              child.m_paint = [] (LambdaChild& c) { c.requestFrame(); };
              child.requestFrame();
              blank();
              blank();
          }, true },
        { "it stops asking", [&] { child.m_paint = {}; blank(); }, false },
        { "rendering off: a blank drops the request", [&] { child.requestFrame(); surface.m_renderingEnabled = false; blank(); }, false },
        { "rendering on asks for a frame", [&] { surface.m_renderingEnabled = true; }, true },
        { "drawn", [&] { blank(); }, false },
        { "animateFor: a frame at every blank until then", [&] { child.animateFor (60000); blank(); blank(); }, true },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        s.action();
        EXPECT_EQ (surface.wantsFrame(), s.wanted);
    }
    EXPECT_TRUE (recorder.getCalls ({ "glDeleteTextures" }).size() == 1u);
}

TEST (OglFramePacer, TheScheduleKeepsFramesAtTheAllowedRateWhateverTheBlanks)
{
    // Blanks at JUCE's fallback of 100 a second, at 62.5 a second (a 60 Hz display's 16 ms
    // timer), at 1000 a second; a display of 144 Hz. One second of blanks, a frame wanted at
    // every one.
    struct Case { const char* what; double blankMs, framesPerSecond; int frames; };
    const Case cases[] = {
        { "100 blanks a second, 60 allowed", 10.0, 60.0, 60 },
        { "62.5 blanks a second, 60 allowed", 16.0, 60.0, 60 },
        { "1000 blanks a second, 60 allowed", 1.0, 60.0, 60 },
        { "144 blanks a second, 144 allowed", 1000.0 / 144.0, 144.0, 144 },
        { "30 blanks a second, 60 allowed: every blank", 1000.0 / 30.0, 60.0, 30 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TaOglFramePacer::Schedule schedule;
        int frames = 0;
        double shortest = 1000.0, last = -1000.0;
        for (double t = 0.0; t < 1000.0 - 1.0e-9; t += c.blankMs)
            if (schedule.isDue (t))
            {
                schedule.frameDrawn (t, c.framesPerSecond);
                ++frames;
                shortest = juce::jmin (shortest, t - last);
                last = t;
            }
        EXPECT_LE (frames, c.frames);                // never more than the rate
        EXPECT_GE (frames, c.frames * 98 / 100);     // and not much fewer
        EXPECT_GE (shortest, c.blankMs - 1.0e-9);   // never two frames at one blank
    }

    // A pause: the next frame is due at once, the one after a period later.
    TaOglFramePacer::Schedule schedule;
    schedule.frameDrawn (0.0, 60.0);
    EXPECT_TRUE (schedule.isDue (5000.0));
    schedule.frameDrawn (5000.0, 60.0);
    EXPECT_FALSE (schedule.isDue (5016.0));
    EXPECT_TRUE (schedule.isDue (5017.0));

    // Without a display that tells its rate (no window here), 60 a second.
    TestOglEditor editor;
    EXPECT_EQ (editor.m_surface.getFramePacer().getFramesPerSecond(), TaOglFramePacer::fallbackFramesPerSecond);
}

TEST_F (Frames, PolledDisplaysAskForAFrameWhenTheyHaveSomethingNew)
{
    struct Polled : public LambdaChild
    {
        Polled()                        { setPolledForContent (true); }
        bool hasNewContent() override   { ++asked; return fresh.exchange (false); }
        std::atomic<bool> fresh { false };
        int asked = 0;
    };
    Polled polled;
    editor.addDrawnChild (polled);
    blank();

    juce::SharedResourcePointer<TaOglContentPoller> poller;
    poller->poll();
    EXPECT_EQ (polled.asked, 1);
    EXPECT_FALSE (surface.wantsFrame());

    polled.fresh = true;        // an observer fed on another thread
    poller->poll();
    EXPECT_TRUE (surface.wantsFrame());

    polled.setPolledForContent (false);
    poller->poll();
    EXPECT_EQ (polled.asked, 2);
    const juce::ScopedLock lock (surface.m_renderLock);
    surface.removeChildComponent (&polled);
}

TEST_F (Frames, PolledDisplaysThatFramesDoNotDrawAreNotAsked)
{
    struct Polled : public LambdaChild
    {
        Polled()                        { setPolledForContent (true); }
        bool hasNewContent() override   { ++asked; return fresh.exchange (false); }
        std::atomic<bool> fresh { true };   // fed all along: something new whenever asked
        int asked = 0;
    };

    // A display in a panel of the surface, as a page of tabs holds its meters.
    juce::Component panel;
    Polled polled;
    {
        const juce::ScopedLock lock (surface.m_renderLock);
        surface.addAndMakeVisible (panel);
        panel.addAndMakeVisible (polled);
        polled.setOwner (&editor);
    }
    juce::SharedResourcePointer<TaOglContentPoller> poller;

    struct Step { const char* what; std::function<void()> change; bool asked; };
    const Step steps[] = {
        { "shown in a shown panel", [] {}, true },
        { "the panel hidden", [&] { panel.setVisible (false); }, false },
        { "the panel shown again", [&] { panel.setVisible (true); }, true },
        { "the display itself hidden", [&] { polled.setVisible (false); }, false },
        { "shown again", [&] { polled.setVisible (true); }, true },
        { "the panel taken off the surface", [&] { const juce::ScopedLock lock (surface.m_renderLock); surface.removeChildComponent (&panel); }, false },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        s.change();
        blank();                         // whatever the change itself asked for is drawn
        polled.fresh = true;
        const int before = polled.asked;
        poller->poll();
        EXPECT_EQ (polled.asked - before, s.asked ? 1 : 0);
        EXPECT_EQ (surface.wantsFrame(), s.asked);
        EXPECT_EQ (TaOglContentPoller::isDrawnOn (polled, surface), s.asked);
    }

    const juce::ScopedLock lock (surface.m_renderLock);
    panel.removeChildComponent (&polled);
}

namespace
{
/** What a thread of a child's own does while the child ends with its surface in place, as
    JUCE's render thread goes on after exit() began. */
struct FramesAtTheEnd
{
    const char* name;
    bool draws;                 // draws frames (through the GL recorder); else asks for them
};

const FramesAtTheEnd framesAtTheEnd[] = {
    // An animation asks for its next frame from its paintOgl, and the request looks the
    // surface up among the live ones.
    { "frames asked for while the process ends", false },
    // Once the process has begun to end, a frame that begins draws nothing (JUCE's render
    // thread would otherwise draw on while exit() destroys what the frame reads).
    { "a frame begun after the process began to end draws nothing", true },
};

[[noreturn]] void runFramesAtTheEnd (const FramesAtTheEnd& point)
{
    static auto* editor = new TestOglEditor (100, 80);   // open when the process ends
    static auto* child = new LambdaChild();
    static std::atomic<bool> begunAfterTheEnd { false };
    child->setBounds (0, 0, 20, 20);
    editor->addDrawnChild (*child);
    editor->m_surface.m_renderingEnabled = true;
    child->m_paint = [] (LambdaChild&)
    {
        if (begunAfterTheEnd)
        {
            std::printf ("ERROR: a frame begun after the process began to end drew\n");
            std::fflush (stdout);
            std::_Exit (4);
        }
    };

    if (! point.draws)
        tatest::endProcessWhileAThreadWorks ([] (int) { child->requestFrame(); });

    static auto* recorder = new TaOglGLRecorder();
    tatest::endProcessWhileAThreadWorks ([] (int)
    {
        static thread_local TaOglGL::ScopedDispatch route (*recorder);
        recorder->clear();
        begunAfterTheEnd = TaOglExitGate::isClosed();
        editor->m_surface.renderOpenGL();
    });
}
} // namespace

TEST (OglFrameRequests, FramesWhileTheProcessEndsReadNothingFreedAndThoseBegunThenDrawNothing)
{
    // In child processes that end with their surface in place, a thread of their own stands
    // for JUCE's render thread.
    tatest::expectEveryEndPointEndsCleanly (framesAtTheEnd, runFramesAtTheEnd);
}

TEST (OglStepClock, StepsSixtyTimesASecondOfElapsedTime)
{
    struct Step { const char* what; std::function<int (TaOglStepClock&)> advance; int steps; };
    const Step steps[] = {
        { "the first frame of an animation: no step", [] (TaOglStepClock& c) { return c.advance (5000); }, 0 },
        { "16 ms: under a step", [] (TaOglStepClock& c) { return c.advance (16); }, 0 },
        { "1 ms more: the carried fraction makes it one", [] (TaOglStepClock& c) { return c.advance (1); }, 1 },
        { "500 ms: thirty", [] (TaOglStepClock& c) { return c.advance (500); }, 30 },
        { "a minute counts as a second at most", [] (TaOglStepClock& c) { return c.advance (60000); }, 60 },
        { "restarted: the next frame takes none", [] (TaOglStepClock& c) { c.restart(); return c.advance (100); }, 0 },
        { "by a clock's time: 1 s since the last", [] (TaOglStepClock& c) { c.advanceTo (1000); return c.advanceTo (2000); }, 60 },
        { "a clock that went back takes none", [] (TaOglStepClock& c) { return c.advanceTo (1500); }, 0 },
    };
    TaOglStepClock clock;
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        EXPECT_EQ (s.advance (clock), s.steps);
    }
}
