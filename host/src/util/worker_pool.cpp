/*
 * Runs posted tasks on a fixed set of threads that share one queue. Tasks start in the order
 * posted but may overlap when there are several threads. Destruction lets the workers empty the
 * queue and then joins them.
 */
#include "util/worker_pool.h"

#include <exception>
#include <string>

#include "util/log.h"

namespace ritmora {

WorkerPool::WorkerPool(std::size_t threads) {
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { workerLoop(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so a worker that has just tested the condition cannot miss the
        // wake-up and sleep on.
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) thread.join();
}

void WorkerPool::post(Task task) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void WorkerPool::workerLoop() {
    for (;;) {
        Task task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Tests the queue, not stopping_, so tasks still waiting at shutdown are run first.
            if (queue_.empty()) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        // One failing task must not end the process (an escaping exception would call
        // std::terminate) nor take the worker with it.
        try {
            // Runs without the lock, so a task may itself call post.
            task();
        } catch (const std::exception& e) {
            logError(std::string("a background task failed: ") + e.what());
        } catch (...) {
            logError("a background task failed with an unknown exception");
        }
    }
}

}  // namespace ritmora
