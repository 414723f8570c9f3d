// A library unloaded by its host while a thread of its own still runs in it (the GL warm-up
// after the last editor closed): the library stays mapped until the thread has left its code,
// and goes then; the process lives on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include <dlfcn.h>
#include <link.h>

namespace
{
/** Whether a library with this file name is mapped in the process. */
bool isMapped (const char* path)
{
    struct Search { const char* path; bool found; } search { path, false };
    ::dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* data) -> int
    {
        auto* s = static_cast<Search*> (data);
        if (info->dlpi_name != nullptr && std::strcmp (info->dlpi_name, s->path) == 0)
            s->found = true;
        return 0;
    }, &search);
    return search.found;
}

template <typename Condition>
bool waitFor (Condition condition)
{
    // Far above what a thread needs to start or end on a busy machine.
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > giveUpAt)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}
}

TEST (LibraryHold, ALibraryUnloadedWhileItsThreadRunsGoesOnceTheThreadHasLeftIt)
{
    const char* path = TA_LIBRARY_HOLD_PROBE_PATH;
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        auto* library = ::dlopen (path, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (library, nullptr) << ::dlerror();
        using Start = bool (*) (std::atomic<int>*);
        const auto start = reinterpret_cast<Start> (::dlsym (library, "taLibraryHoldProbeStart"));
        ASSERT_NE (start, nullptr);

        static std::atomic<int> release { 0 };
        release = 0;
        ASSERT_TRUE (start (&release));
        ASSERT_TRUE (waitFor ([] { return release.load() == 1; }));

        // The host unloads it: the thread's hold keeps it mapped.
        ::dlclose (library);
        EXPECT_TRUE (isMapped (path));

        // The thread ends; the library goes after it has left its code (a thread that returned
        // into unmapped code would end the process here).
        release = 2;
        EXPECT_TRUE (waitFor ([path] { return release.load() == 3 && ! isMapped (path); }));
    }
}
