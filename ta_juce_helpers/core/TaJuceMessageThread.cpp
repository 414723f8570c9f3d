#include "ta_juce_helpers/core/TaJuceMessageThread.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace
{
// The message manager the id belongs to: an id learnt under an earlier manager means nothing.
std::atomic<juce::MessageManager*> knownManager { nullptr };
std::atomic<juce::Thread::ThreadID> knownThread { nullptr };
} // namespace

namespace ta
{
bool isMessageThread() noexcept
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    if (manager == nullptr || knownManager.load (std::memory_order_acquire) != manager)
        return false;

    return knownThread.load (std::memory_order_acquire) == juce::Thread::getCurrentThreadId();
}

bool noteMessageThread()
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    if (manager == nullptr || ! manager->isThisTheMessageThread())
        return false;

    // The id first, then the manager it belongs to: a reader that sees the manager sees an id
    // learnt under it (or a newer one).
    knownThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_release);
    knownManager.store (manager, std::memory_order_release);
    return true;
}
} // namespace ta
