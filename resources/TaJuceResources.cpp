/*
 * Looks up embedded resources by name and hashes names. A null or empty name returns null with
 * size 0 before BinaryData is asked.
 */
#include "resources/TaJuceResources.h"

#include <BinaryData.h>

namespace TaJuceResources
{
const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes)
{
    if (resourceNameUTF8 == nullptr || *resourceNameUTF8 == 0)
    {
        dataSizeInBytes = 0;
        return nullptr;
    }
    return BinaryData::getNamedResource (resourceNameUTF8, dataSizeInBytes);
}

unsigned int hashResourceName (const char* resourceNameUTF8) noexcept
{
    unsigned int hash = 0;
    if (resourceNameUTF8 != nullptr)
        while (*resourceNameUTF8 != 0)
            hash = 31u * hash + (unsigned int) (signed char) *resourceNameUTF8++;
    return hash;
}
}
