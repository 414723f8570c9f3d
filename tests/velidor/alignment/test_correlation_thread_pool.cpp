// The correlation workers: one set per process, all cores but one, below normal priority,
// created once; batches from several threads at once; stop requests end a computation early;
// a pool destroyed while callers still return and others hand batches in.

#include <gtest/gtest.h>

#include "velidor/alignment/CorrelationEngine.h"
#include "velidor/alignment/CorrelationThreadPool.h"
#include "velidor/alignment/DelayCalculation.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <ctime>
#include <pthread.h>

#if defined (__linux__)
 #include <sched.h>
 #include <sys/resource.h>
 #include <sys/syscall.h>
 #include <unistd.h>
#endif

namespace
{
    int currentThreadId()
    {
       #if defined (__linux__)
        return (int) ::syscall (SYS_gettid);
       #else
        return 0;
       #endif
    }

    /** Kernel ids of this process's threads named "Correlation ...". */
    std::set<int> correlationThreadsOfThisProcess()
    {
        std::set<int> ids;
       #if defined (__linux__)
        if (DIR* dir = opendir ("/proc/self/task"))
        {
            while (const dirent* e = readdir (dir))
            {
                if (e->d_name[0] == '.')
                    continue;

                std::ifstream comm (std::string ("/proc/self/task/") + e->d_name + "/comm");
                std::string name;
                std::getline (comm, name);

                if (name.rfind ("Correlation", 0) == 0)
                    ids.insert (std::atoi (e->d_name));
            }

            closedir (dir);
        }
       #endif
        return ids;
    }

    std::vector<float> poolNoise (int n, unsigned seed)
    {
        std::mt19937 rng (seed);
        std::normal_distribution<float> g (0.0f, 0.3f);
        std::vector<float> v ((size_t) n);
        for (auto& s : v) s = g (rng);
        return v;
    }

    /** Channel = reference shifted by `delay`, both padded by W zeros. */
    void makePair (int N, int W, int delay, unsigned seed, std::vector<float>& x, std::vector<float>& y)
    {
        const auto src = poolNoise (N + 2 * std::abs (delay) + 2, seed);
        x.assign ((size_t) (N + W), 0.0f);
        y.assign ((size_t) (N + W), 0.0f);
        const int base = std::abs (delay) + 1;

        for (int i = 0; i < N; ++i)
        {
            y[(size_t) i] = src[(size_t) (base + i)];
            x[(size_t) i] = src[(size_t) (base + i + delay)];
        }
    }
}

//==============================================================================
TEST (CorrelationThreadPool, AllCoresButOneAtLoweredPriorityCreatedOnce)
{
    auto& pool = CorrelationThreadPool::getInstance();
    const int processors = CorrelationThreadPool::getAvailableProcessorCount();

    EXPECT_EQ (CorrelationThreadPool::workerCountFor (1), 1);
    EXPECT_EQ (CorrelationThreadPool::workerCountFor (2), 1);
    EXPECT_EQ (CorrelationThreadPool::workerCountFor (8), 7);

    const int workers = pool.getNumWorkers();
    EXPECT_GE (workers, 1);
    EXPECT_LE (workers, std::max (1, processors - 1));

    const auto ids = pool.getWorkerThreadIds();
    ASSERT_EQ ((int) ids.size(), workers);

   #if defined (__linux__)
    for (int tid : ids)
    {
        const int policy = sched_getscheduler (tid);
        EXPECT_NE (policy, SCHED_FIFO) << tid;
        EXPECT_NE (policy, SCHED_RR) << tid;
        EXPECT_EQ (policy, SCHED_BATCH) << tid;

        errno = 0;
        const int nice = getpriority (PRIO_PROCESS, (id_t) tid);
        EXPECT_EQ (errno, 0);
        EXPECT_GE (nice, CorrelationThreadPool::workerNiceValue) << tid;
        const int ownNice = getpriority (PRIO_PROCESS, (id_t) currentThreadId());
        EXPECT_TRUE (nice > ownNice || nice == 19) << "below this thread's priority: " << nice << " vs " << ownNice;
    }

    // Many computations later, the same threads and no others.
    const auto before = correlationThreadsOfThisProcess();
    EXPECT_EQ (before, std::set<int> (ids.begin(), ids.end()));

    std::vector<float> x, y;
    makePair (3000, 1500, 17, 1u, x, y);

    for (int i = 0; i < 20; ++i)
    {
        CorrelationEngine engine;
        engine.setMethod (i % 2 == 0 ? CorrelationMethod::screened : CorrelationMethod::exact);
        CorrelationOutcome o;
        ASSERT_TRUE (engine.findBestLag (x.data(), y.data(), 4500, 1500, o));
        EXPECT_EQ (o.lag, 17);
    }

    EXPECT_EQ (correlationThreadsOfThisProcess(), before);
    EXPECT_EQ (pool.getWorkerThreadIds(), ids);
   #endif
}

