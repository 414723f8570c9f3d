// CFreqGraph: the fetches of observer spectra into display records, and peak hold.
#include "ta_juce_helpers/analysis/graphs/CFreqGraph.h"

#include "ta_juce_helpers/analysis/base/TaJuceAnalysisClock.h"
#include "ta_juce_helpers/analysis/graphs/SpectrumColumnFetch.h"
#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"

#include <cmath>

// Returns 1 while no processor is attached, and 44100 when the processor reports 0. The result is
// never 0, so the division in columnLayout always has a non-zero divisor.
float CFreqGraph::getSampleRate() const
{
    auto* processor = getProcessor();
    if (processor == nullptr)
        return 1.0f;
    const auto rate = (float) processor->getSampleRate();
    return rate == 0.0f ? 44100.0f : rate;
}

// Returns null for a missing record, for an out-of-range slot (the unsigned cast turns a negative
// slot into a huge one) or for an empty live slot. In legacy mode a non-null legacy observer of a
// legacy slot is returned instead, with frozen set; the live slot must still be non-null for that.
CFreqGraph::ObserverPtr CFreqGraph::fetchSource (DispInfo* record, int source, bool& frozen) const
{
    frozen = false;
    if (record == nullptr || (unsigned) source >= (unsigned) DispInfo::numSources || record->m_observers[source] == nullptr)
        return nullptr;
    if (record->m_legacyMode && source < DispInfo::numLegacySources && record->m_legacyObservers[source] != nullptr)
    {
        frozen = true;
        return record->m_legacyObservers[source];
    }
    return record->m_observers[source];
}

// The frequency range is the limit range when useLimits is set, else the visible range. Columns
// exclude the left margin when margins are on. binsPerHz = 2 * halfSize / sampleRate: halfSize
// 1024 at 48000 Hz gives about 0.0427 bins per Hz, one bin every 23.4 Hz.
SpectrumColumnLayout CFreqGraph::columnLayout (const DispInfo& record, int halfSize, float sampleRate, bool useLimits) const
{
    SpectrumColumnLayout layout;
    layout.lo = useLimits ? m_freqLimitMin.load() : m_freqMin.load();
    layout.hi = useLimits ? m_freqLimitMax.load() : m_freqMax.load();
    layout.numColumns = record.m_numPoints - (m_useMargins.load() ? m_leftMargin.load() : 0);
    layout.binsPerHz = 2.0f * (float) halfSize / sampleRate;
    layout.halfSize = halfSize;
    return layout;
}

// A ratio of exactly -1 selects the scale's band table. Any other ratio builds geometric bands
// from the scale's reference frequency, starting at low. Callers use the result only when the
// ratio is not 0.
FreqBandSequence CFreqGraph::bandsFor (float bandRatio, float low) const noexcept
{
    const int scale = m_frequencyScale.load();
    if (bandRatio == -1.0f)
        return FreqBandSequence::fromTable (scale);
    return FreqBandSequence::geometric (bandRatio, FreqBandSequence::referenceFrequency (scale), low);
}

// The unnamed flag is ignored. Rows are written from row 0.
void CFreqGraph::fetchMagnitudes (int source, int dispIndex, bool ballistics, bool holdPastEnd, bool, bool useLimits)
{
    fetchMagnitudeRows (source, dispIndex, 0, FetchKind::ballistics, ballistics, holdPastEnd, useLimits);
}

// A firstRow outside 0 to numCurves - 1 (negative ones included) fetches nothing.
void CFreqGraph::fetchMagnitudesIntoRows (int source, int dispIndex, int firstRow, bool ballistics, bool holdPastEnd,
                                          bool useLimits)
{
    if ((unsigned) firstRow < (unsigned) DispInfo::numCurves)
        fetchMagnitudeRows (source, dispIndex, firstRow, FetchKind::ballistics, ballistics, holdPastEnd, useLimits);
}

void CFreqGraph::fetchSmoothedMagnitudes (int source, int dispIndex, bool smoothing, bool holdPastEnd, bool,
                                          bool useLimits)
{
    fetchMagnitudeRows (source, dispIndex, 0, FetchKind::smoothing, smoothing, holdPastEnd, useLimits);
}

