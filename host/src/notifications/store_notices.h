#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "notifications/notifier.h"
#include "store/store_events.h"

namespace ritmora {

class NoticeDelivery;

// Tells the user with a desktop notice what happened to the saved habits, so an empty board
// or a lost tick never goes unexplained. The store may report before the notices can go out
// (it reads its file while the window comes up); those wait for deliverThrough.
class StoreNotices final : public StoreEvents {
public:
    StoreNotices(std::string title, std::filesystem::path dataDirectory);

    // `delivery` must outlive every later report.
    void deliverThrough(NoticeDelivery& delivery);

    void setAside(const std::filesystem::path& keptAs) override;
    // Told once a run: a save that fails again after recovering is in the log only.
    void saveFailed(const std::string& message) override;
    void saveRecovered() override {}

private:
    void tell(std::string body);

    const std::string title_;
    const std::filesystem::path dataDirectory_;
    std::mutex mutex_;
    NoticeDelivery* delivery_ = nullptr;
    std::vector<Notice> waiting_;
    bool saveFailureTold_ = false;
};

}  // namespace ritmora