TEST (CorrelationThreadPool, RunsEveryTaskOnceOnWorkersOnlyWithinTheLimit)
{
    auto& pool = CorrelationThreadPool::getInstance();
    const int workers = pool.getNumWorkers();
    const auto ids = pool.getWorkerThreadIds();
    const std::set<int> workerIds (ids.begin(), ids.end());

    for (int limit : { 0, 1, 2, 3 })
    {
        const int count = 200;
        std::vector<std::atomic<int>> calls ((size_t) count);
        std::atomic<int> running { 0 }, mostRunning { 0 };
        std::mutex idLock;
        std::set<int> threadsUsed;

        pool.run (count, limit, [&] (int i)
        {
            const int now = ++running;
            int seen = mostRunning.load();
            while (now > seen && ! mostRunning.compare_exchange_weak (seen, now)) {}

            calls[(size_t) i].fetch_add (1);
            {
                std::lock_guard<std::mutex> lock (idLock);
                threadsUsed.insert (currentThreadId());
            }

            volatile double sink = 0.0;   // a little work, so tasks overlap
            for (int k = 0; k < 20000; ++k) sink = sink + (double) k;

            --running;
        });

        for (int i = 0; i < count; ++i)
            EXPECT_EQ (calls[(size_t) i].load(), 1) << "task " << i << ", limit " << limit;

        EXPECT_LE (mostRunning.load(), limit > 0 ? std::min (limit, workers) : workers) << "limit " << limit;
        EXPECT_EQ (threadsUsed.count (currentThreadId()), 0u) << "the calling thread only waits";

       #if defined (__linux__)
        for (int t : threadsUsed)
            EXPECT_EQ (workerIds.count (t), 1u) << "task ran outside the pool";
       #endif
    }

    // A failing task: every other task still runs, and the caller gets the exception.
    std::atomic<int> ran { 0 };
    EXPECT_THROW (pool.run (50, 0, [&] (int i)
    {
        ++ran;
        if (i == 7)
            throw std::runtime_error ("task failed");
    }), std::runtime_error);
    EXPECT_EQ (ran.load(), 50);

    // A batch handed in from a worker runs there, one task after another (no deadlock).
    std::atomic<int> inner { 0 };
    pool.run (4, 0, [&] (int)
    {
        pool.run (10, 0, [&] (int) { EXPECT_TRUE (CorrelationThreadPool::isWorkerThread()); ++inner; });
    });
    EXPECT_EQ (inner.load(), 40);
    EXPECT_FALSE (CorrelationThreadPool::isWorkerThread());
}

