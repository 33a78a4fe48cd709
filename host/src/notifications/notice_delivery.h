#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "notifications/notifier.h"

namespace ritmora {

// A thread of its own that hands notices to the notifier one after another, so a slow
// notification daemon never holds up a worker of the pool.
class NoticeDelivery {
public:
    explicit NoticeDelivery(Notifier& notifier);
    ~NoticeDelivery();  // waits for the notice being delivered, drops the rest

    NoticeDelivery(const NoticeDelivery&) = delete;
    NoticeDelivery& operator=(const NoticeDelivery&) = delete;

    void enqueue(Notice notice);

private:
    void loop();

    Notifier& notifier_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Notice> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace ritmora
