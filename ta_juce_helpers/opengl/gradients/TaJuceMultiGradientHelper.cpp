/*
 * Finds the colour at a position along the stop list: outside the first and last stops it takes
 * their colours, and between two stops it blends linearly.
 */
#include "ta_juce_helpers/opengl/gradients/TaJuceMultiGradientHelper.h"

juce::Colour TaJuceMultiGradientHelper::getColourAtPosition (float position) const
{
    const int n = m_stops.size();
    if (n == 0)
        return juce::Colours::white;
    if (n == 1)
        return m_stops.getReference (0).colour;

    const float p = juce::jlimit (0.0f, 1.0f, position);   // (NaN reads as 0)
    const auto& first = m_stops.getReference (0);
    const auto& last = m_stops.getReference (n - 1);
    if (p < first.position)
        return first.colour;
    if (p > last.position)
        return last.colour;

    // An exact hit returns that stop's colour; with duplicate positions, the first in the list
    // wins.
    for (int i = 0; i < n; ++i)
        if (m_stops.getReference (i).position == p)
            return m_stops.getReference (i).colour;

    for (int i = 1; i < n; ++i)
    {
        const auto& lower = m_stops.getReference (i - 1);
        const auto& upper = m_stops.getReference (i);
        // Stops (0.2 red) and (0.6 blue) at 0.4 give a proportion of 0.2 / 0.4 = 0.5, halfway
        // between them.
        if (lower.position < p && p < upper.position)
            return lower.colour.interpolatedWith (upper.colour, (p - lower.position) / (upper.position - lower.position));
    }
    return last.colour;
}
