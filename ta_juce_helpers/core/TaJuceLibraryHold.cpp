#include "ta_juce_helpers/core/TaJuceLibraryHold.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include <dlfcn.h>
#include <link.h>
#include <pthread.h>

namespace
{
/** The thread-specific key whose destructor gives a thread's reference back. Made at the first
    take(), deleted as the library is unloaded. */
struct ReleaseKey
{
    pthread_key_t key {};
    bool made = false;

    ReleaseKey()
    {
        // The dynamic loader's dlclose is the destructor itself: it runs in the C library's
        // code as the thread ends, and returns there (never into this library, which it may
        // unload). Its int result is ignored, as the ABI of every Linux target allows.
        const auto release = reinterpret_cast<void (*) (void*)> (reinterpret_cast<void (*)()> (&::dlclose));
        made = ::pthread_key_create (&key, release) == 0;
    }

    ~ReleaseKey()
    {
        if (made)
            ::pthread_key_delete (key);
    }
};

ReleaseKey& releaseKey()
{
    static ReleaseKey key;
    return key;
}

/** Where this code was loaded from: a library loaded at run time, or the program (no name). */
struct OwnFile
{
    char path[4096] = {};
    bool inLibrary = false;

    OwnFile()
    {
        Dl_info info {};
        if (::dladdr (reinterpret_cast<void*> (&TaJuceLibraryHold::take), &info) == 0 || info.dli_fname == nullptr)
            return;

        // The program's own objects have the base of the first object the loader lists.
        void* programBase = nullptr;
        ::dl_iterate_phdr ([] (dl_phdr_info* object, size_t, void* data) -> int
        {
            *static_cast<void**> (data) = reinterpret_cast<void*> (object->dlpi_addr);
            return 1;
        }, &programBase);

        inLibrary = info.dli_fbase != programBase && info.dli_fname[0] != 0;
        if (inLibrary)
            std::snprintf (path, sizeof (path), "%s", info.dli_fname);
    }
};

const OwnFile& ownFile()
{
    static const OwnFile file;
    return file;
}
} // namespace

const char* TaJuceLibraryHold::getLibraryFile()
{
    return ownFile().path;
}

void* TaJuceLibraryHold::take()
{
    const auto& file = ownFile();
    if (! file.inLibrary)
        return nullptr;

    if (! releaseKey().made)
    {
        // No key to give a reference back with: the library stays for the process's life.
        static std::once_flag logged;
        std::call_once (logged, [&file]
        {
            ::dlopen (file.path, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            std::fprintf (stderr, "WARNING: no thread-specific key left: %s stays loaded until the process ends\n", file.path);
        });
        return nullptr;
    }

    return ::dlopen (file.path, RTLD_LAZY | RTLD_NOLOAD);
}

void TaJuceLibraryHold::handOver (void* reference)
{
    if (reference != nullptr)
        ::pthread_setspecific (releaseKey().key, reference);
}

void TaJuceLibraryHold::giveBack (void* reference)
{
    if (reference != nullptr)
        ::dlclose (reference);
}
