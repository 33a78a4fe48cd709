#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "bridge/dispatcher.h"
#include "captured_reply.h"
#include "notifications/notice_delivery.h"
#include "notifications/notification_operations.h"
#include "notifications/notifier.h"

namespace ritmora {
namespace {

// Blocks every delivery until released or cancelled, like a notification daemon that does
// not answer.
class StuckNotifier : public Notifier {
public:
    void deliver(const Notice& notice) override {
        std::unique_lock lock(mutex);
        // A delivery that begins after the cancel leaves no record, so the list holds just what
        // was handed over before it.
        if (cancelled) return;
        delivered.push_back(notice);
        // The notice is recorded before blocking, and this wakes waitForNotices, so a test can see
        // a delivery that is still in progress.
        changed.notify_all();
        // Waiting gives up the mutex, which lets release() and cancel() take it. Both flags stay
        // set, so one release also lets later deliveries through.
        changed.wait(lock, [this] { return released || cancelled; });
    }
    void cancel() override {
        std::lock_guard lock(mutex);
        cancelled = true;
        changed.notify_all();
    }
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    // Counts deliveries that have begun, not ended, and answers false after five seconds instead
    // of hanging the test.
    bool waitForNotices(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return delivered.size() >= count; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    // Tests read this without the mutex, so they must do it when no delivery can still be adding
    // to it.
    std::vector<Notice> delivered;
    bool released = false;
    bool cancelled = false;
};

class Notifications : public ::testing::Test {
protected:
    Notifications() { registerNotificationOperations(dispatcher, delivery); }
    // Runs before the members are destroyed, so a delivery still blocked is let go before
    // NoticeDelivery is torn down.
    ~Notifications() override { notifier.release(); }

    testing::Answer send(const std::string& cmd, const Json& args = Json::object()) {
        return testing::sendCall(dispatcher, "k", cmd, args).wait();
    }

