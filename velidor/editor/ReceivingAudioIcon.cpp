#include "velidor/editor/ReceivingAudioIcon.h"

#include "ta_juce_helpers/opengl/TaOglColours.h"
#include "velidor/editor/VelidorTheme.h"

#include <cmath>

ReceivingAudioIcon::ReceivingAudioIcon()
    : juce::Component (juce::String()),
      TaJuceControl (juce::String())
{
    setSize (2, 2);
    setName ("Audio Icon");
    setPolledForContent (true);
}

ReceivingAudioIcon::~ReceivingAudioIcon()
{
    removeFromDrawnTree (*this);
}

juce::Colour ReceivingAudioIcon::colourForLevel (float levelDb)
{
    // A level that is not a number shows as silence.
    const float c = (std::isnan (levelDb) || levelDb < -40.0f) ? -40.0f : juce::jmin (0.0f, levelDb);
    const float f = std::pow (std::abs (c) / 40.0f, 2.0f);
    const float t = juce::jmin (1.0f, f);
    return interpolateColours (VelidorTheme::accentColour, VelidorTheme::themeGrey, t);
}

void ReceivingAudioIcon::paintOgl (juce::uint32)
{
    const auto observer = getObserver();
    m_drawnObserver = observer.get();
    if (observer == nullptr)
        return;

    auto* level = dynamic_cast<TaJuceObserverTimeDomainLevel*> (observer.get());
    if (level == nullptr)
        return;

    const auto colour = colourForLevel (level->getLevelDb());
    fillPie (getLocalBoundsAtOrigin(), colour, colour, 0.0f, juce::MathConstants<float>::twoPi);

    // While the colour moves (a level falling) the next frame is asked for at once; a lamp
    // that holds its colour (silence, or no blocks at all) asks for nothing.
    if (m_drawnColour.exchange (colour.getARGB()) != colour.getARGB())
        requestFrame();
}

bool ReceivingAudioIcon::hasNewContent()
{
    const auto observer = getObserver();
    if (observer.get() != m_drawnObserver.load())
        return true;   // attached, replaced or taken away

    auto* level = dynamic_cast<TaJuceObserverTimeDomainLevel*> (observer.get());
    if (level == nullptr)
        return false;

    // What a frame would show now (read without taking the observer's new data).
    const auto now = colourForLevel (level->peekLevelDbAt (TaJuceObserverTimeDomainLevel::getCurrentTimeMs()));
    return now.getARGB() != m_drawnColour.load();
}
