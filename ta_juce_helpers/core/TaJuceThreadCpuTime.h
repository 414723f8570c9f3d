#pragma once

#include <sys/types.h>

/** The CPU time one thread of the process has used, read from any thread (the kernel's account
    of it): tells a thread at work, however slowly a loaded machine lets it run, from one that
    waits.

    A thread is named by its kernel id, which stays readable (and then unreadable) after the
    thread has ended: reading never touches the thread's own memory. Reading allocates nothing
    and takes no lock. */
class TaJuceThreadCpuTime
{
public:
    /** No thread: readNs gives -1. */
    TaJuceThreadCpuTime() noexcept = default;
    explicit TaJuceThreadCpuTime (pid_t threadId) noexcept : m_threadId (threadId) {}

    /** The calling thread's kernel id. */
    static pid_t currentThreadId() noexcept;

    /** Nanoseconds of CPU time the thread has used, or -1 when there is no such thread (any
        more) or its account cannot be read. */
    long long readNs() const noexcept;

private:
    pid_t m_threadId = 0;
};
