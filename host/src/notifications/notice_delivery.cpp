#include "notifications/notice_delivery.h"

#include <exception>

#include "util/log.h"

namespace ritmora {

NoticeDelivery::NoticeDelivery(Notifier& notifier) : notifier_(notifier), thread_([this] { loop(); }) {}

NoticeDelivery::~NoticeDelivery() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void NoticeDelivery::enqueue(Notice notice) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(notice));
    }
    wake_.notify_one();
}

void NoticeDelivery::loop() {
    for (;;) {
        Notice notice;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            notice = std::move(queue_.front());
            queue_.pop_front();
        }
        // The page never hears about a refused notice, so the log is the only trace.
        try {
            notifier_.deliver(notice);
        } catch (const std::exception& e) {
            logDebug(std::string("notice not delivered: ") + e.what());
        }
    }
}

}  // namespace ritmora
