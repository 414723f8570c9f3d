#include "GalleryProcessor.h"
#include "GalleryEditor.h"


namespace tagallery
{

GalleryProcessor::ObservedFrames::ObservedFrames (const int& length)
    : SpectralFrameProcessor (length)
{
    setWindow (new FFTWindow (length, FFTWindow::hann));
    setSpectrumHook (this);
}

void GalleryProcessor::ObservedFrames::processSpectrum (FreqDataStore<ComplexType<double>>::Ptr spectrum)
{
    for (auto* o : observers)
        o->observeSpectrum (spectrum);
}

//==============================================================================
GalleryProcessor::GalleryProcessor()
{
    // The displays show the six channels of the gallery's signal, whatever the host's layout:
    // routing (the surround displays' speaker format) follows six channels, 5.1.
    forcedChannels = GallerySignal::numChannels;

    for (int c = 0; c < GallerySignal::numChannels; ++c)
    {
        peakLevels[(size_t) c] = new TaJuceObserverTimeDomainLevelSingleChannel();
        peakLevels[(size_t) c]->setChannel (c);
    }

    // L and R reach these two as a two-channel block: channel indices 0 and 1.
    midRms = new TaJuceObserverTimeDomainRms (TaJuceObserverTimeDomainLevel::midChannel);
    correlation = new TaJuceObserverTimeDomainCorrelation (0, 1, 2048);

    for (auto& o : graphSpectra)
    {
        o = new TaJuceObserverFrequencyDomainLegacy (2, graphFftSize, 48000.0f);
        o->enableComplexCopy();     // the correlation graph's phases
        graphFrames.observers.push_back (o.get());
    }

    surroundSpectra = new TaJuceObserverFrequencyDomainComplex (GallerySignal::numChannels, surroundFftSize);
    surroundFrames.observers.push_back (surroundSpectra.get());

    signalBlock.setSize (GallerySignal::numChannels, chunkSize);
    graphFrames.prepare (2, chunkSize);
    surroundFrames.prepare (GallerySignal::numChannels, chunkSize);
}

GalleryProcessor::~GalleryProcessor() = default;

juce::AudioProcessorEditor* GalleryProcessor::createEditor()
{
    auto* editor = new GalleryEditor (*this);
    editor->startEditorTimer();
    return editor;
}

void GalleryProcessor::prepareAudio (double sampleRate, int)
{
    // Blocks of any size are made and observed in pieces of chunkSize: nothing depends on the
    // host's block size. The signal starts again from time 0.
    signal.prepare (sampleRate);
    graphFrames.reset();
    surroundFrames.reset();
}

void GalleryProcessor::processAudio (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int numSamples = buffer.getNumSamples();

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int length = juce::jmin (chunkSize, numSamples - start);
        signal.render (signalBlock, length);

        // Views on the signal's channels (no allocation up to 32 channels).
        const juce::AudioBuffer<float> all (signalBlock.getArrayOfWritePointers(), GallerySignal::numChannels, length);
        const juce::AudioBuffer<float> leftRight (signalBlock.getArrayOfWritePointers(), 2, length);

        for (auto& level : peakLevels)
            level->observeAudio (all);
        midRms->observeAudio (leftRight);
        correlation->observeAudio (leftRight);
        graphFrames.analyseFrames (leftRight);
        surroundFrames.analyseFrames (all);

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.copyFrom (c, start, signalBlock, c % 2, 0, length);
    }

    processedBlocks.fetch_add (1, std::memory_order_relaxed);
}

} // namespace tagallery

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* p = new tagallery::GalleryProcessor();
    p->startTimer (50);
    return p;
}
