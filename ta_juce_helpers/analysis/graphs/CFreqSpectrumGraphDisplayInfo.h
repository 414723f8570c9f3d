#pragma once

#include "ta_juce_helpers/analysis/graphs/CFreqGraphDispInfo.h"
#include "ta_juce_helpers/controls/TaJuceAtomicColour.h"

/** The display record of the spectrum graphs (CFreqSpectrumGraph::GraphDisplayInfo): a
    CFreqGraph::DispInfo with the colours of its curves and a filled switch. Index 0 is the
    first channel (left), 1 the second (right), 2 the two combined.

    How the spectrum graphs use the rows: value rows 0 and 1 the two fetched channels, 2 and 3
    the captured reference; peak rows 0 and 1 the peak hold of the two drawn series; curve-point
    rows 0 to 3 and peak-point rows 0 and 1 the pixel points of each frame.

    The colours are atomic words: the owner sets them on the message thread while frames read
    them (and a graph may write them back on the render thread).
*/
class CFreqSpectrumGraphDisplayInfo : public CFreqGraphDispInfo
{
public:
    /** Transparent black main and outline colours, peak colours of transparent black at alpha
        0.3 (taken once from the outline colours), opaque grey (150, 150, 150) reference
        colours, filled. */
    CFreqSpectrumGraphDisplayInfo();
    ~CFreqSpectrumGraphDisplayInfo() override = default;

    TaJuceAtomicColour m_outlineColours[3];     // curves of a filled record
    TaJuceAtomicColour m_colours[3];            // bars, fills, and curves of an unfilled record
    TaJuceAtomicColour m_peakColours[3];
    TaJuceAtomicColour m_referenceColours[2];
    TaRelaxed<bool> m_filled { true };
};
