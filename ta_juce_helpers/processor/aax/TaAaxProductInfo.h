#pragma once

#include "ta_juce_helpers/processor/aax/TaAaxDescriptorInterfaces.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

/** What a product tells the framework's AAX description about itself. */
struct TaAaxProductInfo
{
    juce::String manufacturerName;            // the collection's manufacturer name
    juce::String packageName;                 // the collection's package name (given twice)
    juce::String effectName;                  // the effect's name (given twice)
    juce::String effectId;                    // reverse-domain identifier of the effect
    std::uint32_t packageVersion = 0;
    std::uint32_t manufacturerId = 0;         // four-character code
    std::uint32_t productId = 0;              // four-character code
    std::uint32_t category = 0;

    /** Build constants of the product that decide a few descriptor properties. */
    bool switchA = false, switchB = false, switchC = false, switchD = false;

    /** Makes a processor of the product for a wrapper type, as the plug-in's factory does
        (the caller deletes it). */
    juce::AudioProcessor* (*createProcessor) (juce::AudioProcessor::WrapperType) = nullptr;
};

/** The product's AAX information: supplied by the product and called by name by the AAX
    binding's effect entry. */
const TaAaxProductInfo& getAaxProductInfo();
