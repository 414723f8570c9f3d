#pragma once

// One processor for a whole fuzzing run: made once on a JUCE message thread, in a scratch
// home and settings store of its own, with the log silenced (every refused input writes a
// line, and the log file would only grow).

#include "FuzzScratch.h"
#include "velidor/VelidorProcessor.h"

#include <cmath>
#include <cstdlib>
#include <memory>

namespace tafuzz
{
struct ProcessorWorld
{
    ProcessorWorld()
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        processor.reset (new VelidorProcessor());
        processor->setRateAndBufferSizeDetails (48000.0, 512);
        processor->prepareToPlay (48000.0, 512);
        juce::Logger::setCurrentLogger (&logger);
    }

    static ProcessorWorld& get()
    {
        static ProcessorWorld world;
        return world;
    }

    /** Aborts (a finding) when a host value is not finite within 0..1 or the group is out of range. */
    void checkInvariants()
    {
        auto& p = *processor;
        for (int i = 0; i < p.getNumHostParametersRegistered(); ++i)
        {
            const float v = p.getParamRecord (i).value;
            if (! std::isfinite (v) || v < 0.0f || v > 1.0f)
                std::abort();
        }

        // The stored group: getGroupNumber() would clamp any value into range.
        const int storedGroup = ta::decodeParamChoice (p.getParamRecord (VelidorParam::MyGroupID).value);
        if (storedGroup < 0 || storedGroup >= VelidorProcessor::numGroups)
            std::abort();
    }

    /** Leaves the processor as every run finds it: restores and presets record undo steps,
        and a history that keeps growing would make every run look like a leak. */
    void endRun()
    {
        processor->clearUndoHistory();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    SilentLogger logger;
    std::unique_ptr<VelidorProcessor> processor;
};
} // namespace tafuzz
