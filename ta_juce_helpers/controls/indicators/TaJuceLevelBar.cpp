/*
 * Paints a level bar under m_barLock. setRange and getTexts take the same lock that paintOgl
 * holds, so a frame never sees a half-changed range. juce::CriticalSection is reentrant, so
 * getTexts can lock again inside paintOgl. A frame draws the background, then the barWidth share
 * of the value, then each text from getTexts over the whole area, then the border.
 */
#include "ta_juce_helpers/controls/indicators/TaJuceLevelBar.h"

using namespace juce::gl;

TaJuceLevelBar::TaJuceLevelBar (const juce::String& componentName)
    : juce::Component (componentName),
      TaJuceControlWithHelpers (componentName)
{
}

TaJuceLevelBar::~TaJuceLevelBar() = default;

void TaJuceLevelBar::setRange (int minimum, int maximum)
{
    {
        const juce::ScopedLock lock (m_barLock);
        // An unchanged range asks for no frame; the frame is requested only after the lock is
        // released.
        if (m_minimum == minimum && m_maximum == maximum)
            return;
        m_minimum = minimum;
        m_maximum = maximum;
    }
    requestFrame();
}

juce::StringArray TaJuceLevelBar::getTexts (float value) const
{
    const juce::ScopedLock lock (m_barLock);
    juce::StringArray texts;

    if (m_showFullScale && value == 1.0f)
    {
        texts.add (m_fullScaleText);
        return texts;
    }

    if (m_showPercent)
        texts.add ((m_maximum - m_minimum > 100 ? juce::String (value * 100.0f, 1) : juce::String ((int) (value * 100.0f))) + "%");
    if (m_showNumber)
        texts.add (juce::String ((int) ((float) (m_maximum - m_minimum) * value + (float) m_minimum)));
    if (! m_showPercent && ! m_showNumber)
        texts.add (m_fixedText);
    return texts;
}

void TaJuceLevelBar::paintOgl (juce::uint32)
{
    const juce::ScopedLock lock (m_barLock);
    const int w = getWidth(), h = getHeight();
    const float value = getValue();

    setCapability (GL_TEXTURE_2D, false);
    fillRectColour ({ 0, 0, w, h }, m_barBackgroundColour);
    fillRectColour ({ 0, 0, barWidth (w, value), h }, m_barColour);

    for (auto& text : getTexts (value))
        drawTextJustified ({ 0, 0, w, h }, text, m_barTextColour, 1, {});

    // Untextured drawing is set again for the outline after the texts are drawn.
    setCapability (GL_TEXTURE_2D, false);
    setColour (m_barBorderColour);
    drawRectOutline ({ 0, 0, w, h });
}
