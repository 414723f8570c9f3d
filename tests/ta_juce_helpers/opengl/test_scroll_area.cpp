// The horizontal scroll area: its arithmetic (offset range, thumb, wheel, pages), the content it
// moves, what the mouse does with it, and the clip its frames keep around the content (GL
// call streams: no display).
#include "OglTestSupport.h"

#include "ta_juce_helpers/opengl/scroll/TaJuceOglScrollArea.h"
#include "support/FrameRequests.h"

using namespace juce::gl;
using Calls = std::vector<juce::String>;

//==============================================================================
TEST (ScrollRange, OffsetsThumbsWheelAndPages)
{
    // A view of 300 over 1000 pixels: offsets 0..700; on a 300-pixel track the thumb is
    // 300 x 300 / 1000 = 90 long and runs over the remaining 210.
    const TaJuceScrollRange wide { 300, 1000, 0 };
    EXPECT_EQ (wide.maxOffset(), 700);
    EXPECT_TRUE (wide.canScroll());

    struct Case { const char* what; int offset, clamped, thumbStart; };
    const Case cases[] = {
        { "start", 0, 0, 0 }, { "middle", 350, 350, 105 }, { "end", 700, 700, 210 },
        { "before the start", -5, 0, 0 }, { "past the end", 5000, 700, 210 }, { "one pixel", 1, 1, 0 },
        { "one pixel short of the end", 699, 699, 210 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto r = wide.withOffset (c.offset);
        EXPECT_EQ (r.offset, c.clamped);
        EXPECT_EQ (r.thumbLength (300, 20), 90);
        EXPECT_EQ (r.thumbStart (300, 20), c.thumbStart);
        // Putting the thumb back where it is gives an offset with that thumb again.
        EXPECT_EQ (r.withOffset (r.offsetForThumbStart (300, 20, c.thumbStart)).thumbStart (300, 20), c.thumbStart);
    }

    // Thumb ends are the offset range's ends; positions beyond them are clamped.
    EXPECT_EQ (wide.offsetForThumbStart (300, 20, 210), 700);
    EXPECT_EQ (wide.offsetForThumbStart (300, 20, 500), 700);
    EXPECT_EQ (wide.offsetForThumbStart (300, 20, -40), 0);

    // A long content keeps the thumb at its least length; a short track is all thumb.
    EXPECT_EQ ((TaJuceScrollRange { 100, 100000, 0 }.thumbLength (100, 20)), 20);
    EXPECT_EQ ((TaJuceScrollRange { 100, 1000, 0 }.thumbLength (10, 20)), 10);
    EXPECT_EQ ((TaJuceScrollRange { 100, 1000, 0 }.thumbStart (10, 20)), 0);

    // Content that fits, or a view of nothing, gives nothing to scroll and a whole-track thumb.
    for (const TaJuceScrollRange fits : { TaJuceScrollRange { 300, 300, 40 }, TaJuceScrollRange { 300, 10, 5 },
                                          TaJuceScrollRange { 0, 0, 0 } })
    {
        EXPECT_EQ (fits.maxOffset(), 0);
        EXPECT_FALSE (fits.canScroll());
        EXPECT_EQ (fits.clamp (40), 0);
        EXPECT_EQ (fits.thumbLength (300, 20), 300);
        EXPECT_EQ (fits.offsetForThumbStart (300, 20, 100), 0);
        EXPECT_EQ (fits.offsetAfterWheel (-1.0, 70), 0);
    }
    EXPECT_EQ ((TaJuceScrollRange { -10, 50, 0 }.maxOffset()), 50);

    // Wheel: a notch towards the user scrolls one step towards the end; parts of a notch move
    // at least a pixel; the ends hold.
    const double notch = TaJuceScrollRange::wheelDeltaPerNotch;
    const auto at = wide.withOffset (100);
    EXPECT_EQ (at.offsetAfterWheel (-notch, 70), 170);
    EXPECT_EQ (at.offsetAfterWheel (notch, 70), 30);
    EXPECT_EQ (at.offsetAfterWheel (-3 * notch, 70), 310);
    EXPECT_EQ (at.offsetAfterWheel (-0.001, 70), 101);
    EXPECT_EQ (at.offsetAfterWheel (0.001, 70), 99);
    EXPECT_EQ (at.offsetAfterWheel (0.0, 70), 100);
    EXPECT_EQ (at.offsetAfterWheel (std::numeric_limits<double>::quiet_NaN(), 70), 100);
    EXPECT_EQ (at.offsetAfterWheel (-1.0e30, 70), 700);
    EXPECT_EQ (at.offsetAfterWheel (1.0e30, 70), 0);
    EXPECT_EQ (at.offsetAfterNotches (2, 70), 240);
    EXPECT_EQ (at.offsetAfterNotches (-2, 70), 0);
    EXPECT_EQ (at.offsetAfterNotches (100, 70), 700);

    // Pages of one view; showing a part scrolls as little as needed.
    EXPECT_EQ (at.offsetAfterPage (1), 400);
    EXPECT_EQ (at.offsetAfterPage (-1), 0);
    EXPECT_EQ (wide.withOffset (600).offsetAfterPage (1), 700);
    EXPECT_EQ (at.offsetToShow (150, 60), 100);     // in view already
    EXPECT_EQ (at.offsetToShow (380, 60), 140);     // right end into view
    EXPECT_EQ (at.offsetToShow (40, 60), 40);       // left end into view
    EXPECT_EQ (at.offsetToShow (900, 500), 700);    // longer than the view: its start
    EXPECT_TRUE (at.isInView (100, 300));
    EXPECT_FALSE (at.isInView (99, 10));
    EXPECT_FALSE (at.isInView (395, 10));
}

//==============================================================================
namespace
{
/** An area of 300 x 100 at (50, 20) on a surface, over content 1000 wide with a marker strip
    of 6 at the bottom and a bar of 4. */
struct ScrollFixture : public ::testing::Test
{
    ScrollFixture()
    {
        area.setBar (6, 4, 20);
        area.setWheelStep (70);
        area.setBounds (50, 20, 300, 100);
        area.setContent (&content);
        area.setContentWidth (1000);
        editor.addDrawnChild (area);
    }

    ~ScrollFixture() override
    {
        const juce::ScopedLock lock (editor.m_surface.m_renderLock);
        editor.m_surface.removeChildComponent (&area);
    }

    juce::MouseEvent event (juce::Point<int> p, juce::Point<int> down, bool dragged = false)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), {}, 0.0f, 0.0f, 0.0f,
                                 0.0f, 0.0f, &area, &area, now, down.toFloat(), now, 1, dragged);
    }

    static juce::MouseWheelDetails wheel (float deltaX, float deltaY, bool reversed = false)
    {
        juce::MouseWheelDetails w;
        w.deltaX = deltaX;
        w.deltaY = deltaY;
        w.isReversed = reversed;
        return w;
    }

    TestOglEditor editor { 400, 200 };
    TaJuceOglScrollArea area;
    LambdaChild content { [] (LambdaChild& c) { c.fillRect (c.getLocalBoundsAtOrigin()); } };
};