    // The order matters: members are destroyed in reverse, so the dispatcher goes first and the
    // notifier outlives the delivery that refers to it.
    StuckNotifier notifier;
    NoticeDelivery delivery{notifier};
    Dispatcher dispatcher{resolvedAccessRights(), "k"};
};

TEST_F(Notifications, AnswersPermissionsAsGranted) {
    struct Case {
        const char* cmd;
        Json value;
    };
    const Case cases[] = {
        {"notificationPermissionQuery", true},
        {"notificationPermissionRequest", "granted"},
        {"notificationPending", Json::array()},
    };
    for (const auto& c : cases) {
        const auto answer = send(c.cmd);
        EXPECT_TRUE(answer.ok) << c.cmd;
        EXPECT_EQ(answer.value, c.value) << c.cmd;
    }
    // A command nobody registered still gets an answer, one that names the command, so the caller
    // is not left waiting.
    const auto unsupported = send("notificationCreateChannel", {{"id", "x"}});
    EXPECT_EQ(unsupported.value, "Command notificationCreateChannel not found");
}

TEST_F(Notifications, ShowAnswersBeforeASlowDeliveryEnds) {
    const auto first = send("notificationShow", {{"options", {{"title", "Ritmora"}, {"body", "Welcome to Ritmora!"}}}});
    EXPECT_TRUE(first.ok);
    // Without this wait the second call could be sent before anything is stuck, and the test would
    // prove nothing.
    ASSERT_TRUE(notifier.waitForNotices(1));
    // The first delivery is stuck; the next call must still be answered at once.
    const auto second =
        send("notificationShow", {{"options", {{"title", "Ritmora"}, {"body", "Welcome back to Ritmora!"}}}});
    EXPECT_TRUE(second.ok);

    notifier.release();
    ASSERT_TRUE(notifier.waitForNotices(2));
    EXPECT_EQ(notifier.delivered[0].title, "Ritmora");
    EXPECT_EQ(notifier.delivered[0].body, "Welcome to Ritmora!");
    EXPECT_EQ(notifier.delivered[1].body, "Welcome back to Ritmora!");
}

TEST_F(Notifications, RejectsMalformedOptions) {
    // In order: no options, options that are not an object, no title, and a body of the wrong
    // type.
    for (const Json& args : {Json::object(), Json{{"options", "Ritmora"}}, Json{{"options", {{"body", "x"}}}},
                             Json{{"options", {{"title", "t"}, {"body", 3}}}}}) {
        const auto answer = send("notificationShow", args);
        EXPECT_FALSE(answer.ok) << args;
        EXPECT_TRUE(answer.value.get<std::string>().starts_with("invalid args")) << answer.value;
    }
    EXPECT_TRUE(notifier.delivered.empty());
}

Notice numbered(int n) { return {.title = "Ritmora", .body = std::to_string(n)}; }

std::vector<std::string> bodies(const std::vector<Notice>& notices) {
    std::vector<std::string> out;
    out.reserve(notices.size());
    for (const auto& notice : notices) out.push_back(notice.body);
    return out;
}

TEST(NoticeDelivery, DropsNoticesBeyondTheQueueWhileTheDesktopIsStuck) {
    StuckNotifier notifier;
    {
        NoticeDelivery delivery(notifier, 2, std::chrono::milliseconds(50));
        delivery.post(numbered(1));
        // Notice 1 must have left the queue before the others are posted. Otherwise it could still
        // fill one of the two places, and 3 would be dropped as well.
        ASSERT_TRUE(notifier.waitForNotices(1));
        for (int n = 2; n <= 5; ++n) delivery.post(numbered(n));  // 2 and 3 wait, 4 and 5 find it full
        notifier.release();
        // Waiting for all three inside the block keeps the result independent of what the end of
        // the delivery does with queued notices.
        ASSERT_TRUE(notifier.waitForNotices(3));
    }
    EXPECT_EQ(bodies(notifier.delivered), (std::vector<std::string>{"1", "2", "3"}));
}

TEST(NoticeDelivery, StopGivesAStuckDesktopOnlyTheDeadline) {
    StuckNotifier notifier;
    NoticeDelivery delivery(notifier, NoticeDelivery::kCapacity, std::chrono::milliseconds(200));
    for (int n = 1; n <= 3; ++n) delivery.post(numbered(n));
    // Makes sure a delivery is blocked when stop() begins, with 2 and 3 behind it.
    ASSERT_TRUE(notifier.waitForNotices(1));

    const auto started = std::chrono::steady_clock::now();
    delivery.stop();
    const auto took = std::chrono::steady_clock::now() - started;
    // The lower bound sits below the 200 ms deadline to allow for timer slack, and the upper one
    // leaves room for a busy machine while still ruling out an endless wait.
    EXPECT_GE(took, std::chrono::milliseconds(150));
    EXPECT_LT(took, std::chrono::seconds(2));
    EXPECT_TRUE(notifier.cancelled);
    // The queued ones were dropped, not handed to a desktop that was told to give up.
    EXPECT_EQ(bodies(notifier.delivered), std::vector<std::string>{"1"});
    // A post after stop() must be dropped without blocking or reaching the notifier.
    delivery.post(numbered(4));
    EXPECT_EQ(notifier.delivered.size(), 1U);
}

TEST(NoticeDelivery, StopDeliversWhatIsQueuedWhenTheDesktopAnswers) {
    StuckNotifier notifier;
    // Released before anything is posted, so each delivery records its notice and returns at once.
    // The five seconds below are then a limit that stop() should not need.
    notifier.release();
    NoticeDelivery delivery(notifier, NoticeDelivery::kCapacity, std::chrono::seconds(5));
    for (int n = 1; n <= 5; ++n) delivery.post(numbered(n));
    delivery.stop();
    EXPECT_FALSE(notifier.cancelled);
    EXPECT_EQ(bodies(notifier.delivered), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
}

}  // namespace
}  // namespace ritmora
