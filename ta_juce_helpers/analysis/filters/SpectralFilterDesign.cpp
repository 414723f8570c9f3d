/*
 * Shapes an ideal bin-by-bin response into a linear-phase one of limited length. design checks the
 * length and window, reuses or makes the store, lets fillResponse draw the ideal rows, and for
 * each channel goes to samples, centres and windows them, returns to bins and raises the row to
 * the power. The store becomes the response only at the end, so a skipped design keeps the
 * previous one.
 */
#include "ta_juce_helpers/analysis/filters/SpectralFilterDesign.h"

#include "ta_juce_helpers/analysis/spectral/SpectralRowTransforms.h"
#include "ta_juce_helpers/fft/FFTLengths.h"

#include <cmath>
#include <vector>

SpectralFilterDesign::SpectralFilterDesign (const int& fftSize, int numChannels)
    : m_fftSize (fftSize), m_channels (numChannels)
{
}

SpectralFilterDesign::~SpectralFilterDesign() = default;

SpectralFilterDesign::SpectrumStore::Ptr SpectralFilterDesign::createSpectrumStore() const
{
    return SpectrumStore::Ptr (new SpectrumStore (m_channels, m_fftSize));
}

int SpectralFilterDesign::getBinForFrequency (float frequency) const noexcept
{
    if (m_sampleRate == 0.0)
        return 0;

    const int N = m_fftSize;
    // For example, N 1024 and 1000 Hz at 48000 Hz give b = 21.33, which is bin 21.
    const double b = (double) ((float) N * frequency) / m_sampleRate;
    if (std::isnan (b))
        return 0;
    if (b >= (double) (N / 2))
        return N / 2;
    return (int) std::max (b, -1073741824.0);   // truncates toward zero; never outside int
}

int SpectralFilterDesign::getNumBinsToFill (const SpectrumStore& store) const noexcept
{
    return std::min (m_fftSize / 2 + 1, store.getNumBins());
}

void SpectralFilterDesign::fillResponse (SpectrumStore::Ptr store)
{
    if (store != nullptr)
        std::fill (store->getData(), store->getData() + store->getNumElements(), ComplexType<double> { 1.0, 0.0 });
}

bool SpectralFilterDesign::design()
{
    const int N = m_fftSize;
    const FFTWindow::Ptr window (m_window);
    juce::String problem;
    if (FFTLengths::log2Of (N) < 0)
        problem = "the transform length " + juce::String (N) + " is not one of the engine's";
    else if (window == nullptr)
        problem = "there is no design window";
    else if (window->getLength() > N)
        problem = "the window (" + juce::String (window->getLength()) + " taps) is longer than the transform ("
                  + juce::String (N) + " points)";
    if (problem.isNotEmpty())
    {
        juce::Logger::writeToLog ("WARNING: spectral filter design skipped: " + problem);
        return false;
    }

    SpectrumStore::Ptr store = m_response;
    // The last store is reused when it has N/2 + 1 bins and enough channels; otherwise a new one
    // is made.
    if (store == nullptr || store->getNumBins() != N / 2 + 1 || store->getNumChannels() < m_channels)
        store = createSpectrumStore();
    // Only the own scratch is resized here; a shared slot belongs to its owner.
    if (m_scratch == &m_ownScratch && m_ownScratch.getLength() != N)
        m_ownScratch.allocate (N);

    std::vector<float> frame ((size_t) N);
    fillResponse (store);

    for (int c = 0; c < m_channels; ++c)
    {
        auto* row = store->getChannelPointer (c);
        if (row == nullptr)
            continue;

        // A scratch in use elsewhere leaves the ideal response in the row.
        if (SpectralRowTransforms::rowToSamples (*m_scratch, N, row, frame.data(), N))
        {
            centreAndWindow (frame.data(), N);
            SpectralRowTransforms::samplesToRow (*m_scratch, N, frame.data(), N, row);
        }
        // The power is applied even when the transform was skipped, so that row still carries the
        // power.
        raiseToPower (row, store->getNumBins());
    }

    m_response = store;
    return true;
}

void SpectralFilterDesign::centreAndWindow (float* a, int N) const noexcept
{
    const int L = m_window->getLength();
    // h is the centre tap: 2 for L 5 or 6.
    const int h = (L - 1) / 2;

    // The zero-time tap to h, positive times after it, negative times (from the end) before.
    for (int j = L - 1; j >= 0; --j)
        a[j] = a[(j - h) & (N - 1)];
    std::fill (a + std::max (L, 0), a + N, 0.0f);
    m_window->apply (a);
}

void SpectralFilterDesign::raiseToPower (ComplexType<double>* row, int numBins) const noexcept
{
    if (m_power <= 1)
        return;

    for (int i = 0; i < numBins; ++i)
    {
        const auto z = row[i];
        auto p = z;
        for (int k = 1; k < m_power; ++k)
            p = { z.re * p.re - z.im * p.im, z.re * p.im + z.im * p.re };
        row[i] = p;
    }
}
