/*
 * Refuses export on a thread that has a current OpenGL context or runs under a real-time
 * scheduling policy.
 */
#include "ta_juce_helpers/analysis/export/TaJuceExportThread.h"

#include <juce_opengl/juce_opengl.h>

#include <pthread.h>
#include <sched.h>

bool TaJuceExportThread::isAllowed() noexcept
{
    if (juce::OpenGLContext::getCurrentContext() != nullptr)
        return false;

    int policy = SCHED_OTHER;
    sched_param param {};
    // If the policy cannot be read, the thread counts as allowed.
    if (pthread_getschedparam (pthread_self(), &policy, &param) == 0 && (policy == SCHED_FIFO || policy == SCHED_RR))
        return false;

    return true;
}
