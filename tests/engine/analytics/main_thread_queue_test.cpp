/*
 * Checks that posted work waits for Drain, runs on the thread that calls it, keeps the order of a
 * single poster and is not lost when several threads post at once. Drain returns how many jobs it
 * ran, which the tests add up.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/analytics/main_thread_queue.h"

using engine::MainThreadQueue;

namespace {

TEST(MainThreadQueueTest, WorkPostedElsewhereRunsOnTheDrainingThreadInOrder) {
    MainThreadQueue queue;
    std::vector<int> ran;
    std::vector<std::thread::id> threads;
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i)
            queue.Post([&, i] {
                ran.push_back(i);
                threads.push_back(std::this_thread::get_id());
            });
    });
    poster.join();
    EXPECT_TRUE(ran.empty());  // nothing runs until the main thread drains
    EXPECT_EQ(queue.Pending(), 100u);
    EXPECT_EQ(queue.Drain(), 100u);
    ASSERT_EQ(ran.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(ran[static_cast<size_t>(i)], i);
    for (auto id : threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(MainThreadQueueTest, WorkPostedWhileDrainingWaitsForTheNextDrain) {
    MainThreadQueue queue;
    int second = 0;
    // The outer job posts the inner one in the middle of a drain. Drain must leave it for the next
    // call, or a job that posts itself again would keep one drain going forever.
    queue.Post([&] { queue.Post([&] { ++second; }); });
    EXPECT_EQ(queue.Drain(), 1u);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(queue.Drain(), 1u);
    EXPECT_EQ(second, 1);
}

TEST(MainThreadQueueTest, ManyPostersLoseNothing) {
    MainThreadQueue queue;
    // A plain int is enough: four threads post, but the increments run only on this draining
    // thread.
    int count = 0;
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) queue.Post([&] { ++count; });
        });
    size_t drained = 0;
    while (drained < 4000) drained += queue.Drain();  // drains while the others post
    for (auto& p : posters) p.join();
    // Catches surplus jobs, which would push the total past 4 × 1000.
    drained += queue.Drain();
    EXPECT_EQ(drained, 4000u);
    EXPECT_EQ(count, 4000);
}

}  // namespace
