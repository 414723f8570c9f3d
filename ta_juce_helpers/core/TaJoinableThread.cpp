/*
 * Runs a std::function on a pthread, with the function held on the heap until the thread finishes
 * it, and joins that thread at most once.
 */
#include "ta_juce_helpers/core/TaJoinableThread.h"

#include <memory>
#include <utility>

namespace
{
void* runFunction (void* argument)
{
    // The thread takes ownership of the function and frees it after it returns.
    const std::unique_ptr<std::function<void()>> run (static_cast<std::function<void()>*> (argument));
    (*run)();
    return nullptr;
}
}

TaJoinableThread::TaJoinableThread (std::function<void()> run)
{
    auto* argument = new std::function<void()> (std::move (run));
    m_started = ::pthread_create (&m_thread, nullptr, runFunction, argument) == 0;
    // The thread never started, so the function is freed here.
    if (! m_started)
        delete argument;
}

TaJoinableThread::~TaJoinableThread()
{
    join();
}

TaJoinableThread::TaJoinableThread (TaJoinableThread&& other) noexcept
    : m_thread (other.m_thread), m_started (std::exchange (other.m_started, false))
{
}

TaJoinableThread& TaJoinableThread::operator= (TaJoinableThread&& other) noexcept
{
    if (this != &other)
    {
        // Any thread this object runs is joined before it takes the other's.
        join();
        m_thread = other.m_thread;
        m_started = std::exchange (other.m_started, false);
    }
    return *this;
}

void TaJoinableThread::join()
{
    // The flag is cleared first, so a second join or the destructor does nothing.
    if (std::exchange (m_started, false))
        ::pthread_join (m_thread, nullptr);
}
