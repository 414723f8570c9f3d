// Feeds arbitrary bytes to the host-state reader of one processor. Whatever it restores must
// leave every host value finite within 0..1 and the group in range, and the state it then
// saves must come back unchanged: saving, restoring and saving again gives the same bytes.

#include "FuzzProcessorWorld.h"

#include <cstddef>
#include <climits>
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
    if (size > (size_t) INT_MAX)
        return 0;

    auto& world = tafuzz::ProcessorWorld::get();
    auto& p = *world.processor;

    p.setStateInformation (data, (int) size);
    world.checkInvariants();

    juce::MemoryBlock first, second;
    p.getStateInformation (first);
    p.setStateInformation (first.getData(), (int) first.getSize());
    world.checkInvariants();
    p.getStateInformation (second);

    world.endRun();

    if (first != second)
        std::abort();

    return 0;
}
