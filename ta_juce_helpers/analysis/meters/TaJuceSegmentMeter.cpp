#include "ta_juce_helpers/analysis/meters/TaJuceSegmentMeter.h"

#include "ta_juce_helpers/analysis/base/TaJuceAnalysisClock.h"
#include "ta_juce_helpers/analysis/meters/TaJuceMeterBlink.h"

#include <cmath>
#include <utility>

TaJuceSegmentMeter::TaJuceSegmentMeter (const juce::String& componentName)
    : juce::Component (componentName),
      TaJuceControl (componentName)
{
    setPolledForContent (true);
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
    offerLevel (m_peakHold, value);
    offerLevel (m_secondPeakHold, value);
}

void TaJuceSegmentMeter::offerLevel (PeakHold& hold, float level) noexcept
{
    // The hold is brought up to now first: one that has fallen below the level since the last
    // paint takes the level again, as it would have at a paint in between.
    hold.getValue();
    hold.update (level);
}

void TaJuceSegmentMeter::resetPeakHolds()
{
    {
        const juce::ScopedLock lock (m_meterLock);
        m_peakHold.reset();
        m_secondPeakHold.reset();
    }
    requestFrame();
}

//==============================================================================
bool TaJuceSegmentMeter::hasNewContent()
{
    const auto observer = getObserver();
    if (m_drawn.isOtherObserver (observer.get()))
        return true;   // attached, replaced or taken away

    auto* level = asLevelObserver (observer.get());
    if (level == nullptr)
        return false;
    if (! m_drawn.hasMovedOn (*level) && ! m_drawnMayMove.load())
    {
        // Nothing new, and nothing shown that time moves at any moment: only what the last
        // frame noted changes it, at its time (a hold's end, a blink's flip).
        const auto wakeAt = m_drawnWakeAtMs.load();
        return wakeAt != 0 && ta::analysisClockNow().toMilliseconds() >= wakeAt;
    }
    return lookAtSegments (*level).key.get() != m_drawn.getKey();
}

void TaJuceSegmentMeter::frameDrawn (const TaJuceObserver* observer, juce::uint32 generation, const Drawn& drawn) noexcept
{
    m_drawn.noteFrame (observer, generation);
    m_drawnMayMove = drawn.mayMove;
    m_drawnWakeAtMs = drawn.wakeAtMs;

    // While the picture changes from frame to frame and time alone may still move it, the next
    // frame is asked for at once; a frame that drew what the last one did, or nothing that can
    // move by itself, asks for nothing, and the polls find the next change.
    if (m_drawn.noteKey (drawn.key.get()) && drawn.mayMove)
        requestFrame();
}

TaJuceSegmentMeter::WalkClock TaJuceSegmentMeter::noteMotion (Drawn& drawn, float level, float floor,
                                                              const PeakHold* first, float p1,
                                                              const PeakHold* second, float p2) noexcept
{
    drawn.mayMove = level > floor;

    for (const auto& [hold, value] : { std::pair (first, p1), std::pair (second, p2) })
    {
        if (hold == nullptr || ! (value > floor))
            continue;   // not shown, or below the floor, where nothing drawn changes any more

        if (hold->decaying)
        {
            if (hold->decayRate != 0.0f)
                drawn.mayMove = true;
        }
        else if (hold->holdSeconds != -1.0f)
        {
            // The decay begins once the hold's whole milliseconds reach its time
            // (PeakHold::getValue); a time that never comes (not finite, or ages away) wakes
            // nothing.
            const double holdMs = std::ceil ((double) (hold->holdSeconds * 1000.0f));
            if (std::isfinite (holdMs) && holdMs < 1.0e12)
                drawn.wakeAt (hold->lastTime.toMilliseconds() + (juce::int64) holdMs);
        }
    }

    const auto nowMs = ta::analysisClockNow().toMilliseconds();
    return { nowMs, ta::meterBlinkPhase (nowMs), ta::meterBlinkNextFlipMs (nowMs) };
}

float TaJuceSegmentMeter::peekLevelAndHolds (TaJuceObserverTimeDomainLevel& observer, PeakHold& first, PeakHold& second)
{
    first = m_peakHold;
    second = m_secondPeakHold;
    const float level = observer.peekLevelDb();
    offerLevel (first, level);
    offerLevel (second, level);
    return level;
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
    {
        const juce::ScopedLock lock (m_meterLock);
        m_bands = bands;
    }
    requestFrame();
}

TaJuceMeterBands TaJuceSegmentMeter::getBands() const
{
    const juce::ScopedLock lock (m_meterLock);
    return m_bands;
}

void TaJuceSegmentMeter::setPeakMarkerColour (juce::Colour colour)
{
    {
        const juce::ScopedLock lock (m_meterLock);
        m_peakMarkerColour = colour;
    }
    requestFrame();
}

juce::Colour TaJuceSegmentMeter::getPeakMarkerColour() const
{
    const juce::ScopedLock lock (m_meterLock);
    return m_peakMarkerColour;
}

void TaJuceSegmentMeter::setPeakHoldBehaviour (int which, float decayRate, float direction, float holdSeconds)
{
    {
        const juce::ScopedLock lock (m_meterLock);
        auto& hold = which == 0 ? m_peakHold : m_secondPeakHold;
        hold.decayRate = decayRate;
        hold.direction = direction;
        hold.holdSeconds = holdSeconds;
    }
    requestFrame();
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
