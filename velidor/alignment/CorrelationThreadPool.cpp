#include "velidor/alignment/CorrelationThreadPool.h"

#include <algorithm>
#include <cerrno>
#include <cfenv>
#include <exception>
#include <string>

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

namespace
{
    thread_local bool onPoolWorker = false;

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
    // Destroyed when the library is unloaded or the process ends: the destructor joins the
    // workers, so none of them runs code of an unloaded library. Whoever hands in batches is
    // constructed after it (CorrelationEngine::constructSharedObjects), so it is gone first.
    static CorrelationThreadPool pool;
    return pool;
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
    return onPoolWorker;
}

CorrelationThreadPool::~CorrelationThreadPool()
{
    {
        std::lock_guard<std::mutex> lock (m_lock);
        m_stopping = true;
    }

    m_workAvailable.notify_all();

    // The workers run every batch handed in to its end before they leave.
    for (auto& t : m_workers)
        if (t.joinable())
            t.join();

    // A caller woken by the last task of its batch still returns through the lock and the
    // condition variable: they stay until it has.
    std::unique_lock<std::mutex> lock (m_lock);
    m_batchFinished.wait (lock, [this] { return m_numWaiting == 0; });
}

int CorrelationThreadPool::getNumWorkers()
{
    std::lock_guard<std::mutex> lock (m_lock);
    startWorkersLocked();
    return (int) m_workers.size();
}

std::vector<int> CorrelationThreadPool::getWorkerThreadIds()
{
    std::unique_lock<std::mutex> lock (m_lock);
    startWorkersLocked();

    // Each worker publishes its id as it starts.
    m_batchFinished.wait (lock, [this] { return m_numStarted == (int) m_workers.size(); });
    return m_workerThreadIds;
}

void CorrelationThreadPool::startWorkersLocked()
{
    if (m_started)
        return;

    m_started = true;
    const int wanted = workerCountFor (getAvailableProcessorCount());
    m_workerThreadIds.assign ((size_t) wanted, 0);

    for (int i = 0; i < wanted; ++i)
    {
        try
        {
            m_workers.emplace_back (&CorrelationThreadPool::workerLoop, this, i);
        }
        catch (...)
        {
            break;   // fewer workers than wanted (or none: run() then works inline)
        }
    }

    m_workerThreadIds.resize (m_workers.size());
}

CorrelationThreadPool::Batch* CorrelationThreadPool::findRunnableLocked() const noexcept
{
    for (auto* b : m_batches)
        if (b->next < b->count && (b->maxConcurrency <= 0 || b->running < b->maxConcurrency))
            return b;

    return nullptr;
}

void CorrelationThreadPool::workerLoop (int index)
{
    onPoolWorker = true;

    // Whatever the creating thread had set (flush to zero, another rounding), the correlation
    // is computed in the default environment, as the straightforward version computes it.
    std::fesetenv (FE_DFL_ENV);

   #if defined (__linux__)
    const std::string name = "Correlation " + std::to_string (index + 1);
    pthread_setname_np (pthread_self(), name.substr (0, 15).c_str());
   #endif

    const int tid = lowerOwnPriority();

    std::unique_lock<std::mutex> lock (m_lock);
    m_workerThreadIds[(size_t) index] = tid;
    ++m_numStarted;
    m_batchFinished.notify_all();

    for (;;)
    {
        // A batch handed in is run to its end, also when the pool is stopping: its caller
        // waits for it.
        Batch* batch = nullptr;
        m_workAvailable.wait (lock, [&] { return (batch = findRunnableLocked()) != nullptr || m_stopping; });

        if (batch == nullptr)
            return;   // stopping, and nothing left to hand out (running tasks end on their workers)

        const int i = batch->next++;
        ++batch->running;

        if (batch->next == batch->count)
            m_batches.erase (std::find (m_batches.begin(), m_batches.end(), batch));

        lock.unlock();

        std::exception_ptr error;

        try
        {
            (*batch->task) (i);
        }
        catch (...)
        {
            error = std::current_exception();
        }

        lock.lock();

        if (error && ! batch->error)
            batch->error = error;

        --batch->running;
        ++batch->finished;

        if (batch->finished == batch->count)
            m_batchFinished.notify_all();
        else if (batch->maxConcurrency > 0 && batch->next < batch->count)
            m_workAvailable.notify_one();   // a limited batch has room again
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

    if (onPoolWorker)
        return runInline();

    Batch batch;
    batch.task = &task;
    batch.count = count;
    batch.maxConcurrency = maxConcurrency;

    std::unique_lock<std::mutex> lock (m_lock);

    if (! m_stopping)
        startWorkersLocked();

    if (m_workers.empty() || m_stopping)
    {
        // The system would not give a single thread (better slow than no answer), or the
        // workers are leaving: nothing would take a batch handed in now.
        lock.unlock();
        return runInline();
    }

    m_batches.push_back (&batch);
    ++m_numWaiting;

    const int wake = maxConcurrency > 0 ? std::min (count, maxConcurrency) : count;

    if (wake >= (int) m_workers.size())
        m_workAvailable.notify_all();
    else
        for (int i = 0; i < wake; ++i)
            m_workAvailable.notify_one();

    m_batchFinished.wait (lock, [&] { return batch.finished == batch.count; });

    if (--m_numWaiting == 0 && m_stopping)
        m_batchFinished.notify_all();

    if (batch.error)
        std::rethrow_exception (batch.error);
}
