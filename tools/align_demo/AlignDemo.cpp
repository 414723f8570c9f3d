// Shows the product doing its job without a host: three instances hear one drum-like noise
// source through microphones at different distances (one wired inverted), the first track's
// channel is the reference, Align is pressed, and the found delays and polarities are printed
// with a check that the three outputs then play in time and in phase.
#include "velidor/VelidorProcessor.h"

#include <cstdio>
#include <memory>

namespace
{
struct Track
{
    const char* name;
    int offset;     // samples after the source
    float sign;     // -1: inverted wiring
};

class DemoPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setTimeInSamples (position);
        info.setTimeInSeconds ((double) position / sampleRate);
        return info;
    }

    juce::int64 position = 0;
    double sampleRate = 48000.0;
};

float source (juce::int64 t)
{
    if (t < 0)
        return 0.0f;
    juce::uint32 x = (juce::uint32) t * 2654435761u + 0x9e3779b9u;
    x ^= x >> 15; x *= 0x2c1b3c6du; x ^= x >> 12; x *= 0x297a2d39u; x ^= x >> 15;
    // Short decaying bursts, a little like drum hits.
    const float envelope = std::exp (-(float) (t % 12000) / 1500.0f);
    return ((float) x / 4294967295.0f * 2.0f - 1.0f) * 0.5f * envelope;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    const double sampleRate = 48000.0;
    const int blockSize = 512;
    const Track tracks[] = { { "Kick In", 0, 1.0f }, { "Overhead", 480, 1.0f }, { "Kick Out", 1250, -1.0f } };

    DemoPlayHead head;
    head.sampleRate = sampleRate;
    std::vector<std::unique_ptr<juce::AudioProcessor>> instances;

    for (auto& t : tracks)
    {
        instances.emplace_back (createPluginFilter());
        auto& p = *instances.back();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::mono());
        layout.outputBuses.add (juce::AudioChannelSet::mono());
        p.setBusesLayout (layout);
        p.setRateAndBufferSizeDetails (sampleRate, blockSize);
        p.prepareToPlay (sampleRate, blockSize);
        p.setPlayHead (&head);

        auto& v = dynamic_cast<VelidorProcessor&> (p);
        v.setParameterValue (VelidorParam::MyGroupID, 0.0f, false);
        v.setTrackName (t.name);
    }

    auto& first = dynamic_cast<VelidorProcessor&> (*instances[0]);
    VelidorProcessor::setGroupReference (&first, 0);
    std::printf ("Three mono tracks of one source: %s (reference), %s %d samples later, %s %d samples later and inverted.\n",
                 tracks[0].name, tracks[1].name, tracks[1].offset, tracks[2].name, tracks[2].offset);
    std::printf ("Align pressed; capturing five seconds while the \"host\" plays...\n");
    first.setParameterValue (VelidorParam::CalculateAlignment, 1.0f, false);

    std::vector<std::vector<float>> lastOutputs (instances.size());
    auto runBlock = [&] (bool keep)
    {
        for (size_t i = 0; i < instances.size(); ++i)
        {
            juce::AudioBuffer<float> b (1, blockSize);
            for (int s = 0; s < blockSize; ++s)
                b.setSample (0, s, tracks[i].sign * source (head.position + s - tracks[i].offset));
            juce::MidiBuffer midi;
            instances[i]->processBlock (b, midi);
            if (keep)
                lastOutputs[i].insert (lastOutputs[i].end(), b.getReadPointer (0), b.getReadPointer (0) + blockSize);
        }
        head.position += blockSize;
    };

    const int blocksPerTick = (int) (sampleRate * 0.05) / blockSize;
    bool done = false;
    for (int block = 0; block < 4000 && ! done; ++block)
    {
        runBlock (false);
        if (block % blocksPerTick == 0)
        {
            for (auto& p : instances)
                dynamic_cast<VelidorProcessor&> (*p).timerCallback();
            done = first.getParamRecord (VelidorParam::CalculateAlignment).value == 0.0f
                   && ! first.isCalculationStarted() && ! first.getDelayCalculation().isCalculating()
                   && first.getCapturedSamples() > 0 && block > 10;
        }
        if (first.getDelayCalculation().isCalculating())
            juce::Thread::sleep (2);
    }

    if (! done)
    {
        std::printf ("The alignment did not finish.\n");
        return 1;
    }

    std::printf ("\n%-10s %12s %9s\n", "track", "delay", "polarity");
    for (auto& p : instances)
    {
        auto& v = dynamic_cast<VelidorProcessor&> (*p);
        const int delay = VelidorProcessor::delayValueToSamples (v.getParamRecord (VelidorParam::DelayAmountL).value);
        const bool inverted = v.getParamRecord (VelidorParam::PolarityL).value != 0.0f;
        std::printf ("%-10s %5d samples %9s\n", v.getTrackName().toRawUTF8(), delay, inverted ? "inverted" : "normal");
    }

    // Let the crossfades (10000 samples) and polarity ramps end, then compare the outputs.
    for (int i = 0; i < 25; ++i)
        runBlock (false);
    for (int i = 0; i < 20; ++i)
        runBlock (true);

    bool identical = true;
    for (size_t i = 1; i < lastOutputs.size(); ++i)
        identical = identical && lastOutputs[i] == lastOutputs[0];

    std::printf ("\nOutputs after alignment: %s\n", identical ? "identical sample for sample (in time and in phase)"
                                                          : "DIFFERENT");
    for (auto& p : instances)
        p->setPlayHead (nullptr);
    return identical ? 0 : 1;
}
