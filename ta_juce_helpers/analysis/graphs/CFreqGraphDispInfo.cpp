/*
 * Allocates and clears a record's per-curve rows. setNumPoints gives every row of all five kinds a
 * new zero-filled array of the new length. reset zeroes the value, peak and peak-time rows and
 * clears the sources' own state, but leaves the curve and peak points as they are.
 */
#include "ta_juce_helpers/analysis/graphs/CFreqGraphDispInfo.h"

#include <algorithm>

namespace
{
template <typename T>
void allocateRows (std::unique_ptr<T[]> (&rows)[CFreqGraphDispInfo::numCurves], int n)
{
    // The trailing () value-initialises the new array, so every fresh row starts at zero; reset on
    // the unique_ptr frees the old row.
    for (auto& row : rows)
        row.reset (new T[(size_t) n]());
}

template <typename T>
void zeroRows (std::unique_ptr<T[]> (&rows)[CFreqGraphDispInfo::numCurves], int n)
{
    for (auto& row : rows)
        std::fill (row.get(), row.get() + n, T {});
}
} // namespace

CFreqGraphDispInfo::CFreqGraphDispInfo()
{
    setNumPoints (1);
}

CFreqGraphDispInfo::~CFreqGraphDispInfo() = default;

void CFreqGraphDispInfo::setNumPoints (int numPoints)
{
    const int n = std::max (numPoints, 0);
    // Rows are rebuilt only when the count changes or none exist yet, so an equal count keeps the
    // values and held peaks.
    const bool changed = n != m_numPoints || m_values[0] == nullptr;
    m_numPoints = n;
    if (! changed)
        return;

    allocateRows (m_values, n);
    allocateRows (m_peaks, n);
    allocateRows (m_peakTimes, n);
    allocateRows (m_curvePoints, n);
    allocateRows (m_peakPoints, n);
}

void CFreqGraphDispInfo::reset()
{
    for (auto& source : m_observers)
        if (source != nullptr)
            source->reset();

    zeroRows (m_values, m_numPoints);
    zeroRows (m_peaks, m_numPoints);
    zeroRows (m_peakTimes, m_numPoints);
    m_averageCount = 0;
}
