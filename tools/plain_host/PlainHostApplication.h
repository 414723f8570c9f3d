#pragma once

// The host's application object that a VST3 plug-in's factory and instances are given.

#include "pluginterfaces/vst/ivsthostapplication.h"

#include "PlainHostSetup.h"

namespace plainhost
{

/** IHostApplication with the host's name; makes no objects for the plug-in. */
class PlainHostApplication final : public Steinberg::Vst::IHostApplication
{
public:
    /** `hostName` outlives the object (a literal). */
    explicit PlainHostApplication (const char* hostName) : name (hostName) {}

    Steinberg::tresult PLUGIN_API getName (Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API createInstance (Steinberg::TUID, Steinberg::TUID, void** obj) override;
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    PLAIN_HOST_NO_REFCOUNT

private:
    const char* name;
};

} // namespace plainhost
