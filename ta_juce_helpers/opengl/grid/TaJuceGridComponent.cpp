/*
 * Arranges components in a grid of rows and columns and can glide them to new places.
 * performLayout turns row and column specs into pixel sizes through distributeSizes; each cell
 * then gets its rectangle, spans included, and its component and decoration are placed in it by
 * the effective placement code. Where gliding is allowed, only the targets are recorded:
 * stepAnimations, which paint calls, moves each content part of the way, posts ResizeMessages with
 * the bounds, and tells the animation listeners when a cell arrives. Editing methods request a
 * layout through layoutChanged, which runs it at once only with autoLayout set.
 */
#include "ta_juce_helpers/opengl/grid/TaJuceGridComponent.h"

#include "ta_juce_helpers/opengl/grid/ResizeMessage.h"

TaJuceGridComponent::TaJuceGridComponent()
{
    // Listening to itself makes its own moves and resizes request a layout through
    // componentMovedOrResized.
    addComponentListener (this);
    setBounds (0, 0, 1, 1);
}

TaJuceGridComponent::~TaJuceGridComponent()
{
    removeComponentListener (this);

    for (int r = 0; r < getNumRows(); ++r)
        for (int c = 0; c < getNumColumns(); ++c)
        {
            auto& cell = m_cells[(size_t) r][(size_t) c];
            // Decorations are deleted only when owned. Components go through setCellComponent,
            // which deletes them when ownsCellComponents is set and otherwise removes them as
            // children.
            if (cell.ownsDecoration)
                delete cell.decoration;
            cell.decoration = nullptr;
            TaJuceGridComponent::setCellComponent (c, r, nullptr);
        }

    if (ownsBackground)
        delete background;
    background = nullptr;
    m_animationListeners.clear();
}

//==============================================================================
TaJuceGridCell* TaJuceGridComponent::getCell (int col, int row) noexcept
{
    // Cells are stored row-major (m_cells[row][col]) while the arguments come column first;
    // out-of-range indices give nullptr.
    if (! juce::isPositiveAndBelow (row, getNumRows()) || ! juce::isPositiveAndBelow (col, getNumColumns()))
        return nullptr;
    return &m_cells[(size_t) row][(size_t) col];
}

TaJuceGridSizeSpec* TaJuceGridComponent::getRowSpec (int index) noexcept
{
    return juce::isPositiveAndBelow (index, getNumRows()) ? &m_rows[(size_t) index] : nullptr;
}

TaJuceGridSizeSpec* TaJuceGridComponent::getColumnSpec (int index) noexcept
{
    return juce::isPositiveAndBelow (index, getNumColumns()) ? &m_columns[(size_t) index] : nullptr;
}

void TaJuceGridComponent::layoutChanged()
{
    // Without autoLayout, the layout only stays dirty until performLayout is called.
    layoutDirty = true;
    if (autoLayout)
        performLayout();
}

void TaJuceGridComponent::componentMovedOrResized (juce::Component& component, bool, bool)
{
    const ScopedEdit edit (*this);
    // Reacts only to its own bounds.
    if (&component == this)
        layoutChanged();
}

//==============================================================================
bool TaJuceGridComponent::insertRow (int index)
{
    const ScopedEdit edit (*this);
    // index may equal the row count, which appends; the new row gets one default cell per column.
    if (index < 0 || index > getNumRows())
        return false;

    m_rows.insert (m_rows.begin() + index, TaJuceGridSizeSpec());
    m_cells.insert (m_cells.begin() + index, std::vector<TaJuceGridCell> ((size_t) getNumColumns()));
    layoutChanged();
    return true;
}

bool TaJuceGridComponent::insertColumn (int index)
{
    const ScopedEdit edit (*this);
    if (index < 0 || index > getNumColumns())
        return false;

    m_columns.insert (m_columns.begin() + index, TaJuceGridSizeSpec());
    // Every existing row gets a default cell at the same index, keeping all rows the same length.
    for (auto& row : m_cells)
        row.insert (row.begin() + index, TaJuceGridCell());
    layoutChanged();
    return true;
}

void TaJuceGridComponent::deleteCellContents (std::vector<TaJuceGridCell>& cells)
{
    // Deletes what the grid owns (components when ownsCellComponents is set, decorations by their
    // own flag) and clears the pointers; the cells stay in place.
    for (auto& cell : cells)
    {
        if (ownsCellComponents)
            delete cell.component;
        if (cell.ownsDecoration)
            delete cell.decoration;
        cell.component = cell.decoration = nullptr;
    }
}

