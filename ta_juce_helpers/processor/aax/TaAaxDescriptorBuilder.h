#pragma once

#include "ta_juce_helpers/processor/aax/TaAaxDescriptorInterfaces.h"
#include "ta_juce_helpers/processor/aax/TaAaxProductInfo.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The procedures an effect registers, all supplied by the AAX binding: JUCE's AAX factories
    and processing callback, and the AudioSuite host-processor factory (the static Create of
    the binding's host-processor class, which owns a TarvoAudiosuiteProcessor: the host expects
    an object of its own host-processor kind from it). */
struct TaAaxProcedures
{
    TaAaxProcedure guiFactory = nullptr;                 // kind 1
    TaAaxProcedure effectParametersFactory = nullptr;    // kind 0
    TaAaxProcedure hostProcessorFactory = nullptr;       // kind 3
    TaAaxProcedure processProcedure = nullptr;           // every component's processing procedure
};

/** Describes a product to the AAX host: the effect with its names, meters and procedures,
    and one component per pair of offered stem formats whose full buses layout the product's
    processor accepts, each with the framework's property map.
*/
class TaAaxDescriptorBuilder
{
public:
    TaAaxDescriptorBuilder (const TaAaxProductInfo& product, const TaAaxProcedures& procedures);

    /** The plug-in file's entry: package information, then the one effect, registered under
        the product's effect identifier. Returns the result of registering it. */
    std::int32_t describeEffects (TaAaxCollection& collection) const;

    /** Fills an effect descriptor from a temporary processor of the product (made for the
        AAX wrapper type and deleted again). */
    void getPlugInDescription (TaAaxEffectDescriptor& effect) const;

    /** Fills the component of one accepted layout: context fields, properties and the
        processing procedure. 'configIndex' counts the accepted layouts from 0. False when the
        host refused a stem format: the component then stays without further properties and
        without processing procedure. */
    bool createDescriptor (TaAaxComponentDescriptor& component, int configIndex,
                           const juce::AudioProcessor::BusesLayout& layout,
                           juce::AudioProcessor& processor, int numMeters) const;

    /** The processor's current layout with the main input and output replaced; true when
        the processor accepts it. */
    static bool makeFullLayout (const juce::AudioProcessor& processor, const juce::AudioChannelSet& input,
                                const juce::AudioChannelSet& output, juce::AudioProcessor::BusesLayout& result);

    /** True for a parameter that the host shows as a meter. */
    static bool isMeterParameter (const juce::AudioProcessorParameter& parameter);

private:
    const TaAaxProductInfo& m_product;
    const TaAaxProcedures m_procedures;
};
