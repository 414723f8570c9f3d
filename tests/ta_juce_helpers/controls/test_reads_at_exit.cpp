// What a host's call or a thread of the framework's reads outside an instance lives as long as the
// process: a host may call exit() on one thread while another is inside the plug-in (an
// instance's first preparation loads its startup preset, a parameter's text is asked, the menu
// asks for the newer version). Each case is a child process: it makes what the reads find (on
// first use, as the plug-in makes it), then ends with exit(); an exit handler of the host's,
// which runs once the process end's handler has run and while the rest of exit() goes on,
// stands for the host's other thread and reads again.
#include "support/ProcessEndChildren.h"

#include "ta_juce_helpers/controls/TaJuceControlHelpers.h"
#include "ta_juce_helpers/controls/menu/TaJuceFetchWorker.h"
#include "ta_juce_helpers/processor/TaJucePreset.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace
{
struct ReadCase
{
    const char* name;
    void (*makeIt)();               // before exit(): what the read finds
    const char* (*readAgain)();     // as the process ends: why the read failed, or nullptr
};

TaJucePresetCategory factoryCategory()
{
    TaJucePresetCategory category;
    category.name = "Factory";
    return category;
}

/** A fetch of this machine's loopback, at a port where nothing listens (refused at once). */
void fetchOnce()
{
    TaJuceFetchWorker::fetchAsync ("http://127.0.0.1:9/x", {}, [] (const TaJuceFetchWorker::Result&) {});
}

const ReadCase readCases[] = {
    { "the installed preset categories (a startup preset's load in an instance's first preparation)",
      [] { ta::setPresetCategories ({ factoryCategory() }); },
      []() -> const char*
      {
          return ta::isInstalledPresetCategory ("Factory") && ta::getPresetCategory (0).name == "Factory"
                     ? nullptr : "the installed preset categories were gone";
      } },
    { "the host's name (a control asks whether the host is Pro Tools)",
      [] { ta::setHostApplicationNameForTesting ("Pro Tools Ultimate"); },
      []() -> const char* { return ta::isHostProTools() ? nullptr : "the host's name was gone"; } },
    { "the update check's fetch (the menu asks for one as the process ends): refused, no thread started",
      []
      {
          fetchOnce();
          const auto giveUpAt = tatest::processend::steadyMs() + 10000;
          while (TaJuceFetchWorker::getNumPending() > 0 && tatest::processend::steadyMs() < giveUpAt)
              juce::MessageManager::getInstance()->runDispatchLoopUntil (5);     // its result comes through the loop
      },
      []() -> const char*
      {
          fetchOnce();
          std::this_thread::sleep_for (std::chrono::milliseconds (200));
          return tatest::processend::countThreadsNamed ("TaJuceFetch") == 0 ? nullptr
                                                                            : "a fetch started a thread once the process had begun to end";
      } },
};

const ReadCase* readAt = nullptr;
} // namespace

TEST (ReadsAtExit, WhatAHostsCallReadsOutsideAnInstanceStaysWhileTheProcessEnds)
{
    tatest::expectEveryEndPointEndsCleanly (readCases, [] (const ReadCase& c)
    {
        tatest::removeScratchHomeAtExit();
        readAt = &c;
        std::atexit ([]
        {
            if (const char* problem = readAt->readAgain())
            {
                std::printf ("ERROR: %s\n", problem);
                std::fflush (stdout);
                std::_Exit (3);
            }
        });
        c.makeIt();
        tatest::endProcessNow();
    });
}