constexpr float notch = (float) TaJuceScrollRange::wheelDeltaPerNotch;
}

TEST_F (ScrollFixture, TheContentMovesWithTheOffsetAboveTheBarsStrip)
{
    EXPECT_EQ (content.getParentComponent(), &area);
    EXPECT_EQ (content.m_editor.get(), &editor);     // the area's owner reaches the content
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 1000, 94));
    EXPECT_EQ (area.getTrackBounds(), juce::Rectangle<int> (0, 95, 300, 4));
    EXPECT_EQ (area.getThumbBounds(), juce::Rectangle<int> (0, 95, 90, 4));

    area.setOffset (350);
    EXPECT_EQ (area.getOffset(), 350);
    EXPECT_EQ (content.getX(), -350);
    EXPECT_EQ (area.getThumbBounds().getX(), 105);

    area.setOffset (-20);
    EXPECT_EQ (content.getX(), 0);
    area.setOffset (9999);
    EXPECT_EQ (content.getX(), -700);

    // A wider area or a narrower content keeps the offset within the new range.
    area.setSize (500, 100);
    EXPECT_EQ (area.getOffset(), 500);
    EXPECT_EQ (content.getX(), -500);
    area.setContentWidth (400);
    EXPECT_EQ (area.getOffset(), 0);
    EXPECT_FALSE (area.getRange().canScroll());
    EXPECT_TRUE (area.getTrackBounds().isEmpty());
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 400, 94));

    // Another content takes the first one's place.
    LambdaChild other;
    area.setContent (&other);
    EXPECT_EQ (content.getParentComponent(), nullptr);
    EXPECT_EQ (other.getParentComponent(), &area);
    EXPECT_EQ (other.getBounds(), juce::Rectangle<int> (0, 0, 400, 94));
    area.setContent (nullptr);
    EXPECT_EQ (area.getNumChildComponents(), 0);
}

