#include "ReportHold.h"

#include "PluginHost.h"

#include <thread>

namespace tahost
{

ReportHold::ReportHold (juce::AudioPluginInstance& i)
    : instance (i)
{
    instance.addListener (this);
}

ReportHold::~ReportHold()
{
    armedMs = 0;
    waitUntilReleased (60000);
    instance.removeListener (this);
}

void ReportHold::arm (int ms)
{
    armedMs = ms;
}

bool ReportHold::waitUntilHolding (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;

    while (! holding.load())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        pumpMessages (1);
    }

    return true;
}

bool ReportHold::waitUntilReleased (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;

    while (holding.load())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        pumpMessages (1);
    }

    return true;
}

void ReportHold::audioProcessorParameterChanged (juce::AudioProcessor*, int, float)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        return;

    const int ms = armedMs.exchange (0);
    if (ms <= 0)
        return;

    holding = true;
    std::this_thread::sleep_for (std::chrono::milliseconds (ms));
    holding = false;
}

} // namespace tahost
