#include "ta_juce_helpers/core/TaJuceProcessEndPeers.h"
#include "ta_juce_helpers/core/TaNeverDestroyed.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <link.h>

/** What the other copies look up: this copy's beginnings (see TaJuceProcessEndPeers). */
extern "C" __attribute__ ((visibility ("default"))) void ta_juce_process_end_v1();

namespace
{
/** The beginnings added, and whether they ran or the others were told. Never destroyed: read
    while exit() runs. */
struct Beginnings
{
    std::mutex lock;
    std::vector<TaJuceProcessEndPeers::Function> functions;    // under lock
    std::atomic<bool> begun { false };
    std::atomic<bool> told { false };
};

Beginnings& beginnings()
{
    static TaNeverDestroyed<Beginnings> b;
    return *b;
}

/** The files of the objects the process has loaded (the program itself, which has no name, left
    out: a plug-in is a library). */
std::vector<std::string> loadedLibraries()
{
    std::vector<std::string> names;
    ::dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* data)
    {
        if (info->dlpi_name != nullptr && info->dlpi_name[0] != 0)
            static_cast<std::vector<std::string>*> (data)->emplace_back (info->dlpi_name);
        return 0;
    }, &names);
    return names;
}

/** This copy's library is being unloaded (dlclose), not the process ending. An ELF destructor
    runs at the unload before the library's exit handlers (glibc runs them from the last entry of
    the library's destructor list, and the C++ runtime's entry that runs them comes first), and
    at exit() only after every exit handler: so the exit order's handler, running at an unload,
    finds it set and tells nobody. */
std::atomic<bool> unloading { false };

__attribute__ ((destructor)) void noteTheUnload()
{
    unloading = true;
}

/** Where this copy's library is loaded. */
const void* ownLibrary()
{
    Dl_info info {};
    return ::dladdr (reinterpret_cast<const void*> (&beginnings), &info) != 0 ? info.dli_fbase : nullptr;
}
} // namespace

extern "C" void ta_juce_process_end_v1()
{
    TaJuceProcessEndPeers::beginHere();
}

void TaJuceProcessEndPeers::addBeginning (Function function)
{
    if (function == nullptr)
        return;

    auto& b = beginnings();
    const std::lock_guard<std::mutex> lock (b.lock);
    if (std::find (b.functions.begin(), b.functions.end(), function) == b.functions.end())
        b.functions.push_back (function);
}

void TaJuceProcessEndPeers::beginHere()
{
    auto& b = beginnings();
    if (b.begun.exchange (true))
        return;

    std::vector<Function> functions;
    {
        const std::lock_guard<std::mutex> lock (b.lock);
        functions = b.functions;
    }
    for (auto* function : functions)
        function();
}

void TaJuceProcessEndPeers::tellOthersTheProcessEnds()
{
    auto& b = beginnings();
    if (unloading.load() || b.told.exchange (true))
        return;

    // This copy's own end is under way on this thread: its beginnings are not needed any more.
    b.begun = true;

    // Each library is looked up by its own handle (a plug-in holds the symbol itself; a global
    // look-up would find one copy only, and none of those the host loaded locally).
    const auto* self = ownLibrary();
    for (const auto& name : loadedLibraries())
    {
        void* handle = ::dlopen (name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (handle == nullptr)
            continue;

        if (auto* begin = reinterpret_cast<void (*)()> (::dlsym (handle, "ta_juce_process_end_v1")))
        {
            Dl_info info {};
            if (::dladdr (reinterpret_cast<const void*> (begin), &info) != 0 && info.dli_fbase != self)
                begin();
        }
        ::dlclose (handle);
    }
}
