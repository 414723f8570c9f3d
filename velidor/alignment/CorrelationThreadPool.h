#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

/** The process's one set of correlation worker threads, shared by every computation.

    The workers are created once, on first use, and live until the library is unloaded. There
    are as many as this process may use processors, less one (at least one), so a core is always
    left to the host's audio and message threads. Every worker lowers its own priority when it
    starts (SCHED_BATCH, and a nice value of at least workerNiceValue and above the creating
    thread's, never a realtime policy),
    and starts from the default floating-point environment (round to nearest, no flush of
    denormals), whatever the thread that first used the pool had set.

    A computation hands in a batch: a task function and a number of task indices. The calling
    thread only waits; every task runs on a worker. Several batches from several threads may
    run at once; each waits for its own. A batch handed in always runs to its end and wakes its
    caller, also while the pool is being destroyed (the workers leave only when no batch is
    left); a batch handed in after that runs on the calling thread.
*/
class CorrelationThreadPool
{
public:
    /** The pool of this process (the workers start on the first call of run or getNumWorkers). */
    static CorrelationThreadPool& getInstance();

    /** Workers for a process that may use `processors` processors: processors - 1, at least 1. */
    static int workerCountFor (int processors) noexcept;

    /** Processors available to this process (its affinity mask), at least 1. */
    static int getAvailableProcessorCount();

    /** The nice value every worker runs at, at least (higher is lower priority). */
    static constexpr int workerNiceValue = 10;

    /** Number of workers (starting them if they are not running yet). */
    int getNumWorkers();

    /** Calls task (i) once for every i in [0, count), on the workers, with at most
        maxConcurrency of them running this batch at a time (<= 0: no limit beyond the pool's
        size), and returns when every call has returned. The first exception a task throws is
        rethrown here once the batch has ended. Called from a worker itself, the tasks run one
        after another on that worker (so do they if no worker thread could be created). */
    void run (int count, int maxConcurrency, const std::function<void (int)>& task);

    /** Kernel thread ids of the workers, to check their scheduling (Linux; empty elsewhere). */
    std::vector<int> getWorkerThreadIds();

    /** True on one of the pool's workers. */
    static bool isWorkerThread() noexcept;

    ~CorrelationThreadPool();

private:
    struct Batch;

    CorrelationThreadPool() = default;
    void startWorkersLocked();
    void workerLoop (int index);
    Batch* findRunnableLocked() const noexcept;

    std::mutex m_lock;
    std::condition_variable m_workAvailable;
    std::condition_variable m_batchFinished;
    std::vector<Batch*> m_batches;           // batches with task indices still to hand out
    std::vector<std::thread> m_workers;
    std::vector<int> m_workerThreadIds;
    int m_numStarted = 0;                    // workers that have set themselves up
    int m_numWaiting = 0;                    // callers of run() waiting for their batch
    bool m_started = false;
    bool m_stopping = false;

    CorrelationThreadPool (const CorrelationThreadPool&) = delete;
    CorrelationThreadPool& operator= (const CorrelationThreadPool&) = delete;
};
