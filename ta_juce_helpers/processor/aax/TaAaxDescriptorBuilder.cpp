/*
 * Describes one product to the AAX host through the descriptor interfaces. describeEffects sets
 * the package information and hands a new effect descriptor to getPlugInDescription. That method
 * builds a temporary processor, registers names, meters and procedures, then tries every pair of
 * offered input and output stem formats. makeFullLayout decides whether the processor accepts a
 * pair, and createDescriptor fills one component per accepted pair. Meter IDs are numbered from
 * meterIdBase in the same order in both places, so the effect's meters and each component's taps
 * name the same IDs.
 */
#include "ta_juce_helpers/processor/aax/TaAaxDescriptorBuilder.h"
#include "ta_juce_helpers/processor/aax/TaAaxConstants.h"
#include "ta_juce_helpers/processor/aax/TaAaxStemFormats.h"
#include "ta_juce_helpers/processor/aax/TaJuceAvidPlugIdGenerator.h"

#include <memory>
#include <vector>

using namespace TaAax;

TaAaxDescriptorBuilder::TaAaxDescriptorBuilder (const TaAaxProductInfo& product, const TaAaxProcedures& procedures)
    : m_product (product), m_procedures (procedures)
{
}

std::int32_t TaAaxDescriptorBuilder::describeEffects (TaAaxCollection& collection) const
{
    collection.setManufacturerName (m_product.manufacturerName);
    collection.addPackageName (m_product.packageName);
    collection.addPackageName (m_product.packageName);
    collection.setPackageVersion (m_product.packageVersion);

    auto& effect = collection.newDescriptor();
    getPlugInDescription (effect);
    return collection.addEffect (m_product.effectId, effect);
}

// JUCE's parameter categories keep their group in the upper 16 bits; group 2 holds the meter
// categories, such as input, output and gain-reduction meters.
bool TaAaxDescriptorBuilder::isMeterParameter (const juce::AudioProcessorParameter& parameter)
{
    return ((int) parameter.getCategory() >> 16) == 2;
}

void TaAaxDescriptorBuilder::getPlugInDescription (TaAaxEffectDescriptor& effect) const
{
    // The unique_ptr deletes the temporary processor on every return path; it is only used to read
    // buses and parameters.
    std::unique_ptr<juce::AudioProcessor> processor;
    if (m_product.createProcessor != nullptr)
        processor.reset (m_product.createProcessor (juce::AudioProcessor::wrapperType_AAX));

    // Without a processor, the effect gets no names, meters, procedures or components.
    if (processor == nullptr)
    {
        juce::Logger::writeToLog ("ERROR: AAX description: the product made no processor; no configuration is described.");
        return;
    }

    const int numInputBuses = processor->getBusCount (true);
    const int numOutputBuses = processor->getBusCount (false);

    effect.addName (m_product.effectName);
    effect.addName (m_product.effectName);
    effect.addCategory (m_product.category);

    int numMeters = 0;
    for (auto* parameter : processor->getParameters())
    {
        if (isMeterParameter (*parameter))
        {
            effect.addMeter (meterIdBase + (std::uint32_t) numMeters, parameter->getName (1024));
            ++numMeters;
        }
    }

    effect.addProcedure (m_procedures.guiFactory, procedureGuiFactory);
    effect.addProcedure (m_procedures.effectParametersFactory, procedureEffectParametersFactory);
    effect.addProcedure (m_procedures.hostProcessorFactory, procedureHostProcessorFactory);

    // A side without buses gets a single pass with noBus. Otherwise all numOffered entries are
    // tried, and those past the eighteen table layouts give none, so two sides with buses try 21 ×
    // 21 pairs.
    const int numInputStems = numInputBuses > 0 ? TaAaxStemFormats::numOffered : 1;
    const int numOutputStems = numOutputBuses > 0 ? TaAaxStemFormats::numOffered : 1;
    int configIndex = 0;

    for (int i = 0; i < numInputStems; ++i)
    {
        const auto inStem = numInputBuses > 0 ? TaAaxStemFormats::getOffered (i) : TaAaxStemFormats::noBus;

        for (int o = 0; o < numOutputStems; ++o)
        {
            const auto outStem = numOutputBuses > 0 ? TaAaxStemFormats::getOffered (o) : TaAaxStemFormats::noBus;

            juce::AudioProcessor::BusesLayout layout;
            if (! makeFullLayout (*processor, TaAaxStemFormats::toChannelSet (inStem),
                                  TaAaxStemFormats::toChannelSet (outStem), layout))
                continue;

            // configIndex counts only accepted layouts, so it stays dense when pairs are skipped.
            auto& component = effect.newComponentDescriptor();
            createDescriptor (component, configIndex++, layout, *processor, numMeters);
            effect.addComponent (component);
        }
    }
}

