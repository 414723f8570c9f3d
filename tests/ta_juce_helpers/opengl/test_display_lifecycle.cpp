// The surface's life cycle under Xvfb: open and close, hide and show, resize, two surfaces on
// JUCE's shared render thread, and the drawn tree changed while frames render.
#include "DisplayTestSupport.h"

#include "ta_juce_helpers/opengl/busy/TaJuceOglBusyIcon.h"
#include "ta_juce_helpers/opengl/grid/TaJuceOglGridComponent.h"
#include "ta_juce_helpers/opengl/scroll/TaJuceOglScrollArea.h"
#include "ta_juce_helpers/opengl/textures/TaOglComponentTexture.h"

using namespace juce::gl;

namespace
{
/** A child that draws a 2 x 2 texture (red, green / blue, white) scaled to 20 x 20 at (10, 10). */
struct TexturedChild : public LambdaChild
{
    TexturedChild()
    {
        juce::Image image (juce::Image::ARGB, 2, 2, true, juce::SoftwareImageType());
        image.setPixelAt (0, 0, juce::Colours::red);
        image.setPixelAt (1, 0, juce::Colour (0xff00ff00));
        image.setPixelAt (0, 1, juce::Colours::blue);
        image.setPixelAt (1, 1, juce::Colours::white);
        texture.linearFiltering = false;
        texture.setImage (image);
        m_paint = [this] (LambdaChild&) {
            texture.bind (m_oglComponent.get());
            texture.draw ({ 10, 10, 20, 20 });
        };
        setBounds (0, 0, 60, 60);
    }

    static void expectDrawn (const juce::Image& image)
    {
        EXPECT_TRUE (pixelIs (image, 15, 15, 0xffff0000));
        EXPECT_TRUE (pixelIs (image, 25, 15, 0xff00ff00));
        EXPECT_TRUE (pixelIs (image, 15, 25, 0xff0000ff));
        EXPECT_TRUE (pixelIs (image, 25, 25, 0xffffffff));
    }

    TaOglComponentTexture texture;
};

void removeChild (ShownEditor& shown, juce::Component& child)
{
    const juce::ScopedLock lock (shown.editor.m_surface.m_renderLock);
    shown.editor.m_surface.removeChildComponent (&child);
}
}

TEST (OglDisplayLifecycle, OpenAndCloseTwentyTimes)
{
    for (int i = 0; i < 20; ++i)
    {
        SCOPED_TRACE (i);
        TexturedChild child;
        ShownEditor shown (80, 60);
        shown.show (child);
        TexturedChild::expectDrawn (shown.capture());
        EXPECT_EQ (shown.getFirstError(), (GLenum) GL_NO_ERROR);
        removeChild (shown, child);
    }
}

TEST (OglDisplayLifecycle, HiddenAndShownAgainTexturesComeBack)
{
    TexturedChild child;
    ShownEditor shown (80, 60);
    shown.show (child);
    TexturedChild::expectDrawn (shown.capture());
    EXPECT_GT (shown.editor.m_surface.getNumTextureUsers(), 0);

    // Hiding closes the context: every registered texture is deleted.
    shown.editor.setVisible (false);
    EXPECT_EQ (shown.editor.m_surface.getNumTextureUsers(), 0);
    EXPECT_EQ (child.texture.textureId, 0u);

    shown.editor.setVisible (true);
    TexturedChild::expectDrawn (shown.capture());
    EXPECT_GT (shown.editor.m_surface.getNumTextureUsers(), 0);
    EXPECT_EQ (shown.getFirstError(), (GLenum) GL_NO_ERROR);
    removeChild (shown, child);
}

TEST (OglDisplayLifecycle, ResizingKeepsOnePixelPerUnit)
{
    LambdaChild corner ([] (LambdaChild& c) { c.fillRectColour (c.getLocalBoundsAtOrigin(), juce::Colour (0xff00ff00)); });
    ShownEditor shown (100, 80);
    corner.setBounds (90, 70, 10, 10);
    shown.show (corner);
    EXPECT_TRUE (pixelIs (shown.capture(), 95, 75, 0xff00ff00));

    shown.editor.setSize (200, 150);
    {
        const juce::ScopedLock lock (shown.editor.m_surface.m_renderLock);
        corner.setBounds (190, 140, 10, 10);
    }
    const auto image = shown.capture (3);
    ASSERT_EQ (image.getWidth(), 200);
    EXPECT_TRUE (pixelIs (image, 190, 140, 0xff00ff00));
    EXPECT_TRUE (pixelIs (image, 199, 149, 0xff00ff00));
    EXPECT_TRUE (pixelIs (image, 189, 140, 0xff000000));
    EXPECT_TRUE (pixelIs (image, 95, 75, 0xff000000));
    EXPECT_EQ (shown.getFirstError(), (GLenum) GL_NO_ERROR);
    removeChild (shown, corner);
}

