// The lock-free bounded queue that hands records from audio and host threads to the message
// thread.
#include <gtest/gtest.h>

#include "ta_juce_helpers/core/TaBoundedQueue.h"

#include <atomic>
#include <thread>
#include <vector>

namespace
{
struct Item
{
    int producer;
    int sequence;
};
} // namespace

TEST (BoundedQueue, FullAndEmptyAreRefusedAtOnceAndOrderIsKept)
{
    TaBoundedQueue<Item, 8> queue;
    Item item {};
    EXPECT_FALSE (queue.pop (item));

    for (int lap = 0; lap < 3; ++lap)   // the slots are reused lap after lap
    {
        for (int i = 0; i < 8; ++i)
            EXPECT_TRUE (queue.push ({ 0, lap * 100 + i }));
        EXPECT_FALSE (queue.push ({ 0, -1 }));
        EXPECT_EQ (queue.size(), 8);

        for (int i = 0; i < 8; ++i)
        {
            ASSERT_TRUE (queue.pop (item));
            EXPECT_EQ (item.sequence, lap * 100 + i);
        }
        EXPECT_FALSE (queue.pop (item));
        EXPECT_EQ (queue.size(), 0);
    }
}

// Several producers push while one consumer pops: nothing is lost or duplicated except what
// a full queue refused (counted by its producer), and each producer's items come out in the
// order it pushed them. Run under ThreadSanitizer in CI.
TEST (BoundedQueueStress, ManyProducersOneConsumerLoseNothingAndKeepEachOrder)
{
    constexpr int producers = 4, perProducer = 50000;
    TaBoundedQueue<Item, 64> queue;
    std::atomic<int> refused { 0 };
    std::atomic<int> running { producers };

    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back ([&, p]
        {
            for (int i = 0; i < perProducer; ++i)
                if (! queue.push ({ p, i }))
                    ++refused;
            --running;
        });

    std::vector<int> last (producers, -1);
    int received = 0, outOfOrder = 0;
    Item item {};
    for (;;)
    {
        // Read before draining: once every producer had finished, one more drain takes the rest.
        const bool producersDone = running.load() == 0;
        while (queue.pop (item))
        {
            ++received;
            if (item.sequence <= last[(size_t) item.producer])
                ++outOfOrder;
            last[(size_t) item.producer] = item.sequence;
        }
        if (producersDone)
            break;
    }

    for (auto& t : threads)
        t.join();

    EXPECT_EQ (outOfOrder, 0);
    EXPECT_EQ (received + refused.load(), producers * perProducer);
    EXPECT_GT (received, 0);
}
