#include "ta_juce_helpers/core/TaJuceExitOrder.h"

#include "ta_juce_helpers/core/TaJuceHostCall.h"
#include "ta_juce_helpers/core/TaJuceProcessEndPeers.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace
{
/** The added functions and preparations. Never destroyed: the exit handler reads them while
    exit() runs. */
struct Added
{
    std::mutex lock;
    std::vector<TaJuceExitOrder::Function> functions;
    std::vector<TaJuceExitOrder::Function> preparations, preparationsRun;
};

Added& added()
{
    static auto* const list = new Added();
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
    TaJuceHostCall::waitForTheOthers (TaJuceHostCall::processEndWaitMs);

    std::vector<TaJuceExitOrder::Function> functions;
    {
        auto& list = added();
        const std::lock_guard<std::mutex> lock (list.lock);
        functions = list.functions;
    }
    for (auto* function : functions)
        function();
}
} // namespace

void TaJuceExitOrder::add (Function function)
{
    addOnce (added().functions, function);
}

void TaJuceExitOrder::refresh()
{
    std::atexit (runAdded);
}

void TaJuceExitOrder::addPreparation (Function preparation)
{
    addOnce (added().preparations, preparation);
}

void TaJuceExitOrder::prepare()
{
    std::vector<Function> due;
    {
        auto& list = added();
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
