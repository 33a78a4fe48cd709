/*
 * Passes notices from posting threads to one worker thread through a bounded queue. The mutex
 * guards the queue and both flags, and one condition variable serves both directions: post and
 * stop wake the worker, and the worker wakes stop after each delivery.
 */
#include "notifications/notice_delivery.h"

#include <exception>
#include <string>

#include "util/log.h"

namespace ritmora {

NoticeDelivery::NoticeDelivery(Notifier& notifier, std::size_t capacity, std::chrono::milliseconds stopDeadline)
    : notifier_(notifier), capacity_(capacity), stopDeadline_(stopDeadline), thread_([this] { deliverLoop(); }) {}

NoticeDelivery::~NoticeDelivery() { stop(); }

void NoticeDelivery::post(Notice notice) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return logError("notice dropped after exit began: " + notice.body);
        // The notice in delivery has already left the queue, so with a capacity of 8 up to nine
        // can be pending.
        if (queue_.size() >= capacity_)
            return logError("notice dropped, the desktop has not taken the ones before it: " + notice.body);
        queue_.push_back(std::move(notice));
    }
    changed_.notify_all();
}

void NoticeDelivery::stop() {
    std::size_t dropped = 0;
    {
        std::unique_lock lock(mutex_);
        if (!thread_.joinable()) return;
        stopping_ = true;
        changed_.notify_all();
        // Waiting releases the mutex so the worker can go on. An empty queue alone is not enough,
        // since the last notice may still be in delivery.
        const bool drained = changed_.wait_for(lock, stopDeadline_, [this] { return queue_.empty() && !delivering_; });
        if (!drained) {
            dropped = queue_.size() + (delivering_ ? 1 : 0);
            // Emptied so that the worker ends after its current delivery instead of starting the
            // next one.
            queue_.clear();
        }
    }
    if (dropped > 0) {
        notifier_.cancel();
        logError(std::to_string(dropped) + " notices dropped at exit: the desktop did not take them in time");
    }
    thread_.join();
}

void NoticeDelivery::deliverLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // The queue is empty here only when stopping, so notices queued before the stop still get
        // their turn.
        if (queue_.empty()) return;
        const Notice notice = std::move(queue_.front());
        queue_.pop_front();
        delivering_ = true;
        // Delivery runs unlocked, so a slow notifier blocks neither post nor the deadline in stop.
        lock.unlock();
        // The page never hears about a refused notice, so the log is the only trace.
        try {
            notifier_.deliver(notice);
        } catch (const std::exception& e) {
            logError(std::string("notice not delivered: ") + e.what());
        }
        lock.lock();
        delivering_ = false;
        changed_.notify_all();
    }
}

}  // namespace ritmora
