// The lock-free answer to "is this the message thread?".
#include <gtest/gtest.h>

#include "ta_juce_helpers/core/TaJuceMessageThread.h"

#include <juce_events/juce_events.h>

#include <thread>

namespace
{
bool onOtherThread (bool (*question)())
{
    bool answer = true;
    std::thread t ([&] { answer = question(); });
    t.join();
    return answer;
}

bool askLockFree() { return ta::isMessageThread(); }
bool askAndNote()  { return ta::noteMessageThread(); }
} // namespace

TEST (MessageThread, AnswersLikeJuceOnceTheMessageThreadIsNoted)
{
    auto* manager = juce::MessageManager::getInstance();
    manager->setCurrentThreadAsMessageThread();

    EXPECT_TRUE (ta::noteMessageThread());
    EXPECT_TRUE (ta::isMessageThread());
    EXPECT_FALSE (onOtherThread (askLockFree));
    EXPECT_FALSE (onOtherThread (askAndNote));   // noting on another thread changes nothing
    EXPECT_TRUE (ta::isMessageThread());

    // The message thread moves: the new one answers "yes" once it has noted itself, the old
    // one "no" from then on.
    std::thread other ([&]
    {
        manager->setCurrentThreadAsMessageThread();
        EXPECT_TRUE (ta::noteMessageThread());
        EXPECT_TRUE (ta::isMessageThread());
    });
    other.join();
    EXPECT_FALSE (ta::isMessageThread());

    manager->setCurrentThreadAsMessageThread();
    EXPECT_TRUE (ta::noteMessageThread());
    EXPECT_TRUE (ta::isMessageThread());
}
