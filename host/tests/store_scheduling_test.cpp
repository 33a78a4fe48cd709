#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "store/save_timer.h"
#include "store/serial_queue.h"
#include "util/worker_pool.h"

namespace ritmora {
namespace {

using namespace std::chrono_literals;

// Counts the whole process, so the timer's own thread is included.
std::chrono::nanoseconds processCpuTime() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Records the order in which callbacks ran.
class Order {
public:
    void add(int id) {
        std::lock_guard lock(mutex_);
        seen_.push_back(id);
    }
    std::vector<int> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<int> seen_;
};

TEST(SaveTimer, WaitsWithoutSpinningAndFiresAtTheTimeGiven) {
    SaveTimer timer;
    std::promise<SaveTimer::Clock::time_point> fired;
    const auto due = SaveTimer::Clock::now() + 300ms;
    const auto cpuBefore = processCpuTime();
    timer.at(due, [&] { fired.set_value(SaveTimer::Clock::now()); });

    auto firedAt = fired.get_future();
    ASSERT_EQ(firedAt.wait_for(2s), std::future_status::ready);
    const auto cpu = processCpuTime() - cpuBefore;
    // Firing early is an error; how late it may be is bounded by the 2 s wait above.
    EXPECT_GE(firedAt.get(), due);
    // A loop that woke at once instead of sleeping would burn the whole 300 ms.
    EXPECT_LT(cpu, 30ms) << "the timer thread used the CPU while it waited";
}

TEST(SaveTimer, RunsCallbacksInTheOrderTheyAreDueAndDropsTheRestAtTheEnd) {
    Order order;
    std::atomic<bool> late{false};
    // Optional, so that reset() can end the timer in mid-test with a callback still waiting.
    std::optional<SaveTimer> timer(std::in_place);
    const auto start = SaveTimer::Clock::now();
    std::promise<void> last;
    // Added out of order: a later deadline first, one already past last.
    timer->at(start + 60ms, [&] { order.add(3); });
    timer->at(start + 30ms, [&] { order.add(2); });
    timer->at(start + 90ms, [&] {
        order.add(4);
        last.set_value();
    });
    // Already due when added, so it has to run before the three added ahead of it.
    timer->at(start - 1s, [&] { order.add(1); });
    timer->at(start + 1h, [&] { late = true; });
    ASSERT_EQ(last.get_future().wait_for(2s), std::future_status::ready);

    const auto ending = SaveTimer::Clock::now();
    timer.reset();
    EXPECT_LT(SaveTimer::Clock::now() - ending, 1s) << "the end waited for a callback not due";
    EXPECT_EQ(order.seen(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_FALSE(late);
}

TEST(SerialQueue, RunsItsTasksOneAtATimeInOrderOnAWiderPool) {
    // Four threads, so that nothing but the queue keeps the tasks apart.
    WorkerPool pool(4);
    Order order;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    {
        SerialQueue queue(pool);
        for (int i = 0; i < 200; ++i) {
            // `i` is copied because the loop has moved on when the task runs. The references hold,
            // since the queue ends before what they refer to.
            queue.post([&, i] {
                // fetch_add returns the earlier count, so anything but 0 means that another task
                // is still between these two lines.
                if (running.fetch_add(1) != 0) overlapped = true;
                if (i % 50 == 0) std::this_thread::sleep_for(2ms);  // let others try to overtake
                order.add(i);
                running.fetch_sub(1);
            });
        }
    }  // the destructor waits for every queued task
    std::vector<int> expected(200);
    for (int i = 0; i < 200; ++i) expected[i] = i;
    EXPECT_EQ(order.seen(), expected);
    EXPECT_FALSE(overlapped);
}

TEST(SerialQueue, HoldsNoPoolThreadWhileIdle) {
    // With a single pool thread, an idle queue that kept draining on it would starve this task.
    WorkerPool pool(1);
    SerialQueue queue(pool);
    std::promise<void> first;
    queue.post([&] { first.set_value(); });
    ASSERT_EQ(first.get_future().wait_for(2s), std::future_status::ready);

    // Posted to the pool itself: its one thread can take this task once the queue has let go of
    // it.
    std::promise<void> other;
    pool.post([&] { other.set_value(); });
    EXPECT_EQ(other.get_future().wait_for(2s), std::future_status::ready);

    std::promise<void> again;
    queue.post([&] { again.set_value(); });
    EXPECT_EQ(again.get_future().wait_for(2s), std::future_status::ready) << "a queue that went idle does not restart";
}

}  // namespace
}  // namespace ritmora
