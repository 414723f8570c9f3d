// Compiled alone, with JUCE_GUI_BASICS_INCLUDE_XHEADERS (CMakeLists.txt): JUCE's loaded Xlib
// functions, its window system and Xlib's own display record (Xlibint.h) are seen here only.
#include "ta_juce_helpers/opengl/TaOglXLockWatch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
 #include <X11/Xlibint.h>

 #include <atomic>

 #include <dlfcn.h>
 #include <pthread.h>
#endif

#if JUCE_LINUX || JUCE_BSD
namespace
{
using LockFunction = void (*) (::Display*);

/** JUCE's X lock taken by this thread through JUCE, and not yet let go, as counted under the
    wrapping of JUCE's functions of that generation. JUCE loads its functions anew with its
    window system, and a lock taken as that shut down (its display's close) is let go through
    the new, unwrapped ones: such a count belongs to a generation gone. Plain ints: nothing to
    destroy when a thread or the process ends. */
thread_local int juceLockDepth = 0;
thread_local unsigned depthGeneration = 0;

std::atomic<LockFunction> lockDisplay { nullptr }, unlockDisplay { nullptr };
std::atomic<unsigned> generation { 1 };     // one more with every wrapping of JUCE's functions

void countedLock (::Display* display)
{
    if (auto* lock = lockDisplay.load())
        lock (display);
    if (const auto current = generation.load(); depthGeneration != current)
    {
        depthGeneration = current;
        juceLockDepth = 0;
    }
    ++juceLockDepth;
}

void countedUnlock (::Display* display)
{
    // (A lock taken before the wrapping is let go through it: never below zero.)
    if (juceLockDepth > 0 && depthGeneration == generation.load())
        --juceLockDepth;
    if (auto* unlock = unlockDisplay.load())
        unlock (display);
}

/** One entry of Xlib's list of the threads inside an error handler call on a connection (its
    record's `error_threads`, a list of these kept by libX11 on the calling threads' stacks). */
struct ErrorThreadEntry
{
    ErrorThreadEntry* next;
    pthread_t errorThread;
};

/** Whether libX11 keeps that list (1.7 and later: XSetIOErrorExitHandler came with it). Asked
    once, by install() once JUCE's window system has loaded libX11, on the message thread before
    the GL driver's first use begins; read as the process ends. Never asked then: dlopen and
    dlsym wait for the loader's lock, which the driver's load holds for seconds on a loaded
    machine (its first use, still under way once its wait has run out). */
std::atomic<bool> xlibListsErrorThreads { false };

void askWhetherXlibListsErrorThreads()
{
    static const bool asked = []
    {
        void* lib = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        xlibListsErrorThreads = lib != nullptr && ::dlsym (lib, "XSetIOErrorExitHandler") != nullptr;
        if (lib != nullptr)
            ::dlclose (lib);
        return true;
    }();
    (void) asked;
}

bool isInsideAnErrorHandlerOn (::Display* display) noexcept
{
    if (display == nullptr || ! xlibListsErrorThreads.load())
        return false;

    const auto self = ::pthread_self();
    // Only the threads inside a handler call add and remove their entries; this thread's own
    // entry stays while it is inside one. A few entries at most.
    int seen = 0;
    for (auto* entry = reinterpret_cast<ErrorThreadEntry*> (display->error_threads); entry != nullptr && seen < 64;
         entry = entry->next, ++seen)
        if (::pthread_equal (entry->errorThread, self))
            return true;
    return false;
}
} // namespace
#endif

void TaOglXLockWatch::install()
{
   #if JUCE_LINUX || JUCE_BSD
    if (juce::XWindowSystem::getInstanceWithoutCreating() == nullptr)
        return;
    auto* symbols = juce::X11Symbols::getInstanceWithoutCreating();
    if (symbols == nullptr)
        return;
    askWhetherXlibListsErrorThreads();

    // JUCE's functions are loaded anew with its window system: wrapped once per loading.
    if (symbols->xLockDisplay != countedLock && symbols->xUnlockDisplay != countedUnlock)
    {
        lockDisplay = symbols->xLockDisplay;
        unlockDisplay = symbols->xUnlockDisplay;
        ++generation;
        symbols->xLockDisplay = countedLock;
        symbols->xUnlockDisplay = countedUnlock;
    }
   #endif
}

bool TaOglXLockWatch::isHeldByThisThread() noexcept
{
   #if JUCE_LINUX || JUCE_BSD
    if (getJuceLockDepth() > 0)
        return true;
    if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
        return isInsideAnErrorHandlerOn (windowSystem->getDisplay());
   #endif
    return false;
}

int TaOglXLockWatch::getJuceLockDepth() noexcept
{
   #if JUCE_LINUX || JUCE_BSD
    // Counted under JUCE's functions as they are now, wrapped (not since they were loaded anew).
    auto* symbols = juce::X11Symbols::getInstanceWithoutCreating();
    const bool wrapped = symbols != nullptr && symbols->xUnlockDisplay == countedUnlock;
    return wrapped && depthGeneration == generation.load() ? juceLockDepth : 0;
   #else
    return 0;
   #endif
}