bool TaJuceGridComponent::removeRow (int index)
{
    const ScopedEdit edit (*this);
    if (! juce::isPositiveAndBelow (index, getNumRows()))
        return false;

    // Contents are released before the row is erased, while the cells still hold their pointers.
    deleteCellContents (m_cells[(size_t) index]);
    m_rows.erase (m_rows.begin() + index);
    m_cells.erase (m_cells.begin() + index);
    layoutChanged();
    return true;
}

bool TaJuceGridComponent::removeColumn (int index)
{
    const ScopedEdit edit (*this);
    if (! juce::isPositiveAndBelow (index, getNumColumns()))
        return false;

    // Each row's cell is copied out before erasing, so its pointers are still there for
    // deleteCellContents.
    std::vector<TaJuceGridCell> column;
    for (auto& row : m_cells)
    {
        column.push_back (row[(size_t) index]);
        row.erase (row.begin() + index);
    }
    deleteCellContents (column);
    m_columns.erase (m_columns.begin() + index);
    layoutChanged();
    return true;
}

bool TaJuceGridComponent::setCellComponent (int col, int row, juce::Component* component)
{
    const ScopedEdit edit (*this);
    if (getCell (col, row) == nullptr)
        return false;

    // A component already in a grid, this one included, is first taken out of its cell there with
    // that grid's ownership turned off, so moving it between cells never deletes it.
    if (component != nullptr)
        if (auto* other = dynamic_cast<TaJuceGridComponent*> (component->getParentComponent()))
        {
            int c = 0, r = 0;
            if (other->findComponent (component, c, r))
            {
                const bool owned = other->ownsCellComponents;
                other->ownsCellComponents = false;
                other->setCellComponent (c, r, nullptr);
                other->ownsCellComponents = owned;
            }
        }

    auto& cell = *getCell (col, row);
    if (cell.component == component)
        return true;

    // The previous component is deleted when the grid owns components, otherwise only removed as a
    // child.
    if (cell.component != nullptr)
    {
        if (ownsCellComponents)
            delete cell.component;
        else
            removeChildComponent (cell.component);
    }
    cell.component = nullptr;
    cell.componentRef = nullptr;

    // Clearing a cell returns here without requesting a layout.
    if (component == nullptr)
        return true;

    cell.component = component;
    cell.componentRef = component;
    // Unlike decorations and the background, cell components become children of the grid.
    addAndMakeVisible (component);
    layoutChanged();
    return true;
}

juce::Component* TaJuceGridComponent::getCellComponentForward (int col, int row)
{
    return getCellComponent (col, row);
}

juce::Component* TaJuceGridComponent::getCellComponent (int col, int row)
{
    auto* cell = getCell (col, row);
    return cell != nullptr ? cell->component : nullptr;
}

bool TaJuceGridComponent::removeComponent (juce::Component* component)
{
    const ScopedEdit edit (*this);
    int c = 0, r = 0;
    // For nullptr, findComponent would match the first empty cell, hence the check.
    if (component == nullptr || ! findComponent (component, c, r))
        return false;
    return setCellComponent (c, r, nullptr);
}

void TaJuceGridComponent::setCellDecoration (int col, int row, juce::Component* decoration, bool owned, bool visible)
{
    const ScopedEdit edit (*this);
    auto* cell = getCell (col, row);
    if (cell == nullptr)
        return;

    // The old decoration is deleted only when owned and replaced by a different one. Passing the
    // same pointer keeps it and just takes the new owned flag.
    if (cell->decoration != nullptr && cell->decoration != decoration && cell->ownsDecoration)
        delete cell->decoration;

    cell->decoration = decoration;
    cell->decorationRef = decoration;
    cell->ownsDecoration = owned;

    // Decorations are never added as children; paint draws them. Removing one requests no layout.
    if (decoration != nullptr)
    {
        decoration->setVisible (visible);
        layoutChanged();
    }
}

void TaJuceGridComponent::setBackground (juce::Component* newBackground, bool owned, bool visible)
{
    const ScopedEdit edit (*this);
    if (background != nullptr && background != newBackground && ownsBackground)
        delete background;

    background = newBackground;
    ownsBackground = owned;

    if (background != nullptr)
    {
        // The background keeps its position and takes the grid's size. It is not a child either
        // and is drawn by paint.
        background->setBounds (background->getX(), background->getY(), getWidth(), getHeight());
        background->setVisible (visible);
    }
}

