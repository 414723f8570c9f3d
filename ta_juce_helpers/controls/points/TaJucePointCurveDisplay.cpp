/*
 * Stores a list of coloured points and draws each consecutive pair as a segment, through GL in
 * paintOgl or through juce::Graphics in paint. setPoints replaces the list under m_pointsLock and
 * asks for a repaint. Both paint paths copy the list with getPoints and rebuild the segments for
 * the current size on every paint, so no cached segments go stale after a resize or a new point
 * list.
 */
#include "ta_juce_helpers/controls/points/TaJucePointCurveDisplay.h"

using namespace juce::gl;

TaJucePointCurveDisplay::TaJucePointCurveDisplay (const juce::String& componentName)
    : juce::Component (componentName),
      TaJuceControl (componentName)
{
}

TaJucePointCurveDisplay::~TaJucePointCurveDisplay() = default;

void TaJucePointCurveDisplay::setPoints (const std::vector<CurvePoint>& points)
{
    {
        const juce::ScopedLock lock (m_pointsLock);
        m_points = points;
    }
    // The lock is already released here, so the repaint is not requested while the list is held.
    repaint();
}

std::vector<TaJucePointCurveDisplay::CurvePoint> TaJucePointCurveDisplay::getPoints() const
{
    const juce::ScopedLock lock (m_pointsLock);
    return m_points;
}

std::vector<TaJucePointCurveDisplay::Segment> TaJucePointCurveDisplay::computeSegments (const std::vector<CurvePoint>& points,
                                                                                        int width, int height, bool rounded)
{
    std::vector<Segment> segments;
    if (points.size() < 2 || width <= 0 || height <= 0)
        return segments;

    // At width 100, x = 0.456 gives 45.6: 46 when rounded, 45 when truncated.
    const auto at = [=] (const CurvePoint& p)
    {
        const float x = (float) width * p.x, y = (float) height * p.y;
        return rounded ? juce::Point<int> ((int) (x + 0.5f), (int) (y + 0.5f)) : juce::Point<int> ((int) x, (int) y);
    };

    for (size_t i = 1; i < points.size(); ++i)
    {
        Segment s;
        s.from = at (points[i - 1]);
        s.to = at (points[i]);
        s.fromColour = points[i - 1].colour;
        s.toColour = points[i].colour;

        // A row segment's rectangle starts at the smaller x: (10,5) to (4,5) gives x 4, width 6.
        // Two equal points land here with width 0.
        if (s.from.y == s.to.y)
        {
            s.kind = 0;
            s.area = { juce::jmin (s.from.x, s.to.x), s.from.y, std::abs (s.to.x - s.from.x), 1 };
        }
        else if (s.from.x == s.to.x)
        {
            s.kind = 1;
            s.area = { s.from.x, juce::jmin (s.from.y, s.to.y), 1, std::abs (s.to.y - s.from.y) };
        }
        // Segments that are neither a row nor a column keep kind 2 and draw as a line.
        segments.push_back (s);
    }
    return segments;
}

void TaJucePointCurveDisplay::paintOgl (juce::uint32)
{
    const auto segments = computeSegments (getPoints(), getWidth(), getHeight(), true);
    const float alpha = getCurrentAlpha();
    setCapability (GL_TEXTURE_2D, false);

    for (const auto& s : segments)
    {
        // The control's current alpha replaces each point's own alpha.
        const auto a = s.fromColour.withAlpha (alpha), b = s.toColour.withAlpha (alpha);
        // The shading runs from the start point to the end point, whichever side that is.
        const bool reversed = s.kind == 0 ? s.to.x < s.from.x : s.to.y < s.from.y;
        // A row from x 40 back to x 10 has its area start at 10, so the left edge must take the
        // end colour b.
        const auto first = reversed ? b : a, second = reversed ? a : b;

        if (s.kind == 0)
            fillGradientRect (s.area, first, second, first, second);
        else if (s.kind == 1)
            fillGradientRect (s.area, first, first, second, second);
        else
            drawGradientLine (s.from, a, s.to, b);
    }
}

void TaJucePointCurveDisplay::paint (juce::Graphics& g)
{
    for (const auto& s : computeSegments (getPoints(), getWidth(), getHeight(), false))
    {
        // The software form uses one flat colour per segment, the end point's.
        g.setColour (s.toColour);
        if (s.kind == 2)
            g.drawLine ((float) s.from.x, (float) s.from.y, (float) s.to.x, (float) s.to.y);
        else
            g.fillRect (s.area);
    }
}
