/*
 * Checks what happens to a message from the page on its way through the Dispatcher: parsing, the
 * key, the types of cmd and args, the command lookup and the answer. In the Messages fixture,
 * call() builds the message text and send() dispatches it from the main window and waits for the
 * reply. The echo command returns its args, which shows what a handler receives after parsing. A
 * separate test covers the Z85 encoding and the generated run keys.
 */
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <stdexcept>
#include <string>

#include "bridge/dispatcher.h"
#include "bridge/run_key.h"
#include "captured_reply.h"
#include "program/greet.h"
#include "util/json_text.h"

namespace ritmora {
namespace {

using testing::CapturedReply;
using testing::kMainWindow;

TEST(RunKey, EncodesZ85AndDrawsFreshKeys) {
    // The reference vector of the Z85 definition.
    const std::array<std::uint8_t, 8> hello = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
    EXPECT_EQ(encodeZ85(hello), "HelloWorld");
    // Z85 turns each four bytes into five characters, so 8 bytes give 10, and a length such as 3
    // is refused instead of padded.
    EXPECT_THROW(encodeZ85(std::array<std::uint8_t, 3>{}), std::invalid_argument);

    std::set<std::string> keys;
    for (int i = 0; i < 8; ++i) {
        const std::string key = generateRunKey();
        EXPECT_EQ(key.size(), 20u);
        // None of these characters belongs to the Z85 alphabet. Quotes and backslashes in
        // particular would need escaping once a key is placed inside quoted text.
        EXPECT_EQ(key.find_first_of("\"\\' ,;`_~|"), std::string::npos) << key;
        keys.insert(key);
    }
    // The set drops duplicates, so a size of 8 means that no key was drawn twice.
    EXPECT_EQ(keys.size(), 8u);
}

class Messages : public ::testing::Test {
protected:
    // The same key is written out in call() and in several messages below, so all of them must
    // change together.
    Messages() : dispatcher(resolvedAccessRights(), "0123456789abcdefghij") {
        registerProgramCommands(dispatcher);
        dispatcher.addProgramCommand("echo",
                                     [](const Json& args, const CallerInfo&, Reply reply) { reply.resolve(args); });
    }

    testing::Answer send(std::string_view message) {
        CapturedReply captured;
        dispatcher.dispatch(message, kMainWindow, captured.reply());
        return captured.wait();
    }

    static std::string call(const std::string& cmd, const std::string& args) {
        // Both arguments are pasted in without escaping, so args must already be JSON text. That
        // is also what lets a test pass in broken JSON.
        return R"({"key":"0123456789abcdefghij","cmd":")" + cmd + R"(","args":)" + args + "}";
    }

