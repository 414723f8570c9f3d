// The grid layout: size distribution, placements, spans, moving components between grids and
// gliding.
#include "OglTestSupport.h"

#include "ta_juce_helpers/opengl/grid/TaJuceOglGridComponent.h"

#include <future>
#include <thread>

namespace
{
// Mirrors the TaJuceGridSizeSpec fields that the distribution reads. As the table uses them, -1
// for minSize or maxSize leaves that limit unset.
struct Entry { bool fixed; int size, minSize, maxSize; bool hidden; };

// Copies the entries into size specs and runs distributeSizes over the available pixels in the
// given mode. It returns each spec's computedSize in entry order and passes the function's return
// value back through offset.
std::vector<int> distribute (std::vector<Entry> entries, int available, int mode, int& offset)
{
    std::vector<TaJuceGridSizeSpec> specs;
    for (const auto& e : entries)
    {
        TaJuceGridSizeSpec s;
        s.fixed = e.fixed; s.size = e.size; s.minSize = e.minSize; s.maxSize = e.maxSize; s.hidden = e.hidden;
        specs.push_back (s);
    }
    std::vector<bool> pinned;
    offset = distributeSizes (specs.data(), (int) specs.size(), available, mode, pinned);
    std::vector<int> sizes;
    for (const auto& s : specs)
        sizes.push_back (s.computedSize);
    return sizes;
}

// A weighted entry of weight 100 with no minimum or maximum; two of them share space evenly.
const Entry w100 { false, 100, -1, -1, false };

/** Delivers the posted resize messages. */
void deliverMessages()
{
    // Runs the message loop for 20 ms, so resize messages posted by glide steps reach their
    // components before bounds are checked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}
}

TEST (OglGrid, SizeDistribution)
{
    // sizes holds the computed sizes in entry order; offset is what distributeSizes returns.
    struct Case { const char* what; std::vector<Entry> entries; int available, mode; std::vector<int> sizes; int offset; };
    // Two weights of 100 in 201 pixels get 100 each with one pixel left over, and the mode decides
    // where it goes. Mode 4 adds it to the last entry and mode 1 leaves it out. Mode 2 returns it
    // as an offset of 1, and mode 5 returns half of 1, truncated to 0. With 203 pixels, mode 0
    // gives 101 each and offset 1. Weights 1 and 3 over 100 give 25 and 75.
    const Case cases[] = {
        { "mode 4 hands the extra pixel to the second", { w100, w100 }, 201, 4, { 100, 101 }, 0 },
        { "mode 1 leaves it at the end", { w100, w100 }, 201, 1, { 100, 100 }, 0 },
        { "mode 5 centres half of it (truncated)", { w100, w100 }, 201, 5, { 100, 100 }, 0 },
        { "mode 2 puts it before", { w100, w100 }, 201, 2, { 100, 100 }, 1 },
        { "mode 0 puts it before", { w100, w100 }, 203, 0, { 101, 101 }, 1 },
        { "three weights, two extra pixels", { w100, w100, w100 }, 302, 4, { 100, 101, 101 }, 0 },
        { "weights 1:3", { { false, 1, -1, -1, false }, { false, 3, -1, -1, false } }, 100, 4, { 25, 75 }, 0 },
        { "fixed first", { { true, 30, -1, -1, false }, w100 }, 100, 4, { 30, 70 }, 0 },
        { "weight 0 gets nothing", { { false, 0, -1, -1, false }, w100 }, 100, 4, { 0, 100 }, 0 },
        { "hidden gets nothing", { { false, 100, -1, -1, true }, w100 }, 100, 4, { 0, 100 }, 0 },
        { "hidden fixed gets nothing", { { true, 40, -1, -1, true }, w100 }, 100, 4, { 0, 100 }, 0 },
        { "minimum above the share", { { false, 100, 80, -1, false }, w100 }, 100, 4, { 80, 20 }, 0 },
        { "minimums beyond the space", { { false, 100, 80, -1, false }, { false, 100, 70, -1, false } }, 100, 4, { 80, 70 }, 0 },
        { "maximum caps the share", { { false, 100, -1, 30, false }, w100 }, 100, 4, { 30, 70 }, 0 },
        { "maximum 0 caps nothing but takes no leftover", { { false, 100, -1, 0, false }, w100 }, 201, 4, { 100, 101 }, 0 },
        { "no space: minimums only", { { false, 100, 5, -1, false }, w100 }, 0, 4, { 5, 0 }, 0 },
        { "fixed sizes beyond the space", { { true, 150, -1, -1, false }, { false, 100, 7, -1, false } }, 100, 4, { 150, 7 }, 0 },
        { "leftover capped by a maximum", { { false, 100, -1, 101, false }, w100 }, 204, 4, { 101, 103 }, 0 },
    };
    // A minimum of 80 beats a share of 50, and the other entry takes the remaining 20. Minimums of
    // 80 and 70 both hold even though they overflow 100. A maximum of 30 hands its excess to the
    // other entry. With 204 pixels and a cap of 101, the capped entry stops at 101 and the other
    // takes 103.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        int offset = -1;
        EXPECT_EQ (distribute (c.entries, c.available, c.mode, offset), c.sizes);
        EXPECT_EQ (offset, c.offset);
    }
}