void TaJuceGridComponent::setCellSpan (int col, int row, int numCols, int numRows)
{
    const ScopedEdit edit (*this);
    auto* cell = getCell (col, row);
    // The span must stay inside the grid: with 4 columns, col 2 can span 2 but not 3. Covered
    // cells keep their own content; isCoveredBySpan reports them.
    if (cell == nullptr || numCols <= 0 || numRows <= 0 || col + numCols > getNumColumns() || row + numRows > getNumRows())
        return;

    cell->colSpan = numCols;
    cell->rowSpan = numRows;
    layoutChanged();
}

void TaJuceGridComponent::resetAllSpans()
{
    const ScopedEdit edit (*this);
    if (getNumRows() > 0 && getNumColumns() > 0)
        resetSpans (0, 0, getNumColumns(), getNumRows());
}

void TaJuceGridComponent::resetSpans (int col, int row, int numCols, int numRows)
{
    const ScopedEdit edit (*this);
    if (col < 0 || row < 0 || numCols <= 0 || numRows <= 0)
        return;

    // The range is clamped to the grid, so an oversized range resets up to the last row and
    // column.
    const int lastCol = juce::jmin (getNumColumns(), col + numCols);
    const int lastRow = juce::jmin (getNumRows(), row + numRows);
    for (int r = row; r < lastRow; ++r)
        for (int c = col; c < lastCol; ++c)
            m_cells[(size_t) r][(size_t) c].colSpan = m_cells[(size_t) r][(size_t) c].rowSpan = 1;
    layoutChanged();
}

//==============================================================================
void TaJuceGridComponent::setNumRows (int n)
{
    const ScopedEdit edit (*this);
    if (n < 0 || n == getNumRows())
        return;
    // Rows are appended or removed at the end one at a time, each requesting a layout. The grid is
    // left dirty so the next performLayout runs for the final count.
    while (getNumRows() < n)
        insertRow (getNumRows());
    while (getNumRows() > n)
        removeRow (getNumRows() - 1);
    layoutDirty = true;
}

void TaJuceGridComponent::setNumColumns (int n)
{
    const ScopedEdit edit (*this);
    if (n < 0 || n == getNumColumns())
        return;
    while (getNumColumns() < n)
        insertColumn (getNumColumns());
    while (getNumColumns() > n)
        removeColumn (getNumColumns() - 1);
    layoutDirty = true;
}

namespace
{
bool storeSize (TaJuceGridSizeSpec* spec, int size, bool fixed)
{
    if (spec == nullptr)
        return false;
    spec->size = size;
    spec->fixed = fixed;
    return true;
}
}

bool TaJuceGridComponent::setRowSize (int index, int size, bool fixed)
{
    const ScopedEdit edit (*this);
    auto* spec = getRowSpec (index);
    // Unchanged values succeed without a layout; an index out of range fails through storeSize.
    if (spec != nullptr && spec->size == size && spec->fixed == fixed)
        return true;
    if (! storeSize (spec, size, fixed))
        return false;
    layoutChanged();
    return true;
}

bool TaJuceGridComponent::setColumnSize (int index, int size, bool fixed)
{
    const ScopedEdit edit (*this);
    auto* spec = getColumnSpec (index);
    if (spec != nullptr && spec->size == size && spec->fixed == fixed)
        return true;
    if (! storeSize (spec, size, fixed))
        return false;
    layoutChanged();
    return true;
}

bool TaJuceGridComponent::setColumnMinimumSize (int index, int minSize)
{
    const ScopedEdit edit (*this);
    auto* spec = getColumnSpec (index);
    if (spec == nullptr)
        return false;
    // A call that changes neither limit succeeds without a layout.
    if (spec->minSize == minSize && spec->maxSize == -1)
        return true;
    spec->minSize = minSize;
    spec->maxSize = -1;
    layoutChanged();
    return true;
}

bool TaJuceGridComponent::setCellPlacement (int col, int row, int placement)
{
    const ScopedEdit edit (*this);
    auto* cell = getCell (col, row);
    if (cell == nullptr)
        return false;
    if (cell->placement == placement)
        return true;
    cell->placement = placement;
    layoutChanged();
    return true;
}