    Dispatcher dispatcher;
};

TEST_F(Messages, RejectsAnythingButAWellFormedCall) {
    const std::string deep = std::string(10000, '[') + std::string(10000, ']');
    struct Case {
        const char* what;
        std::string message;
        const char* error;  // part of the rejection text
    };
    // The truncated message is cut after 30 characters, just behind the comma that follows the
    // key. The wrong key differs only in the case of its last letter. The oversized message is one
    // byte over the cap and consists of spaces, so getting "too large" and not a parse error shows
    // that the size is checked before parsing.
    const Case cases[] = {
        {"not JSON", "{key:1}", "invalid message: "},
        {"truncated", call("echo", "{").substr(0, 30), "invalid message: "},
        {"not an object", R"(["echo"])", "not a JSON object"},
        {"missing key", R"({"cmd":"echo","args":{}})", "missing or wrong key"},
        {"wrong key", R"({"key":"0123456789abcdefghiJ","cmd":"echo","args":{}})", "missing or wrong key"},
        {"key of another type", R"({"key":12,"cmd":"echo","args":{}})", "missing or wrong key"},
        {"missing cmd", R"({"key":"0123456789abcdefghij","args":{}})", "`cmd` must be a string"},
        {"cmd not text", R"({"key":"0123456789abcdefghij","cmd":["echo"],"args":{}})", "`cmd` must be a string"},
        {"args not an object", call("echo", "[1]"), "`args` must be an object"},
        {"10,000-deep nesting", call("echo", R"({"v":)" + deep + "}"), "nested deeper than"},
        {"invalid UTF-8", call("echo", "{\"v\":\"\xff\"}"), "invalid message: "},
        {"megabytes over the cap", std::string(Dispatcher::kMaxMessageBytes + 1, ' '), "too large"},
        {"unknown command", call("nosuch", "{}"), "Command nosuch not found"},
    };
    for (const auto& c : cases) {
        const auto answer = send(c.message);
        EXPECT_FALSE(answer.ok) << c.what;
        EXPECT_NE(answer.value.get<std::string>().find(c.error), std::string::npos) << c.what << ": " << answer.value;
    }
}

TEST_F(Messages, AcceptsWhatThePageCanLegitimatelySend) {
    // 5,242,880 characters, which must still fit under kMaxMessageBytes together with the rest of
    // the message.
    const std::string big(5u << 20, 'x');
    struct Case {
        const char* what;
        std::string message;
        Json expected;
    };
    // A lone surrogate has no UTF-8 form and becomes U+FFFD, while a proper pair becomes one
    // four-byte character. The message object and args use up two levels of nesting, so
    // kMaxJsonDepth - 2 brackets reach the cap exactly.
    const Case cases[] = {
        {"lone surrogate",
         call("echo", R"({"v":"a\ud800b"})"),
         {{"v",
           "a\xEF\xBF\xBD"
           "b"}}},
        {"surrogate pair", call("echo", R"({"v":"\ud83d\ude00"})"), {{"v", "\xF0\x9F\x98\x80"}}},
        {"no args member", R"({"key":"0123456789abcdefghij","cmd":"echo"})", Json::object()},
        {"5 MB string", call("echo", R"({"v":")" + big + R"("})"), {{"v", big}}},
        {"nesting at the cap",
         call("echo", R"({"v":)" + std::string(kMaxJsonDepth - 2, '[') + std::string(kMaxJsonDepth - 2, ']') + "}"),
         nullptr},
    };
    for (const auto& c : cases) {
        const auto answer = send(c.message);
        EXPECT_TRUE(answer.ok) << c.what << ": " << answer.value.dump().substr(0, 200);
        // The nesting row has null here, which means that only the success of the call is checked.
        if (!c.expected.is_null()) {
            EXPECT_EQ(answer.value, c.expected) << c.what;
        }
    }
}

TEST_F(Messages, GreetsByName) {
    struct Case {
        const char* args;
        bool ok;
        const char* start;
    };
    // An empty name is still a string and is accepted; an absent, numeric or null one is rejected
    // with the argument and the command named.
    const Case cases[] = {
        {R"({"name":"Ada"})", true, "Hello, Ada! "},
        {R"({"name":""})", true, "Hello, ! "},
        {R"({})", false, "invalid args `name` for command `greet`: "},
        {R"({"name":7})", false, "invalid args `name` for command `greet`: "},
        {R"({"name":null})", false, "invalid args `name` for command `greet`: "},
    };
    for (const auto& c : cases) {
        const auto answer = send(call("greet", c.args));
        EXPECT_EQ(answer.ok, c.ok) << c.args;
        const auto text = answer.value.get<std::string>();
        EXPECT_TRUE(text.starts_with(c.start)) << c.args << ": " << text;
        if (c.ok) {
            // Ten characters beyond the greeting prove that a sentence follows without tying the
            // test to its wording.
            EXPECT_GT(text.size(), std::string(c.start).size() + 10) << "the sentence after the name is missing";
        }
    }
}

TEST_F(Messages, AThrowingOperationStillAnswersOnce) {
    // Throws without touching its reply, so the dispatcher has to turn the exception text into the
    // rejection.
    dispatcher.addProgramCommand(
        "broken", [](const Json&, const CallerInfo&, Reply) { throw std::runtime_error("the disk is on fire"); });
    // Throws after resolving. The first answer must stand, and the exception must not replace it
    // or add a second one.
    dispatcher.addProgramCommand("late", [](const Json&, const CallerInfo&, Reply reply) {
        reply.resolve("done");
        throw std::runtime_error("after the answer");
    });
    struct Case {
        const char* cmd;
        bool ok;
        Json value;
    };
    const Case cases[] = {
        {"broken", false, "the disk is on fire"},
        {"late", true, "done"},
    };
    for (const auto& c : cases) {
        const auto answer = send(call(c.cmd, "{}"));
        EXPECT_EQ(answer.ok, c.ok) << c.cmd;
        EXPECT_EQ(answer.value, c.value) << c.cmd;
    }
}

}  // namespace
}  // namespace ritmora
