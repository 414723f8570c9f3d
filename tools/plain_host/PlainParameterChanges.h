#pragma once

// The parameter changes a host hands a VST3 plug-in's audio module with one block.

#include "pluginterfaces/vst/ivstparameterchanges.h"

#include "PlainHostSetup.h"

#include <mutex>
#include <vector>

namespace plainhost
{

/** One block's input parameter changes: one point per parameter at the block's start (the
    last value the host set before the block). The host sets values from any thread (set());
    the processing thread takes them for its next block (takeForBlock()) and passes this object
    as ProcessData::inputParameterChanges. */
class PlainParameterChanges final : public Steinberg::Vst::IParameterChanges
{
public:
    /** The value the next block carries for 'id'; any thread. */
    void set (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value);
    /** The values set since the last block become this block's changes (processing thread). */
    void takeForBlock();

    Steinberg::int32 PLUGIN_API getParameterCount() override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id, Steinberg::int32& index) override;
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    PLAIN_HOST_NO_REFCOUNT

private:
    /** One parameter's one point. */
    class Queue final : public Steinberg::Vst::IParamValueQueue
    {
    public:
        Queue (Steinberg::Vst::ParamID i, Steinberg::Vst::ParamValue v) : id (i), value (v) {}

        Steinberg::Vst::ParamID PLUGIN_API getParameterId() override   { return id; }
        Steinberg::int32 PLUGIN_API getPointCount() override           { return 1; }
        Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                                Steinberg::Vst::ParamValue& v) override;
        Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32, Steinberg::Vst::ParamValue, Steinberg::int32&) override
        {
            return Steinberg::kResultFalse;
        }
        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
        PLAIN_HOST_NO_REFCOUNT

        Steinberg::Vst::ParamID id;
        Steinberg::Vst::ParamValue value;
    };

    std::mutex lock;
    std::vector<Queue> pending;   // under lock
    std::vector<Queue> block;     // processing thread
};

} // namespace plainhost
