/*
 * Keeps the last value the edit controller reported for each parameter through performEdit, in a
 * map guarded by a mutex, so getToldValues can copy it from any thread. The begin, end and restart
 * calls are accepted and do nothing.
 */
#include "PlainComponentHandler.h"

namespace plainhost
{
using namespace Steinberg;

std::map<Vst::ParamID, double> PlainComponentHandler::getToldValues() const
{
    const std::lock_guard<std::mutex> l (lock);
    return told;
}

tresult PLUGIN_API PlainComponentHandler::beginEdit (Vst::ParamID) { return kResultOk; }

tresult PLUGIN_API PlainComponentHandler::performEdit (Vst::ParamID id, Vst::ParamValue value)
{
    const std::lock_guard<std::mutex> l (lock);
    // A repeated id overwrites the earlier entry, so only the latest value stays.
    told[id] = value;
    return kResultOk;
}

tresult PLUGIN_API PlainComponentHandler::endEdit (Vst::ParamID) { return kResultOk; }
tresult PLUGIN_API PlainComponentHandler::restartComponent (int32) { return kResultOk; }

tresult PLUGIN_API PlainComponentHandler::queryInterface (const TUID iid, void** obj)
{
    // Only FUnknown and IComponentHandler are answered. Any other id gets a null object and
    // kNoInterface.
    if (sameIid (iid, FUnknown_iid) || sameIid (iid, Vst::IComponentHandler_iid))
    {
        *obj = this;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

} // namespace plainhost
