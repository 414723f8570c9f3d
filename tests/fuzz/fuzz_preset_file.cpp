// Feeds arbitrary bytes to the preset reader, as a preset file of the user's folder, and
// applies what it accepts to one processor. Every host value must stay finite within 0..1 and
// the group in range, and the preset the processor then makes must read back to the same
// values and product state.

#include "FuzzProcessorWorld.h"
#include "ta_juce_helpers/processor/TaJucePreset.h"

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
    auto& world = tafuzz::ProcessorWorld::get();
    auto& p = *world.processor;

    // Through the file: the reader's size and file-type checks run as well.
    TaJucePreset input (&p, "Fuzz", "Input");
    const auto file = input.getFile();
    file.getParentDirectory().createDirectory();
    if (! file.replaceWithData (data, size))
        std::abort();

    p.loadPreset ("Fuzz", "Input");
    world.checkInvariants();

    // The preset of what is now applied reads back to the same values and product state.
    TaJucePreset made (&p, "Fuzz", "Made");
    made.captureFromProcessor();
    const auto text = made.createDocumentText();

    juce::String problem;
    auto xml = TaJucePreset::parseDocument (text.toRawUTF8(), text.getNumBytesAsUTF8(), problem);
    if (xml == nullptr)
        std::abort();

    TaJucePreset back (&p, "Fuzz", "Back");
    if (! back.read (xml.get()))
        std::abort();

    for (int i = 0; i < p.getNumHostParametersRegistered(); ++i)
        if (back.getValue (i) != p.getParamRecord (i).value || back.getPresentMarker (i) != p.getParamRecord (i).value)
            std::abort();

    if (back.getSpecificData() != made.getSpecificData())
        std::abort();

    world.endRun();
    return 0;
}