int TaJuceGridComponent::getEffectivePlacement (int col, int row) const
{
    if (! juce::isPositiveAndBelow (row, getNumRows()) || ! juce::isPositiveAndBelow (col, getNumColumns()))
        return 0;
    // Precedence runs from the cell's own code to its column's default, then its row's, then the
    // grid's; 0 means unset at each level. A cell with 0 in a column with 5 gets 5, whatever its
    // row says.
    if (const int p = m_cells[(size_t) row][(size_t) col].placement; p != 0)
        return p;
    if (const int p = m_columns[(size_t) col].defaultPlacement; p != 0)
        return p;
    if (const int p = m_rows[(size_t) row].defaultPlacement; p != 0)
        return p;
    return defaultPlacement;
}

juce::Rectangle<int> TaJuceGridComponent::getCellBounds (int col, int row) const
{
    if (! juce::isPositiveAndBelow (row, getNumRows()) || ! juce::isPositiveAndBelow (col, getNumColumns()))
        return {};
    const auto& cell = m_cells[(size_t) row][(size_t) col];
    // The rectangle from the last performLayout; all zero before any.
    return { cell.x, cell.y, cell.width, cell.height };
}

// computedSize comes from the last layout (-1 out of range). The ...SizeValue getters return the
// stored size spec (0 out of range).
int TaJuceGridComponent::getRowSize (int index) const           { return juce::isPositiveAndBelow (index, getNumRows()) ? m_rows[(size_t) index].computedSize : -1; }
int TaJuceGridComponent::getColumnSize (int index) const        { return juce::isPositiveAndBelow (index, getNumColumns()) ? m_columns[(size_t) index].computedSize : -1; }
int TaJuceGridComponent::getRowSizeValue (int index) const      { return juce::isPositiveAndBelow (index, getNumRows()) ? m_rows[(size_t) index].size : 0; }
int TaJuceGridComponent::getColumnSizeValue (int index) const   { return juce::isPositiveAndBelow (index, getNumColumns()) ? m_columns[(size_t) index].size : 0; }
bool TaJuceGridComponent::isRowFixed (int index) const          { return juce::isPositiveAndBelow (index, getNumRows()) && m_rows[(size_t) index].fixed; }
bool TaJuceGridComponent::isColumnFixed (int index) const       { return juce::isPositiveAndBelow (index, getNumColumns()) && m_columns[(size_t) index].fixed; }

void TaJuceGridComponent::getRowLimits (int index, int& minSize, int& maxSize) const
{
    const bool ok = juce::isPositiveAndBelow (index, getNumRows());
    minSize = ok ? m_rows[(size_t) index].minSize : -1;
    maxSize = ok ? m_rows[(size_t) index].maxSize : -1;
}

void TaJuceGridComponent::getColumnLimits (int index, int& minSize, int& maxSize) const
{
    const bool ok = juce::isPositiveAndBelow (index, getNumColumns());
    minSize = ok ? m_columns[(size_t) index].minSize : -1;
    maxSize = ok ? m_columns[(size_t) index].maxSize : -1;
}

void TaJuceGridComponent::freezeRowWeights()
{
    const ScopedEdit edit (*this);
    // Non-fixed rows take their last computed pixel size as their stored size; no layout is
    // requested.
    for (auto& r : m_rows)
        if (! r.fixed)
            r.size = r.computedSize;
}

void TaJuceGridComponent::freezeColumnWeights()
{
    const ScopedEdit edit (*this);
    for (auto& c : m_columns)
        if (! c.fixed)
            c.size = c.computedSize;
}

bool TaJuceGridComponent::findComponent (juce::Component* component, int& col, int& row) const
{
    // Row-major search; the first match wins.
    for (int r = 0; r < getNumRows(); ++r)
        for (int c = 0; c < getNumColumns(); ++c)
            if (m_cells[(size_t) r][(size_t) c].component == component)
            {
                col = c;
                row = r;
                return true;
            }
    return false;
}

bool TaJuceGridComponent::findCellAt (juce::Point<int> p, int& col, int& row) const
{
    // Tests the bounds stored by the last layout in row-major order. Where a spanning cell
    // overlaps the cells it covers, the spanning cell, which lies above and to the left, is found
    // first.
    for (int r = 0; r < getNumRows(); ++r)
        for (int c = 0; c < getNumColumns(); ++c)
        {
            const auto& cell = m_cells[(size_t) r][(size_t) c];
            if (p.x >= cell.x && p.y >= cell.y && p.x < cell.x + cell.width && p.y < cell.y + cell.height)
            {
                col = c;
                row = r;
                return true;
            }
        }
    return false;
}

