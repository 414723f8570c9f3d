#pragma once

#include "ta_juce_helpers/analysis/observers/TaJuceObserverFrequencyDomainLegacy.h"
#include "ta_juce_helpers/core/TaAtomics.h"
#include "ta_juce_helpers/opengl/textures/TaOglComponentTexture.h"

#include <memory>

/** A display record of a frequency graph (CFreqGraph::DispInfo): up to eight observers that it
    shows, and per curve and pixel column the fetched values, held peaks and the times of the
    peaks, and the points the derived graphs compute from them each frame.

    Row k of every kind belongs to curve k; a fetch writes channel c of whichever observer it
    reads into value row c. Rows hold m_numPoints entries each and are zero after construction,
    after setNumPoints with a new count and after reset.

    Threads: the record belongs to its graph and is read and changed only under the graph's
    lock (CFreqGraph::m_lock): frames on the render thread, the graph's operations on the
    message thread. Attach observers through CFreqGraph::setDispInfoObserver, which takes it.
*/
class CFreqGraphDispInfo
{
public:
    using ObserverPtr = TaJuceObserverFrequencyDomainLegacy::Ptr;
    using Point = juce::Point<int>;

    static constexpr int numSources = 8;
    static constexpr int numCurves = 8;
    static constexpr int numLegacySources = 2;

    /** Empty sources and frozen copies, one point per row. */
    CFreqGraphDispInfo();
    virtual ~CFreqGraphDispInfo();

    /** Stores the count (a negative count as 0); a count that differs from the old one
        replaces all forty rows by zero-filled ones (their contents are lost). */
    virtual void setNumPoints (int numPoints);

    /** Resets every source that exists, zeroes the value, peak and peak-time rows and the
        averaging count. */
    virtual void reset();

    ObserverPtr m_observers[numSources];
    std::unique_ptr<float[]> m_values[numCurves];
    std::unique_ptr<float[]> m_peaks[numCurves];
    std::unique_ptr<juce::int64[]> m_peakTimes[numCurves];     // milliseconds: held until, or last decayed
    std::unique_ptr<Point[]> m_curvePoints[numCurves];
    std::unique_ptr<Point[]> m_peakPoints[numCurves];
    ObserverPtr m_legacyObservers[numLegacySources];           // frozen copies of sources 0 and 1
    bool m_legacyMode = false;                                 // fetches of sources 0 and 1 read the copies
    TaOglComponentTexture m_texture;                           // for the derived graphs
    int m_averageCount = 0;
    int m_numPoints = 0;
    TaRelaxed<int> m_colourMode { 0 };

private:
    JUCE_DECLARE_NON_COPYABLE (CFreqGraphDispInfo)
};