TEST (OglDisplayLifecycle, TwoSurfacesRenderOnTheSharedThread)
{
    LambdaChild red ([] (LambdaChild& c) { c.fillRectColour (c.getLocalBoundsAtOrigin(), juce::Colour (0xffff0000)); });
    LambdaChild blue ([] (LambdaChild& c) { c.fillRectColour (c.getLocalBoundsAtOrigin(), juce::Colour (0xff0000ff)); });
    red.setBounds (0, 0, 40, 40);
    blue.setBounds (0, 0, 40, 40);

    ShownEditor first (80, 60), second (80, 60);
    second.editor.setTopLeftPosition (200, 0);
    first.show (red);
    second.show (blue);

    ASSERT_TRUE (first.waitForFrames (5));
    ASSERT_TRUE (second.waitForFrames (5));
    EXPECT_TRUE (pixelIs (first.capture(), 20, 20, 0xffff0000));
    EXPECT_TRUE (pixelIs (second.capture(), 20, 20, 0xff0000ff));
    EXPECT_EQ (first.getFirstError(), (GLenum) GL_NO_ERROR);
    EXPECT_EQ (second.getFirstError(), (GLenum) GL_NO_ERROR);
    removeChild (first, red);
    removeChild (second, blue);
}

TEST (OglDisplayLifecycle, AnIdleSurfaceDrawsNoNewFramesAndAChangeDrawsOne)
{
    // Two surfaces on the shared render thread: one shows a spinning busy icon (its frames are
    // the clock of this test), the other a still rectangle. Once the still one has drawn what
    // it shows it draws nothing more, however many frames the busy one draws; a change of its
    // drawn tree draws it again.
    LambdaChild still ([] (LambdaChild& c) { c.fillRectColour (c.getLocalBoundsAtOrigin(), juce::Colour (0xff00ff00)); });
    still.setBounds (10, 10, 20, 20);
    TaJuceOglBusyIcon icon;
    icon.setBounds (10, 10, 30, 30);

    ShownEditor quiet (80, 60), busy (80, 60);
    busy.editor.setTopLeftPosition (200, 0);
    quiet.show (still);
    busy.show (icon);
    icon.setBusy (true);

    auto& quietSurface = quiet.editor.m_surface;
    auto& busySurface = busy.editor.m_surface;
    const auto busyFramesAfter = [&] (int n)
    {
        const auto target = busySurface.getNumRenderedFrames() + (juce::uint64) n;
        return waitUntil ([&] { return busySurface.getNumRenderedFrames() >= target; });
    };

    // Whatever the start asked for is drawn: the first frame, and JUCE's frames for the
    // exposures of the quiet window (its showing, the busy window moved off it), which reach
    // the loop when the X events do (under load, many blanks later).
    ASSERT_TRUE (waitUntil ([&] { return quietSurface.getNumRenderedFrames() > 0; }));
    ASSERT_TRUE (quiet.waitForWindowEvents());
    ASSERT_TRUE (busyFramesAfter (10));
    const auto settled = quietSurface.getNumRenderedFrames();
    ASSERT_TRUE (busyFramesAfter (30));
    EXPECT_EQ (quietSurface.getNumRenderedFrames(), settled);

    struct Change { const char* what; std::function<void()> apply; };
    const Change changes[] = {
        { "repaint", [&] { still.repaint(); } },
        { "moved", [&] { const juce::ScopedLock lock (quietSurface.m_renderLock); still.setTopLeftPosition (12, 12); } },
        { "hidden", [&] { const juce::ScopedLock lock (quietSurface.m_renderLock); still.setVisible (false); } },
    };
    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.what);
        const auto before = quietSurface.getNumRenderedFrames();
        change.apply();
        EXPECT_TRUE (waitUntil ([&] { return quietSurface.getNumRenderedFrames() > before; }));
        ASSERT_TRUE (busyFramesAfter (10));
        const auto after = quietSurface.getNumRenderedFrames();
        EXPECT_EQ (after, before + 1);                              // one frame
        ASSERT_TRUE (busyFramesAfter (20));
        EXPECT_EQ (quietSurface.getNumRenderedFrames(), after);   // and then nothing again
    }

    EXPECT_EQ (quiet.getFirstError(), (GLenum) GL_NO_ERROR);
    EXPECT_EQ (busy.getFirstError(), (GLenum) GL_NO_ERROR);
    removeChild (quiet, still);
    removeChild (busy, icon);
}

