// A module that starts a thread of its own which holds the module loaded (TaJuceLibraryHold)
// and waits until it is told to end, for the test that unloads the module while that thread
// still runs, as a host unloads a plug-in whose GL warm-up still works.
#include "ta_juce_helpers/core/TaJuceLibraryHold.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <pthread.h>

namespace
{
void* waitUntilReleased (void* argument)
{
    auto* release = static_cast<std::atomic<int>*> (argument);
    *release = 1;                                   // running, in this module's code
    while (release->load() != 2)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    // Still in this module's code for a while after the release.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    *release = 3;
    return nullptr;
}

struct Job
{
    void* library;
    std::atomic<int>* release;
};

void* threadMain (void* argument)
{
    auto* job = static_cast<Job*> (argument);
    TaJuceLibraryHold::handOver (job->library);
    auto* release = job->release;
    delete job;
    return waitUntilReleased (release);
}
}

/** Starts the thread: it sets *release to 1, waits until it is 2, then sets 3 and ends. */
extern "C" __attribute__ ((visibility ("default"))) bool taLibraryHoldProbeStart (std::atomic<int>* release)
{
    auto* job = new Job { TaJuceLibraryHold::take(), release };
    if (job->library == nullptr)
        return false;

    pthread_t thread {};
    pthread_attr_t attributes;
    ::pthread_attr_init (&attributes);
    ::pthread_attr_setdetachstate (&attributes, PTHREAD_CREATE_DETACHED);
    const bool started = ::pthread_create (&thread, &attributes, threadMain, job) == 0;
    ::pthread_attr_destroy (&attributes);
    if (! started)
    {
        TaJuceLibraryHold::giveBack (job->library);
        delete job;
    }
    return started;
}