TEST (OglGrid, PlacementsInACell)
{
    // A 101 x 51 cell at (10, 20) holding 30 x 10 content. Centre x is 10 + (101 - 30) / 2 = 45
    // with truncation, and right x is 10 + 101 - 30 = 81. Middle y is 20 + (51 - 10) / 2 = 40, and
    // bottom y is 20 + 51 - 10 = 61.
    const juce::Rectangle<int> cell (10, 20, 101, 51);
    struct Case { int placement; juce::Rectangle<int> expected; };
    // 1 to 9 are left, centre and right across top, middle and bottom. 10 fills the cell. 11 to 13
    // stretch full width at top, middle and bottom, and 14 to 16 full height at left, centre and
    // right. 0, 17 and -1 yield an empty rectangle.
    const Case cases[] = {
        { 0, {} },
        { 1, { 10, 20, 30, 10 } }, { 2, { 45, 20, 30, 10 } }, { 3, { 81, 20, 30, 10 } },
        { 4, { 10, 40, 30, 10 } }, { 5, { 45, 40, 30, 10 } }, { 6, { 81, 40, 30, 10 } },
        { 7, { 10, 61, 30, 10 } }, { 8, { 45, 61, 30, 10 } }, { 9, { 81, 61, 30, 10 } },
        { 10, { 10, 20, 101, 51 } },
        { 11, { 10, 20, 101, 10 } }, { 12, { 10, 40, 101, 10 } }, { 13, { 10, 61, 101, 10 } },
        { 14, { 10, 20, 30, 51 } }, { 15, { 45, 20, 30, 51 } }, { 16, { 81, 20, 30, 51 } },
        { 17, {} }, { -1, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (TaJuceGridCell::placeContent (cell, 30, 10, c.placement), c.expected) << "placement " << c.placement;
}

TEST (OglGrid, LayoutWithGapsSpansAndHiddenRows)
{
    TaJuceGridComponent grid;
    grid.setNumColumns (3);
    grid.setNumRows (3);
    grid.columnGap = 4;
    grid.rowGap = 2;
    grid.m_rows[1].hidden = true;
    // Column 0 is fixed at 20 pixels; the other two share the rest by weight.
    grid.setColumnSize (0, 20, true);
    juce::Component a, b;
    a.setSize (5, 5);
    b.setSize (5, 5);
    // Arguments are column then row: a sits in column 1, row 0, and b in column 0, row 2.
    grid.setCellComponent (1, 0, &a);
    grid.setCellComponent (0, 2, &b);
    // a spans two columns and one row, so its cell covers columns 1 and 2 and the gap between
    // them: 50 + 4 + 50 = 104 wide from x 24.
    grid.setCellSpan (1, 0, 2, 1);
    grid.setCellSpan (0, 2, 2, 2);                  // two rows from the last row: ignored
    // Placement 5 keeps b at its 5 x 5 size in the middle of its cell instead of stretching it
    // like a.
    grid.setCellPlacement (0, 2, 5);
    grid.setBounds (0, 0, 128, 62);
    // Switching auto layout on lays the grid out at once, so the checks below need no further
    // call.
    grid.setAutoLayout (true);

    // Columns: 128 - 2 gaps = 120: 20 fixed, 50, 50. Rows: hidden row 1 has no gap: 60 / 2.
    EXPECT_EQ (grid.getColumnSize (0), 20);
    EXPECT_EQ (grid.getColumnSize (1), 50);
    EXPECT_EQ (grid.getRowSize (1), 0);
    EXPECT_EQ (grid.getCellBounds (1, 0), juce::Rectangle<int> (24, 0, 104, 30));
    EXPECT_EQ (a.getBounds(), juce::Rectangle<int> (24, 0, 104, 30));          // placement 10 by default
    // Row 2 starts after row 0 (30 pixels) and one row gap (2 pixels): y 32.
    EXPECT_EQ (grid.getCellBounds (0, 2), juce::Rectangle<int> (0, 32, 20, 30));
    EXPECT_EQ (b.getBounds(), juce::Rectangle<int> (8, 45, 5, 5));             // centred at its own size
    // The effective placement reports the one that was set; a cell outside the 3 x 3 grid reports
    // 0.
    EXPECT_EQ (grid.getEffectivePlacement (0, 2), 5);
    EXPECT_EQ (grid.getEffectivePlacement (5, 5), 0);

    int col = -1, row = -1;
    // (30, 5) lies in column 1, which runs from x 24 to 74, and in row 0.
    EXPECT_TRUE (grid.findCellAt ({ 30, 5 }, col, row));
    EXPECT_EQ (col, 1);
    EXPECT_EQ (row, 0);
    // Column 3 is past the last of three columns, so the call returns false. Out-of-range reads
    // give nullptr for a component and -1 for a size.
    EXPECT_FALSE (grid.setCellComponent (3, 0, &a));
    EXPECT_EQ (grid.getCellComponent (-1, 0), nullptr);
    EXPECT_EQ (grid.getRowSize (7), -1);
    // a and b are declared after the grid and so are destroyed before it; clearing the cells first
    // leaves the grid holding no pointer to them.
    grid.clearAllCells();
}

TEST (OglGrid, AComponentMovedBetweenGridsIsNotDeleted)
{
    TaJuceGridComponent gridA, gridB;
    // Only gridA is told to own its cell components.
    gridA.ownsCellComponents = true;
    gridA.setNumColumns (1);
    gridA.setNumRows (1);
    gridB.setNumColumns (2);
    gridB.setNumRows (1);

    // The SafePointer turns null if the component is deleted, which is how the test sees whether
    // the move deleted it.
    juce::Component::SafePointer<juce::Component> moved (new juce::Component());
    gridA.setCellComponent (0, 0, moved.getComponent());
    // Placing the component in gridB takes it out of gridA's cell without gridA deleting it, even
    // though gridA owns its contents, and reparents it to gridB.
    gridB.setCellComponent (1, 0, moved.getComponent());
    ASSERT_NE (moved.getComponent(), nullptr);
    EXPECT_EQ (gridA.getCellComponent (0, 0), nullptr);
    // The move leaves gridA's ownership flag as it was.
    EXPECT_TRUE (gridA.ownsCellComponents);
    EXPECT_EQ (moved->getParentComponent(), &gridB);

    // Within one grid it moves from cell to cell.
    gridB.setCellComponent (0, 0, moved.getComponent());
    EXPECT_EQ (gridB.getCellComponent (1, 0), nullptr);
    EXPECT_EQ (gridB.getCellComponent (0, 0), moved.getComponent());
    // Removal succeeds once; the second call finds no cell holding the component and returns
    // false.
    EXPECT_TRUE (gridB.removeComponent (moved.getComponent()));
    EXPECT_FALSE (gridB.removeComponent (moved.getComponent()));
    // After the removal no grid holds the component, so the test deletes it itself.
    delete moved.getComponent();
}

TEST (OglGrid, GlidingStepCounts)
{
    struct Case { int smoothing, steps; };
    // The steps needed to glide 100 pixels for each smoothing: 104 with smoothing 0, 24 with 1,
    // and a single step with 2.
    for (const auto c : { Case { 0, 104 }, Case { 1, 24 }, Case { 2, 1 } })
    {
        SCOPED_TRACE (c.smoothing);
        TaJuceGridComponent grid;
        grid.setNumColumns (2);
        grid.setNumRows (1);
        grid.setBounds (0, 0, 200, 20);
        juce::Component content;
        grid.setCellComponent (0, 0, &content);
        grid.setAutoLayout (true);
        // Before any glide, column 0 of the 200-wide, two-column grid is 100 x 20.
        ASSERT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 100, 20));

        grid.animationEnabled = true;
        grid.smoothing = c.smoothing;
        // Emptying cell (0, 0) and then placing content in (1, 0) starts a glide instead of a
        // jump, because animation is on.
        grid.setCellComponent (0, 0, nullptr);
        grid.setCellComponent (1, 0, &content);       // from x = 0 to x = 100
        EXPECT_EQ (content.getX(), 0);
        ASSERT_TRUE (grid.animationPending);

        int steps = 0;
        // The cap of 1000 steps turns a glide that never ends into a failure instead of a hang.
        while (grid.animationPending && steps < 1000)
        {
            grid.stepAnimations();
            ++steps;
        }
        EXPECT_EQ (steps, c.steps);
        // Steps post resize messages, so those are delivered before the final bounds are checked.
        deliverMessages();
        EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (100, 0, 100, 20));
    }
}

