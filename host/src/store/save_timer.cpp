/*
 * Callbacks wait in a map ordered by due time; the loop sleeps until the first is due, then takes
 * it out and runs it.
 */
#include "store/save_timer.h"

namespace ritmora {

SaveTimer::SaveTimer() : thread_([this] { loop(); }) {}

SaveTimer::~SaveTimer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void SaveTimer::at(Clock::time_point when, std::function<void()> callback) {
    {
        std::lock_guard lock(mutex_);
        due_.emplace(when, std::move(callback));
    }
    changed_.notify_all();
}

void SaveTimer::loop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (due_.empty()) {
            changed_.wait(lock);
            continue;
        }
        const auto next = due_.begin();
        if (Clock::now() < next->first) {
            // at() wakes this wait too, so a new, earlier entry becomes begin() on the next pass.
            changed_.wait_until(lock, next->first);
            continue;
        }
        auto callback = std::move(next->second);
        due_.erase(next);
        // Unlocked, so a callback may call at() without deadlocking.
        lock.unlock();
        callback();
        lock.lock();
    }
}

}  // namespace ritmora