void TaJuceGridComponent::setAutoLayout (bool shouldAutoLayout)
{
    const ScopedEdit edit (*this);
    if (autoLayout == shouldAutoLayout)
        return;
    autoLayout = shouldAutoLayout;
    // Turning it on lays out at once, which does something only if a change is pending.
    if (autoLayout)
        performLayout();
}

void TaJuceGridComponent::clearAllCells()
{
    const ScopedEdit edit (*this);
    setBackground (nullptr, false, true);
    for (int r = 0; r < getNumRows(); ++r)
        for (int c = 0; c < getNumColumns(); ++c)
        {
            setCellDecoration (c, r, nullptr, false, true);
            auto* former = m_cells[(size_t) r][(size_t) c].component;
            setCellComponent (c, r, nullptr);
            if (former != nullptr && ! ownsCellComponents && getIndexOfChildComponent (former) >= 0)
                removeChildComponent (former);
        }
}

void TaJuceGridComponent::addAnimationListener (AnimationListener* listener)
{
    if (listener != nullptr)
        m_animationListeners.addIfNotAlreadyThere (listener);
}

void TaJuceGridComponent::removeAnimationListener (AnimationListener* listener)
{
    m_animationListeners.removeObject (listener);
}

void TaJuceGridComponent::notifyArrived (TaJuceGridCell& cell)
{
    // Reports the component, or the decoration when the cell has none (possibly nullptr).
    auto* content = cell.component != nullptr ? cell.component : cell.decoration;
    // Iterates a copy, so changes to the list made during cellArrived do not affect this loop.
    const auto listeners = m_animationListeners;
    for (auto* listener : listeners)
        listener->cellArrived (*this, content);
}

//==============================================================================
void TaJuceGridComponent::performLayout()
{
    const ScopedEdit edit (*this);
    const int numRows = getNumRows(), numCols = getNumColumns();
    // Nothing happens unless a change is pending and the grid has rows and columns; an empty grid
    // keeps layoutDirty set.
    if (! layoutDirty || numRows == 0 || numCols == 0)
        return;

    if (background != nullptr)
        background->setBounds (background->getX(), background->getY(), getWidth(), getHeight());

    int rowGaps = 0, colGaps = 0;
    // A gap is reserved before each row after the first whose stored size is positive and that is
    // not hidden. distributeSizes shares out the rest of the height, fills computedSize and
    // returns the starting offset.
    for (int r = 1; r < numRows; ++r)
        if (m_rows[(size_t) r].size > 0 && ! m_rows[(size_t) r].hidden)
            rowGaps += rowGap;
    for (int c = 1; c < numCols; ++c)
        if (m_columns[(size_t) c].size > 0 && ! m_columns[(size_t) c].hidden)
            colGaps += columnGap;

    rowOffset = distributeSizes (m_rows.data(), numRows, getHeight() - rowGaps, rowMode, m_pinned);
    columnOffset = distributeSizes (m_columns.data(), numCols, getWidth() - colGaps, columnMode, m_pinned);

    const bool wasGliding = animationPending;
    int y = rowOffset;
    for (int r = 0; r < numRows; ++r)
    {
        int x = columnOffset;
        for (int c = 0; c < numCols; ++c)
        {
            auto& cell = m_cells[(size_t) r][(size_t) c];

            int w = m_columns[(size_t) c].computedSize;
            // A span adds each further column's computed size, plus a gap before it when that size
            // is positive. Columns 100, 0 and 50 with a gap of 10 and a span of 3 give 100 + 0 +
            // 10 + 50 = 160.
            for (int k = 1; k < cell.colSpan && c + k < numCols; ++k)
            {
                const int size = m_columns[(size_t) (c + k)].computedSize;
                w += (size > 0 ? columnGap : 0) + size;
            }
            int h = m_rows[(size_t) r].computedSize;
            for (int k = 1; k < cell.rowSpan && r + k < numRows; ++k)
            {
                const int size = m_rows[(size_t) (r + k)].computedSize;
                h += (size > 0 ? rowGap : 0) + size;
            }

            // placeContent sizes the target from the content's current size; an effective
            // placement outside 1 to 16 gives an empty rectangle.
            const int placement = getEffectivePlacement (c, r);
            cell.x = x; cell.y = y; cell.width = w; cell.height = h;
            const juce::Rectangle<int> area (x, y, w, h);
            const bool allowGlide = animationEnabled && cell.animate;

            bool gliding = false;
            for (const bool decoration : { false, true })
                if (auto* content = cell.getContent (decoration))
                {
                    const auto target = TaJuceGridCell::placeContent (area, content->getWidth(), content->getHeight(), placement);
                    gliding = cell.setContentBounds (target.getX(), target.getY(), target.getWidth(), target.getHeight(),
                                                     allowGlide, decoration, clipToGrid);
                }
            cell.animating = gliding;

            // Every cell marks a glide pending while animation is enabled, even when nothing
            // moves; stepAnimations clears it once no cell glides.
            if (animationEnabled)
                animationPending = true;

            // The next column starts after this one plus a gap, the gap only when the next column
            // has a positive size, matching the span sums above.
            x += m_columns[(size_t) c].computedSize;
            if (c + 1 < numCols && m_columns[(size_t) (c + 1)].computedSize > 0)
                x += columnGap;
        }

        y += m_rows[(size_t) r].computedSize;
        if (r + 1 < numRows && m_rows[(size_t) (r + 1)].computedSize > 0)
            y += rowGap;
    }

    layoutDirty = false;
    // glidingStarted runs only when a glide becomes pending, not on each relayout during one.
    if (animationPending && ! wasGliding)
        glidingStarted();
}

