// The grid resizer (a bar between rows or columns that moves their boundary) and the resizable
// corner (a grip that resizes a component): their arithmetic as tables, drags through mouse
// events in the components' own coordinates, and the corner's drawing through the recorder.
#include "OglTestSupport.h"

#include "ta_juce_helpers/opengl/grid/TaJuceGridResizer.h"
#include "ta_juce_helpers/opengl/grid/TaJuceOglGridComponent.h"
#include "ta_juce_helpers/opengl/grid/TaJuceResizableCornerComponent.h"

#include <memory>
#include <vector>

namespace
{
// One row or column: a fixed size in pixels or a weight, plus a minimum, with -1 for none.
struct Row { bool fixed; int size, minSize; };

/** A grid of 300 x 300 whose rows (or columns) are given, a resizer of orientation 0 (or 1) in
    the entry 'resizerAt', a plain component in every other entry; laid out automatically. */
struct ResizerRig
{
    // Orientation 0 lays the entries out as rows in one column; 1 lays them out as columns in one
    // row.
    ResizerRig (const std::vector<Row>& entries, int resizerAt, int orientation)
        : resizer (orientation)
    {
        grid.setBounds (0, 0, 300, 300);
        const bool rows = orientation == 0;
        rows ? grid.setNumRows ((int) entries.size()) : grid.setNumColumns ((int) entries.size());
        rows ? grid.setNumColumns (1) : grid.setNumRows (1);

        for (int i = 0; i < (int) entries.size(); ++i)
        {
            auto* spec = rows ? grid.getRowSpec (i) : grid.getColumnSpec (i);
            spec->fixed = entries[(size_t) i].fixed;
            spec->size = entries[(size_t) i].size;
            spec->minSize = entries[(size_t) i].minSize;
            contents.push_back (std::make_unique<juce::Component>());
            // The entry at resizerAt holds the resizer itself; every other entry holds a fresh
            // plain component.
            auto* content = i == resizerAt ? (juce::Component*) &resizer : contents.back().get();
            rows ? grid.setCellComponent (0, i, content) : grid.setCellComponent (i, 0, content);
        }
        // Auto layout sizes everything at once. With two weights around a 10-pixel bar, the 290
        // remaining pixels split 145 and 145.
        grid.setAutoLayout (true);
    }

    // Reads back the laid-out size of each row or column, following the resizer's orientation.
    std::vector<int> sizes() const
    {
        std::vector<int> result;
        const bool rows = resizer.m_orientation == 0;
        for (int i = 0; i < (rows ? grid.getNumRows() : grid.getNumColumns()); ++i)
            result.push_back (rows ? grid.getRowSize (i) : grid.getColumnSize (i));
        return result;
    }

    // Builds a mouse event on the resizer at position at, with the press at down, both in the
    // resizer's own coordinates.
    juce::MouseEvent event (juce::Point<float> at, juce::Point<float> down)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &resizer, &resizer, now, down, now, 1, false);
    }

    TaJuceGridComponent grid;
    TaJuceGridResizer resizer;
    std::vector<std::unique_ptr<juce::Component>> contents;
};

const Row weight { false, 100, -1 };
const Row bar { true, 10, -1 };

class CornerEditor : public TestOglEditor
{
public:
    // Records every phase the grip reports, in order.
    void resizeGripChanged (int phase) override   { phases.push_back (phase); }
    std::vector<int> phases;
};

// A settable clock that the corner reads through m_millisecondCounter, so the 100 ms spacing is
// tested without waiting.
std::atomic<juce::uint32> fakeMilliseconds { 1000 };
juce::uint32 readFakeMilliseconds() noexcept      { return fakeMilliseconds.load(); }
} // namespace

