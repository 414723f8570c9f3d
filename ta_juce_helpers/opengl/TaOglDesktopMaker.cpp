#include "ta_juce_helpers/opengl/TaOglDesktopMaker.h"

#include "ta_juce_helpers/core/TaJoinableThread.h"
#include "ta_juce_helpers/opengl/TaOglDriverWarmUp.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <mutex>

namespace
{
/** Made with the desktop and deleted with it when JUCE shuts down (JUCE does not tell whether
    its desktop exists). */
class DesktopMade : private juce::DeletedAtShutdown
{
public:
    DesktopMade()           { made() = true; }
    ~DesktopMade() override { made() = false; }

    static std::atomic<bool>& made()
    {
        static std::atomic<bool> flag { false };
        return flag;
    }
};
} // namespace

void TaOglDesktopMaker::makeDesktop()
{
    static std::mutex makers;   // one maker at a time
    const std::lock_guard<std::mutex> lock (makers);
    if (DesktopMade::made().load() || TaOglDriverWarmUp::getJuceDisplay() == nullptr)
        return;

    const TaJoinableThread making ([]
    {
        juce::Thread::setCurrentThreadName ("Desktop made");
        juce::Desktop::getInstance();
        new DesktopMade();
    });
}   // joined here
