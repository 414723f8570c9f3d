#include "ta_juce_helpers/opengl/busy/TaJuceOglBusyIcon.h"

#include "ta_juce_helpers/opengl/TaOglComponent.h"

TaJuceOglBusyIcon::TaJuceOglBusyIcon()
    : TaOglChildComponent (juce::String())
{
    stopTimer();
}

TaJuceOglBusyIcon::~TaJuceOglBusyIcon()
{
    // The generator calls imagesGenerated of this class: it stops before this part goes.
    m_generator.stopThread (-1);
}

void TaJuceOglBusyIcon::paintOgl (juce::uint32 elapsedMs)
{
    // The picture of now: the steps due first, then the frame.
    const int steps = m_stepClock.advance (elapsedMs);
    advance (steps);
    paintFrame (nullptr, 0);

    if (getState() != 0)
        requestFrame();   // still moving
}

void TaJuceOglBusyIcon::animationStateChanged (int previousState)
{
    if (previousState == 0)
        m_stepClock.restart();
    requestFrame();
}

void TaJuceOglBusyIcon::drawFrame (juce::Graphics* g, juce::Rectangle<int> dest, juce::Rectangle<int> source)
{
    auto* surface = m_oglComponent.get();
    if (g != nullptr || surface == nullptr)
        return;

    m_frameTexture.bind (surface);
    m_frameTexture.drawPixelSection (dest, source);
    setCapability (juce::gl::GL_TEXTURE_2D, false);
}

void TaJuceOglBusyIcon::imagesGenerated (TaJuceBusyIconNamespace::ImageGeneratorThread*, const juce::Image& strip)
{
    {
        const juce::ScopedLock lock (m_iconLock);
        takeStrip (strip);
        if (strip != m_frameTexture.getImage())
            m_frameTexture.setImage (strip);
    }
    requestFrame();   // the new pictures are shown
}