//==============================================================================
bool TaJuceGridComponent::stepContent (TaJuceGridCell& cell, bool decoration, int steps)
{
    auto* content = cell.getContent (decoration);
    if (content == nullptr)
        return false;

    // smoothing 0 keeps 95% of the remaining distance per step and 1 keeps 80%; anything else
    // jumps straight to the target.
    const float factor = smoothing == 0 ? 0.95f : (smoothing == 1 ? 0.8f : 0.0f);
    float* p = decoration ? cell.decorationPosition : cell.componentPosition;
    const auto& target = decoration ? cell.decorationTarget : cell.componentTarget;
    const float t[4] = { (float) target.getX(), (float) target.getY(), (float) target.getWidth(), (float) target.getHeight() };

    // animationAxes 0 glides x and width, 1 glides y and height, and 2 glides all four; the other
    // coordinates snap to the target.
    const bool alongX = animationAxes == 0 || animationAxes == 2;
    const bool alongY = animationAxes == 1 || animationAxes == 2;
    auto* parent = clipToGrid ? content->getParentComponent() : nullptr;

    // Step by step (the arithmetic of one step each), until the steps are taken or the content
    // arrived; only where it got to is posted.
    juce::Rectangle<int> rounded;
    for (int step = 0; step < steps; ++step)
    {
        for (int i = 0; i < 4; ++i)
        {
            const bool animated = (i % 2 == 0) ? alongX : alongY;
            // Each step keeps 'factor' of the remaining distance. From 0 to 100 with 0.8, the
            // position goes 20, 36, 48.8; after 24 steps it is within 0.5 (99.53) and rounds to
            // the target.
            p[i] = animated ? (1.0f - factor) * t[i] + factor * p[i] : t[i];
        }

        rounded = { (int) (p[0] + 0.5f), (int) (p[1] + 0.5f), (int) (p[2] + 0.5f), (int) (p[3] + 0.5f) };
        // Clamped into the parent as in setContentBounds, so the rounded bounds can meet a target
        // that was clamped the same way.
        if (parent != nullptr)
        {
            const auto area = parent->getLocalBounds();
            const int l = juce::jlimit (area.getX(), area.getRight(), rounded.getX());
            const int r = juce::jlimit (area.getX(), area.getRight(), rounded.getRight());
            const int tp = juce::jlimit (area.getY(), area.getBottom(), rounded.getY());
            const int b = juce::jlimit (area.getY(), area.getBottom(), rounded.getBottom());
            rounded = { l, tp, r - l, b - tp };
        }

        if (rounded == target)
            break;
    }

    (new ResizeMessage (decoration ? cell.decorationRef : cell.componentRef, rounded))->post();
    // true while the content is still short of its target, so the cell keeps animating; a cell
    // without content counts as arrived.
    return rounded != target;
}

