#pragma once

// A threaded test's guard against a deadlock or a lost wake-up.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

/** Aborts the process with a message when the test that made it has not destroyed it within
    two minutes, instead of letting a deadlocked test hang until the CTest time-out. Declare it
    before the threads and objects it guards: they go first. */
class DeadlockWatchdog
{
public:
    explicit DeadlockWatchdog (const char* testName)
        : m_thread ([this, testName]
          {
              std::unique_lock<std::mutex> l (m_lock);
              if (! m_wake.wait_for (l, std::chrono::seconds (120), [this] { return m_finished; }))
              {
                  std::fprintf (stderr, "%s: no progress for 120 s, a deadlock\n", testName);
                  std::abort();
              }
          })
    {
    }

    ~DeadlockWatchdog()
    {
        {
            const std::lock_guard<std::mutex> l (m_lock);
            m_finished = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_finished = false;
    std::thread m_thread;
};
