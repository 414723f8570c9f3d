#include "ta_juce_helpers/core/TaJuceExitOrder.h"
#include "ta_juce_helpers/core/TaNeverDestroyed.h"

#include "ta_juce_helpers/core/TaJuceHostCall.h"
#include "ta_juce_helpers/core/TaJuceProcessEndPeers.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <pthread.h>

#if defined (__GLIBC__)
// The C++ ABI's exit registration, which glibc exports: a function with an argument and the
// "library" it belongs to; __cxa_finalize runs (and frees) a library's registrations alone.
extern "C" int __cxa_atexit (void (*function) (void*), void* argument, void* library);
extern "C" void __cxa_finalize (void* library);
#endif

namespace
{
/** The added functions and preparations. Never destroyed: the exit handler reads them while
    exit() runs. */
struct Added
{
    std::mutex lock;
    std::vector<TaJuceExitOrder::Function> functions;
    std::vector<TaJuceExitOrder::Function> preparations, preparationsRun;
    /** Held while preparations run: a caller beside them waits for what they make. Taken
        before `lock`. */
    std::recursive_mutex preparing;
};

Added& added()
{
    static TaNeverDestroyed<Added> list;
    return *list;
}

/** Adds `function` to one of the lists (once), under the lists' lock. */
void addOnce (std::vector<TaJuceExitOrder::Function>& functions, TaJuceExitOrder::Function function)
{
    if (function == nullptr)
        return;

    const std::lock_guard<std::mutex> lock (added().lock);
    if (std::find (functions.begin(), functions.end(), function) == functions.end())
        functions.push_back (function);
}

void runAdded()
{
    // The other copies of the framework in the process begin their ends beside this one; then
    // a host's calls under way on other threads end before anything that they read goes.
    TaJuceProcessEndPeers::tellOthersTheProcessEnds();
    TaJuceHostCall::waitForTheOthers (TaJuceHostCall::processEndWaitMs, TaJuceHostCall::processEndAtWorkWaitMs);

    std::vector<TaJuceExitOrder::Function> functions;
    {
        auto& list = added();
        const std::lock_guard<std::mutex> lock (list.lock);
        functions = list.functions;
    }
    for (auto* function : functions)
        function();
}

#if defined (__GLIBC__)
/** The exit handler's registration, kept to one entry of glibc's exit list. A refresh retires
    the registration (__cxa_finalize on its own "library", an address that is only compared) and
    makes the next one from inside that retirement, before glibc's list is unlocked again for
    long: glibc puts a new entry in the free entries at the top of its list, so the list does not
    grow with every refresh, and an exit() on another thread finds one registration or the
    other. The two registrations alternate between two such "libraries", so that the retirement
    does not take the new one along. Never destroyed: read while exit() runs. */
struct Registration
{
    std::mutex lock;                                // one refresh at a time
    std::atomic<pthread_t> refreshingThread { 0 };  // the thread whose __cxa_finalize retires it
    int current = 0;                                // under lock: the live registration's library
    bool replaced = false;                          // under lock: the retirement made the next one
    std::atomic<bool> ran { false };                // the process ends (or the library goes): no more
    char libraries[2] = {};
};

Registration& registration()
{
    static TaNeverDestroyed<Registration> r;
    return *r;
}

void runRegistered (void*);

void registerNext (Registration& r)
{
    __cxa_atexit (runRegistered, nullptr, &r.libraries[r.current]);
}

void runRegistered (void*)
{
    auto& r = registration();
    const auto refreshing = r.refreshingThread.load();
    if (refreshing != 0 && ::pthread_equal (refreshing, ::pthread_self()))
    {
        // Retired by a refresh on this thread (which holds the lock): the next one stands in.
        r.current ^= 1;
        registerNext (r);
        r.replaced = true;
        return;
    }

    // exit(), or the library's unload: refreshes stop (one that kept coming would keep exit()
    // running the newest registration).
    r.ran = true;
    runAdded();
}

/** At the library's unload the registration runs, as one made with std::atexit runs there, and
    leaves glibc's list before this code goes. At exit() it has run already: this object is
    destroyed later, made before the first registration. */
struct RetiredAtUnload
{
    ~RetiredAtUnload()
    {
        auto& r = registration();
        for (auto& library : r.libraries)
            __cxa_finalize (&library);
    }
};

void registerOnce()
{
    static RetiredAtUnload retiredAtUnload;
    (void) retiredAtUnload;

    auto& r = registration();
    const std::lock_guard<std::mutex> lock (r.lock);
    if (r.ran.load())
        return;
    r.replaced = false;
    r.refreshingThread = ::pthread_self();
    __cxa_finalize (&r.libraries[r.current]);
    r.refreshingThread = 0;

    // None was live (the first refresh, or exit() has just taken it): a new one.
    if (! r.replaced)
        registerNext (r);
}
#endif
} // namespace

void TaJuceExitOrder::add (Function function)
{
    addOnce (added().functions, function);
}

namespace
{
std::atomic<unsigned long long> refreshes { 0 };
}

/** Refreshes made (each counted once its registration is made). */
unsigned long long TaJuceExitOrder::getRefreshCount()
{
    return refreshes.load();
}

void TaJuceExitOrder::refresh()
{
#if defined (__GLIBC__)
    registerOnce();
#else
    std::atexit (runAdded);
#endif
    ++refreshes;
}

void TaJuceExitOrder::addPreparation (Function preparation)
{
    addOnce (added().preparations, preparation);
}

void TaJuceExitOrder::prepare()
{
    auto& list = added();
    const std::lock_guard<std::recursive_mutex> preparing (list.preparing);
    std::vector<Function> due;
    {
        const std::lock_guard<std::mutex> lock (list.lock);
        for (auto* preparation : list.preparations)
            if (std::find (list.preparationsRun.begin(), list.preparationsRun.end(), preparation) == list.preparationsRun.end())
            {
                due.push_back (preparation);
                list.preparationsRun.push_back (preparation);
            }
    }
    for (auto* preparation : due)
        preparation();

    refresh();
}
