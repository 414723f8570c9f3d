/*
 * Cuts audio into spectral frames for a transform length that is read through a reference at each
 * use. prepare sizes everything for the length it sees, and canProcess then refuses block
 * operations once that length moves. Each complete frame is copied from the input ring into
 * m_frame, windowed, transformed, shown to the hook and, when processing, synthesised into the
 * output ring that deliver reads.
 */
#include "ta_juce_helpers/analysis/spectral/SpectralFrameProcessor.h"

#include "ta_juce_helpers/analysis/spectral/SpectralRowTransforms.h"
#include "ta_juce_helpers/fft/FFTLengths.h"

SpectralFrameProcessor::SpectralFrameProcessor (const int& fftSize)
    : m_fftSize (fftSize)
{
}

SpectralFrameProcessor::~SpectralFrameProcessor() = default;

void SpectralFrameProcessor::prepare (int numChannels, int maxBlockSize)
{
    const int N = std::max (m_fftSize, 0);
    m_numChannels = std::max (numChannels, 0);
    // Kept so that canProcess can tell when the referenced length has moved since this prepare.
    m_preparedSize = N;

    m_scratch.allocate (N);
    m_frame.setSize (m_numChannels, N);
    m_frame.clear();
    m_spectrum = createSpectrumStore();

    // The input holds less than a frame plus a block; the output at most its starting silence
    // (a frame), a block, a frame being summed and what the frames of one block add.
    const int block = std::max (maxBlockSize, 1);
    for (auto* ring : { &m_input, &m_output })
    {
        ring->setNumChannels (std::max (m_numChannels, 1));
        // Example: N = 1024 and blocks of 512 give each ring 3 x 1024 + 2 x 512 = 4096 samples.
        ring->ensureCapacity (3 * N + 2 * block);
    }
    reset();
}

void SpectralFrameProcessor::reset()
{
    for (auto* ring : { &m_input, &m_output })
    {
        // Reading away everything available leaves each ring empty, and clearing m_outputStarted
        // makes the delivering operations write their leading silence again.
        ring->advanceRead (ring->getNumAvailable());
        ring->clear();
    }
    m_outputStarted = false;
}

void SpectralFrameProcessor::setWindow (FFTWindow::Ptr newWindow)
{
    m_window = std::move (newWindow);
}

FFTWindow::Ptr SpectralFrameProcessor::getWindow() const
{
    return m_window;
}

int SpectralFrameProcessor::getLatencySamples() const noexcept
{
    // Example: hop 256, N 1024 and a kernel of 513 give 256 + 511 / 2 = 256 + 255 = 511.
    return getHopSize() + (m_fftSize - m_kernelLength) / 2;
}

SpectralFrameProcessor::SpectrumStore::Ptr SpectralFrameProcessor::createSpectrumStore() const
{
    return SpectrumStore::Ptr (new SpectrumStore (m_numChannels, m_fftSize));
}

//==============================================================================
void SpectralFrameProcessor::toSpectrum (juce::AudioBuffer<float>& buffer, SpectrumStore::Ptr store)
{
    if (store == nullptr)
        return;

    // The length comes from the store: 513 bins give N = 1024. A scratch prepared for another
    // length makes the row transform refuse, and the row stays as it was.
    const int N = 2 * store->getNumBins() - 2;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        float* samples = buffer.getWritePointer (c);
        SpectralRowTransforms::samplesToRow (m_scratch, N, samples, buffer.getNumSamples(), store->getChannelPointer (c));
    }
}

void SpectralFrameProcessor::fromSpectrum (juce::AudioBuffer<float>& buffer, SpectrumStore::Ptr store)
{
    if (store == nullptr)
        return;

    const int N = 2 * store->getNumBins() - 2;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        float* samples = buffer.getWritePointer (c);
        SpectralRowTransforms::rowToSamples (m_scratch, N, store->getChannelPointer (c), samples, buffer.getNumSamples());
    }
}

