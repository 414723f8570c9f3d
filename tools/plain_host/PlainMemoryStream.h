#pragma once

// A stream in memory, as a host gives a VST3 plug-in to save its state into.

#include "pluginterfaces/base/ibstream.h"

#include "PlainHostSetup.h"

#include <string>

namespace plainhost
{

/** IBStream over bytes held here: what the plug-in writes is in getBytes(). */
class PlainMemoryStream final : public Steinberg::IBStream
{
public:
    const std::string& getBytes() const noexcept    { return bytes; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override;
    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override;
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    PLAIN_HOST_NO_REFCOUNT

private:
    std::string bytes;
    Steinberg::int64 position = 0;
};

} // namespace plainhost
