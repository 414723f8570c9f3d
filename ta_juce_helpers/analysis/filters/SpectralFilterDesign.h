#pragma once

#include "ta_juce_helpers/analysis/FFTWindow.h"
#include "ta_juce_helpers/analysis/FreqDataStore.h"
#include "ta_juce_helpers/analysis/spectral/FFTScratch.h"

/** Turns a frequency response drawn bin by bin (fillResponse) into the response of a
    linear-phase filter of limited length: each channel's ideal response is transformed to an
    impulse response, centred on tap h = (L - 1) / 2, cut to the design window's length L and
    tapered by it, transformed back, and optionally raised to an integer power. The result is
    the response store (channels x (N/2 + 1) bins).

    The default response is unity; BandPassResponse, LowCutResponse, HighCutResponse and
    RotatedComplementResponse draw others. A design runs on the caller's thread (never the
    audio thread: it allocates a frame of N floats); it borrows its scratch buffers by atomic
    exchange, its own or a frame processor's (shareScratch), and a channel whose transform
    finds them in use keeps its ideal response (raised to the power).

    The centring is exact only while L + (L - 1) / 2 <= N (about L <= (2N + 1) / 3); longer
    windows fold the earliest taps onto later ones. A window longer than the transform, a
    missing window or a transform length that is not one of the FFT engine's skips the design.
*/
class SpectralFilterDesign
{
public:
    using SpectrumStore = FreqDataStore<ComplexType<double>>;

    /** fftSize: the transform length, owned by the caller and read at every use. */
    SpectralFilterDesign (const int& fftSize, int numChannels);
    virtual ~SpectralFilterDesign();

    /** Designs the response; false (and the response unchanged) when skipped, with a warning
        in the log. */
    bool design();

    /** Writes the ideal response into the store: here every bin of every channel is (1, 0). */
    virtual void fillResponse (SpectrumStore::Ptr store);

    /** The designed response (null before the first design). */
    SpectrumStore::Ptr getResponse() const              { return m_response; }

    /** A new zero-filled store of the design's channels x (N/2 + 1) bins. */
    SpectrumStore::Ptr createSpectrumStore() const;

    /** The bin of a frequency: 0 while the sample rate is 0, else (int) (N x f (single
        precision) / sampleRate), truncated toward zero, at most N/2 (negative frequencies give
        negative bins; NaN gives 0). */
    int getBinForFrequency (float frequency) const noexcept;

    void setWindow (FFTWindow::Ptr window)              { m_window = std::move (window); }
    FFTWindow::Ptr getWindow() const                    { return m_window; }
    void setSampleRate (double sampleRate) noexcept     { m_sampleRate = sampleRate; }
    double getSampleRate() const noexcept               { return m_sampleRate; }
    /** How many times the response is multiplied by itself (up to 1: once). */
    void setPower (int power) noexcept                  { m_power = power; }
    int getPower() const noexcept                       { return m_power; }
    int getNumChannels() const noexcept                 { return m_channels; }
    int getFftSize() const noexcept                     { return m_fftSize; }

    /** Borrows the scratch buffers of another owner (a frame processor) from now on; it must
        outlive the design. */
    void shareScratch (FFTScratchSlot& slot) noexcept   { m_scratch = &slot; }

protected:
    /** Every bin of the row (up to N/2 and the store's bins). */
    int getNumBinsToFill (const SpectrumStore& store) const noexcept;

private:
    void centreAndWindow (float* frame, int N) const noexcept;
    void raiseToPower (ComplexType<double>* row, int numBins) const noexcept;

    FFTScratchSlot m_ownScratch;
    FFTScratchSlot* m_scratch = &m_ownScratch;
    const int& m_fftSize;
    SpectrumStore::Ptr m_response;
    const int m_channels;
    double m_sampleRate = 0.0;
    FFTWindow::Ptr m_window;
    int m_power = 1;

    JUCE_DECLARE_NON_COPYABLE (SpectralFilterDesign)
};
