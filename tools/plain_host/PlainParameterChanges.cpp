/*
 * Collects parameter values from any thread into pending under the mutex, keeping one entry per
 * id. At each block's start, takeForBlock() swaps them into block, which the plug-in reads through
 * IParameterChanges as one point per parameter at sample offset 0.
 */
#include "PlainParameterChanges.h"

namespace plainhost
{
using namespace Steinberg;

void PlainParameterChanges::set (Vst::ParamID id, Vst::ParamValue value)
{
    const std::lock_guard<std::mutex> l (lock);
    // A second set() for the same id before the next block overwrites the first, so setting 0.2
    // then 0.7 delivers only 0.7.
    for (auto& q : pending)
        if (q.id == id)
        {
            q.value = value;
            return;
        }
    pending.emplace_back (id, value);
}

void PlainParameterChanges::takeForBlock()
{
    // Clearing block before the swap leaves pending empty afterwards, so the last block's changes
    // are not sent again; block needs no lock because only the processing thread touches it.
    block.clear();
    const std::lock_guard<std::mutex> l (lock);
    block.swap (pending);
}

int32 PLUGIN_API PlainParameterChanges::getParameterCount()
{
    return (int32) block.size();
}

Vst::IParamValueQueue* PLUGIN_API PlainParameterChanges::getParameterData (int32 index)
{
    // The returned pointer points into block and stays valid only until the next takeForBlock().
    return index >= 0 && index < (int32) block.size() ? &block[(size_t) index] : nullptr;
}

Vst::IParamValueQueue* PLUGIN_API PlainParameterChanges::addParameterData (const Vst::ParamID&, int32& index)
{
    index = -1;
    return nullptr;   // input changes only
}

tresult PLUGIN_API PlainParameterChanges::queryInterface (const TUID iid, void** obj)
{
    if (sameIid (iid, FUnknown_iid) || sameIid (iid, Vst::IParameterChanges_iid))
    {
        *obj = static_cast<Vst::IParameterChanges*> (this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API PlainParameterChanges::Queue::getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& v)
{
    // Each queue holds exactly one point, so every index other than 0 is refused.
    if (index != 0)
        return kResultFalse;
    sampleOffset = 0;
    v = value;
    return kResultTrue;
}

tresult PLUGIN_API PlainParameterChanges::Queue::queryInterface (const TUID iid, void** obj)
{
    if (sameIid (iid, FUnknown_iid) || sameIid (iid, Vst::IParamValueQueue_iid))
    {
        *obj = static_cast<Vst::IParamValueQueue*> (this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

} // namespace plainhost