TEST_F (ScrollFixture, WheelThumbDragAndTrackClicksScroll)
{
    // Notches towards the user scroll towards the end, a step each; reversed wheels and the
    // horizontal delta count as well.
    area.mouseWheelMove (event ({ 10, 10 }, { 10, 10 }), wheel (0.0f, -notch));
    EXPECT_EQ (area.getOffset(), 70);
    area.mouseWheelMove (event ({ 10, 10 }, { 10, 10 }), wheel (0.0f, -2 * notch));
    EXPECT_EQ (area.getOffset(), 210);
    area.mouseWheelMove (event ({ 10, 10 }, { 10, 10 }), wheel (0.0f, -notch, true));
    EXPECT_EQ (area.getOffset(), 140);
    area.mouseWheelMove (event ({ 10, 10 }, { 10, 10 }), wheel (notch, -5 * notch));
    EXPECT_EQ (area.getOffset(), 70);

    // The thumb dragged 105 pixels right: half of its free run, half of the offsets.
    area.setOffset (0);
    const auto grip = area.getThumbBounds().getCentre();
    area.mouseDown (event (grip, grip));
    area.mouseDrag (event (grip + juce::Point<int> (105, 3), grip, true));
    EXPECT_EQ (area.getOffset(), 350);
    area.mouseDrag (event (grip + juce::Point<int> (400, 0), grip, true));
    EXPECT_EQ (area.getOffset(), 700);
    area.mouseUp (event (grip + juce::Point<int> (400, 0), grip));

    // A drag that started beside the thumb pages once and drags nothing.
    const auto beside = juce::Point<int> (10, area.getTrackBounds().getCentreY());
    area.mouseDown (event (beside, beside));
    EXPECT_EQ (area.getOffset(), 400);
    area.mouseDrag (event (beside + juce::Point<int> (50, 0), beside, true));
    EXPECT_EQ (area.getOffset(), 400);
    area.mouseUp (event (beside, beside));
    const auto after = juce::Point<int> (area.getThumbBounds().getRight() + 5, beside.y);
    area.mouseDown (event (after, after));
    EXPECT_EQ (area.getOffset(), 700);
    area.mouseUp (event (after, after));

    // A click above the bar (on the area itself, where no content is) does nothing.
    area.mouseDown (event ({ 10, 50 }, { 10, 50 }));
    EXPECT_EQ (area.getOffset(), 700);
}

TEST_F (ScrollFixture, AWheelTheAreaCannotUseGoesToItsParent)
{
    struct WheelCatcher : public juce::Component
    {
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++turns; }
        int turns = 0;
    };
    WheelCatcher parent;
    TaJuceOglScrollArea inner;
    LambdaChild narrow;
    parent.addAndMakeVisible (inner);
    inner.setBounds (0, 0, 300, 100);
    inner.setContent (&narrow);
    inner.setContentWidth (200);

    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                              &inner, &inner, now, {}, now, 1, false);
    inner.mouseWheelMove (e, wheel (0.0f, -notch));
    EXPECT_EQ (parent.turns, 1);
    EXPECT_EQ (inner.getOffset(), 0);

    inner.setContentWidth (900);
    inner.mouseWheelMove (e, wheel (0.0f, -notch));
    EXPECT_EQ (parent.turns, 1);
    EXPECT_EQ (inner.getOffset(), 40);
    parent.removeChildComponent (&inner);
}

