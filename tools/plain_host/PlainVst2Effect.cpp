/*
 * Loads a VST2 module, takes its effect through the entry point, and opens and prepares it. A
 * static host callback answers the effect's requests. The callback receives no host object, so the
 * last constructed PlainVst2Effect is kept in a process-wide atomic pointer, and its HostAnswers
 * supply the vendor, the product and the resize handling.
 */
#include "PlainVst2Effect.h"

#include "PlainHostSetup.h"

#include <atomic>
#include <cstring>

#include <dlfcn.h>

namespace plainhost
{

namespace
{
// Each constructor sets this. The destructor clears it only if it still points to that object, so
// destroying an older effect leaves a newer one answering.
std::atomic<PlainVst2Effect*> answering { nullptr };

// Copies the text into the plug-in's buffer and returns 1, or returns 0 when the host has no
// answer.
VstIntPtr answerString (const char* text, void* ptr)
{
    if (text == nullptr)
        return 0;
    if (ptr != nullptr)
        std::strcpy ((char*) ptr, text);
    return 1;
}
} // namespace

PlainVst2Effect::PlainVst2Effect (HostAnswers a) : answers (std::move (a))
{
    answering = this;
}

PlainVst2Effect::~PlainVst2Effect()
{
    PlainVst2Effect* self = this;
    answering.compare_exchange_strong (self, nullptr);
}

VstIntPtr PlainVst2Effect::hostCallback (AEffect*, int opcode, int index, VstIntPtr value, void* ptr, float)
{
    // The callback can run during the entry-point call, before load() returns. host is null once
    // the answering object is destroyed; the answers then fall back to no vendor, no product and
    // no resize.
    auto* host = answering.load();
    switch (opcode)
    {
        case audioMasterVersion:                return 2400;
        case audioMasterGetSampleRate:          return (VstIntPtr) sampleRate;
        case audioMasterGetBlockSize:           return blockSize;
        case audioMasterGetCurrentProcessLevel: return 1;     // the user interface's thread
        case audioMasterSizeWindow:
            if (host != nullptr && host->answers.sizeWindow)
                host->answers.sizeWindow (index, (int) value);
            return 1;
        case audioMasterCanDo:
            // The host only claims to support "sizeWindow"; every other query is answered 0.
            return ptr != nullptr && std::strcmp ((const char*) ptr, "sizeWindow") == 0 ? 1 : 0;
        case audioMasterGetVendorString:        return answerString (host != nullptr ? host->answers.vendor : nullptr, ptr);
        case audioMasterGetProductString:       return answerString (host != nullptr ? host->answers.product : nullptr, ptr);
        default:                                return 0;
    }
}

bool PlainVst2Effect::load (const std::string& path, std::string& error)
{
    module = ::dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
    {
        error = std::string ("cannot load the module: ") + ::dlerror();
        return false;
    }
    using Entry = AEffect* (*) (audioMasterCallback);
    // VSTPluginMain is tried first, then the older entry name main.
    auto entry = (Entry) ::dlsym (module, "VSTPluginMain");
    if (entry == nullptr)
        entry = (Entry) ::dlsym (module, "main");
    effect = entry != nullptr ? entry ((audioMasterCallback) hostCallback) : nullptr;
    // Rejects a missing effect, a wrong magic number, or one without the editor flag. Nulling
    // effect makes a later close() return at once.
    if (effect == nullptr || effect->magic != kEffectMagic || (effect->flags & effFlagsHasEditor) == 0)
    {
        error = "the module gave no VST2 effect with an editor";
        effect = nullptr;
        return false;
    }
    // Opens first, then sets the rate and block size, then switches mains on; close() undoes the
    // last and the first in reverse.
    dispatch (effOpen, 0, 0, nullptr, 0.0f);
    dispatch (effSetSampleRate, 0, 0, nullptr, (float) sampleRate);
    dispatch (effSetBlockSize, 0, blockSize, nullptr, 0.0f);
    dispatch (effMainsChanged, 0, 1, nullptr, 0.0f);
    return true;
}

VstIntPtr PlainVst2Effect::dispatch (int opcode, int index, VstIntPtr value, void* ptr, float opt)
{
    // Requires a loaded effect; effect is dereferenced without a check.
    return effect->dispatcher (effect, opcode, index, value, ptr, opt);
}

void PlainVst2Effect::close()
{
    if (effect == nullptr)
        return;
    // Mains off, then close; nulling effect makes a second close() do nothing.
    dispatch (effMainsChanged, 0, 0, nullptr, 0.0f);
    dispatch (effClose, 0, 0, nullptr, 0.0f);
    effect = nullptr;
}

} // namespace plainhost
