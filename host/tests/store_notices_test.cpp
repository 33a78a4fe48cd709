/*
 * Checks when trouble with the store reaches the notifier, and how often. A notice raised before
 * delivery is attached has to wait for it, and a save that fails, recovers and fails again is told
 * once.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "notifications/notice_delivery.h"
#include "notifications/store_notices.h"

namespace ritmora {
namespace {

class RecordingNotifier : public Notifier {
public:
    void deliver(const Notice& notice) override {
        // Lets deliver run on another thread than the test's.
        std::lock_guard lock(mutex);
        bodies.push_back(notice.title + ": " + notice.body);
    }
    void cancel() override {}

    std::mutex mutex;
    std::vector<std::string> bodies;
};

TEST(StoreNotices, ToldBeforeDeliveryWaitAndASaveFailureIsToldOnceARun) {
    RecordingNotifier notifier;
    StoreNotices notices("Ritmora", "/data/app.ritmora.tracker");
    // The store reads its file while the window comes up, before notices can go out.
    notices.setAside("/data/app.ritmora.tracker/store.bin.corrupt-20261222T101500");
    {
        // Closing this scope destroys the delivery before `bodies` is read without the lock, so
        // the test counts on everything queued having been handed over by then.
        NoticeDelivery delivery(notifier);
        notices.deliverThrough(delivery);
        notices.saveFailed("No space left on device");
        notices.saveRecovered();
        // This failure comes after a recovery and still adds no third body below.
        notices.saveFailed("No space left on device");
    }
    EXPECT_EQ(notifier.bodies,
              (std::vector<std::string>{
                  "Ritmora: Ritmora could not read your saved habits; the old file was kept as "
                  "store.bin.corrupt-20261222T101500",
                  "Ritmora: Ritmora could not save your changes in /data/app.ritmora.tracker (No space left on "
                  "device). They are kept while Ritmora runs and saved with the next change that can be.",
              }));
}

}  // namespace
}  // namespace ritmora
