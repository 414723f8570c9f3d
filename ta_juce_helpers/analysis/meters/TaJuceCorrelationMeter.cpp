/*
 * Shows a correlation observer's smoothed value as a zone-coloured bar growing from the centre,
 * drawn on the render thread by paintOgl or into a juce::Graphics by paint. Both share
 * computeGeometry, which derives bounds, centre line and bar from the current size and value.
 * Redraws are polled: hasNewContent compares the key of the geometry a frame would draw with the
 * key paintOgl last recorded in m_drawn.
 */
#include "ta_juce_helpers/analysis/meters/TaJuceCorrelationMeter.h"

#include "ta_juce_helpers/analysis/base/TaJuceFrameKey.h"
#include "ta_juce_helpers/analysis/observers/TaJuceObserverTimeDomainCorrelation.h"

#include <cmath>

TaJuceCorrelationMeter::TaJuceCorrelationMeter (const juce::String& componentName)
    : juce::Component (componentName),
      TaJuceControl (componentName)
{
    // Frames come from polls of hasNewContent.
    setPolledForContent (true);
}

int TaJuceCorrelationMeter::getZone (float value) noexcept
{
    // NaN fails every comparison below and also ends in zone 4.
    if (value < -1.0f)
        return 4;

    const float v = std::min (value, 1.0f);
    // For example, -0.5 fails the 0 and -0.3 tests and passes -0.7, giving zone 3.
    if (v >= 0.9999f)
        return 0;
    if (v >= 0.0f)
        return 1;
    if (v >= -0.3f)
        return 2;
    if (v >= -0.7f)
        return 3;
    return 4;
}

juce::Colour TaJuceCorrelationMeter::getZoneColour (float value) const noexcept
{
    return m_zoneColours[getZone (value)];
}

TaJuceCorrelationMeter::Geometry TaJuceCorrelationMeter::computeGeometry (float value) const
{
    Geometry geometry;
    const int w = getWidth(), h = getHeight();
    if (w <= 0 || h <= 0)
        return geometry;

    geometry.bounds = { 0, 0, w, h };
    const int cx = w / 2;
    geometry.centreLine = { cx, 0, 1, h };
    geometry.barColour = getZoneColour (value);

    // A fifth of the height is left above and below the bar. For w 200, h 20: m 4, full length 196
    // * 0.5 = 98, value 0.5 gives 49.
    const int m = h / 5;
    const float length = (float) (w - m) * 0.5f * value;
    // A value that is not finite keeps bounds, centre line and colour but leaves the bar empty.
    if (! std::isfinite (length))
        return geometry;

    if (value >= 0.0f)
        geometry.bar = { cx, m, (int) length, h - 2 * m };
    else
    {
        // For length -49 the bar spans cx - 49 .. cx - 1, mirroring a positive bar of the same
        // width.
        const int pixels = (int) -length;
        geometry.bar = { cx - pixels, m, pixels, h - 2 * m };
    }
    return geometry;
}

bool TaJuceCorrelationMeter::readValue (float& value) const
{
    auto observer = getObserver();
    auto* correlation = dynamic_cast<TaJuceObserverTimeDomainCorrelation*> (observer.get());
    if (correlation == nullptr)
        return false;

    value = correlation->getSmoothedCorrelation();
    return true;
}

std::uint64_t TaJuceCorrelationMeter::keyOf (const Geometry& g) noexcept
{
    // What a frame draws, besides the colours read at every frame: the size, the bar and its zone colour.
    TaJuceFrameKey key;
    // The bar's x and width fix both its side and its length.
    for (const int part : { g.bounds.getWidth(), g.bounds.getHeight(), g.bar.getX(), g.bar.getWidth() })
        key.add ((juce::uint32) part);
    key.add (g.barColour.getARGB());
    return key.get();
}

bool TaJuceCorrelationMeter::hasNewContent()
{
    auto observer = getObserver();
    if (m_drawn.isOtherObserver (observer.get()))
        return true;   // attached, replaced or taken away

    // Its value changes only when the observer completes a window.
    auto* correlation = dynamic_cast<TaJuceObserverTimeDomainCorrelation*> (observer.get());
    // An unmoved generation skips the geometry and key work.
    if (correlation == nullptr || ! m_drawn.hasMovedOn (*correlation))
        return false;
    // A new window that leaves size, bar and colour as drawn asks for no frame.
    return keyOf (computeGeometry (correlation->getSmoothedCorrelation())) != m_drawn.getKey();
}

void TaJuceCorrelationMeter::paintOgl (juce::uint32)
{
    auto observer = getObserver();
    auto* correlation = dynamic_cast<TaJuceObserverTimeDomainCorrelation*> (observer.get());
    // The generation first: whatever comes after it is found by the next poll.
    m_drawn.noteFrame (observer.get(), correlation != nullptr ? correlation->getContentGeneration() : 0u);
    if (getWidth() <= 0 || getHeight() <= 0 || correlation == nullptr)
    {
        // The key is still noted so that the next poll compares against what this frame left.
        m_drawn.noteKey (keyOf (computeGeometry (0.0f)));
        return;
    }

    // The bar moves only with a new window, which the polls find: a frame asks for no other.
    const auto geometry = computeGeometry (correlation->getSmoothedCorrelation());
    m_drawn.noteKey (keyOf (geometry));
    // Drawn back to front: black fill, then outline and centre line in the outline colour, then
    // the bar.
    fillRectColour (geometry.bounds, juce::Colour (0xff000000));
    setColour (m_outlineColour);
    drawRectOutline (geometry.bounds);
    fillRect (geometry.centreLine);
    if (! geometry.bar.isEmpty())
        fillRectColour (geometry.bar, geometry.barColour);
}

void TaJuceCorrelationMeter::paint (juce::Graphics& g)
{
    float value = 0.0f;
    // Unlike paintOgl, this path leaves m_drawn untouched.
    if (getWidth() <= 0 || getHeight() <= 0 || ! readValue (value))
        return;

    const auto geometry = computeGeometry (value);
    g.setColour (juce::Colour (0xff000000));
    g.fillRect (geometry.bounds);
    g.setColour (m_outlineColour);
    g.drawRect (geometry.bounds, 1);
    g.fillRect (geometry.centreLine);
    if (! geometry.bar.isEmpty())
    {
        g.setColour (geometry.barColour);
        g.fillRect (geometry.bar);
    }
}
