#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace ritmora {

// One thread that runs short callbacks at given times, so waiting for a debounce never
// occupies a worker of the pool. Callbacks must not block.
class SaveTimer {
public:
    using Clock = std::chrono::steady_clock;

    SaveTimer();
    ~SaveTimer();  // drops the callbacks that are not due yet

    SaveTimer(const SaveTimer&) = delete;
    SaveTimer& operator=(const SaveTimer&) = delete;

    void at(Clock::time_point when, std::function<void()> callback);

private:
    void loop();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::multimap<Clock::time_point, std::function<void()>> due_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace ritmora
