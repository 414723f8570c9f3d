// What the product tells the framework's AAX description: names, IDs, package version,
// build switches and the factory of the temporary processor. The configurations (mono and
// stereo) follow from VelidorProcessor::isBusesLayoutSupported.
#include "ta_juce_helpers/processor/aax/TaAaxConstants.h"
#include "ta_juce_helpers/processor/aax/TaAaxProductInfo.h"

#include <memory>

// The plug-in entry of the product (the one JUCE's wrappers call).
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
/** The factory for a given wrapper type: the wrapper type of the next plug-in is set while
    the processor is constructed, and reset afterwards even when construction fails. */
juce::AudioProcessor* createVelidorProcessorOfType (juce::AudioProcessor::WrapperType type)
{
    struct ResetWrapperType
    {
        ~ResetWrapperType() { juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined); }
    };

    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    const ResetWrapperType reset;
    return createPluginFilter();
}

TaAaxProductInfo makeVelidorAaxInfo()
{
    TaAaxProductInfo info;
    info.manufacturerName = "TARVO Audio";
    info.packageName = "TARVO Velidor";
    info.effectName = "TARVO Velidor";
    info.effectId = "com.tarvoaudio.velidor";
    info.packageVersion = 0x1000005;
    info.manufacturerId = TaAax::fourCharCode ('T', 'R', 'V', 'K');
    info.productId = TaAax::fourCharCode ('T', 'V', 'P', 'X');
    info.category = 0;
    info.switchA = false;
    info.switchB = false;
    info.switchC = false;
    info.switchD = true;
    info.createProcessor = &createVelidorProcessorOfType;
    return info;
}
} // namespace

const TaAaxProductInfo& getAaxProductInfo()
{
    static const TaAaxProductInfo info = makeVelidorAaxInfo();
    return info;
}
