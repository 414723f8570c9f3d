// Feeds arbitrary text, as a host or an editor passes what the user typed, to the product's
// reading of parameter texts. The first byte picks the parameter; the rest is the text. The
// answer must be the current value or a finite value within 0..1, reading must change nothing,
// and the text of a value read must read back to the same text.

#include "FuzzProcessorWorld.h"
#include "ta_juce_helpers/core/TaJuceText.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    tafuzz::useScratchFolders();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;

    auto& world = tafuzz::ProcessorWorld::get();
    auto& p = *world.processor;

    // Every parameter of the table, and one index that has none.
    static const int indices[] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9,
                                   9000, 9001, 9002, 9003, 9004, 9005, 9006, 9007, 9008,
                                   9100, 9101, 9102, 9103, 9104, 9105, 9106, 9107, 9108, 9109,
                                   9110, 9111, 9112, 9113 };
    const int index = indices[data[0] % (sizeof (indices) / sizeof (indices[0]))];
    const auto text = ta::textFromUntrustedBytes (data + 1, size - 1);

    const float before = p.getParamRecord (index).value;
    const float value = index < 10 ? p.getHostParameterObject (index)->getValueForText (text)
                                   : p.getParameterValueForText (index, text);

    if (p.getParamRecord (index).value.load() != before)
        std::abort();   // reading a text changed the value

    if (value != before && (! std::isfinite (value) || value < 0.0f || value > 1.0f))
        std::abort();

    // A text that was read: the text of its value reads back to a value with the same text.
    if (value != before)
    {
        const auto shown = p.getParameterTextForValue (index, value);
        const float again = p.getParameterValueForText (index, shown);
        if (p.getParameterTextForValue (index, again) != shown)
            std::abort();
    }

    world.endRun();
    return 0;
}