//==============================================================================
TEST (GridResizer, ADragMovesTheBoundaryBetweenTheNearestFreeNeighbours)
{
    struct Case { const char* what; std::vector<Row> entries; int resizerAt, orientation, distance; std::vector<int> sizes; };
    // Down 20 turns the two neighbours into 145 + 20 = 165 and 145 - 20 = 125. A fixed neighbour
    // is skipped: 300 - 40 - 10 = 250 gives 125 each, and 20 more makes 145 and 105. A drag that
    // would take a row below its minimum changes nothing: 145 - 10 = 135 is under 140 but not
    // under 134. With no room before the bar, or no neighbour after it, the sizes stay as laid
    // out.
    const Case cases[] =
    {
        { "down 20",                          { weight, bar, weight }, 1, 0, 20, { 165, 10, 125 } },
        { "up 45",                            { weight, bar, weight }, 1, 0, -45, { 100, 10, 190 } },
        { "right 30 between columns",         { weight, bar, weight }, 1, 1, 30, { 175, 10, 115 } },
        { "a fixed neighbour is passed over", { weight, { true, 40, -1 }, bar, weight }, 2, 0, 20, { 145, 40, 10, 105 } },
        { "a minimum stops the drag",         { { false, 100, 140 }, bar, weight }, 1, 0, -10, { 145, 10, 145 } },
        { "a minimum just below is passed",   { { false, 100, 134 }, bar, weight }, 1, 0, -10, { 135, 10, 155 } },
        { "no room before the first",         { weight, bar, weight }, 1, 0, -200, { 145, 10, 145 } },
        { "a bar without a neighbour after",  { weight, bar }, 1, 0, 20, { 290, 10 } },
    };

    for (const auto& c : cases)
    {
        ResizerRig rig (c.entries, c.resizerAt, c.orientation);
        // The distance is applied directly, without mouse events.
        rig.resizer.applyDragDistance (c.distance);
        EXPECT_EQ (rig.sizes(), c.sizes) << c.what;
    }
}

TEST (GridResizer, EachDragEventAppliesOnlyTheDistanceLeftAndMouseUpMeasuresThePosition)
{
    ResizerRig rig ({ weight, bar, weight }, 1, 0);
    ResizerRig other ({ weight, bar, weight }, 1, 0);
    // other sits in a separate grid of its own but is linked to rig's resizer.
    rig.resizer.addLinkedResizer (&other.resizer);
    // The bar is in row 1 and laid out at y 145.
    ASSERT_EQ (rig.resizer.m_cellRow, 1);
    ASSERT_EQ (rig.resizer.getY(), 145);

    // Grabbed 5 pixels into the bar, dragged 20 down: the layout moves the bar along, so the
    // same pointer position is 5 pixels into it again and a repeated event changes nothing.
    rig.resizer.mouseDown (rig.event ({ 50.0f, 5.0f }, { 50.0f, 5.0f }));
    rig.resizer.mouseDrag (rig.event ({ 50.0f, 25.0f }, { 50.0f, 5.0f }));
    EXPECT_EQ (rig.resizer.getY(), 165);
    rig.resizer.mouseDrag (rig.event ({ 50.0f, 5.0f }, { 50.0f, 5.0f }));
    EXPECT_EQ (rig.sizes(), (std::vector<int> { 165, 10, 125 }));

    rig.resizer.mouseUp (rig.event ({ 50.0f, 5.0f }, { 50.0f, 5.0f }));
    // The release stores three values. The bar's top is stored as a fraction of the grid height
    // (165 / 300). The rows before it sum to 165, and its two neighbours together make 165 + 125 =
    // 290.
    EXPECT_FLOAT_EQ (rig.resizer.m_relativeY, 165.0f / 300.0f);
    EXPECT_EQ (rig.resizer.m_sumHeightBefore, 165);
    EXPECT_EQ (rig.resizer.m_combinedHeight, 290);
    EXPECT_FLOAT_EQ (other.resizer.m_relativeY, 145.0f / 300.0f) << "linked resizers measure themselves too";
}