//==============================================================================
// Several threads correlate at once through the shared workers, some of them stopping their
// computations early; every finished answer is right. Run under ThreadSanitizer.
TEST (CorrelationThreadPoolStress, ConcurrentComputationsAndStopsShareTheWorkers)
{
    const int N = 2500, W = 1250;
    constexpr int numCallers = 4;
    std::vector<std::thread> callers;
    std::atomic<int> wrong { 0 }, finished { 0 }, stopped { 0 };

    for (int t = 0; t < numCallers; ++t)
    {
        callers.emplace_back ([&, t]
        {
            std::vector<float> x, y;

            for (int i = 0; i < 12; ++i)
            {
                const int delay = (int) ((t * 31 + i * 17) % 401) - 200;
                makePair (N, W, delay, (unsigned) (t * 100 + i), x, y);

                CorrelationEngine engine ((i % 3) + 1);
                engine.setMethod (i % 2 == 0 ? CorrelationMethod::screened : CorrelationMethod::exact);

                // Every third computation is asked to stop after a few polls.
                std::atomic<int> polls { 0 };
                const bool stopEarly = i % 3 == 2;
                std::function<bool()> shouldStop = [&] { return stopEarly && ++polls > 2; };

                CorrelationOutcome o;
                const bool done = engine.findBestLag (x.data(), y.data(), N + W, W, o, shouldStop);

                if (! done)
                {
                    ++stopped;
                    continue;
                }

                ++finished;
                if (o.lag != delay || o.best <= 0.9)
                    ++wrong;
            }
        });
    }

    for (auto& c : callers)
        c.join();

    EXPECT_EQ (wrong.load(), 0);
    EXPECT_GT (finished.load(), 0);
    EXPECT_GT (stopped.load(), 0);
    EXPECT_EQ (finished.load() + stopped.load(), numCallers * 12);
}

// Calculations on several workers of the product at once, one of them destroyed while it runs.
TEST (CorrelationThreadPoolStress, DelayCalculationsRunSideBySide)
{
    const int N = 20000;
    const int W = DelayCalculation::windowLengthFor (N);
    std::vector<float> x, y;
    makePair (N, W, -321, 77u, x, y);

    juce::AudioBuffer<float> capture (1, N), reference (1, N);
    capture.copyFrom (0, 0, x.data(), N);
    reference.copyFrom (0, 0, y.data(), N);

    std::vector<std::unique_ptr<DelayCalculation>> calcs;

    for (int i = 0; i < 3; ++i)
    {
        auto calc = std::make_unique<DelayCalculation>();
        calc->setGroupReady (0, true);
        calc->setWindowLength (W);
        calc->setReference (reference, 0, N);

        for (int j = 0; j < 6; ++j)
            calc->addJob (0, capture, N, nullptr);

        calcs.push_back (std::move (calc));
    }

    for (auto& c : calcs)
        ASSERT_TRUE (c->startCalculation());

    calcs.back().reset();   // stops and waits for its worker

    for (int i = 0; i < 2; ++i)
    {
        while (calcs[(size_t) i]->isCalculating())
            juce::Thread::sleep (1);

        const auto results = calcs[(size_t) i]->takeResults();
        ASSERT_EQ (results.size(), 6);

        for (const auto& r : results)
        {
            EXPECT_EQ (r.lag, -321);
            EXPECT_TRUE (r.found);
        }
    }
}

//==============================================================================
// A pool being destroyed: a caller woken by the end of its batch still returns through the
// pool's lock and condition variable, and a batch handed in once the workers have left has
// nobody to run it but its caller. Here the first caller is held between its wake and its
// return (a signal whose handler waits on its thread) while another thread destroys the pool:
// the destructor must wait for that caller, and a batch handed in meanwhile must run (on its
// own caller) and return. The first caller and the destroying thread share one processor, the
// caller at the idle policy, so that the destroyer runs the moment it can: a destructor that
// did not wait would free the pool before the caller is back in its lock.
namespace
{
    std::atomic<bool> callerInHandler { false }, releaseCaller { false };

    void holdCaller (int)
    {
        callerInHandler = true;
        const timespec tick { 0, 1000000 };
        while (! releaseCaller.load())
            ::nanosleep (&tick, nullptr);
    }

    bool threadExists (int tid)
    {
        return ::access (("/proc/self/task/" + std::to_string (tid)).c_str(), F_OK) == 0;
    }