void TaJuceGridComponent::stepAnimations (int steps)
{
    if (! animationPending || steps <= 0)
        return;

    bool stillGliding = false;
    for (auto& row : m_cells)
        for (auto& cell : row)
        {
            if (! cell.animating)
                continue;
            const bool componentGliding = stepContent (cell, false, steps);
            const bool decorationGliding = stepContent (cell, true, steps);
            // A cell arrives only when neither its component nor its decoration still glides; then
            // it stops animating and the listeners hear of it once.
            if (componentGliding || decorationGliding)
            {
                stillGliding = true;
            }
            else
            {
                cell.animating = false;
                notifyArrived (cell);
            }
        }
    // Once no cell glides, later calls return at once until a layout starts a glide again.
    animationPending = stillGliding;
}

void TaJuceGridComponent::setAnimationEnabled (bool enable, bool finishPending, bool recursive)
{
    const ScopedEdit edit (*this);
    animationEnabled = enable;
    for (auto& row : m_cells)
        for (auto& cell : row)
        {
            // Nested grids held as cell components follow only when both 'recursive' and
            // recurseIntoNestedGrids are set.
            if (recursive && recurseIntoNestedGrids)
                if (auto* nested = dynamic_cast<TaJuceGridComponent*> (cell.component))
                    nested->setAnimationEnabled (enable, finishPending, recursive);

            // Disabling with finishPending posts each gliding cell's final bounds and reports the
            // cell as arrived.
            if (! enable && finishPending && cell.animating)
            {
                cell.finishAnimation();
                notifyArrived (cell);
            }
        }
    animationPending = false;
}

//==============================================================================
juce::Rectangle<int> TaJuceGridComponent::getOutlineRect (int col, int row) const
{
    // col and row must be in range; nothing is checked.
    const auto& cell = m_cells[(size_t) row][(size_t) col];
    // Rebuilt from the layout offsets and computed sizes, counting one gap per preceding column
    // and row and per extra spanned column and row.
    int x = columnOffset + col * columnGap, y = rowOffset + row * rowGap;
    for (int c = 0; c < col; ++c)
        x += m_columns[(size_t) c].computedSize;
    for (int r = 0; r < row; ++r)
        y += m_rows[(size_t) r].computedSize;

    int w = m_columns[(size_t) col].computedSize, h = m_rows[(size_t) row].computedSize;
    for (int k = 1; k < cell.colSpan && col + k < getNumColumns(); ++k)
        w += columnGap + m_columns[(size_t) (col + k)].computedSize;
    for (int k = 1; k < cell.rowSpan && row + k < getNumRows(); ++k)
        h += rowGap + m_rows[(size_t) (row + k)].computedSize;
    return { x, y, w, h };
}

bool TaJuceGridComponent::isCoveredBySpan (int col, int row) const
{
    for (int r = 0; r <= row; ++r)
        for (int c = 0; c <= col; ++c)
        {
            if (r == row && c == col)
                continue;
            const auto& other = m_cells[(size_t) r][(size_t) c];
            // Any cell above and to the left, or in the same row or column, whose span reaches
            // this one covers it. With (0, 0) spanning 2 columns, (1, 0) is covered because 1 < 0
            // + 2 and 0 < 0 + 1.
            if (col < c + other.colSpan && row < r + other.rowSpan)
                return true;
        }
    return false;
}

void TaJuceGridComponent::paint (juce::Graphics& g)
{
    // Each paint advances the glides, so the posted bounds follow the repaints.
    stepAnimations();

    // Background and decorations are not children, so they are painted here by calling their paint
    // with the origin moved to their position. The cell components, being children, are painted by
    // JUCE after this and so sit on top.
    const auto paintAt = [&g] (juce::Component* content)
    {
        if (content == nullptr || ! content->isVisible())
            return;
        g.saveState();
        g.setOrigin (content->getPosition());
        content->paint (g);
        g.restoreState();
    };

    paintAt (background);
    for (auto& row : m_cells)
        for (auto& cell : row)
            paintAt (cell.decoration);

    if (! showOutlines)
        return;

    for (int r = 0; r < getNumRows(); ++r)
        for (int c = 0; c < getNumColumns(); ++c)
        {
            const auto& cell = m_cells[(size_t) r][(size_t) c];
            g.setColour (cell.component != nullptr ? juce::Colours::red : juce::Colours::green);
            g.drawRect (getOutlineRect (c, r), (cell.colSpan > 1 || cell.rowSpan > 1) ? 2 : 1);
        }
}
