#include "ta_juce_helpers/platform/TaJuceXlibLibrary.h"

// (Xlib's macros: this source is compiled alone, never in a batch with JUCE's headers.)
#include <X11/Xlib.h>

#include <dlfcn.h>
#include <type_traits>

TaJuceXlibLibrary::TaJuceXlibLibrary()
{
    void* lib = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr)
        return;

    auto find = [lib] (auto& fn, const char* name)
    {
        fn = reinterpret_cast<std::remove_reference_t<decltype (fn)>> (::dlsym (lib, name));
        return fn != nullptr;
    };

    // The library stays loaded for the process: the functions are kept.
    loaded = find (lockDisplay, "XLockDisplay") && find (unlockDisplay, "XUnlockDisplay")
          && find (eventsQueued, "XEventsQueued");
}

const TaJuceXlibLibrary& TaJuceXlibLibrary::get()
{
    static const TaJuceXlibLibrary library;
    return library;
}