TEST (OglDisplayLifecycle, StressTreeChangesWhileFramesRender)
{
    // The message thread adds, removes, reorders, moves and hides drawn children, edits a grid
    // and resizes a busy icon (whose generator thread hands over new strips) while the render
    // thread draws; every change to the drawn tree takes the render lock. The grid's cells
    // change without the caller holding it: the grid takes it itself.
    ShownEditor shown (160, 120);
    auto& surface = shown.editor.m_surface;

    TaJuceOglGridComponent grid;
    grid.setBounds (0, 0, 160, 60);
    grid.setNumColumns (4);
    grid.setNumRows (2);
    grid.setAutoLayout (true);
    shown.show (grid);

    TaJuceOglBusyIcon icon;
    icon.setBounds (0, 80, 30, 30);
    shown.editor.addDrawnChild (icon);
    icon.setBusy (true);

    std::vector<std::unique_ptr<LambdaChild>> children, cells;
    juce::Random random (42);
    const auto startFrames = surface.getNumRenderedFrames();
    int changes = 0;

    while (surface.getNumRenderedFrames() < startFrames + 150 && changes < 200000)
    {
        const int action = random.nextInt (6);
        if (action == 4)
        {
            const int col = random.nextInt (4), row = random.nextInt (2);
            if (grid.getCellComponent (col, row) == nullptr)
            {
                cells.push_back (std::make_unique<LambdaChild>());
                grid.setCellComponent (col, row, cells.back().get());
            }
            else
            {
                grid.setCellComponent (col, row, nullptr);
            }
        }
        else
        {
            const juce::ScopedLock lock (surface.m_renderLock);
            if (action == 0 || children.size() < 3)
            {
                children.push_back (std::make_unique<LambdaChild> ([] (LambdaChild& c) {
                    c.fillRectColour (c.getLocalBoundsAtOrigin(), juce::Colours::orange);
                }));
                children.back()->setBounds (random.nextInt (150), random.nextInt (110), 10, 10);
                surface.addAndMakeVisible (*children.back());
                children.back()->setOwner (&shown.editor);
            }
            else if (action == 1)
            {
                const auto index = (size_t) random.nextInt ((int) children.size());
                surface.removeChildComponent (children[index].get());
                children.erase (children.begin() + (long) index);
            }
            else if (action == 2)
            {
                children[(size_t) random.nextInt ((int) children.size())]->toBack();
            }
            else if (action == 3)
            {
                auto& c = *children[(size_t) random.nextInt ((int) children.size())];
                c.setVisible (! c.isVisible());
                c.setTopLeftPosition (random.nextInt (150), random.nextInt (110));
            }
            else
            {
                icon.setSize (20 + random.nextInt (20), 30);
                icon.setBusy (random.nextBool());
            }
        }
        ++changes;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    EXPECT_GE (surface.getNumRenderedFrames(), startFrames + 150);
    EXPECT_EQ (shown.getFirstError(), (GLenum) GL_NO_ERROR);

    const juce::ScopedLock lock (surface.m_renderLock);
    grid.clearAllCells();
    for (auto& c : children)
        surface.removeChildComponent (c.get());
    surface.removeChildComponent (&grid);
    surface.removeChildComponent (&icon);
}

TEST (OglDisplayLifecycle, StressScrollingWhileFramesRender)
{
    // The message thread scrolls (offsets, the wheel, the thumb), changes the content's width,
    // the bar and the area's bounds while the render thread draws the area's clipped content
    // and its bar; the area takes the render lock itself wherever it moves its content.
    ShownEditor shown (160, 120);
    auto& surface = shown.editor.m_surface;

    TaJuceOglScrollArea area;
    LambdaChild content ([] (LambdaChild& c) { c.fillRectColour (c.getLocalBoundsAtOrigin(), juce::Colours::orange); });
    area.setBounds (20, 10, 100, 80);
    area.setContent (&content);
    area.setContentWidth (400);
    area.setBar (10, 6, 12);
    shown.show (area);

    const auto now = juce::Time::getCurrentTime();
    const auto event = [&] (juce::Point<int> p, juce::Point<int> down, bool dragged)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), {}, 0.0f, 0.0f, 0.0f,
                                 0.0f, 0.0f, &area, &area, now, down.toFloat(), now, 1, dragged);
    };

    juce::Random random (7);
    const auto startFrames = surface.getNumRenderedFrames();
    int changes = 0;

    while (surface.getNumRenderedFrames() < startFrames + 150 && changes < 200000)
    {
        switch (random.nextInt (6))
        {
            case 0: area.setOffset (random.nextInt (500) - 50); break;
            case 1:
            {
                juce::MouseWheelDetails wheel {};
                wheel.deltaY = random.nextBool() ? 0.2f : -0.2f;
                area.mouseWheelMove (event ({ 5, 5 }, { 5, 5 }, false), wheel);
                break;
            }
            case 2:
            {
                const auto grip = area.getThumbBounds().getCentre();
                area.mouseDown (event (grip, grip, false));
                area.mouseDrag (event (grip + juce::Point<int> (random.nextInt (80) - 40, 0), grip, true));
                area.mouseUp (event (grip, grip, false));
                break;
            }
            case 3: area.setContentWidth (50 + random.nextInt (600)); break;
            case 4: area.setBar (random.nextInt (20), random.nextInt (10), 1 + random.nextInt (30)); break;
            default:
            {
                const juce::ScopedLock lock (surface.m_renderLock);
                area.setBounds (random.nextInt (40), random.nextInt (30), 40 + random.nextInt (100), 20 + random.nextInt (80));
                break;
            }
        }
        ++changes;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    EXPECT_GE (surface.getNumRenderedFrames(), startFrames + 150);
    EXPECT_EQ (shown.getFirstError(), (GLenum) GL_NO_ERROR);
    EXPECT_EQ (content.getX(), -area.getOffset());
    EXPECT_EQ (area.getOffset(), area.getRange().clamp (area.getOffset()));

    const juce::ScopedLock lock (surface.m_renderLock);
    surface.removeChildComponent (&area);
}
