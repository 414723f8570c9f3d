/*
 * Makes a bar, set in a grid cell of its own, drag the boundary between the rows (orientation 0)
 * or columns (orientation 1) on either side of it. When the bar gets a parent, findOwnCell records
 * its cell. A press stops the grid's gliding, and each drag turns the pointer's offset from the
 * grabbed point into new weights for the nearest resizable neighbours. A release records the bar's
 * position as a fraction of the grid's extent and refreshes every linked resizer. Every grid edit
 * goes through withGridLocked, which takes an OpenGL grid's render lock and grid lock first.
 */
#include "ta_juce_helpers/opengl/grid/TaJuceGridResizer.h"

#include "ta_juce_helpers/opengl/TaOglScopedRenderLock.h"
#include "ta_juce_helpers/opengl/grid/TaJuceOglGridComponent.h"

TaJuceGridResizer::TaJuceGridResizer (int orientation)
    : m_orientation (orientation)
{
}

TaJuceGridResizer::~TaJuceGridResizer() = default;

TaJuceGridComponent* TaJuceGridResizer::getGrid() const
{
    // Null both when there is no parent and when the parent is not a grid; each caller then does
    // nothing.
    return dynamic_cast<TaJuceGridComponent*> (getParentComponent());
}

void TaJuceGridResizer::withGridLocked (const std::function<void (TaJuceGridComponent&)>& edit)
{
    auto* grid = getGrid();
    if (grid == nullptr)
        return;

    // Frames walk the cells under the surface's render lock and the grid's lock: an edit takes
    // both, in the same order.
    if (auto* drawn = dynamic_cast<TaJuceOglGridComponent*> (grid))
    {
        const TaOglScopedRenderLock renderLock (*drawn);
        const juce::ScopedLock gridLock (drawn->gridLock);
        edit (*grid);
        return;
    }
    // A grid not drawn on an OpenGL surface is edited without taking any lock.
    edit (*grid);
}

//==============================================================================
void TaJuceGridResizer::addLinkedResizer (TaJuceGridResizer* other)
{
    // The list does not check for duplicates, so a resizer added twice is updated twice.
    if (other != nullptr && other != this)
        m_linkedResizers.add (other);
}

void TaJuceGridResizer::updateLinkedResizers()
{
    // SafePointer yields null for a resizer deleted since it was linked, and that entry is
    // skipped.
    for (auto& linked : m_linkedResizers)
        if (auto* resizer = linked.getComponent())
            resizer->updateRelativePosition();
}

void TaJuceGridResizer::findOwnCell()
{
    auto* grid = getGrid();
    if (grid == nullptr)
        return;

    // Rows are scanned outer and columns inner, so the first match in row order wins.
    int row = 0, column = 0;
    for (; row < grid->getNumRows(); ++row)
        for (column = 0; column < grid->getNumColumns(); ++column)
            if (grid->getCellComponent (column, row) == this)
            {
                m_cellColumn = column;
                m_cellRow = row;
                return;
            }

    // Not found: one past the last, so measureNeighbours sums every row (column) and
    // applyDragDistance finds no neighbour after the bar and changes nothing.
    m_cellColumn = grid->getNumColumns();
    m_cellRow = grid->getNumRows();
}

void TaJuceGridResizer::measureNeighbours()
{
    withGridLocked ([this] (TaJuceGridComponent& grid)
    {
        // Orientation 0 measures rows; any other value measures columns.
        const bool rows = m_orientation == 0;
        if (rows)
            grid.freezeRowWeights();
        else
            grid.freezeColumnWeights();

        const auto& specs = rows ? grid.m_rows : grid.m_columns;
        const int own = rows ? m_cellRow : m_cellColumn;
        const int count = (int) specs.size();

        // Example: own 2 with sizes 100, 50, 10, 80 gives sum 150 and combined 50 + 80 = 130; a
        // missing neighbour adds -1, so own 0 gives combined -1 + 50 = 49.
        int sum = 0;
        for (int i = 0; i < juce::jmin (own, count); ++i)
            sum += specs[(size_t) i].computedSize;

        const auto sizeAt = [&] (int i) { return juce::isPositiveAndBelow (i, count) ? specs[(size_t) i].computedSize : -1; };
        const int combined = sizeAt (own - 1) + sizeAt (own + 1);

        if (rows)
        {
            m_sumHeightBefore = sum;
            m_combinedHeight = combined;
        }
        else
        {
            m_sumWidthBefore = sum;
            m_combinedWidth = combined;
        }
    });
}