//==============================================================================
bool SpectralFrameProcessor::canProcess (int N, int hop) const noexcept
{
    // N has to equal the prepared length, so after the referenced length changes every block
    // operation does nothing until prepare runs again.
    return FFTLengths::log2Of (N) > 0 && N == m_preparedSize && hop >= 1 && hop <= N && m_numChannels > 0;
}

void SpectralFrameProcessor::analyseFrame (const FFTWindow* window)
{
    if (window != nullptr)
        window->apply (m_frame);

    if (m_spectrum == nullptr)
        m_spectrum = createSpectrumStore();

    toSpectrum (m_frame, m_spectrum);

    if (auto* hook = getSpectrumHook())
        hook->processSpectrum (m_spectrum);
}

void SpectralFrameProcessor::synthesiseFrame()
{
    fromSpectrum (m_frame, m_spectrum);
}

void SpectralFrameProcessor::processOverlapAdd (const juce::AudioBuffer<float>& block)
{
    const int N = m_fftSize;
    const int hop = getHopSize();
    if (! canProcess (N, hop))
        return;

    const FFTWindow::Ptr window (m_window);   // held for the whole call
    m_input.write (block, true);

    while (m_input.getNumAvailable() >= hop)
    {
        m_input.read (m_frame, hop);
        m_frame.clear (hop, N - hop);   // hop new samples, then zeros
        analyseFrame (window.get());
        synthesiseFrame();

        // The whole frame is summed at the write position; only the hop is complete.
        m_output.add (m_frame, false);
        // Example: with N = 1024 and hop 256, each frame is summed over 1024 samples but only 256
        // become readable; the other 768 wait for the next frames to add onto them.
        m_output.advanceWrite (hop);
    }
}

void SpectralFrameProcessor::processBlockOverlapAdd (juce::AudioBuffer<float>& block)
{
    if (! canProcess (m_fftSize, getHopSize()))
        return;

    if (! m_outputStarted)
    {
        // One hop of silence first. The whole hops made from the input so far fall short of it by
        // less than a hop, so with this lead deliver finds a full block.
        m_output.writeSilence (getHopSize());
        m_outputStarted = true;
    }
    processOverlapAdd (block);
    deliver (block);
}

void SpectralFrameProcessor::analyseOverlapAdd (const juce::AudioBuffer<float>& block)
{
    if (! canProcess (m_fftSize, getHopSize()))
        return;

    processOverlapAdd (block);
    // Drops as much synthesised output as input came in, so the output ring does not fill up.
    m_output.consume (block.getNumSamples());
}

void SpectralFrameProcessor::analyseFrames (const juce::AudioBuffer<float>& block)
{
    const int N = m_fftSize;
    // Whole frames need no hop of their own: N stands in for it in the range check.
    if (! canProcess (N, N))
        return;

    const FFTWindow::Ptr window (m_window);
    m_input.write (block, true);

    while (m_input.getNumAvailable() >= N)
    {
        m_input.read (m_frame, N);
        analyseFrame (window.get());
    }
}

void SpectralFrameProcessor::processFrames (juce::AudioBuffer<float>& block)
{
    const int N = m_fftSize;
    if (! canProcess (N, N))
        return;

    if (! m_outputStarted)
    {
        // One frame of silence first. Frames made so far fall short of the input by less than N,
        // so deliver finds a full block.
        m_output.writeSilence (N);
        m_outputStarted = true;
    }

    const FFTWindow::Ptr window (m_window);
    m_input.write (block, true);

    while (m_input.getNumAvailable() >= N)
    {
        m_input.read (m_frame, N);
        analyseFrame (window.get());
        synthesiseFrame();
        m_output.write (m_frame, true);
    }
    deliver (block);
}

void SpectralFrameProcessor::deliver (juce::AudioBuffer<float>& block)
{
    const int wanted = block.getNumSamples();
    const int got = m_output.read (block, wanted);
    if (got < wanted)
        block.clear (got, wanted - got);
}
