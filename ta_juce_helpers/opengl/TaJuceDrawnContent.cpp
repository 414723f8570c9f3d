/*
 * Records which observer and generation a frame read, so that polls can compare them with the
 * observer's current generation.
 */
#include "ta_juce_helpers/opengl/TaJuceDrawnContent.h"

void TaJuceDrawnContent::noteFrame (const TaJuceObserver* observer, juce::uint32 generation) noexcept
{
    m_observer = observer;
    m_generation = generation;
}

bool TaJuceDrawnContent::hasMovedOn (const TaJuceObserver& observer) const noexcept
{
    return observer.getContentGeneration() != m_generation.load();
}