//==============================================================================
// Frames: the area's box (in window pixels, y up) is the scissor box while its content draws;
// the content's own default state keeps the test on; a sibling drawn after it draws without;
// an area inside another clips to the part of both; the next frame starts unclipped.
TEST_F (ScrollFixture, FramesClipTheContentToTheArea)
{
    TaOglGLRecorder recorder;
    TaOglGL::ScopedDispatch route (recorder);

    LambdaChild after { [] (LambdaChild& c) { c.fillRect ({ 7, 7, 1, 1 }); } };
    after.setBounds (0, 0, 10, 10);
    editor.addDrawnChild (after);

    TaJuceOglScrollArea nested;
    LambdaChild deep { [] (LambdaChild& c) { c.fillRect ({ 9, 9, 1, 1 }); } };
    {
        const juce::ScopedLock lock (editor.m_surface.m_renderLock);
        content.addAndMakeVisible (nested);
    }
    nested.setBounds (250, 10, 200, 50);    // from x 300 in the content: 50 of it in view at offset 0
    nested.setOwner (&editor);
    nested.setContent (&deep);
    nested.setContentWidth (200);

    // The scissor's calls and the rectangles drawn.
    const auto clipAndDrawing = [&recorder]
    {
        Calls result;
        for (auto& call : recorder.getCalls ({ "glScissor", "glEnable", "glDisable", "glRecti" }))
            if (call.startsWith ("glScissor") || call.startsWith ("glRecti") || call.endsWith ("GL_SCISSOR_TEST"))
                result.push_back (call);
        return result;
    };

    editor.m_surface.m_renderingEnabled = true;
    editor.m_surface.m_needsViewportReset = false;
    recorder.clear();
    editor.m_surface.renderOpenGL();

    // Surface 400 x 200: the area (50, 20, 300, 100) is window box (50, 80, 300, 100); the
    // nested one (300, 30, 200, 50) meets it in (300, 30, 50, 50), window box (300, 120, 50, 50).
    EXPECT_EQ (clipAndDrawing(),
               (Calls { "glDisable GL_SCISSOR_TEST",
                        "glScissor 50 80 300 100", "glEnable GL_SCISSOR_TEST",
                        "glRecti 0 0 1000 94",
                        "glScissor 300 120 50 50",
                        "glRecti 9 9 10 10",
                        "glScissor 50 80 300 100",
                        "glRecti 2 95 298 99", "glRecti 2 95 88 99",     // the bar: track, thumb
                        "glDisable GL_SCISSOR_TEST",
                        "glRecti 7 7 8 8" }))
        << recorder.toText();

    // The next frame starts without the clip (and issues the same stream again).
    const auto first = clipAndDrawing();
    recorder.clear();
    editor.m_surface.renderOpenGL();
    EXPECT_EQ (clipAndDrawing(), first);

    {
        const juce::ScopedLock lock (editor.m_surface.m_renderLock);
        content.removeChildComponent (&nested);
        editor.m_surface.removeChildComponent (&after);
    }
}

//==============================================================================
// Frames come on request only: every change of what the area draws asks for one (a scroll by
// the wheel, the thumb or the track, a size, the bar, the colours, the thumb's highlight coming
// and going), and what changes nothing asks for none.
TEST_F (ScrollFixture, EveryChangeOfWhatTheAreaDrawsAsksForAFrame)
{
    TaOglGLRecorder recorder;
    const TaOglGL::ScopedDispatch route (recorder);
    auto& surface = editor.m_surface;
    surface.m_renderingEnabled = true;

    const auto thumb = [&] { return area.getThumbBounds().getCentre(); };
    const juce::Point<int> above { 10, 50 };
    tatest::expectFrameRequests (surface, {
        { "nothing", [] {}, false },
        { "scrolled to an offset", [&] { area.setOffset (200); }, true },
        { "the same offset again", [&] { area.setOffset (200); }, false },
        { "a wheel notch", [&] { area.mouseWheelMove (event (above, above), wheel (0.0f, -notch)); }, true },
        { "the pointer over the thumb: its highlight", [&] { area.mouseMove (event (thumb(), thumb())); }, true },
        { "moving on the thumb", [&] { area.mouseMove (event (thumb() + juce::Point<int> (1, 0), thumb())); }, false },
        { "the pointer leaves the thumb", [&] { area.mouseMove (event (above, above)); }, true },
        { "the pointer leaves the area", [&] { area.mouseExit (event (above, above)); }, false },
        { "a press on the thumb", [&] { area.mouseDown (event (thumb(), thumb())); }, true },
        { "a drag of the thumb", [&] { area.mouseDrag (event (thumb() + juce::Point<int> (30, 0), thumb(), true)); }, true },
        { "released away from the thumb", [&] { area.mouseUp (event (above, above)); }, true },
        { "a click on the track pages", [&]
          {
              const juce::Point<int> track { area.getTrackBounds().getRight() - 2, area.getTrackBounds().getCentreY() };
              area.mouseDown (event (track, track));
              area.mouseUp (event (track, track));
          }, true },
        { "a wider content", [&] { area.setContentWidth (1200); }, true },
        { "another bar", [&] { area.setBar (8, 6, 20); }, true },
        { "other colours", [&] { area.setColours (juce::Colours::red, juce::Colours::green, juce::Colours::blue); }, true },
        { "another size", [&] { area.setSize (320, 100); }, true },
    });
}
