#include "ta_juce_helpers/opengl/TaOglMessageThreadStart.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <thread>

// JUCE's plug-in client's entry points: defined where it is linked into the same file (a VST3 or
// VST2 plug-in), null elsewhere. Weak references only: nothing here calls them.
extern "C" __attribute__ ((weak, visibility ("default"))) void* GetPluginFactory();
extern "C" __attribute__ ((weak, visibility ("default"))) void* VSTPluginMain (void*);

namespace
{
bool isPlugIn() noexcept
{
    return GetPluginFactory != nullptr || VSTPluginMain != nullptr;
}
} // namespace

bool TaOglMessageThreadStart::isUnderWay() noexcept
{
   #if JUCE_LINUX || JUCE_BSD
    return isPlugIn()
        && juce::MessageManager::getInstanceWithoutCreating() != nullptr
        && juce::XWindowSystem::getInstanceWithoutCreating() == nullptr;
   #else
    return false;
   #endif
}

void TaOglMessageThreadStart::waitUntilOver (int timeoutMs)
{
    // JUCE tells of no window system's making: looked at every millisecond.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (isUnderWay() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}
