#include "ta_juce_helpers/opengl/TaOglDesktopMaker.h"

#include "ta_juce_helpers/opengl/TaOglDriverWarmUp.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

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

/** One maker at a time. */
std::mutex& makers()
{
    static std::mutex lock;
    return lock;
}
} // namespace

TaOglDesktopMaker::TaOglDesktopMaker()
    : m_lock (makers())
{
    if (DesktopMade::made().load() || TaOglDriverWarmUp::getJuceDisplay() == nullptr)
        return;

    m_making = TaJoinableThread ([]
    {
        juce::Thread::setCurrentThreadName ("Desktop made");
        juce::Desktop::getInstance();
        new DesktopMade();
    });
}

TaOglDesktopMaker::~TaOglDesktopMaker()
{
    wait();
}

void TaOglDesktopMaker::wait()
{
    if (m_making.joinable())
        m_making.join();

    if (m_lock.owns_lock())
        m_lock.unlock();
}
