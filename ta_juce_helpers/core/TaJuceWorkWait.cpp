/*
 * Looks at the threads at most once every lookMs. The wait goes on before the work deadline, or
 * while work was seen within quietMs and the at-work deadline has not passed.
 */
#include "ta_juce_helpers/core/TaJuceWorkWait.h"

bool TaJuceWorkWait::goesOn (const pid_t* threadIds, int count) noexcept
{
    const auto now = Clock::now();
    if (now - m_lastLook >= std::chrono::milliseconds (lookMs))
    {
        m_lastLook = now;
        if (m_threads.look (threadIds, count))
            m_seenAtWork = now;
    }
    return now < m_workDeadline
        || (now < m_atWorkDeadline && now - m_seenAtWork < std::chrono::milliseconds (quietMs));
}
