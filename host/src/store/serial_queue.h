#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace ritmora {

class WorkerPool;

// Runs its tasks one at a time, in the order they were posted, on the worker pool, without
// holding a pool thread while it has nothing to do.
class SerialQueue {
public:
    using Task = std::function<void()>;

    explicit SerialQueue(WorkerPool& pool);
    ~SerialQueue();  // waits for the queued tasks; the pool must still be running

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void post(Task task);

private:
    void drain();

    WorkerPool& pool_;
    std::mutex mutex_;
    std::condition_variable idle_;
    std::deque<Task> tasks_;
    bool draining_ = false;
};

}  // namespace ritmora