TEST (OglGrid, OglGridGlidesByElapsedTime)
{
    // The OpenGL grid takes its gliding steps at 60 a second of the frames' elapsed time, so a
    // glide lasts as long at any frame rate: from x = 0 to x = 100 (104 steps with smoothing 0)
    // in about 1.73 s. The first frame after the layout that starts a glide takes no step.
    TaOglGLRecorder recorder;
    const TaOglGL::ScopedDispatch route (recorder);
    struct Case { juce::uint32 elapsedMs; int frames; };
    // With smoothing 0 a glide is 104 steps, which at 60 a second is about 1734 ms. Frames of 17
    // ms need 1734 / 17, about 102 frames; 50 ms frames need 35, 1 ms frames 1734, and 1000 ms
    // frames 2. Each count adds the first frame, which takes no step.
    for (const auto c : { Case { 17, 1 + 102 }, Case { 50, 1 + 35 }, Case { 1, 1 + 1734 }, Case { 1000, 1 + 2 } })
    {
        SCOPED_TRACE ((int) c.elapsedMs);
        TestOglEditor editor;
        TaJuceOglGridComponent grid;
        editor.addDrawnChild (grid);
        grid.setNumColumns (2);
        grid.setNumRows (1);
        grid.setBounds (0, 0, 200, 20);
        LambdaChild content;
        grid.setCellComponent (0, 0, &content);
        grid.setAutoLayout (true);

        grid.animationEnabled = true;
        grid.setCellComponent (0, 0, nullptr);
        grid.setCellComponent (1, 0, &content);       // from x = 0 to x = 100
        ASSERT_TRUE (grid.animationPending);

        int frames = 0;
        // 5000 frames leaves room for the 1 ms case's 1735 frames and stops a glide that never
        // ends.
        while (grid.animationPending && frames < 5000)
        {
            // Each frame passes the case's elapsed milliseconds, which decides how many steps that
            // frame takes.
            grid.paintOgl (c.elapsedMs);
            ++frames;
        }
        EXPECT_EQ (frames, c.frames);
        deliverMessages();
        EXPECT_EQ (content.getBounds().getX(), 100);

        // content is declared after the grid and destroyed before it, so the cells let go of it
        // first; then the grid comes off the surface under the render lock.
        grid.clearAllCells();
        const juce::ScopedLock lock (editor.m_surface.m_renderLock);
        editor.m_surface.removeChildComponent (&grid);
    }
}

