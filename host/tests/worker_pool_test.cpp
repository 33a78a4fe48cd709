#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "util/worker_pool.h"

namespace ritmora {
namespace {

using namespace std::chrono_literals;

TEST(WorkerPool, RunsEveryTaskOnceWhateverThreadPostsIt) {
    std::mutex mutex;
    std::multiset<int> ran;
    {
        WorkerPool pool(3);
        std::vector<std::jthread> posters;
        posters.reserve(4);
        for (int p = 0; p < 4; ++p)
            posters.emplace_back([&, p] {
                for (int i = 0; i < 100; ++i)
                    pool.post([&, id = p * 100 + i] {
                        const std::lock_guard lock(mutex);
                        ran.insert(id);
                    });
            });
    }
    ASSERT_EQ(ran.size(), 400u);
    for (int id = 0; id < 400; ++id) EXPECT_EQ(ran.count(id), 1u) << id;
}

TEST(WorkerPool, ALongTaskDoesNotHoldUpTheOthers) {
    // With a single worker the first task would block the second until the 5 s wait timed out, and
    // yield false.
    WorkerPool pool(2);
    std::promise<void> laterTaskRan;
    auto later = laterTaskRan.get_future();
    std::promise<bool> firstSawLater;
    auto first = firstSawLater.get_future();
    // The first task finishes only after a task posted behind it has finished.
    pool.post([&] { firstSawLater.set_value(later.wait_for(5s) == std::future_status::ready); });
    pool.post([&] { laterTaskRan.set_value(); });
    EXPECT_TRUE(first.get());
}

TEST(WorkerPool, AFailingTaskTakesNeitherTheProcessNorItsWorker) {
    std::atomic<int> ran = 0;
    {
        WorkerPool pool(1);  // one worker: it must survive both throws
        pool.post([] { throw std::runtime_error("task failed"); });
        pool.post([] { throw 42; });
        pool.post([&] { ++ran; });
    }
    EXPECT_EQ(ran, 1);
}

TEST(WorkerPool, DestructionFinishesTheQueueThenJoins) {
    std::atomic<int> ran = 0;
    std::promise<void> release;
    {
        // Declared before the pool, so joined after it. In the other order, the join would open
        // the gate before the pool's destructor began, and the queue could drain early.
        std::jthread opener([&] {
            std::this_thread::sleep_for(50ms);
            release.set_value();
        });
        WorkerPool pool(1);
        pool.post([&, gate = release.get_future().share()] {
            gate.wait();
            ++ran;
        });
        for (int i = 0; i < 20; ++i) pool.post([&] { ++ran; });
        // The pool goes first, while every task still waits behind the first one.
    }
    EXPECT_EQ(ran, 21);
}

}  // namespace
}  // namespace ritmora
