/*
 * Builds the four-character AAX plug-in ID of one input/output configuration from a fixed 'T', a
 * letter for the ID property kind, and the layout characters of the input and output stem formats,
 * combined by TaAax::fourCharCode.
 */
#include "ta_juce_helpers/processor/aax/TaJuceAvidPlugIdGenerator.h"
#include "ta_juce_helpers/processor/aax/TaAaxConstants.h"

char TaJuceAvidPlugIdGenerator::getStemFormatChar (TaAaxStemFormats::StemFormat format) noexcept
{
    return TaAaxStemFormats::getIdChar (format);
}

char TaJuceAvidPlugIdGenerator::getTypeChar (std::int32_t idPropertyKind) noexcept
{
    switch (idPropertyKind)
    {
        case TaAax::propertyNativeId:     return 'N';
        case TaAax::propertyAudioSuiteId: return 'A';
        case TaAax::propertyDspId:        return 'D';
        // Any other kind still gives a four-character ID, with '0' in the type slot, rather than
        // failing.
        default:                          return '0';
    }
}

std::uint32_t TaJuceAvidPlugIdGenerator::getPluginId (std::int32_t idPropertyKind, TaAaxStemFormats::StemFormat input,
                                                      TaAaxStemFormats::StemFormat output) noexcept
{
    return TaAax::fourCharCode ('T', getTypeChar (idPropertyKind),
                                getStemFormatChar (input), getStemFormatChar (output));
}