TEST (OglGrid, SwitchingAnimationOffFinishesGlides)
{
    TaJuceGridComponent grid;
    grid.setNumColumns (2);
    grid.setNumRows (1);
    grid.setBounds (0, 0, 200, 20);
    juce::Component content;
    content.setSize (100, 20);
    // Animation is on before content is placed and laid out, so the first layout starts a glide
    // from x 0 to x 100.
    grid.animationEnabled = true;
    grid.setCellComponent (1, 0, &content);
    grid.setAutoLayout (true);
    ASSERT_TRUE (grid.getCell (1, 0)->animating);

    struct Arrivals : TaJuceGridComponent::AnimationListener
    {
        // Records each component the grid reports as arrived, in order.
        void cellArrived (TaJuceGridComponent&, juce::Component* c) override { arrived.push_back (c); }
        std::vector<juce::Component*> arrived;
    };
    juce::ReferenceCountedObjectPtr<Arrivals> listener (new Arrivals());
    grid.addAnimationListener (listener.get());

    // Switching animation off with these arguments ends the glide at once. Nothing stays pending,
    // the cell stops animating, and the listener hears of the arrival right away.
    grid.setAnimationEnabled (false, true, false);
    EXPECT_FALSE (grid.animationPending);
    EXPECT_FALSE (grid.getCell (1, 0)->animating);
    EXPECT_EQ (listener->arrived, (std::vector<juce::Component*> { &content }));
    // The final position still travels as a posted message, so it is delivered before the bounds
    // are checked.
    deliverMessages();
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (100, 0, 100, 20));
    // The listener is declared after the grid and destroyed first, so it is removed before that.
    grid.removeAnimationListener (listener.get());
}

