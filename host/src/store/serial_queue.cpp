/*
 * A task posted to an idle queue puts one drain() on the pool, which runs tasks until none is
 * left.
 */
#include "store/serial_queue.h"

#include "util/worker_pool.h"

namespace ritmora {

SerialQueue::SerialQueue(WorkerPool& pool) : pool_(pool) {}

SerialQueue::~SerialQueue() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !draining_; });
}

void SerialQueue::post(Task task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        // The running drain() will find this task: it clears the flag under the lock that guards
        // its empty check.
        if (draining_) return;
        draining_ = true;
    }
    pool_.post([this] { drain(); });
}

void SerialQueue::drain() {
    for (;;) {
        Task task;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty()) {
                draining_ = false;
                // Notifying after the unlock could touch idle_ once the destructor had finished.
                idle_.notify_all();
                return;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

}  // namespace ritmora
