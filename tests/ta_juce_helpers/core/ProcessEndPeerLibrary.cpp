// One copy of the framework's exit order in a library of its own, as each plug-in holds one (its
// symbols hidden from the other copies): the process-end peers test loads two of these.
#include "ta_juce_helpers/core/TaJuceExitOrder.h"
#include "ta_juce_helpers/core/TaJuceProcessEndPeers.h"

#include <cstdio>

namespace
{
void say (const char* what)
{
    std::printf ("[%s %s]", TA_PEER_NAME, what);
    std::fflush (stdout);
}

void handlerRuns()      { say ("handler"); }
void beginsBeside()     { say ("begins beside"); }
} // namespace

/** Adds this copy's exit function and beginning, and registers its exit handler. */
extern "C" __attribute__ ((visibility ("default"))) void ta_test_peer_start()
{
    TaJuceProcessEndPeers::addBeginning (beginsBeside);
    TaJuceExitOrder::add (handlerRuns);
    TaJuceExitOrder::refresh();
}
