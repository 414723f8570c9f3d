#include "velidor/alignment/CorrelationThreadPool.h"
#include "ta_juce_helpers/core/TaJoinableThread.h"

#include <algorithm>
#include <cerrno>
#include <cfenv>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

#if defined (__linux__)
 #include <pthread.h>
 #include <sched.h>
 #include <sys/resource.h>
 #include <sys/syscall.h>
 #include <unistd.h>
#endif

struct CorrelationThreadPool::Batch
{
    const std::function<void (int)>* task = nullptr;
    int count = 0;
    int maxConcurrency = 0;
    int next = 0;          // next task index to hand out
    int running = 0;       // tasks running now
    int finished = 0;      // tasks that have returned
    std::exception_ptr error;
};

/** The workers and what they share: on the heap, so that a pool destroyed on one of its own
    workers can leave them running. */
struct CorrelationThreadPool::State
{
    std::mutex lock;
    std::condition_variable workAvailable;
    std::condition_variable batchFinished;
    std::vector<Batch*> batches;            // batches with task indices still to hand out
    std::vector<TaJoinableThread> workers;
    std::vector<int> workerThreadIds;
    int numStarted = 0;                     // workers that have set themselves up
    int numWaiting = 0;                     // callers of run() waiting for their batch
    bool started = false;
    bool stopping = false;

    void startWorkersLocked();
    void workerLoop (int index);
    Batch* findRunnableLocked() const noexcept;
};

namespace
{
    /** The state of the pool whose worker this thread is, or null. */
    thread_local const void* workerOfPool = nullptr;

    /** Lowers the calling thread below normal priority: the batch policy (no wake-up
        preemption of interactive threads) and a positive nice value. Never raises anything. */
    int lowerOwnPriority()
    {
       #if defined (__linux__)
        const int tid = (int) ::syscall (SYS_gettid);

        sched_param param {};
        param.sched_priority = 0;
        pthread_setschedparam (pthread_self(), SCHED_BATCH, &param);

        // At least workerNiceValue, and below the thread that created the workers.
        errno = 0;
        const int current = ::getpriority (PRIO_PROCESS, (id_t) tid);

        if (errno == 0)
            ::setpriority (PRIO_PROCESS, (id_t) tid,
                           std::min (19, std::max (CorrelationThreadPool::workerNiceValue, current + 1)));

        return tid;
       #else
        return 0;
       #endif
    }
}

CorrelationThreadPool& CorrelationThreadPool::getInstance()
{
    static CorrelationThreadPool pool;
    return pool;
}

CorrelationThreadPool::CorrelationThreadPool()
    : m_state (new State())
{
}

int CorrelationThreadPool::workerCountFor (int processors) noexcept
{
    return std::max (1, processors - 1);
}

int CorrelationThreadPool::getAvailableProcessorCount()
{
   #if defined (__linux__)
    cpu_set_t set;
    CPU_ZERO (&set);

    if (sched_getaffinity (0, sizeof (set), &set) == 0)
    {
        const int n = CPU_COUNT (&set);

        if (n > 0)
            return n;
    }
   #endif

    const unsigned int n = std::thread::hardware_concurrency();
    return n > 0 ? (int) n : 1;
}

bool CorrelationThreadPool::isWorkerThread() noexcept
{
    return workerOfPool != nullptr;
}

CorrelationThreadPool::~CorrelationThreadPool()
{
    // exit() called in a task (a crash or quit handler on this worker): that task never
    // returns, so neither its batch nor its caller ends, and no thread can join itself. The
    // workers and their state are left as they are; the process ends around them.
    if (workerOfPool == m_state)
        return;

    auto& s = *m_state;

    {
        std::lock_guard<std::mutex> lock (s.lock);
        s.stopping = true;
    }

    s.workAvailable.notify_all();

    // The workers run every batch handed in to its end before they leave.
    for (auto& t : s.workers)
        if (t.joinable())
            t.join();

    {
        // A caller woken by the last task of its batch still returns through the lock and the
        // condition variable: they stay until it has.
        std::unique_lock<std::mutex> lock (s.lock);
        s.batchFinished.wait (lock, [&s] { return s.numWaiting == 0; });
    }

    delete m_state;
}

int CorrelationThreadPool::getNumWorkers()
{
    auto& s = *m_state;
    std::lock_guard<std::mutex> lock (s.lock);
    s.startWorkersLocked();
    return (int) s.workers.size();
}

