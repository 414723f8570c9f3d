/*
 * Pairs clicks using the control's own coordinates. pressed stores each press;
 * isUnpairedDoubleClick, at the release, either forgets the stored first click, pairs the new
 * click with it, or makes the new click the first.
 */
#include "ta_juce_helpers/controls/TaJuceClickPairing.h"

#include <cmath>

bool TaJuceClickPairing::near (juce::Point<float> a, juce::Point<float> b) noexcept
{
    // Strictly under 8 pixels on each axis, so a difference of exactly 8 is not near.
    return std::abs (a.x - b.x) < positionTolerance && std::abs (a.y - b.y) < positionTolerance;
}

void TaJuceClickPairing::pressed (const juce::MouseEvent& press) noexcept
{
    m_pressTime = press.eventTime;
    m_pressPosition = press.position;
}

bool TaJuceClickPairing::isUnpairedDoubleClick (const juce::MouseEvent& release) noexcept
{
    // (JUCE's own "dragged" flag comes from screen positions, which may disagree: see above.)
    if (release.getNumberOfClicks() >= 2 || ! near (release.position, m_pressPosition))
    {
        m_hasFirst = false;
        return false;
    }

    // The gap runs from press to press; a negative gap never pairs.
    const auto gapMs = (m_pressTime - m_firstTime).inMilliseconds();
    if (m_hasFirst && gapMs >= 0 && gapMs < juce::MouseEvent::getDoubleClickTimeout()
        && near (m_pressPosition, m_firstPosition))
    {
        m_hasFirst = false;   // a third click starts a new pair
        return true;
    }

    m_hasFirst = true;
    m_firstTime = m_pressTime;
    m_firstPosition = m_pressPosition;
    return false;
}
