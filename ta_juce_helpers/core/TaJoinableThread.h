#pragma once

#include <functional>

#include <pthread.h>

/** A thread of ours that is joined, as std::thread, but started through pthread_create, so
    that the process's end refuses it (TaJuceProcessEnd: std::thread's start is the C++
    library's own, out of the refusal's reach). A start that is refused, or fails, leaves an
    object that is not joinable: the caller does the work another way or not at all.

    Threads: as std::thread (one thread starts, moves and joins a given object).
*/
class TaJoinableThread
{
public:
    TaJoinableThread() = default;
    explicit TaJoinableThread (std::function<void()> run);
    ~TaJoinableThread();        // joins

    TaJoinableThread (TaJoinableThread&& other) noexcept;
    TaJoinableThread& operator= (TaJoinableThread&& other) noexcept;

    bool joinable() const noexcept  { return m_started; }
    void join();

private:
    pthread_t m_thread {};
    bool m_started = false;
};
