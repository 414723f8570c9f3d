#include "ta_juce_helpers/core/TaJuceProcessEnd.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <ctime>

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

// What the link routes here (TaFramework.cmake: every binary that links ta_core), and where the
// routed calls go on to.
extern "C"
{
int __real___cxa_atexit (void (*function) (void*), void* object, void* library);
int __real_pthread_create (pthread_t*, const pthread_attr_t*, void* (*) (void*), void*);
}

namespace
{
std::array<std::atomic<TaJuceProcessEnd::Function>, (size_t) TaJuceProcessEnd::Step::numSteps> steps {};
std::atomic<bool> begun { false }, handlerRan { false };
std::atomic<unsigned long long> registrations { 0 };

/** Held (read) around every thread start, taken (write) once as the handler begins. Glibc's
    default lock prefers readers: a start inside another never waits for the handler. */
pthread_rwlock_t threadStarts = PTHREAD_RWLOCK_INITIALIZER;
thread_local int threadStartDepth = 0;

/** The handler begins: from now on no thread starts. A start under way is waited for, at most
    threadStartWaitMs (not when it is this thread's own: exit() from inside one). */
void beginTheEnd()
{
    bool locked = false;
    if (threadStartDepth == 0)
    {
        timespec until {};
        ::clock_gettime (CLOCK_REALTIME, &until);
        until.tv_sec += TaJuceProcessEnd::threadStartWaitMs / 1000;
        until.tv_nsec += (long) (TaJuceProcessEnd::threadStartWaitMs % 1000) * 1000000L;
        if (until.tv_nsec >= 1000000000L)
        {
            ++until.tv_sec;
            until.tv_nsec -= 1000000000L;
        }
        locked = ::pthread_rwlock_timedwrlock (&threadStarts, &until) == 0;
    }
    begun = true;
    if (locked)
        ::pthread_rwlock_unlock (&threadStarts);
}

/** The handler: its steps, once. */
void runTheHandler()
{
    if (handlerRan.exchange (true))
        return;

    beginTheEnd();
    for (auto& step : steps)
        if (auto* function = step.load())
            function();
}

/** The process's main thread: exit() there destroys this before anything of the exit list
    runs (its thread_local objects go first), and the handler runs then. (A library whose thread
    has such an object is not unloaded before that thread ends.) */
struct MainThreadEnd
{
    ~MainThreadEnd()    { runTheHandler(); }
};

void armIfMainThread()
{
    if (::gettid() != ::getpid())
        return;
    static thread_local MainThreadEnd end;
    (void) end;
}

/** The C++ library's std::ios_base::Init::~Init (a destructor has no address in C++). */
void* streamSetUpEnd()
{
    static void* const end = ::dlsym (RTLD_DEFAULT, "_ZNSt8ios_base4InitD1Ev");
    return end;
}

/** Registered as the library loads. */
[[maybe_unused]] const bool registeredAtLoad = (TaJuceProcessEnd::registerAgain(), true);
} // namespace

//==============================================================================
extern "C" int __wrap___cxa_atexit (void (*function) (void*), void* object, void* library)
{
    // A static object's destructor: dropped (the object is never destroyed).
    if (object != nullptr && reinterpret_cast<void*> (function) != streamSetUpEnd())
        return 0;
    return __real___cxa_atexit (function, object, library);
}

extern "C" int __wrap_pthread_create (pthread_t* thread, const pthread_attr_t* attributes, void* (*run) (void*), void* argument)
{
    const TaJuceProcessEnd::ThreadStart start;
    if (! start.isAllowed())
        return EAGAIN;
    return __real_pthread_create (thread, attributes, run, argument);
}

//==============================================================================
void TaJuceProcessEnd::setStep (Step step, Function function) noexcept
{
    steps[(size_t) step] = function;
}

void TaJuceProcessEnd::registerAgain()
{
    if (std::atexit (runTheHandler) == 0)
        ++registrations;
}

void TaJuceProcessEnd::runFirstOnTheMainThread()
{
    armIfMainThread();
}

unsigned long long TaJuceProcessEnd::getRegistrationCount() noexcept
{
    return registrations.load();
}

//==============================================================================
TaJuceProcessEnd::ThreadStart::ThreadStart() noexcept
{
    if (threadStartDepth++ == 0)
        m_locked = ::pthread_rwlock_rdlock (&threadStarts) == 0;
    m_allowed = ! begun.load();
}

TaJuceProcessEnd::ThreadStart::~ThreadStart()
{
    if (m_locked)
        ::pthread_rwlock_unlock (&threadStarts);
    --threadStartDepth;
}

//==============================================================================
struct TaJuceProcessEnd::KeptLatest::Keeper
{
    std::atomic<bool> stop { false };
    pthread_t thread {};

    static void* run (void* self)
    {
        auto& keeper = *static_cast<Keeper*> (self);
        const auto start = std::chrono::steady_clock::now();
        while (! keeper.stop.load() && ! begun.load())
        {
            registerAgain();
            const auto kept = std::chrono::steady_clock::now() - start;
            if (kept >= std::chrono::milliseconds (keepForMs))
                break;
            const long pauseUs = kept < std::chrono::milliseconds (keepLatestMs) ? keepLatestUs : keepLaterUs;
            const timespec pause { 0, pauseUs * 1000L };
            ::nanosleep (&pause, nullptr);
        }
        return nullptr;
    }
};

TaJuceProcessEnd::KeptLatest::KeptLatest()
{
    // Latest from now on, before the keeper's thread has run at all.
    registerAgain();
    auto* keeper = new Keeper();
    if (::pthread_create (&keeper->thread, nullptr, Keeper::run, keeper) == 0)
        m_keeper = keeper;
    else
        delete keeper;  // the process ends: nothing to keep
}

TaJuceProcessEnd::KeptLatest::~KeptLatest()
{
    if (m_keeper == nullptr)
        return;
    m_keeper->stop = true;
    ::pthread_join (m_keeper->thread, nullptr);
    delete m_keeper;
}
