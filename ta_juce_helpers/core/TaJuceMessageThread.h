#pragma once

namespace ta
{
/** Whether the calling thread is JUCE's message thread, without taking a lock.

    JUCE 7 answers this question under a mutex (MessageManager::isThisTheMessageThread), which
    an audio thread must never wait for. This answer comes from the message thread's id, kept
    in an atomic: it is learnt (noteMessageThread) by the processor base on construction, at
    prepareToPlay and on every timer tick, always off the audio thread. Until one of them has
    run on the message thread of the current message manager, every thread is told "no", so
    work meant for the message thread waits for its next tick instead of running elsewhere.
    When a program moves the message thread, the old thread keeps the answer "yes" until the
    next note from the new one; hosts keep one message thread for the life of the process.

    Wait-free; callable from any thread, also when no message manager exists (then false).
*/
bool isMessageThread() noexcept;

/** Asks JUCE (which takes its lock) whether the calling thread is the message thread and,
    when it is, remembers it for isMessageThread(). Never call it on an audio thread.
    Returns JUCE's answer. */
bool noteMessageThread();
} // namespace ta
