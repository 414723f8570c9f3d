#include "ta_juce_helpers/core/TaJuceThreadsAtWork.h"
#include "ta_juce_helpers/core/TaJuceThreadCpuTime.h"


bool TaJuceThreadsAtWork::look (const pid_t* threadIds, int count) noexcept
{
    const pid_t self = TaJuceThreadCpuTime::currentThreadId();
    bool atWork = false;
    for (int i = 0; i < maxThreads; ++i)
    {
        const pid_t id = i < count && threadIds[i] != self ? threadIds[i] : 0;
        const long long ns = id != 0 ? TaJuceThreadCpuTime (id).readNs() : -1;
        if (id != 0 && id == m_ids[i] && m_ns[i] >= 0 && ns - m_ns[i] >= atWorkNs)
            atWork = true;
        m_ids[i] = id;
        m_ns[i] = ns;
    }
    return atWork;
}
