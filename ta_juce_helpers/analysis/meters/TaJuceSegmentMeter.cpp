#include "ta_juce_helpers/analysis/meters/TaJuceSegmentMeter.h"

#include <cmath>

TaJuceSegmentMeter::TaJuceSegmentMeter (const juce::String& componentName)
    : juce::Component (componentName),
      TaJuceControl (componentName)
{
}

TaJuceSegmentMeter::~TaJuceSegmentMeter() = default;

//==============================================================================
void TaJuceSegmentMeter::meterClicked()
{
    resetPeakHolds();
}

float TaJuceSegmentMeter::getScaleMinimum()
{
    return getDisplayedMinimum();
}

float TaJuceSegmentMeter::getScaleMaximum()
{
    return m_top;
}

float TaJuceSegmentMeter::getDisplayedMinimum()
{
    return m_bottom;
}

void TaJuceSegmentMeter::updatePeakHolds()
{
    auto observer = getObserver();
    auto* level = asLevelObserver (observer.get());
    if (level == nullptr)
        return;

    const float value = readLevel (*level);
    const juce::ScopedLock lock (m_meterLock);
    m_peakHold.update (value);
    m_secondPeakHold.update (value);
}

void TaJuceSegmentMeter::resetPeakHolds()
{
    const juce::ScopedLock lock (m_meterLock);
    m_peakHold.reset();
    m_secondPeakHold.reset();
}

bool TaJuceSegmentMeter::hasDrawableRange() const noexcept
{
    return isDrawableRange (m_top, m_bottom, m_step, m_orientation);
}

bool TaJuceSegmentMeter::isDrawableRange (float top, float bottom, float step, int orientation) noexcept
{
    if (! (std::isfinite (top) && std::isfinite (bottom) && std::isfinite (step)))
        return false;
    if (! (step > 0.0f && top > bottom) || (orientation != horizontal && orientation != vertical))
        return false;

    // The walks count segments from level 0 in whole steps: keep those counts small and exact.
    const double limit = maxSegments;
    return ((double) top - (double) bottom) / step <= limit
        && std::abs ((double) top / step) <= 16777216.0 && std::abs ((double) bottom / step) <= 16777216.0;
}

//==============================================================================
void TaJuceSegmentMeter::setBands (const TaJuceMeterBands& bands)
{
    const juce::ScopedLock lock (m_meterLock);
    m_bands = bands;
}

TaJuceMeterBands TaJuceSegmentMeter::getBands() const
{
    const juce::ScopedLock lock (m_meterLock);
    return m_bands;
}

void TaJuceSegmentMeter::setPeakMarkerColour (juce::Colour colour)
{
    const juce::ScopedLock lock (m_meterLock);
    m_peakMarkerColour = colour;
}

juce::Colour TaJuceSegmentMeter::getPeakMarkerColour() const
{
    const juce::ScopedLock lock (m_meterLock);
    return m_peakMarkerColour;
}

void TaJuceSegmentMeter::setPeakHoldBehaviour (int which, float decayRate, float direction, float holdSeconds)
{
    const juce::ScopedLock lock (m_meterLock);
    auto& hold = which == 0 ? m_peakHold : m_secondPeakHold;
    hold.decayRate = decayRate;
    hold.direction = direction;
    hold.holdSeconds = holdSeconds;
}

float TaJuceSegmentMeter::getPeakHoldValue (int which)
{
    const juce::ScopedLock lock (m_meterLock);
    return (which == 0 ? m_peakHold : m_secondPeakHold).getValue();
}

//==============================================================================
TaJuceObserverTimeDomainLevel* TaJuceSegmentMeter::asLevelObserver (TaJuceObserver* observer) noexcept
{
    return dynamic_cast<TaJuceObserverTimeDomainLevel*> (observer);
}

float TaJuceSegmentMeter::readLevel (TaJuceObserverTimeDomainLevel& observer)
{
    return observer.getLevelDb();
}

juce::Colour TaJuceSegmentMeter::withSegmentAlpha (juce::Colour colour, int alpha) noexcept
{
    return colour.withAlpha ((juce::uint8) juce::jlimit (0, 255, alpha));
}

void TaJuceSegmentMeter::fillSoftware (juce::Graphics& g, const juce::Rectangle<int>& area, juce::Colour colour)
{
    if (area.isEmpty())
        return;

    g.setColour (colour);
    g.fillRect (area);
}

void TaJuceSegmentMeter::fillOpenGL (const juce::Rectangle<int>& area, juce::Colour colour)
{
    if (area.isEmpty())
        return;

    fillRectColour (area, colour);
}
