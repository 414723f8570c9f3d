#pragma once

// Shared pieces of the instance-registry tests. The registry and the last chosen group live
// for the whole test process, so every test starts from an empty registry and puts its
// instances into groups explicitly.

#include "velidor/support/VelidorTestSupport.h"

namespace tatest
{
inline void putInGroup (VelidorProcessor& p, int group)
{
    p.setParameterValue (VelidorParam::MyGroupID, ta::encodeParamChoice (group), false);
}

/** k of `GroupReference`: 0 none, else channel k - 1 is the group's reference. */
inline int refOf (const VelidorProcessor& p)
{
    return ta::decodeParamChoice (p.getParamRecord (VelidorParam::GroupReference).value);
}

inline float valueOf (const VelidorProcessor& p, int index)
{
    return p.getParamRecord (index).value;
}

/** Makes `group` the group that the next new instance joins, leaving no instance behind. */
inline void chooseLastGroup (int group)
{
    auto helper = makeProcessor (2);
    putInGroup (*helper, group);
}

/** Every test of the registry starts from an empty registry and leaves the default names. */
class RegistryGroups : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureMessageManager();
        ASSERT_TRUE (VelidorProcessor::getRegisteredInstances().isEmpty())
            << "an earlier test left instances in the registry";
    }

    void TearDown() override
    {
        for (int g = 0; g < VelidorProcessor::numGroups; ++g)
            VelidorProcessor::setGroupNameByIndex (g, {});
    }

    /** Registered instances in registry order. */
    static std::vector<VelidorProcessor*> registered()
    {
        const auto all = VelidorProcessor::getRegisteredInstances();
        return { all.begin(), all.end() };
    }

    static juce::String lastLogLines()
    {
        const auto logFile = TaJuceProcessorBase::getProcessWideLogFile();
        return logFile != juce::File() ? logFile.loadFileAsString() : juce::String();
    }
};
} // namespace tatest
