/*
 * Sends application information commands through a Dispatcher and compares the answers with the
 * AppContext that the operations were registered with.
 */
#include <gtest/gtest.h>

#include "appinfo/app_info_operations.h"
#include "bridge/dispatcher.h"
#include "captured_reply.h"
#include "config/app_context.h"

namespace ritmora {
namespace {

TEST(AppInfo, AnswersFromTheContext) {
    AppContext context;
    context.config.productName = "Ritmora";
    context.config.identifier = "org.example.ritmora";
    // The parts 2, 10 and 3 must come out as 2.10.3; the empty preRelease and build add no
    // separator or suffix.
    context.config.version = {.major = 2, .minor = 10, .patch = 3, .preRelease = {}, .build = {}};
    Dispatcher dispatcher(resolvedAccessRights(), "k");
    registerAppInfoOperations(dispatcher, context);

    struct Case {
        const char* cmd;
        bool ok;
        Json value;
    };
    // The two failures have different causes: appRegisterListener is granted but has no handler,
    // whereas appExit has no grant and gets the ACL text.
    const Case cases[] = {
        {"appName", true, "Ritmora"},
        {"appVersion", true, "2.10.3"},
        {"appIdentifier", true, "org.example.ritmora"},
        {"appSupportsMultipleWindows", true, false},
        {"appRegisterListener", false, "Command appRegisterListener not found"},
        {"appExit", false, "Command appExit not allowed by ACL"},
    };
    for (const auto& c : cases) {
        const auto answer = testing::sendCall(dispatcher, "k", c.cmd, Json::object()).wait();
        EXPECT_EQ(answer.ok, c.ok) << c.cmd;
        EXPECT_EQ(answer.value, c.value) << c.cmd;
    }
}

}  // namespace
}  // namespace ritmora