TEST (OglGrid, GlideMessagesForDeletedComponentsAreDropped)
{
    // A glide step is a posted message that moves the component. When the component is deleted
    // before the message arrives, the message touches nothing: neither the deleted component nor
    // one made right after it (which the allocator is likely to put at the same address).
    for (const bool deletedFirst : { false, true })
    {
        SCOPED_TRACE (deletedFirst ? "deleted before delivery" : "delivered");
        TaJuceGridComponent grid;
        grid.setNumColumns (2);
        grid.setNumRows (1);
        grid.setBounds (0, 0, 200, 20);
        // Allocated with new because the grid, set to own its cells, deletes it when its cell is
        // emptied.
        auto* content = new juce::Component();
        content->setSize (100, 20);
        grid.animationEnabled = true;
        grid.ownsCellComponents = true;
        grid.setCellComponent (1, 0, content);      // glides from x = 0 to x = 100
        grid.setAutoLayout (true);
        grid.stepAnimations();                      // posts a resize message

        if (! deletedFirst)
        {
            deliverMessages();
            // One delivered step moves the component part of the way: to the right of 0 and at
            // most 100.
            EXPECT_GT (content->getX(), 0) << "the message moved it";
            EXPECT_LE (content->getX(), 100);
            continue;
        }

        grid.setCellComponent (1, 0, nullptr);      // deletes the component
        // A component made right after the deletion, with bounds no glide would give, shows
        // whether the old message touched it.
        const std::unique_ptr<juce::Component> successor (new juce::Component());
        successor->setBounds (1, 2, 3, 4);
        deliverMessages();
        // The successor kept its own bounds, so the message for the deleted component was dropped.
        EXPECT_EQ (successor->getBounds(), juce::Rectangle<int> (1, 2, 3, 4)) << successor->getBounds().toString();
        EXPECT_EQ (grid.getCell (1, 0)->component, nullptr);
    }
}

TEST (OglGrid, OglGridGivesItsOwnerToDrawnContent)
{
    TestOglEditor editor;
    TaJuceOglGridComponent grid;
    editor.addDrawnChild (grid);
    grid.setNumColumns (1);
    grid.setNumRows (1);

    LambdaChild cell, decoration;
    grid.setCellComponent (0, 0, &cell);
    grid.setCellDecoration (0, 0, &decoration, false, true);
    // Both the cell content and the decoration get the surface's editor as owner, because the grid
    // is already on that surface.
    EXPECT_EQ (cell.m_editor.get(), &editor);
    EXPECT_EQ (decoration.m_editor.get(), &editor);
    EXPECT_EQ (grid.getTypeName(), "TaJuceOglGridComponent");

    // Contents placed before the grid had an owner get it with the grid's.
    TaJuceOglGridComponent early;
    early.setNumColumns (1);
    early.setNumRows (1);
    LambdaChild earlyCell;
    early.setCellComponent (0, 0, &earlyCell);
    // The early grid is on no surface yet, so its content has no owner.
    EXPECT_EQ (earlyCell.m_editor.get(), nullptr);
    editor.addDrawnChild (early);
    EXPECT_EQ (earlyCell.m_editor.get(), &editor);

    // The decoration is declared after the grid and destroyed first, so it is taken out of the
    // cell before then.
    grid.setCellDecoration (0, 0, nullptr, false, true);
    {
        const juce::ScopedLock lock (editor.m_surface.m_renderLock);
        editor.m_surface.removeChildComponent (&grid);
        editor.m_surface.removeChildComponent (&early);
    }
}

TEST (OglGrid, OutlinesDrawEveryUncoveredCellInside)
{
    TaOglGLRecorder recorder;
    const TaOglGL::ScopedDispatch route (recorder);
    TestOglEditor editor;
    TaJuceOglGridComponent grid;
    editor.addDrawnChild (grid);
    grid.setNumColumns (3);
    grid.setNumRows (2);
    // 30 x 20 split over three columns and two rows makes each cell 10 x 10.
    grid.setBounds (0, 0, 30, 20);
    // Cell (0, 0) spans two columns and covers cell (1, 0), so its outline runs from x 1 to 19.
    grid.setCellSpan (0, 0, 2, 1);
    grid.setAutoLayout (true);
    grid.showOutlines = true;

    recorder.clear();
    grid.paintOgl (0);
    // Six cells, one covered by the span: five fills, each inset by one pixel.
    EXPECT_EQ (recorder.getCalls ({ "glRecti" }),
               (std::vector<juce::String> { "glRecti 1 1 19 9", "glRecti 21 1 29 9", "glRecti 1 11 9 19",
                                            "glRecti 11 11 19 19", "glRecti 21 11 29 19" }));
    {
        const juce::ScopedLock lock (editor.m_surface.m_renderLock);
        editor.m_surface.removeChildComponent (&grid);
    }
}

