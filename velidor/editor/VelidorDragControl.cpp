/*
 * Draws the delay readout as a whole number of samples inside a border, and supplies the text
 * parsers for typed delay and threshold values. samplesText converts through
 * VelidorProcessor::delayValueToSamples. delayTextToValue divides a parsed integer by
 * VelidorParam::delayScale.
 */
#include "velidor/editor/VelidorDragControl.h"

#include "ta_juce_helpers/core/TaJuceNumberText.h"
#include "velidor/VelidorParameters.h"
#include "velidor/VelidorProcessor.h"

#include <cmath>
#include <limits>

VelidorDragControl::VelidorDragControl()
    : juce::Component (juce::String()),
      TaJuceDragControl (juce::String())
{
}

VelidorDragControl::~VelidorDragControl()
{
    removeFromDrawnTree (*this);
}

juce::String VelidorDragControl::samplesText (float value)
{
    return juce::String (VelidorProcessor::delayValueToSamples (value));
}

void VelidorDragControl::paintOgl (juce::uint32)
{
    const int w = getWidth(), h = getHeight();
    // A control with no width or height draws nothing.
    if (w == 0 || h == 0)
        return;

    // Text and border are drawn under m_paintLock.
    const juce::ScopedLock lock (m_paintLock);
    renderText (samplesText (getValue()), nullptr);
    renderBorder();
}

float delayTextToValue (const juce::String& text)
{
    // The division is done in double before narrowing to float.
    return (float) ((double) ta::parseDecimalInt (text) / (double) VelidorParam::delayScale);
}

float thresholdTextToValue (const juce::String& text)
{
    double value = 0.0;
    switch (ta::parseXmlNumber (text, value))
    {
        // A double that parses but overflows float becomes NaN rather than infinity.
        case TaXmlNumber::ok:        return std::isfinite ((float) value) ? (float) value : std::numeric_limits<float>::quiet_NaN();
        // Text with no number gives 0.
        case TaXmlNumber::noNumber:  return 0.0f;
        case TaXmlNumber::notFinite: break;
    }
    return std::numeric_limits<float>::quiet_NaN();
}
