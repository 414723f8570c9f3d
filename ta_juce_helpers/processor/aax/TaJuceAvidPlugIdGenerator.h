#pragma once

#include "ta_juce_helpers/processor/aax/TaAaxStemFormats.h"

#include <cstdint>

/** AAX plug-in IDs of the framework's products: four characters, first most significant:
    'T', the type letter, then the ID characters of the input and the output stem format.
    The stereo configuration thus has the native ID 'TN22' and the AudioSuite ID 'TA22'.
*/
struct TaJuceAvidPlugIdGenerator
{
    /** The stem format's ID character ('2' for stereo); '0' for a stem format outside the
        offered layouts. */
    static char getStemFormatChar (TaAaxStemFormats::StemFormat format) noexcept;

    /** 'N' for the native ID property (13), 'A' for the AudioSuite one (14), 'D' for the DSP
        one (15), '0' for anything else. */
    static char getTypeChar (std::int32_t idPropertyKind) noexcept;

    /** The four-character ID of a configuration for one ID property. */
    static std::uint32_t getPluginId (std::int32_t idPropertyKind, TaAaxStemFormats::StemFormat input,
                                      TaAaxStemFormats::StemFormat output) noexcept;
};
