/*
 * Reports the host's name to the plug-in, creates no objects for it, and hands itself out only as
 * FUnknown or IHostApplication.
 */
#include "PlainHostApplication.h"

namespace plainhost
{
using namespace Steinberg;

tresult PLUGIN_API PlainHostApplication::getName (Vst::String128 out)
{
    // Each byte of the name is widened to char16 and the loop stops after copying the terminating
    // zero, so "Host" fills five units.
    for (int i = 0;; ++i)
        if ((out[i] = (char16) name[i]) == 0)
            break;
    return kResultOk;
}

tresult PLUGIN_API PlainHostApplication::createInstance (TUID, TUID, void** obj)
{
    *obj = nullptr;
    return kNotImplemented;
}

tresult PLUGIN_API PlainHostApplication::queryInterface (const TUID iid, void** obj)
{
    if (sameIid (iid, FUnknown_iid) || sameIid (iid, Vst::IHostApplication_iid))
    {
        *obj = this;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

} // namespace plainhost
