#pragma once

#include "ta_juce_helpers/analysis/FFTWindow.h"
#include "ta_juce_helpers/analysis/FreqDataStore.h"
#include "ta_juce_helpers/analysis/spectral/FFTScratch.h"
#include "ta_juce_helpers/analysis/spectral/SpectrumHook.h"
#include "ta_juce_helpers/core/TaAtomics.h"
#include "ta_juce_helpers/processor/CircularAudioBuffer.h"

/** Short-time spectral processing of multichannel audio blocks: incoming samples are collected
    in an input ring and cut into frames; each frame is windowed (optional), transformed channel
    by channel into a complex spectrum, handed to the spectrum hook (optional), and in the
    processing variants transformed back and delivered through an output ring.

    Two framings:
    - overlap-add (processOverlapAdd and the two operations built on it): every getHopSize() new
      samples make a frame of those samples followed by N - hop zeros; the inverse transform of
      each frame is added into the output ring, so the part that falls on the zeros sums onto
      the following hops. With an unchanged spectrum and no window, the output is the input.
    - whole frames (analyseFrames, processFrames): every N new samples make a frame, without
      overlap or zeros.

    Use: construct with a reference to the transform length (one of the FFT engine's lengths,
    owned by the caller and read at every use), then prepare() on the message thread or in
    prepareToPlay, before blocks arrive and again whenever the length, the channel count or the
    largest block changes. Block operations run on the owner's audio thread, one at a time; in
    steady state (blocks no larger than prepared) they take no lock and allocate nothing. A
    block operation on a processor that is not prepared for the current length (or whose length
    is not one of the FFT engine's) does nothing, and so does an overlap-add operation whose
    hop is not 1 .. N. setWindow is a set-up call too; the hook and the kernel length may
    change at any time.

    The delivering operations (processBlockOverlapAdd, processFrames) start their output with
    silence for one hop (overlap-add) or one frame (whole frames), so the output is the
    processed input delayed by exactly that, and a block never gets fewer samples than it asks
    for. The scratch buffers are lent by atomic exchange (FFTScratchSlot): a filter design may
    borrow them; a channel whose transform finds them in use is skipped.
*/
class SpectralFrameProcessor
{
public:
    using SpectrumStore = FreqDataStore<ComplexType<double>>;

    explicit SpectralFrameProcessor (const int& fftSize);
    virtual ~SpectralFrameProcessor();

    /** New input samples per overlap-add frame (1 .. N). */
    virtual int getHopSize() const = 0;

    /** Sizes the rings, the frame, the spectrum and the scratch for numChannels channels of
        the current transform length and blocks of up to maxBlockSize samples, and starts afresh
        (rings empty). Allocates. */
    void prepare (int numChannels, int maxBlockSize);

    /** Empties the rings: waiting input and overlap tails are dropped, and the delivering
        operations start again with their silence. Audio thread or while stopped. */
    void reset();

    /** The analysis window (null: none); applied to the first window-length samples of every
        frame. Set while no block operation runs. */
    void setWindow (FFTWindow::Ptr newWindow);
    FFTWindow::Ptr getWindow() const;

    /** The hook called with every frame's spectrum (null: none). It must outlive its use. */
    void setSpectrumHook (SpectrumHook* hook) noexcept      { m_spectrumHook.store (hook, std::memory_order_release); }
    SpectrumHook* getSpectrumHook() const noexcept          { return m_spectrumHook.load (std::memory_order_acquire); }

    /** The length of the processing kernel that the latency leaves out. */
    void setKernelLength (int length) noexcept              { m_kernelLength = length; }
    int getKernelLength() const noexcept                    { return m_kernelLength; }

    /** Forward transform of every channel of the buffer into the store's row of that channel
        (the transform length is the store's: 2 x bins - 2). A channel without a row, or whose
        transform finds the scratch in use, keeps its row as it was. */
    void toSpectrum (juce::AudioBuffer<float>& buffer, SpectrumStore::Ptr store);

    /** Inverse transform (scaled by 1/N) of every channel's row into the buffer's channel, at
        most N samples; skipped like toSpectrum. */
    void fromSpectrum (juce::AudioBuffer<float>& buffer, SpectrumStore::Ptr store);

    /** Feeds the block in and runs every complete hop frame through window, analysis, hook,
        synthesis and overlap-add into the output ring; delivers nothing. */
    void processOverlapAdd (const juce::AudioBuffer<float>& block);

    /** processOverlapAdd, then the block is replaced by as many samples from the output ring. */
    void processBlockOverlapAdd (juce::AudioBuffer<float>& block);

    /** processOverlapAdd, then as many samples as the block holds are dropped from the output. */
    void analyseOverlapAdd (const juce::AudioBuffer<float>& block);

    /** Analysis only (window, transform, hook) of every whole frame of N new samples. */
    void analyseFrames (const juce::AudioBuffer<float>& block);

    /** Whole frames of N new samples through window, analysis, hook and synthesis into the
        output ring; then the block is replaced by as many samples from the output ring. */
    void processFrames (juce::AudioBuffer<float>& block);

    /** hop + (N - kernel length) / 2 (truncating). */
    int getLatencySamples() const noexcept;

    int getFftSize() const noexcept                         { return m_fftSize; }
    int getNumChannels() const noexcept                     { return m_numChannels; }

    /** A new zero-filled spectrum store of the processor's channel count and transform length
        (the caller's is the only reference). */
    SpectrumStore::Ptr createSpectrumStore() const;

    /** The spectrum of the last frame (rewritten by every frame on the processing thread). */
    SpectrumStore::Ptr getSpectrum() const                  { return m_spectrum; }

    /** The buffers that the transforms borrow; a filter design may share them. */
    FFTScratchSlot& getScratchSlot() noexcept               { return m_scratch; }

    /** Input samples waiting for a frame, and processed samples waiting for delivery. */
    int getNumInputSamplesWaiting() const                   { return m_input.getNumAvailable(); }
    int getNumOutputSamplesWaiting() const                  { return m_output.getNumAvailable(); }

private:
    /** Whether the processor is prepared for the current length and hop. */
    bool canProcess (int N, int hop) const noexcept;

    /** One frame of N samples already in m_frame: window, analysis, hook; and synthesis. */
    void analyseFrame (const FFTWindow* window);
    void synthesiseFrame();

    /** The block = the next block-length samples of the output ring (silence past its end). */
    void deliver (juce::AudioBuffer<float>& block);

    FFTScratchSlot m_scratch;
    const int& m_fftSize;
    FFTWindow::Ptr m_window;
    CircularAudioBuffer m_input;
    CircularAudioBuffer m_output;
    juce::AudioBuffer<float> m_frame;
    SpectrumStore::Ptr m_spectrum;
    std::atomic<SpectrumHook*> m_spectrumHook { nullptr };
    TaRelaxed<int> m_kernelLength { 0 };

    int m_numChannels = 0;
    int m_preparedSize = 0;
    bool m_outputStarted = false;

    JUCE_DECLARE_NON_COPYABLE (SpectralFrameProcessor)
};
