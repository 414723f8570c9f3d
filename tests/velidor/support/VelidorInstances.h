#pragma once

// Instances of the product as a host makes them, for tests, the alignment demo and the rig of
// tests/support: JUCE's message manager on the calling thread, processors made through the
// plug-in factory with a mono or stereo layout, prepared.

#include <juce_audio_processors/juce_audio_processors.h>

#include "support/HostLikeInstance.h"
#include "velidor/VelidorProcessor.h"

#include <memory>

namespace tatest
{
struct ProcessorDeleter
{
    void operator() (juce::AudioProcessor* p) const { delete p; }
};
using ProcessorPtr = std::unique_ptr<VelidorProcessor, ProcessorDeleter>;

/** A processor made the way every host adapter makes it (factory, timer started). */
inline ProcessorPtr makeProcessor (int numChannels = 2, double sampleRate = 48000.0, int blockSize = 512,
                                   juce::AudioProcessor::WrapperType type = juce::AudioProcessor::wrapperType_VST3)
{
    ensureMessageManager();
    // What the plug-in client does for every host adapter.
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto* raw = createPluginFilter();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    auto* p = dynamic_cast<VelidorProcessor*> (raw);
    if (p == nullptr)
    {
        delete raw;
        return {};
    }

    prepareWithLayout (*p, numChannels, sampleRate, blockSize);
    return ProcessorPtr (p);
}

} // namespace tatest