void TaJuceGridResizer::updateRelativePosition()
{
    auto* grid = getGrid();
    if (! isVisible() || getWidth() <= 0 || getHeight() <= 0 || grid == nullptr)
        return;

    measureNeighbours();

    // A grid without extent has no position to measure against.
    if (m_orientation == 0)
    {
        // Example: 150 before the bar in a 600-pixel-high grid gives 0.25; with both neighbours
        // missing (combined -2) the old value stays.
        if (m_combinedHeight > 0 && grid->getHeight() > 0)
            m_relativeY = (float) m_sumHeightBefore / (float) grid->getHeight();
    }
    else if (m_combinedWidth > 0 && grid->getWidth() > 0)
    {
        m_relativeX = (float) m_sumWidthBefore / (float) grid->getWidth();
    }
}

void TaJuceGridResizer::applyDragDistance (int d)
{
    withGridLocked ([this, d] (TaJuceGridComponent& grid)
    {
        const bool rows = m_orientation == 0;
        // With autoLayout off, no layout runs on the state where only one of the two sizes has
        // been set.
        const bool wasAutoLayout = grid.autoLayout;
        grid.autoLayout = false;

        if (rows)
            grid.freezeRowWeights();
        else
            grid.freezeColumnWeights();

        const auto& specs = rows ? grid.m_rows : grid.m_columns;
        const int count = (int) specs.size();
        const int own = rows ? m_cellRow : m_cellColumn;

        int before = -1, after = -1;
        // Each side searches outward from the bar for the nearest spec that is not fixed and stays
        // strictly above its minimum after the change; a bar one past the end starts from the last
        // spec.
        for (int i = juce::jmin (own - 1, count - 1); i >= 0; --i)
            if (! specs[(size_t) i].fixed && specs[(size_t) i].minSize < specs[(size_t) i].computedSize + d)
            {
                before = i;
                break;
            }
        for (int i = juce::jmax (own + 1, 0); i < count; ++i)
            if (! specs[(size_t) i].fixed && specs[(size_t) i].minSize < specs[(size_t) i].computedSize - d)
            {
                after = i;
                break;
            }

        // Example: d = 20 turns before 100 (minimum 30) into 120 and after 80 (minimum 30) into
        // 60; with after's minimum at 60 it is passed over, since 60 is not below 60. Without a
        // match on both sides nothing changes.
        if (before >= 0 && after >= 0)
        {
            const int sizeBefore = specs[(size_t) before].computedSize + d;
            const int sizeAfter = specs[(size_t) after].computedSize - d;
            if (rows)
            {
                // Passed as weights (fixed false), not as fixed pixel sizes.
                grid.setRowSize (before, sizeBefore, false);
                grid.setRowSize (after, sizeAfter, false);
            }
            else
            {
                grid.setColumnSize (before, sizeBefore, false);
                grid.setColumnSize (after, sizeAfter, false);
            }
        }

        grid.setAutoLayout (wasAutoLayout);   // lays out when it was on
    });
}

//==============================================================================
void TaJuceGridResizer::paint (juce::Graphics& g)
{
    // Drawn as a vertical bar for orientation 1 and highlighted while hovered; the dragging flag
    // is always false.
    getLookAndFeel().drawStretchableLayoutResizerBar (g, getWidth(), getHeight(), m_orientation == 1, m_hover, false);
}

void TaJuceGridResizer::mouseEnter (const juce::MouseEvent&)
{
    m_hover = true;
    setMouseCursor (m_orientation == 0 ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::LeftRightResizeCursor);
}

void TaJuceGridResizer::mouseExit (const juce::MouseEvent&)
{
    m_hover = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void TaJuceGridResizer::mouseDown (const juce::MouseEvent& e)
{
    withGridLocked ([] (TaJuceGridComponent& grid)
    {
        // Layouts during the drag then move the bar at once; a bar still gliding would not have
        // moved yet, and the next drag event would apply the same distance again.
        grid.setAnimationEnabled (false, true, true);
        grid.animationPending = false;
    });
    m_mouseDownPoint = e.getPosition();
}

void TaJuceGridResizer::mouseDrag (const juce::MouseEvent& e)
{
    m_dragDistance = e.getPosition() - m_mouseDownPoint;
    applyDragDistance (m_orientation == 0 ? m_dragDistance.y : m_dragDistance.x);
}

void TaJuceGridResizer::mouseUp (const juce::MouseEvent&)
{
    // The relative position is measured only once the drag is over, then passed on to each linked
    // resizer.
    updateRelativePosition();
    updateLinkedResizers();
}

void TaJuceGridResizer::parentHierarchyChanged()
{
    // On removal from its parent the bar keeps the last cell it found.
    if (getParentComponent() != nullptr)
        findOwnCell();
}
