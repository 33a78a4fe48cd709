#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "bridge/dispatcher.h"
#include "captured_reply.h"
#include "notifications/notification_operations.h"
#include "notifications/notifier.h"

namespace ritmora {
namespace {

// Blocks every delivery until released, like a notification daemon that does not answer.
class StuckNotifier : public Notifier {
public:
    void deliver(const Notice& notice) override {
        std::unique_lock lock(mutex);
        delivered.push_back(notice);
        changed.notify_all();
        changed.wait(lock, [this] { return released; });
    }
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    bool waitForNotices(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return delivered.size() >= count; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Notice> delivered;
    bool released = false;
};

class Notifications : public ::testing::Test {
protected:
    Notifications() { registerNotificationOperations(dispatcher, notifier); }
    ~Notifications() override { notifier.release(); }

    testing::Answer send(const std::string& cmd, const Json& args = Json::object()) {
        return testing::sendCall(dispatcher, "k", cmd, args).wait();
    }

    StuckNotifier notifier;  // declared first: the delivery thread inside the dispatcher goes first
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
    const auto unsupported = send("notificationCreateChannel", {{"id", "x"}});
    EXPECT_EQ(unsupported.value, "Command notificationCreateChannel not found");
}

TEST_F(Notifications, ShowAnswersBeforeASlowDeliveryEnds) {
    const auto first = send("notificationShow", {{"options", {{"title", "Ritmora"}, {"body", "Welcome to Ritmora!"}}}});
    EXPECT_TRUE(first.ok);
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
    for (const Json& args : {Json::object(), Json{{"options", "Ritmora"}}, Json{{"options", {{"body", "x"}}}},
                             Json{{"options", {{"title", "t"}, {"body", 3}}}}}) {
        const auto answer = send("notificationShow", args);
        EXPECT_FALSE(answer.ok) << args;
        EXPECT_TRUE(answer.value.get<std::string>().starts_with("invalid args")) << answer.value;
    }
    EXPECT_TRUE(notifier.delivered.empty());
}

}  // namespace
}  // namespace ritmora