TEST (GridResizer, OwnCellAndMeasurementsWithoutNeighbours)
{
    TaJuceGridComponent grid;
    grid.setBounds (0, 0, 100, 100);
    grid.setNumRows (2);
    grid.setNumColumns (2);
    TaJuceGridResizer loose (0);
    grid.addAndMakeVisible (loose);   // a child that no cell holds
    // A resizer that no cell holds reports its column and row as the grid's counts, one past the
    // last index.
    EXPECT_EQ (loose.m_cellColumn, 2);
    EXPECT_EQ (loose.m_cellRow, 2);

    ResizerRig rig ({ bar, weight }, 0, 0);
    // The bar comes first, so it has no neighbour before it. Measuring counts that as -1 and adds
    // the 290 after it; nothing lies before it.
    rig.resizer.measureNeighbours();
    EXPECT_EQ (rig.resizer.m_combinedHeight, -1 + 290) << "a missing neighbour counts -1";
    EXPECT_EQ (rig.resizer.m_sumHeightBefore, 0);
}

//==============================================================================
TEST (ResizableCorner, TheGripIsTheTriangleInTheLowerRightCorner)
{
    // In a w x h component the grip starts at y = h - h / 4 - x * h / w in integer arithmetic and
    // covers everything below that. A width of 0 or less hits nothing.
    struct Case { int x, y, w, h; bool hit; };
    const Case cases[] =
    {
        { 19, 19, 20, 20, true },    // the corner itself
        { 0, 14, 20, 20, false },    // left edge: from 20 - 5 = 15 down
        { 0, 15, 20, 20, true },
        { 10, 4, 20, 20, false },    // middle: from 20 - 5 - 10 = 5 down
        { 10, 5, 20, 20, true },
        { 19, 0, 20, 20, true },     // right edge: the whole height
        { 3, 8, 7, 10, true },       // 10 - 10/4 (2) - 30/7 (4) = 4
        { 1, 6, 7, 10, false },      // 10 - 2 - 10/7 (1) = 7
        { -1, 9, 7, 10, true },      // -10/7 truncates to -1 (not -2): from 9 down
        { 0, 0, 0, 10, false },      // no width: never
        { 5, 5, -3, 10, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (TaJuceResizableCornerComponent::isInGrip (c.x, c.y, c.w, c.h), c.hit) << c.x << "," << c.y << " in " << c.w << "x" << c.h;
}

TEST (ResizableCorner, FourPairsOfStrokesFromTheLowerEdgeToTheRightEdge)
{
    // There are eight strokes in pairs one pixel apart, with each pair 12 further right along the
    // bottom. Each stroke runs from the lower edge at y 21 to the right edge at x 41, and the
    // right-hand ends step down by 6 from pair to pair.
    const auto strokes = TaJuceResizableCornerComponent::computeStrokes (40, 20);
    const juce::Colour light (0xff808080), dark (0xff505050);
    const std::vector<std::pair<juce::Point<int>, juce::Point<int>>> expected =
    {
        { { 0, 21 }, { 41, 0 } },  { { 1, 21 }, { 41, 1 } },
        { { 12, 21 }, { 41, 6 } }, { { 13, 21 }, { 41, 7 } },
        { { 24, 21 }, { 41, 12 } }, { { 25, 21 }, { 41, 13 } },
        { { 36, 21 }, { 41, 18 } }, { { 37, 21 }, { 41, 19 } },
    };
    ASSERT_EQ (strokes.size(), expected.size());
    for (size_t i = 0; i < strokes.size(); ++i)
    {
        EXPECT_EQ (strokes[i].from, expected[i].first) << i;
        EXPECT_EQ (strokes[i].to, expected[i].second) << i;
        // Even strokes are light and odd ones dark, so each pair is a light line beside a dark
        // one.
        EXPECT_EQ (strokes[i].colour, i % 2 == 0 ? light : dark) << i;
    }

    // Through the drawing layer: each stroke one line strip in its colour.
    CornerEditor editor;
    // A corner with no target is enough for drawing.
    TaJuceResizableCornerComponent corner (nullptr);
    corner.setBounds (0, 0, 40, 20);
    editor.addDrawnChild (corner);
    TaOglGLRecorder recorder;
    {
        TaOglGL::ScopedDispatch dispatch (recorder);
        editor.m_surface.setDefaultGLState();
        corner.paintOgl (0);
    }
    // There is one glBegin per stroke and two vertices each, so vertex 4 is the start of the third
    // stroke, (12, 21).
    EXPECT_EQ (recorder.getCalls ({ "glBegin" }).size(), 8u);
    const auto vertices = recorder.getCalls ({ "glVertex2f", "glVertex2i" });
    ASSERT_EQ (vertices.size(), 16u);
    EXPECT_TRUE (vertices[4].endsWith (" 12 21")) << vertices[4];
}

TEST (ResizableCorner, ADragResizesTheTargetThroughItsConstrainerAtMostEvery100Ms)
{
    CornerEditor editor;
    juce::Component target;
    target.setBounds (10, 10, 100, 80);
    juce::ComponentBoundsConstrainer constrainer;
    // The constrainer keeps the target between 50 x 50 and 120 x 200.
    constrainer.setSizeLimits (50, 50, 120, 200);
    TaJuceResizableCornerComponent corner (&target, &constrainer);
    corner.setBounds (0, 0, 16, 16);
    editor.addDrawnChild (corner);
    corner.m_millisecondCounter = &readFakeMilliseconds;

    const auto at = [&corner] (float x, float y)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, y }, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &corner, &corner, now, { 8.0f, 8.0f }, now, 1, true);
    };

    // The drag starts from the target's 100 x 80. A move of +30, -50 asks for 130 x 30, which the
    // limits turn into 120 x 50.
    corner.mouseDown (at (8, 8));
    corner.mouseDrag (at (38, -42));   // +30, -50
    EXPECT_EQ (target.getBounds(), juce::Rectangle<int> (10, 10, 120, 50)) << "limited by the constrainer";

    // Under 100 ms after the last handled drag, an event is skipped. At 100 ms it is applied,
    // giving 100 + 10 by 80 + 20 = 110 x 100.
    fakeMilliseconds += 99;
    corner.mouseDrag (at (18, 28));
    EXPECT_EQ (target.getBounds(), juce::Rectangle<int> (10, 10, 120, 50)) << "99 ms later: not yet";
    fakeMilliseconds += 1;
    corner.mouseDrag (at (18, 28));
    EXPECT_EQ (target.getBounds(), juce::Rectangle<int> (10, 10, 110, 100));
    corner.mouseUp (at (18, 28));
    EXPECT_EQ (target.getBounds(), juce::Rectangle<int> (10, 10, 110, 100)) << "a release where the last drag was handled";
    // One drag reports phase 0 on the press and phase 1 on the release.
    EXPECT_EQ (editor.phases, (std::vector<int> { 0, 1 }));

    // The pointer stops within 100 ms of the last handled drag: the release takes its place.
    corner.mouseDown (at (8, 8));
    fakeMilliseconds += 1000;
    corner.mouseDrag (at (18, 18));
    EXPECT_EQ (target.getBounds(), juce::Rectangle<int> (10, 10, 120, 110));
    fakeMilliseconds += 20;
    corner.mouseDrag (at (8, 28));
    EXPECT_EQ (target.getBounds(), juce::Rectangle<int> (10, 10, 120, 110)) << "20 ms later: left out";
    corner.mouseUp (at (8, 28));
    EXPECT_EQ (target.getBounds(), juce::Rectangle<int> (10, 10, 110, 120)) << "the release's size";

    // Without a constrainer the bounds are set as they come; a target that went is left alone.
    TaJuceResizableCornerComponent free (&target);
    editor.addDrawnChild (free);
    free.m_millisecondCounter = &readFakeMilliseconds;
    free.mouseDown (at (8, 8));
    // A move of -100 takes the 110-wide target to 10 wide, below the minimum the constrainer would
    // have kept.
    free.mouseDrag (at (-92, 8));
    EXPECT_EQ (target.getBounds(), juce::Rectangle<int> (10, 10, 10, 120));

    auto gone = std::make_unique<juce::Component>();
    TaJuceResizableCornerComponent orphan (gone.get());
    editor.addDrawnChild (orphan);
    // The target is deleted before its grip is used.
    gone.reset();
    orphan.mouseDown (at (8, 8));
    orphan.mouseDrag (at (30, 30));
    // Each of the two released drags gave two phases and the free grip's press gave one, making
    // five; the orphan added none.
    EXPECT_EQ (editor.phases.size(), 5u) << "the grip of a target that went starts nothing";
}
