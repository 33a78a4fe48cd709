#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>

#include "notifications/notifier.h"

namespace ritmora {

// Hands notices to the notifier on a thread of its own, so a slow notification daemon never
// holds up page, asset or store work, nor the exit: the queue is bounded, and stopping gives
// what is queued a deadline, then cancels the delivery in flight and drops the rest.
class NoticeDelivery {
public:
    static constexpr std::size_t kCapacity = 8;
    static constexpr std::chrono::milliseconds kStopDeadline{1500};

    explicit NoticeDelivery(Notifier& notifier, std::size_t capacity = kCapacity,
                            std::chrono::milliseconds stopDeadline = kStopDeadline);
    ~NoticeDelivery();  // stops

    NoticeDelivery(const NoticeDelivery&) = delete;
    NoticeDelivery& operator=(const NoticeDelivery&) = delete;

    // Queues a notice; a full queue or a stopped delivery drops it with a log line.
    void post(Notice notice);
    // Waits for the queue to drain until the deadline, drops what is left, and ends the thread.
    void stop();

private:
    void deliverLoop();

    Notifier& notifier_;
    const std::size_t capacity_;
    const std::chrono::milliseconds stopDeadline_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Notice> queue_;
    bool delivering_ = false;
    bool stopping_ = false;
    std::thread thread_;  // last: starts once the rest is ready
};

}  // namespace ritmora