TEST (OglGrid, EditsTakeTheSurfaceRenderLockThemselves)
{
    // Frames walk JUCE's child arrays under the surface's render lock: every edit of a grid
    // on a surface takes that lock itself (a caller may hold it already), so it waits while
    // another thread holds it. Each edit runs while a helper thread holds the lock; it must
    // return only after the helper let go.
    TestOglEditor editor;
    TaJuceOglGridComponent grid;
    editor.addDrawnChild (grid);
    grid.setBounds (0, 0, 40, 20);
    LambdaChild a, b, decoration;
    juce::Component background;

    // Before each edit this restores a 2 x 2 grid with a in cell (0, 0), so every edit has
    // something to change. It runs under the lock, which the lock's recursion permits around the
    // grid's own locking.
    const auto reset = [&]
    {
        const juce::ScopedLock lock (editor.m_surface.m_renderLock);
        grid.clearAllCells();
        grid.setNumColumns (2);
        grid.setNumRows (2);
        grid.setCellComponent (0, 0, &a);
        grid.setAutoLayout (true);
    };

    struct Edit { const char* what; std::function<void()> run; };
    const Edit edits[] = {
        { "setCellComponent", [&] { grid.setCellComponent (1, 0, &b); } },
        { "setCellComponent (null)", [&] { grid.setCellComponent (0, 0, nullptr); } },
        { "removeComponent", [&] { grid.removeComponent (&a); } },
        { "removeColumn", [&] { grid.removeColumn (0); } },
        { "removeRow", [&] { grid.removeRow (0); } },
        { "insertColumn", [&] { grid.insertColumn (0); } },
        { "insertRow", [&] { grid.insertRow (0); } },
        { "setNumColumns", [&] { grid.setNumColumns (1); } },
        { "setNumRows", [&] { grid.setNumRows (3); } },
        { "clearAllCells", [&] { grid.clearAllCells(); } },
        { "setCellDecoration", [&] { grid.setCellDecoration (1, 1, &decoration, false, true); } },
        { "setBackground", [&] { grid.setBackground (&background, false, true); } },
        { "setCellSpan", [&] { grid.setCellSpan (0, 0, 2, 1); } },
        { "resetSpans", [&] { grid.resetSpans (0, 0, 2, 2); } },
        { "resetAllSpans", [&] { grid.resetAllSpans(); } },
        { "setColumnSize (lays the children out)", [&] { grid.setColumnSize (0, 10, true); } },
        { "setCellPlacement (lays the children out)", [&] { grid.setCellPlacement (0, 0, 5); } },
    };

    for (const auto& edit : edits)
    {
        SCOPED_TRACE (edit.what);
        reset();

        // locked tells the main thread that the helper holds the lock; released turns true just
        // before the helper lets go.
        std::promise<void> locked;
        std::atomic<bool> released { false };
        std::thread holder ([&]
        {
            const juce::ScopedLock lock (editor.m_surface.m_renderLock);
            locked.set_value();
            // The 100 ms hold gives an edit that does not wait for the lock time to return while
            // the lock is still held.
            juce::Thread::sleep (100);
            released = true;
        });
        // The edit starts only once the helper holds the lock.
        locked.get_future().wait();
        edit.run();
        // Read right after the edit, this is true only if the edit waited for the helper to let
        // go.
        const bool waited = released.load();
        holder.join();
        EXPECT_TRUE (waited);
    }

    // A caller that holds the lock already may edit as before (the lock is recursive).
    {
        const juce::ScopedLock lock (editor.m_surface.m_renderLock);
        EXPECT_TRUE (grid.setCellComponent (1, 1, &b));
    }

    // The background and cells are cleared before the grid comes off the surface under the lock.
    grid.setBackground (nullptr, false, true);
    grid.clearAllCells();
    const juce::ScopedLock lock (editor.m_surface.m_renderLock);
    editor.m_surface.removeChildComponent (&grid);
}
