#pragma once

// The host's component handler, given to a VST3 plug-in's edit controller.

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include "PlainHostSetup.h"

#include <map>
#include <mutex>

namespace plainhost
{

/** Takes every edit the controller reports and keeps the host's copy of the values: what its
    performEdit calls told it, from any thread. */
class PlainComponentHandler final : public Steinberg::Vst::IComponentHandler
{
public:
    /** The last value performEdit told the host, per parameter. */
    std::map<Steinberg::Vst::ParamID, double> getToldValues() const;

    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override;
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override;
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32) override;
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    PLAIN_HOST_NO_REFCOUNT

private:
    mutable std::mutex lock;
    std::map<Steinberg::Vst::ParamID, double> told;
};

} // namespace plainhost