// Shared body of the magnitude fetches. kind chooses time-based ballistics or fixed smoothing
// coefficients, and blendOn switches the blend on or off.
void CFreqGraph::fetchMagnitudeRows (int source, int dispIndex, int firstRow, FetchKind kind, bool blendOn,
                                     bool holdPastEnd, bool useLimits)
{
    const juce::ScopedLock lock (m_lock);
    auto* record = getDispInfo (dispIndex);
    bool frozen = false;
    const ObserverPtr observer = fetchSource (record, source, frozen);
    if (observer == nullptr)
        return;
    if (frozen && kind == FetchKind::ballistics)
        blendOn = false;            // a frozen copy is shown as it is

    FreqColumnBlend blend;
    if (kind == FetchKind::ballistics)
    {
        // The read time is stamped even with blending off, so the next ballistic fetch measures
        // from this one. Two reads 40 ms apart give elapsed 0.04.
        const auto now = ta::analysisClockNow();
        const double elapsed = (double) (now.toMilliseconds() - observer->getLastReadTime().toMilliseconds()) / 1000.0;
        observer->setLastReadTime (now);
        if (blendOn)
            blend = FreqColumnBlend::ballistics (elapsed, m_attackRate.load(), m_releaseRate.load());
    }
    else
    {
        // Smoothing uses fixed coefficients per fetch instead of elapsed time. With blending off
        // both coefficients are 0.
        blend.kind = FreqColumnBlend::Kind::smoothing;
        blend.up = blendOn ? m_attackCoefficient.load() : 0.0;
        blend.down = blendOn ? m_releaseCoefficient.load() : 0.0;
    }

    // The fetch paths and updatePeakHold all report to the same m_motion.
    blend.motion = &m_motion;

    // The read time is already stamped when this returns, but the data is not yet marked consumed.
    const int halfSize = observer->getHalfSize();
    if (halfSize == 0)
        return;

    // Everything below reads the spectrum inside this scoped read, which lasts to the end of the
    // function.
    TaJuceObserverFrequencyDomainLegacy::ScopedRead read (*observer);
    observer->markConsumed();
    const float sampleRate = getSampleRate();
    if (sampleRate == 0.0f)
        return;

    const auto layout = columnLayout (*record, halfSize, sampleRate, useLimits);

    // Band settings without bands (a scale without a table, a ratio that never grows) fetch
    // nothing, and count nothing towards an average.
    const float ratio = m_bandRatio.load();
    const auto bands = bandsFor (ratio, layout.lo);
    if (ratio != 0.0f && ! bands.isValid())
        return;

    // With averaging on, the old value's weight grows with each fetch. Counts 1, 2 and 4 give
    // weights 0, 0.5 and 0.75, so the row follows a running mean. The count lives on the record,
    // and fetchPhases advances it too.
    blend.averaging = m_averaging.load();
    if (blend.averaging)
    {
        ++record->m_averageCount;
        blend.averageWeight = 1.0f - 1.0f / (float) record->m_averageCount;
    }
    // For ballistics, a fixed smoothing setting overrides the averaging weight, even with
    // averaging off.
    if (kind == FetchKind::ballistics && m_useFixedSmoothing.load())
        blend.averageWeight = m_fixedSmoothing.load();

    const auto& power = read.getPower();
    const float g = observer->getDisplayFactor();
    // This floor goes only to the per-column path; the band path does not take it.
    const float logFloor = kind == FetchKind::ballistics ? 1.0e-8f : 1.0e-10f;
    // The row count is bounded by the observer's channels, the buffer's channels and the rows left
    // from firstRow. With 4 curves and firstRow 2, at most two channels are written.
    const int channels = juce::jmin (observer->getNumChannels(), power.getNumChannels(), (int) DispInfo::numCurves - firstRow);

    for (int c = 0; c < channels; ++c)
    {
        const double* bins = power.getChannelPointer (c);
        float* row = record->m_values[firstRow + c].get();
        if (bins == nullptr || row == nullptr)
            continue;

        // The band path also receives m_firstBandWidth, the first band's width that step drawing
        // checks.
        if (ratio == 0.0f)
            SpectrumColumnFetch::magnitudesPerColumn (bins, layout, g, logFloor, holdPastEnd, blend, row);
        else
            SpectrumColumnFetch::magnitudesPerBand (bins, layout, bands, g, blend, row, m_firstBandWidth);
    }
}

