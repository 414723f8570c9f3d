#pragma once

#include "ta_juce_helpers/opengl/grid/TaJuceGridCell.h"
#include "ta_juce_helpers/opengl/grid/TaJuceGridSizeSpec.h"

#include <vector>

/** Lays out child components in a table of rows and columns.

    Each row and column has a size record (fixed pixels, or a weight shared among the weighted
    ones, with optional minimum and maximum); each cell holds at most one component, an optional
    decoration drawn behind it, a placement code (how the component sits in the cell) and spans.
    A layout can move the contents at once or let them glide to their new bounds, one step per
    paint; every step is posted to the message thread (ResizeMessage).

    Every edit marks the layout; with autoLayout on it runs at once. Index errors return false,
    null, -1 or 0 or do nothing. Message thread (the OpenGL grid also paints and glides on the
    render thread, under its grid lock). Every operation that changes the cells, the children
    or their bounds runs as one edit (ScopedEdit): the OpenGL grid holds its surface's render
    lock and its grid lock for it, so callers need not take either.
*/
class TaJuceGridComponent : public juce::ComponentListener,
                            public virtual juce::Component
{
public:
    /** Told, with the grid and the cell's component (its decoration when it has none), that a
        gliding cell has arrived. */
    struct AnimationListener : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<AnimationListener>;
        virtual void cellArrived (TaJuceGridComponent& grid, juce::Component* content) = 0;
    };

    TaJuceGridComponent();
    ~TaJuceGridComponent() override;

    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    virtual bool insertRow (int index);
    virtual bool insertColumn (int index);
    virtual bool removeRow (int index);
    virtual bool removeColumn (int index);
    /** Places a component (taking it out of another grid's cell first, without deleting it);
        null empties the cell. False when the cell does not exist. */
    virtual bool setCellComponent (int col, int row, juce::Component* component);
    virtual juce::Component* getCellComponentForward (int col, int row);
    virtual juce::Component* getCellComponent (int col, int row);
    virtual bool removeComponent (juce::Component* component);
    virtual void setCellDecoration (int col, int row, juce::Component* decoration, bool owned, bool visible);
    virtual void setBackground (juce::Component* background, bool owned, bool visible);
    virtual void setCellSpan (int col, int row, int numCols, int numRows);
    virtual void resetAllSpans();
    virtual void resetSpans (int col, int row, int numCols, int numRows);

    void setNumRows (int n);
    void setNumColumns (int n);
    int getNumRows() const noexcept       { return (int) m_rows.size(); }
    int getNumColumns() const noexcept    { return (int) m_columns.size(); }
    bool setRowSize (int index, int size, bool fixed);
    bool setColumnSize (int index, int size, bool fixed);
    bool setColumnMinimumSize (int index, int minSize);
    bool setCellPlacement (int col, int row, int placement);
    int getEffectivePlacement (int col, int row) const;
    juce::Rectangle<int> getCellBounds (int col, int row) const;
    int getRowSize (int index) const;
    int getColumnSize (int index) const;
    int getRowSizeValue (int index) const;
    int getColumnSizeValue (int index) const;
    bool isRowFixed (int index) const;
    bool isColumnFixed (int index) const;
    void getRowLimits (int index, int& minSize, int& maxSize) const;
    void getColumnLimits (int index, int& minSize, int& maxSize) const;
    void freezeRowWeights();
    void freezeColumnWeights();
    bool findComponent (juce::Component* component, int& col, int& row) const;
    bool findCellAt (juce::Point<int> point, int& col, int& row) const;
    void setAutoLayout (bool shouldAutoLayout);
    void setAnimationEnabled (bool enable, bool finishPending, bool recursive);
    void clearAllCells();
    void performLayout();
    void paint (juce::Graphics& g) override;

    /** Advances every gliding cell one step (start of every software paint). */
    void stepAnimations()       { stepAnimations (1); }
    /** Advances every gliding cell by a number of steps; each content that moved gets one
        ResizeMessage with where it arrived. */
    void stepAnimations (int steps);

    void addAnimationListener (AnimationListener* listener);
    void removeAnimationListener (AnimationListener* listener);

    /** Direct access to a cell (null when out of range). */
    TaJuceGridCell* getCell (int col, int row) noexcept;
    TaJuceGridSizeSpec* getRowSpec (int index) noexcept;
    TaJuceGridSizeSpec* getColumnSpec (int index) noexcept;

    //==============================================================================
    std::vector<TaJuceGridSizeSpec> m_rows, m_columns;
    std::vector<std::vector<TaJuceGridCell>> m_cells;      // [row][column]
    bool ownsCellComponents = false;
    std::int32_t defaultPlacement = 10;
    bool layoutDirty = false;
    bool autoLayout = false;
    std::int32_t rowMode = 4, columnMode = 4;
    std::vector<bool> m_pinned;
    juce::Component* background = nullptr;
    bool ownsBackground = false;
    std::int32_t columnGap = 0, rowGap = 0;
    bool showOutlines = false;
    bool animationEnabled = false;
    bool animationPending = false;
    std::int32_t animationAxes = 2;
    std::int32_t smoothing = 0;
    bool clipToGrid = false;
    bool recurseIntoNestedGrids = true;
    std::int32_t columnOffset = 0, rowOffset = 0;

protected:
    /** One edit of the cells, the children or their bounds, nested edits included: between
        beginEdit and endEdit of the grid. */
    class ScopedEdit
    {
    public:
        explicit ScopedEdit (TaJuceGridComponent& grid) : m_grid (grid)   { m_grid.beginEdit(); }
        ~ScopedEdit()                                                      { m_grid.endEdit(); }

    private:
        TaJuceGridComponent& m_grid;
        JUCE_DECLARE_NON_COPYABLE (ScopedEdit)
    };

    /** Called around every edit (message thread); a plain grid needs nothing, the OpenGL grid
        takes the locks that its frames hold. */
    virtual void beginEdit() {}
    virtual void endEdit() {}

    /** A layout started gliding while nothing glided (message thread). */
    virtual void glidingStarted() {}

    /** Marks the layout and lays out when autoLayout is on. */
    void layoutChanged();
    /** The outline rectangle of a cell from the computed sizes, spans and gaps. */
    juce::Rectangle<int> getOutlineRect (int col, int row) const;
    /** True when another cell's span covers this cell. */
    bool isCoveredBySpan (int col, int row) const;
    void notifyArrived (TaJuceGridCell& cell);

private:
    bool stepContent (TaJuceGridCell& cell, bool decoration, int steps);
    void deleteCellContents (std::vector<TaJuceGridCell>& cells);

    juce::ReferenceCountedArray<AnimationListener> m_animationListeners;

    JUCE_DECLARE_NON_COPYABLE (TaJuceGridComponent)
};
