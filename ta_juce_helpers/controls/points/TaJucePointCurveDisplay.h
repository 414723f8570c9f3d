#pragma once

#include "ta_juce_helpers/controls/TaJuceControl.h"

#include <vector>

/** A curve through points given in 0..1 of the control's width and height, each point with a
    colour. Consecutive points are joined: a segment along a row as a rectangle one pixel high,
    along a column as one one pixel wide, any other as a line; each segment shaded from its
    start point's colour to its end point's (the software form uses the end colour). */
class TaJucePointCurveDisplay : public TaJuceControl
{
public:
    struct CurvePoint
    {
        float x = 0.0f, y = 0.0f;
        juce::Colour colour;
    };

    /** One drawn segment: kind 0 a row rectangle, 1 a column rectangle, 2 a line. */
    struct Segment
    {
        int kind = 2;
        juce::Point<int> from, to;
        juce::Rectangle<int> area;
        juce::Colour fromColour, toColour;
    };

    explicit TaJucePointCurveDisplay (const juce::String& componentName = {});
    ~TaJucePointCurveDisplay() override;

    void setPoints (const std::vector<CurvePoint>& points);
    std::vector<CurvePoint> getPoints() const;

    /** The segments for a size: nothing with fewer than two points or an empty area. The GL form
        rounds positions (+ 0.5), the software form truncates them (pure). */
    static std::vector<Segment> computeSegments (const std::vector<CurvePoint>& points, int width, int height, bool rounded);

    void paintOgl (juce::uint32 elapsedMs) override;
    void paint (juce::Graphics& g) override;
    juce::String getTypeName() override          { return "TaJucePointCurveDisplay"; }

private:
    mutable juce::CriticalSection m_pointsLock;
    std::vector<CurvePoint> m_points;

    JUCE_DECLARE_NON_COPYABLE (TaJucePointCurveDisplay)
};
