/*
 * One look reads the kernel CPU time of each watched thread and compares it with what the previous
 * look stored at the same position. The state carried between calls lives in m_ids, m_ns and
 * m_lastLookNs.
 */
#include "ta_juce_helpers/core/TaJuceThreadsAtWork.h"
#include "ta_juce_helpers/core/TaJuceThreadCpuTime.h"

#include <algorithm>
#include <chrono>

bool TaJuceThreadsAtWork::look (const pid_t* threadIds, int count) noexcept
{
    const long long nowNs = std::chrono::duration_cast<std::chrono::nanoseconds> (
                                std::chrono::steady_clock::now().time_since_epoch()).count();
    const long long sinceNs = m_lastLookNs >= 0 ? nowNs - m_lastLookNs : 0;
    // Looks 500 ms apart need max (1 ms, 500 / 100 * 10 = 50 ms) of growth. The first look has
    // sinceNs 0 and so needs 1 ms, but it has no stored times to compare with anyway.
    const long long growthNs = std::max (atWorkNs, sinceNs / 100 * atWorkPercent);
    m_lastLookNs = nowNs;

    const pid_t self = TaJuceThreadCpuTime::currentThreadId();
    bool atWork = false;
    for (int i = 0; i < maxThreads; ++i)
    {
        // Positions past count, and the caller's own id, become 0. That clears the slot, so it is
        // not compared at the next look.
        const pid_t id = i < count && threadIds[i] != self ? threadIds[i] : 0;
        const long long ns = id != 0 ? TaJuceThreadCpuTime (id).readNs() : -1;
        if (id != 0 && id == m_ids[i] && m_ns[i] >= 0 && ns - m_ns[i] >= growthNs)
            atWork = true;
        m_ids[i] = id;
        m_ns[i] = ns;
    }
    return atWork;
}
