#pragma once

#include "ta_juce_helpers/opengl/grid/TaJuceGridComponent.h"

/** A bar in a row (orientation 0, between rows) or a column (orientation 1, between columns)
    of its own in a grid, which is its parent: dragging it moves the boundary between the row
    or column before it and the one after it.

    A drag freezes the weights of the rows (or columns) and gives the two neighbours their
    computed sizes plus and minus the distance the pointer moved, as weights; the layout then
    moves the bar, so each drag event applies only the distance still left between the pointer
    and the point grabbed. A neighbour that is fixed, or whose minimum the change would pass,
    is passed over for the next one further out.

    When the grid is drawn on an OpenGL surface, its edits take the surface's render lock and
    the grid's own lock (in that order), like every change to the drawn tree. Message thread.
*/
class TaJuceGridResizer : public virtual juce::Component
{
public:
    /** Orientation 0 sits between rows, 1 between columns. */
    explicit TaJuceGridResizer (int orientation = 0);
    ~TaJuceGridResizer() override;

    /** The parent as a grid, or null. */
    TaJuceGridComponent* getGrid() const;

    /** Relative positions of every linked resizer, in list order. */
    virtual void updateLinkedResizers();

    /** The sums before its row and column and the combined size of its two neighbours (each
        missing neighbour counts -1), after freezing the weights along its orientation. */
    void measureNeighbours();
    /** The sum before its row (column) over the grid's height (width); nothing unless it is
        visible with a size, has a grid and its neighbours have a size. */
    void updateRelativePosition();
    /** Its own cell: column and row one past the last when no cell holds it. */
    void findOwnCell();
    /** The signed distance a drag event moved the boundary (own coordinates less the point
        grabbed), and its application to the grid; public so that tests drive it exactly. */
    void applyDragDistance (int distance);

    void addLinkedResizer (TaJuceGridResizer* other);

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void parentHierarchyChanged() override;

    //==============================================================================
    bool m_hover = false;
    bool m_proportional = false;
    float m_relativeX = 0.0f, m_relativeY = 0.0f;
    int m_orientation = 0;
    int m_combinedWidth = -1, m_combinedHeight = -1;
    int m_cellColumn = 0, m_cellRow = 0;
    juce::Array<juce::Component::SafePointer<TaJuceGridResizer>> m_linkedResizers;
    int m_sumWidthBefore = 0, m_sumHeightBefore = 0;
    juce::Point<int> m_mouseDownPoint;
    juce::Point<int> m_dragDistance;

protected:
    /** Runs an edit of the grid under the locks the grid's frames take. */
    void withGridLocked (const std::function<void (TaJuceGridComponent&)>& edit);

private:
    JUCE_DECLARE_NON_COPYABLE (TaJuceGridResizer)
};