    /** Keeps the calling thread on one processor (the first this process may use). */
    void keepOnOneProcessor()
    {
       #if defined (__linux__)
        cpu_set_t allowed, one;
        if (sched_getaffinity (0, sizeof (allowed), &allowed) != 0)
            return;
        CPU_ZERO (&one);
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET (c, &allowed))
            {
                CPU_SET (c, &one);
                break;
            }
        pthread_setaffinity_np (pthread_self(), sizeof (one), &one);
       #endif
    }

    template <typename Done>
    bool waitAtMost (Done&& done, int maxMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (maxMs);
        while (! done())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return true;
    }
}

TEST (CorrelationThreadPool, WhileItIsDestroyedACallerReturnsFirstAndALateBatchRunsOnItsCaller)
{
    struct sigaction hold {}, before {};
    hold.sa_handler = holdCaller;
    sigemptyset (&hold.sa_mask);
    ASSERT_EQ (::sigaction (SIGUSR1, &hold, &before), 0);
    callerInHandler = false;
    releaseCaller = false;

    auto* pool = new CorrelationThreadPool();
    const auto workerIds = pool->getWorkerThreadIds();
    ASSERT_FALSE (workerIds.empty());

    // The first caller: its one task signals it, so that it is held as the batch ends (the
    // signal comes while it waits in the pool, never holding the pool's lock).
    std::atomic<bool> go { false }, firstReturned { false };
    pthread_t firstCaller {};
    std::thread first ([&]
    {
        keepOnOneProcessor();
       #if defined (__linux__)
        sched_param idle {};
        pthread_setschedparam (pthread_self(), SCHED_IDLE, &idle);
       #endif
        while (! go)
            std::this_thread::yield();
        pool->run (1, 0, [&] (int) { ::pthread_kill (firstCaller, SIGUSR1); });
        firstReturned = true;
    });
    firstCaller = first.native_handle();
    go = true;
    ASSERT_TRUE (waitAtMost ([] { return callerInHandler.load(); }, 10000)) << "the first caller was never held";

    std::atomic<bool> destroyed { false };
    std::thread destroyer ([&]
    {
        keepOnOneProcessor();
        delete pool;
        destroyed = true;
    });

    // The workers leave (there is no batch left to run); the destructor then waits for the
    // first caller.
    ASSERT_TRUE (waitAtMost ([&] { return std::none_of (workerIds.begin(), workerIds.end(), threadExists); }, 10000))
        << "the workers did not leave";
    waitAtMost ([&] { return destroyed.load(); }, 200);

    if (destroyed)
    {
        ADD_FAILURE() << "the pool was destroyed while a caller still had to return from its batch";
        first.detach();       // (held for good: the pool it returns through is gone)
        destroyer.detach();
        return;
    }

    // A batch handed in now: nothing but its caller can run it.
    std::atomic<int> ranOnCaller { 0 }, ranElsewhere { 0 };
    std::atomic<bool> lateReturned { false };
    std::thread late ([&]
    {
        const auto self = std::this_thread::get_id();
        pool->run (3, 0, [&] (int) { ++(std::this_thread::get_id() == self ? ranOnCaller : ranElsewhere); });
        lateReturned = true;
    });

    const bool lateRan = waitAtMost ([&] { return lateReturned.load(); }, 10000);
    EXPECT_TRUE (lateRan) << "a batch handed in while the pool stops waited for workers that had left";
    EXPECT_FALSE (destroyed) << "the pool was destroyed while a caller still had to return from its batch";

    releaseCaller = true;

    if (! lateRan)
    {
        first.detach();       // (the destructor waits for the late caller for good)
        destroyer.detach();
        late.detach();
        return;
    }

    late.join();
    const bool firstBack = waitAtMost ([&] { return firstReturned.load(); }, 10000);
    EXPECT_TRUE (firstBack) << "the first caller never returned from its batch";
    if (! firstBack)
    {
        first.detach();
        destroyer.detach();
        return;
    }
    first.join();
    destroyer.join();
    EXPECT_EQ (ranOnCaller.load(), 3);
    EXPECT_EQ (ranElsewhere.load(), 0);
    ::sigaction (SIGUSR1, &before, nullptr);
}
