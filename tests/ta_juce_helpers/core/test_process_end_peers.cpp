// Two copies of the framework in one process (a host with both formats of a plug-in loaded): the
// first copy whose exit handler runs tells the other at once, so that the other begins its end
// beside it rather than after it; a copy unloaded tells nobody. Each copy is a library of its own
// (ProcessEndPeerLibrary.cpp), loaded locally as a host loads a plug-in; each case ends a child
// process and reads the order it printed.
#include "support/ProcessEndChildren.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <dlfcn.h>

namespace
{
struct PeerCase
{
    const char* name;
    bool unloadTheSecond;       // the second copy's library unloaded before exit()
};

const PeerCase peerCases[] = {
    { "two copies, exit()", false },
    { "two copies, the second unloaded before exit()", true },
};

/** Loads one copy and starts it; its handle, or null. */
void* loadCopy (const char* path)
{
    void* handle = ::dlopen (path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return nullptr;
    using Start = void (*)();
    if (auto* start = reinterpret_cast<Start> (::dlsym (handle, "ta_test_peer_start")))
        start();
    return handle;
}
} // namespace

TEST (ProcessEndPeers, TheFirstCopysEndTellsTheOtherAndAnUnloadTellsNobody)
{
    const auto runs = tatest::runEveryEndPoint (peerCases, [] (const PeerCase& c)
    {
        void* first = loadCopy (TA_PEER_LIBRARY_ONE);
        void* second = loadCopy (TA_PEER_LIBRARY_TWO);
        if (first == nullptr || second == nullptr)
            tatest::giveUpProcessEnd (::dlerror());
        if (c.unloadTheSecond)
        {
            ::dlclose (second);
            std::printf ("[unloaded]");
        }
        tatest::endProcessNow();
    });

    ASSERT_EQ (runs.size(), 2u);
    for (const auto& run : runs)
        tatest::expectEndedCleanly (run);

    // The second copy's handler, registered later, runs first: the first copy begins then.
    const auto& both = runs[0].output;
    const auto begins = both.find ("[one begins beside]");
    ASSERT_NE (begins, std::string::npos) << both;
    EXPECT_LT (begins, both.find ("[two handler]")) << both;
    EXPECT_LT (both.find ("[two handler]"), both.find ("[one handler]")) << both;
    EXPECT_EQ (both.find ("[two begins beside]"), std::string::npos) << both;

    // The unloaded copy ran its handler at its unload, and told nobody.
    const auto& unloaded = runs[1].output;
    EXPECT_LT (unloaded.find ("[two handler]"), unloaded.find ("[unloaded]")) << unloaded;
    EXPECT_NE (unloaded.find ("[one handler]"), std::string::npos) << unloaded;
    EXPECT_EQ (unloaded.find ("begins beside"), std::string::npos) << unloaded;
}
