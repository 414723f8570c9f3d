#pragma once

#include <functional>
#include <vector>

/** The process's one set of correlation worker threads, shared by every computation.

    The workers are created once, on first use, and live as long as the process. There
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

    The workers, their lock and their queue live on the heap, apart from this object: a pool
    destroyed on one of its own workers (exit() called in a task, as a crash or quit handler
    does) leaves them as they are.
*/
class CorrelationThreadPool
{
public:
    /** The pool of this process (the workers start on the first call of run or getNumWorkers). */
    static CorrelationThreadPool& getInstance();

    /** A pool of its own, apart from the process's (tests and benchmarks); its workers start
        on first use. */
    CorrelationThreadPool();

    /** Runs every batch handed in to its end, joins the workers and returns once every caller
        has returned from run(). On one of its own workers it returns at once, leaving the
        workers and their state alone (that worker's task never ends, nor does its batch). */
    ~CorrelationThreadPool();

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

    /** True on a worker of a correlation pool. */
    static bool isWorkerThread() noexcept;

private:
    struct Batch;
    struct State;

    State* const m_state;

    CorrelationThreadPool (const CorrelationThreadPool&) = delete;
    CorrelationThreadPool& operator= (const CorrelationThreadPool&) = delete;
};
