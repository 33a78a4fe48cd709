/*
 * Turns store reports into notices and keeps them in a list until a delivery is attached; from
 * then on each goes straight to that delivery. One mutex guards the pointer, the list and the
 * told-once flag, and it is released before anything is posted.
 */
#include "notifications/store_notices.h"

#include "notifications/notice_delivery.h"

namespace ritmora {

StoreNotices::StoreNotices(std::string title, std::filesystem::path dataDirectory)
    : title_(std::move(title)), dataDirectory_(std::move(dataDirectory)) {}

void StoreNotices::deliverThrough(NoticeDelivery& delivery) {
    std::vector<Notice> waiting;
    {
        std::lock_guard lock(mutex_);
        // Setting the pointer and emptying the list under one lock leaves no gap: a concurrent
        // tell either joins this batch or sees the pointer.
        delivery_ = &delivery;
        waiting.swap(waiting_);
    }
    for (auto& notice : waiting) delivery.post(std::move(notice));
}

void StoreNotices::setAside(const std::filesystem::path& keptAs) {
    tell("Ritmora could not read your saved habits; the old file was kept as " + keptAs.filename().string());
}

void StoreNotices::saveFailed(const std::string& message) {
    {
        std::lock_guard lock(mutex_);
        // The lock ends with this block because tell takes the same non-recursive mutex.
        if (saveFailureTold_) return;
        saveFailureTold_ = true;
    }
    tell("Ritmora could not save your changes in " + dataDirectory_.string() + " (" + message +
         "). They are kept while Ritmora runs and saved with the next change that can be.");
}

void StoreNotices::tell(std::string body) {
    Notice notice{.title = title_, .body = std::move(body)};
    std::unique_lock lock(mutex_);
    if (!delivery_) return waiting_.push_back(std::move(notice));
    NoticeDelivery& delivery = *delivery_;
    lock.unlock();
    delivery.post(std::move(notice));
}

}  // namespace ritmora
