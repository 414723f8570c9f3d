#pragma once

#include <cstdint>

namespace juce { class AudioProcessor; }

/** What an AudioSuite processor asks of the host object it runs in.

    It stands for the host-processor base that the AAX SDK provides: the effect-parameters
    object the host gave it, the host's delegate that delivers source audio, and the
    processing location that the host sets before each window. The AAX binding implements it
    on top of the SDK; tests implement it as a fake AudioSuite host.
*/
class TaAaxHostProcessorServices
{
public:
    virtual ~TaAaxHostProcessorServices() = default;

    /** The plug-in instance behind the effect-parameters object: null unless that object is
        JUCE's AAX processor with a plug-in instance. */
    virtual juce::AudioProcessor* getPluginInstance() = 0;

    /** The location (in samples) of the window the host is about to hand over. */
    virtual std::int64_t getLocation() = 0;

    /** Fills 'ins' (inCount channels) with source audio from 'location'. 'ioNumSamples'
        gives how many samples to read and returns how many the host delivered, which may be
        fewer. Returns 0 on success, else the host's error code. */
    virtual std::int32_t getAudio (float* const* ins, std::int32_t inCount, std::int64_t location,
                                   std::int32_t* ioNumSamples) = 0;
};
