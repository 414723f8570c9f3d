#pragma once

#include "ta_juce_helpers/controls/TaJuceControlWithHelpers.h"

#include <memory>
#include <vector>

/** Several markers on one control, each bound to a parameter of its own: the marker nearest
    the pointer (within a squared distance of 200) is selected, the control binds itself to that
    marker's parameter for the gesture, and the selected marker draws on top at full colour
    while the others fade back to their rest colour (full for 50 ms after a change, then over
    200 ms). Times come from the control clock. Message thread; paintOgl on the render thread
    under m_paintLock, which the point setters take as well. */
class TaJuceMultiPointControl : public TaJuceControlWithHelpers
{
public:
    struct PointRecord
    {
        float x = 0.0f, y = 0.0f;          // position in pixels
        float rotation = 0.0f;             // radians
        std::shared_ptr<TaOglComponentTexture> marker;
        float size = 8.0f;                 // half-diagonal / 1.414
        float offsetX = 0.0f, offsetY = 0.0f;
        float restAlpha = 0.5f, activeAlpha = 1.0f;
        juce::Colour restColour { juce::Colours::grey }, activeColour { juce::Colours::white };
        bool enabled = true;
        bool clipToBounds = false;
        juce::int64 lastChangeMs = 0;
        int parameterIndex = PARAMETER_INDEX_NONE;
    };

    explicit TaJuceMultiPointControl (const juce::String& componentName = {});
    ~TaJuceMultiPointControl() override;

    /** Adds a marker; returns its index. */
    int addPoint (const PointRecord& point);
    PointRecord getPoint (int index) const;
    int getNumPoints() const;

    /** The marker the pointer selects among enabled markers with a size: the smallest squared
        distance to position + offset, when below 200 (ties keep the first); -1 otherwise (pure
        over a list). */
    static int findPointAt (const std::vector<PointRecord>& points, float x, float y);
    /** Runs the selection at (x, y) and stores it. */
    int selectPointAt (float x, float y);
    int getSelectedPoint() const noexcept       { return m_selectedPoint.load(); }

    /** Sets a marker's parameter to a value limited to 0..1, only when it differs. */
    void setPointParameterValue (int point, float value);

    /** The blend factor of a marker that is not selected, t ms after its last change: 1 for
        50 ms, then down to 0 over 200 ms (pure). */
    static float fadeFactor (juce::int64 msSinceChange) noexcept;
    /** Each byte from (rest colour, rest alpha) to (active colour, active alpha) by f (pure). */
    static juce::Colour blendColour (const PointRecord& p, float f) noexcept;

    //==============================================================================
    void beginGesture() override;
    void paintOgl (juce::uint32 elapsedMs) override;
    juce::String getTypeName() override          { return "TaJuceMultiPointControl"; }
    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    bool m_wholeArea = false;

private:
    void drawPoint (PointRecord& p, bool selected, juce::int64 nowMs);

    std::vector<PointRecord> m_points;            // under m_paintLock
    TaRelaxed<int> m_selectedPoint { -1 };

    JUCE_DECLARE_NON_COPYABLE (TaJuceMultiPointControl)
};
