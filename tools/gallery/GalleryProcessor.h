#pragma once

// The display gallery's processor: the framework's test product, which makes the gallery's
// known six-channel signal itself (GallerySignal) and feeds the toolkit's observers with it on
// the audio thread: a peak level per channel, the RMS of (L + R) / 2, the L / R correlation,
// the spectra of L and R (transform length 2048) for the graphs and the complex spectra of all
// six channels (length 256) for the surround displays. The host hears L and R.

#include "GallerySignal.h"

#include "support/TestProcessor.h"
#include "ta_juce_helpers/analysis/observers/TaJuceObserverFrequencyDomainComplex.h"
#include "ta_juce_helpers/analysis/observers/TaJuceObserverFrequencyDomainLegacy.h"
#include "ta_juce_helpers/analysis/observers/TaJuceObserverTimeDomainCorrelation.h"
#include "ta_juce_helpers/analysis/observers/TaJuceObserverTimeDomainRms.h"
#include "ta_juce_helpers/analysis/spectral/SpectralFrameProcessor.h"

#include <array>
#include <vector>

namespace tagallery
{
class GalleryProcessor : public TestProcessor
{
public:
    static constexpr int graphFftSize = 2048;
    static constexpr int surroundFftSize = 256;
    static constexpr int chunkSize = 512;           // the signal is made and observed in pieces of this size
    static constexpr int numGraphObservers = 3;     // one per drawn graph

    using LevelPtr = juce::ReferenceCountedObjectPtr<TaJuceObserverTimeDomainLevelSingleChannel>;

    GalleryProcessor();
    ~GalleryProcessor() override;

    const juce::String getName() const override      { return "TARVO Display Gallery"; }
    juce::AudioProcessorEditor* createEditor() override;
    void prepareAudio (double sampleRate, int blockSize) override;
    void processAudio (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    //==============================================================================
    // What the editor's displays observe (made in the constructor, never replaced).
    std::array<LevelPtr, GallerySignal::numChannels> peakLevels;
    TaJuceObserverTimeDomainRms::Ptr midRms;
    TaJuceObserverTimeDomainCorrelation::Ptr correlation;
    std::array<TaJuceObserverFrequencyDomainLegacy::Ptr, numGraphObservers> graphSpectra;
    TaJuceObserverFrequencyDomainComplex::Ptr surroundSpectra;

    /** Blocks processed so far (any thread). */
    juce::int64 getNumProcessedBlocks() const noexcept     { return processedBlocks.load (std::memory_order_relaxed); }

private:
    /** Whole frames of a fixed length, each spectrum handed to a list of observers. */
    class ObservedFrames : public SpectralFrameProcessor, private SpectrumHook
    {
    public:
        explicit ObservedFrames (const int& length);
        int getHopSize() const override              { return getFftSize(); }
        std::vector<TaJuceObserverFrequencyDomain*> observers;

    private:
        void processSpectrum (FreqDataStore<ComplexType<double>>::Ptr spectrum) override;
    };

    GallerySignal signal;
    juce::AudioBuffer<float> signalBlock;     // six channels of chunkSize samples
    ObservedFrames graphFrames { graphFftSize }, surroundFrames { surroundFftSize };
    std::atomic<juce::int64> processedBlocks { 0 };

    JUCE_DECLARE_NON_COPYABLE (GalleryProcessor)
};
} // namespace tagallery