// Phase counterpart of the magnitude fetch, with the unnamed flag ignored. It writes from row 0
// without any blend. Per-column phases use the limit or visible range as asked, while bands always
// use the visible range.
void CFreqGraph::fetchPhases (int source, int dispIndex, bool, bool useLimits)
{
    const juce::ScopedLock lock (m_lock);
    auto* record = getDispInfo (dispIndex);
    bool frozen = false;
    const ObserverPtr observer = fetchSource (record, source, frozen);
    if (observer == nullptr || frozen)
        return;     // frozen: the phases stay as they are

    const int halfSize = observer->getHalfSize();
    if (halfSize == 0)
        return;
    observer->setLastReadTime (ta::analysisClockNow());

    TaJuceObserverFrequencyDomainLegacy::ScopedRead read (*observer);
    observer->markConsumedAux();
    const float sampleRate = getSampleRate();
    const auto* complex = read.getComplex();
    if (complex == nullptr || sampleRate == 0.0f)
        return;

    const auto layout = columnLayout (*record, halfSize, sampleRate, useLimits);
    const auto bandLayout = columnLayout (*record, halfSize, sampleRate, false);   // bands: the visible range

    const float ratio = m_bandRatio.load();
    const auto bands = bandsFor (ratio, bandLayout.lo);
    if (ratio != 0.0f && ! bands.isValid())
        return;

    // No weight is used here, yet the shared count still advances, which changes the weight of the
    // next averaged magnitude fetch.
    if (m_averaging.load())
        ++record->m_averageCount;

    const int channels = juce::jmin (observer->getNumChannels(), complex->getNumChannels(), (int) DispInfo::numCurves);
    for (int c = 0; c < channels; ++c)
    {
        const auto* bins = complex->getChannelPointer (c);
        float* row = record->m_values[c].get();
        if (bins == nullptr || row == nullptr)
            continue;

        if (ratio == 0.0f)
            SpectrumColumnFetch::phasesPerColumn (bins, layout, row);
        else
            SpectrumColumnFetch::phasesPerBand (bins, bandLayout, bands, row, m_firstBandWidth);
    }
}

//==============================================================================
void CFreqGraph::updatePeakHold (float value, int curve, int column, const juce::Time& now, int dispIndex)
{
    // Peak hold of one curve column. Once its hold time has passed, the stored peak decays, and
    // then any value at or above it becomes the new peak. An out-of-range curve or column does
    // nothing.
    const juce::ScopedLock lock (m_lock);
    auto* record = getDispInfo (dispIndex);
    if (record == nullptr || (unsigned) curve >= (unsigned) DispInfo::numCurves
        || (unsigned) column >= (unsigned) record->m_numPoints)
        return;

    float& peak = record->m_peaks[curve][column];
    juce::int64& time = record->m_peakTimes[curve][column];
    const juce::int64 nowMs = now.toMilliseconds();
    const float before = peak;

    if (nowMs > time)
    {
        // Held until `time`, or last decayed then: divided by the elapsed milliseconds to the
        // power of the decay.
        const float p = juce::jmax (peak, 1.0e-10f);
        const float t = juce::jmax ((float) (nowMs - time), 1.0e-10f);
        peak = std::exp (std::log (p) - std::log (t) * m_peakDecay.load());
        time = nowMs;
    }
    // An equal value also re-arms the hold, for m_peakHoldMs from now.
    if (value >= peak)
    {
        peak = value;
        time = nowMs + m_peakHoldMs.load();
    }

    // m_motion learns the change from the peak as it stood before this call.
    m_motion.noteMagnitude (before, peak);
    // A peak held above the value falls once its hold ends (one at the value is held again
    // while the value stays; now 0, legacy mode: frozen).
    if (nowMs > 0 && time > nowMs && peak > value && peak >= FreqGraphMotion::magnitudeFloor && m_peakDecay.load() > 0.0f)
        m_motion.noteHeldUntil (time);
}

// Zeroes one peak row and its times in every record, then requests a frame after the lock is
// released. A zeroed peak is taken over by the next value at or above it.
void CFreqGraph::clearPeakHolds (int curve)
{
    if ((unsigned) curve >= (unsigned) DispInfo::numCurves)
        return;

    {
        const juce::ScopedLock lock (m_lock);
        for (int i = 0, count = getNumDispInfos(); i < count; ++i)
            if (auto* record = getDispInfo (i))
            {
                std::fill (record->m_peaks[curve].get(), record->m_peaks[curve].get() + record->m_numPoints, 0.0f);
                std::fill (record->m_peakTimes[curve].get(), record->m_peakTimes[curve].get() + record->m_numPoints, (juce::int64) 0);
            }
    }
    requestFrame();
}
