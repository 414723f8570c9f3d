#pragma once

// What a plain host sets up for the plug-in it hosts: the processing (48 kHz, blocks of 256)
// and the small helpers its own VST3 objects share.

#include "pluginterfaces/base/funknown.h"

#include <cstring>

namespace plainhost
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

/** Whether two interface ids are the same (the host compares them itself: no SDK sources). */
inline bool sameIid (const Steinberg::TUID a, const Steinberg::TUID b)
{
    return std::memcmp (a, b, sizeof (Steinberg::TUID)) == 0;
}

/** `object`'s `Interface` (one reference the caller releases), or nullptr. */
template <typename Interface>
Interface* queryFrom (Steinberg::FUnknown* object, const Steinberg::TUID iid)
{
    void* result = nullptr;
    if (object == nullptr || object->queryInterface (iid, &result) != Steinberg::kResultOk)
        return nullptr;
    return static_cast<Interface*> (result);
}

} // namespace plainhost

/** The host's objects live as long as the host: reference counts are not needed. */
#define PLAIN_HOST_NO_REFCOUNT \
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; } \
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
