/*
 * Fills a spectrum record's default colours: transparent main and outline colours, faint peak
 * colours taken from the outlines, and grey references.
 */
#include "ta_juce_helpers/analysis/graphs/CFreqSpectrumGraphDisplayInfo.h"

CFreqSpectrumGraphDisplayInfo::CFreqSpectrumGraphDisplayInfo()
{
    for (int i = 0; i < 3; ++i)
    {
        m_outlineColours[i] = juce::Colour();
        m_colours[i] = juce::Colour();
        m_peakColours[i] = m_outlineColours[i].load().withAlpha (0.3f);
    }
    for (auto& c : m_referenceColours)
        c = juce::Colour ((juce::uint8) 150, (juce::uint8) 150, (juce::uint8) 150);
}