std::vector<int> CorrelationThreadPool::getWorkerThreadIds()
{
    auto& s = *m_state;
    std::unique_lock<std::mutex> lock (s.lock);
    s.startWorkersLocked();

    // Each worker publishes its id as it starts.
    s.batchFinished.wait (lock, [&s] { return s.numStarted == (int) s.workers.size(); });
    return s.workerThreadIds;
}

void CorrelationThreadPool::State::startWorkersLocked()
{
    if (started)
        return;

    started = true;
    const int wanted = workerCountFor (getAvailableProcessorCount());
    workerThreadIds.assign ((size_t) wanted, 0);

    for (int i = 0; i < wanted; ++i)
    {
        // Fewer workers than wanted when a start is refused (the process ends) or fails, or
        // none: run() then works inline.
        TaJoinableThread worker ([this, i] { workerLoop (i); });
        if (! worker.joinable())
            break;
        workers.push_back (std::move (worker));
    }

    workerThreadIds.resize (workers.size());
}

CorrelationThreadPool::Batch* CorrelationThreadPool::State::findRunnableLocked() const noexcept
{
    for (auto* b : batches)
        if (b->next < b->count && (b->maxConcurrency <= 0 || b->running < b->maxConcurrency))
            return b;

    return nullptr;
}

void CorrelationThreadPool::State::workerLoop (int index)
{
    workerOfPool = this;

    // Whatever the creating thread had set (flush to zero, another rounding), the correlation
    // is computed in the default environment, as the straightforward version computes it.
    std::fesetenv (FE_DFL_ENV);

   #if defined (__linux__)
    const std::string name = "Correlation " + std::to_string (index + 1);
    pthread_setname_np (pthread_self(), name.substr (0, 15).c_str());
   #endif

    const int tid = lowerOwnPriority();

    std::unique_lock<std::mutex> held (lock);
    workerThreadIds[(size_t) index] = tid;
    ++numStarted;
    batchFinished.notify_all();

    for (;;)
    {
        // A batch handed in is run to its end, also when the pool is stopping: its caller
        // waits for it.
        Batch* batch = nullptr;
        workAvailable.wait (held, [&] { return (batch = findRunnableLocked()) != nullptr || stopping; });

        if (batch == nullptr)
            return;   // stopping, and nothing left to hand out (running tasks end on their workers)

        const int i = batch->next++;
        ++batch->running;

        if (batch->next == batch->count)
            batches.erase (std::find (batches.begin(), batches.end(), batch));

        held.unlock();

        std::exception_ptr error;

        try
        {
            (*batch->task) (i);
        }
        catch (...)
        {
            error = std::current_exception();
        }

        held.lock();

        if (error && ! batch->error)
            batch->error = error;

        --batch->running;
        ++batch->finished;

        if (batch->finished == batch->count)
            batchFinished.notify_all();
        else if (batch->maxConcurrency > 0 && batch->next < batch->count)
            workAvailable.notify_one();   // a limited batch has room again
    }
}

void CorrelationThreadPool::run (int count, int maxConcurrency, const std::function<void (int)>& task)
{
    if (count <= 0)
        return;

    auto runInline = [&]
    {
        for (int i = 0; i < count; ++i)
            task (i);
    };

    if (workerOfPool != nullptr)
        return runInline();

    Batch batch;
    batch.task = &task;
    batch.count = count;
    batch.maxConcurrency = maxConcurrency;

    auto& s = *m_state;
    std::unique_lock<std::mutex> lock (s.lock);

    if (! s.stopping)
        s.startWorkersLocked();

    if (s.workers.empty() || s.stopping)
    {
        // The system would not give a single thread (better slow than no answer), or the
        // workers are leaving: nothing would take a batch handed in now.
        lock.unlock();
        return runInline();
    }

    s.batches.push_back (&batch);
    ++s.numWaiting;

    const int wake = maxConcurrency > 0 ? std::min (count, maxConcurrency) : count;

    if (wake >= (int) s.workers.size())
        s.workAvailable.notify_all();
    else
        for (int i = 0; i < wake; ++i)
            s.workAvailable.notify_one();

    s.batchFinished.wait (lock, [&] { return batch.finished == batch.count; });

    if (--s.numWaiting == 0 && s.stopping)
        s.batchFinished.notify_all();

    if (batch.error)
        std::rethrow_exception (batch.error);
}