bool TaAaxDescriptorBuilder::makeFullLayout (const juce::AudioProcessor& processor, const juce::AudioChannelSet& input,
                                             const juce::AudioChannelSet& output, juce::AudioProcessor::BusesLayout& result)
{
    // Starting from the current layout keeps side-chain and auxiliary buses as they are, and only
    // bus 0 on each side is replaced. A side with no buses matches only a disabled set.
    result = processor.getBusesLayout();

    if (! result.inputBuses.isEmpty())
        result.inputBuses.getReference (0) = input;
    else if (input != juce::AudioChannelSet::disabled())
        return false;

    if (! result.outputBuses.isEmpty())
        result.outputBuses.getReference (0) = output;
    else if (output != juce::AudioChannelSet::disabled())
        return false;

    return processor.checkBusesLayoutSupported (result);
}

bool TaAaxDescriptorBuilder::createDescriptor (TaAaxComponentDescriptor& component, int /*configIndex*/,
                                               const juce::AudioProcessor::BusesLayout& layout,
                                               juce::AudioProcessor& processor, int numMeters) const
{
    const auto inStem = TaAaxStemFormats::fromChannelSet (layout.getMainInputChannelSet());
    const auto outStem = TaAaxStemFormats::fromChannelSet (layout.getMainOutputChannelSet());

    component.addAudioIn (fieldAudioIn);
    component.addAudioOut (fieldAudioOut);
    component.addAudioBufferLength (fieldBufferLength);
    // The bypass port takes 4 bytes; private data holds 8 bytes for the plug-in instance and 4 for
    // the prepared flag.
    component.addDataInPort (fieldBypass, 4, true);
    component.addPrivateData (fieldPluginInstance, 8);
    component.addPrivateData (fieldPreparedFlag, 4);

    if (numMeters > 0)
    {
        // These are the same IDs getPlugInDescription gave the effect's meters: meterIdBase + i
        // for each i below numMeters.
        std::vector<std::uint32_t> meterIds;
        for (int i = 0; i < numMeters; ++i)
            meterIds.push_back (meterIdBase + (std::uint32_t) i);
        component.addMeters (fieldMeterTaps, meterIds.data(), numMeters);
    }

    auto& properties = component.newPropertyMap();
    properties.addProperty (propertyManufacturerId, (std::int32_t) m_product.manufacturerId);
    properties.addProperty (propertyProductId, (std::int32_t) m_product.productId);
    properties.addProperty (propertyCanBypass, 1);

    // Switch A wins over B, so at most one of the two properties is set, and neither is set when
    // both switches are clear.
    if (m_product.switchA)
        properties.addProperty (propertySwitchASet, 1);
    else if (m_product.switchB)
        properties.addProperty (propertySwitchBSet, 1);

    // C and D are inverted: a set switch gives 0.
    properties.addProperty (propertySwitchCClear, m_product.switchC ? 0 : 1);
    properties.addProperty (propertySwitchDClear, m_product.switchD ? 0 : 1);

    // A refused stem format ends the method here, leaving the component without its IDs, side
    // chain, auxiliary stems and processing procedure.
    if (properties.addProperty (propertyInputStemFormat, inStem) != resultOk)
    {
        juce::Logger::writeToLog ("Error: Input stem format invalid");
        return false;
    }

    if (properties.addProperty (propertyOutputStemFormat, outStem) != resultOk)
    {
        juce::Logger::writeToLog ("Error: Output stem format invalid");
        return false;
    }

    properties.addProperty (propertyFixed352, 1);
    // Both configuration IDs are derived from the property kind and the main input and output stem
    // pair.
    properties.addProperty (propertyNativeId,
                            (std::int32_t) TaJuceAvidPlugIdGenerator::getPluginId (propertyNativeId, inStem, outStem));
    properties.addProperty (propertyAudioSuiteId,
                            (std::int32_t) TaJuceAvidPlugIdGenerator::getPluginId (propertyAudioSuiteId, inStem, outStem));
    properties.addProperty (propertyFixed304, 1);

    // A side chain is declared only when the second input bus is exactly mono.
    if (layout.inputBuses.size() > 1 && layout.getChannelSet (true, 1) == juce::AudioChannelSet::mono())
    {
        properties.addProperty (propertyMonoSideChain, 1);
        component.addSideChainIn (fieldSideChainIn);
    }

    // Further output buses, up to sixteen buses in all, until the first one without channels.
    const int lastOutputBus = juce::jmin (layout.outputBuses.size(), 16);
    // At most buses 1 to 15 are scanned. A zero-channel bus stops the scan, while a count with no
    // stem (over ten channels) is skipped. Example: auxiliary buses of 2, 0 and 2 channels add
    // only the first.
    for (int bus = 1; bus < lastOutputBus; ++bus)
    {
        const int numChannels = layout.getNumChannels (false, bus);
        if (numChannels == 0)
            break;

        const auto stem = TaAaxStemFormats::fromChannelCount (numChannels);
        if (stem == TaAaxStemFormats::unknown)
            continue;

        auto* busObject = processor.getBus (false, bus);
        component.addAuxOutputStem (busObject != nullptr ? busObject->getName() : juce::String(), stem);
    }

    // This is reached only when both main stem formats were accepted.
    component.addProcessProc (m_procedures.processProcedure, properties);
    return true;
}
