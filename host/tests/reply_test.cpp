#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/call.h"
#include "bridge/dispatcher.h"
#include "captured_reply.h"

namespace ritmora {
namespace {

// Every answer a sink was given, in order, as the text it got, safe to fill from several threads.
struct Seen {
    bool ok = false;
    std::string text;
};

class Answers {
public:
    // The sink captures `this`, so the replies made here must be gone before this object is. The
    // tests declare it ahead of them.
    Reply reply() {
        return Reply([this](bool ok, std::string text) {
            const std::lock_guard lock(mutex_);
            seen_.push_back({ok, std::move(text)});
        });
    }
    // Returns a copy made under the lock, so the caller can look through it while other threads
    // still answer.
    std::vector<Seen> seen() {
        const std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    std::mutex mutex_;
    std::vector<Seen> seen_;
};

TEST(Reply, KeepsTheFirstAnswerOnly) {
    struct Case {
        const char* what;
        void (*answer)(const Reply&);
        bool ok;
        std::string text;  // values as JSON text, errors as their message
    };
    const Case cases[] = {
        {"resolve, then reject",
         [](const Reply& r) {
             r.resolve(1);
             r.reject("late");
         },
         true, "1"},
        {"reject, then resolve",
         [](const Reply& r) {
             r.reject("first");
             r.resolve(2);
         },
         false, "first"},
        {"resolve twice",
         [](const Reply& r) {
             r.resolve("a");
             r.resolve("b");
         },
         true, R"("a")"},
        {"second answer through a copy",
         [](const Reply& r) {
             const Reply copy = r;  // NOLINT(performance-unnecessary-copy-initialization): the copy is the case
             copy.resolve(3);
             r.reject("late");
         },
         true, "3"},
        {"text, then a value",
         [](const Reply& r) {
             r.resolveText(R"([{"b":1, "a":"\u00e9"}, true])");
             r.resolve(4);
         },
         true, R"([{"b":1, "a":"\u00e9"}, true])"},
        {"reject, then text",
         [](const Reply& r) {
             r.reject("first");
             r.resolveText("[null,false]");
         },
         false, "first"},
        {"a value's text is compact, invalid UTF-8 replaced",
         [](const Reply& r) {
             r.resolve(Json{{"b", {1, 2}}, {"a", "x\xff"}});
         },
         true, "{\"a\":\"x\xef\xbf\xbd\",\"b\":[1,2]}"},
    };
    for (const auto& c : cases) {
        Answers answers;
        c.answer(answers.reply());
        const auto seen = answers.seen();
        ASSERT_EQ(seen.size(), 1u) << c.what;
        EXPECT_EQ(seen[0].ok, c.ok) << c.what;
        EXPECT_EQ(seen[0].text, c.text) << c.what;
    }
}

TEST(Reply, RejectsWhenTheLastCopyGoesUnanswered) {
    Answers answers;
    std::optional<Reply> kept;
    {
        const Reply reply = answers.reply();
        kept = reply;
    }
    EXPECT_TRUE(answers.seen().empty()) << "a copy still holds the call";
    kept.reset();
    const auto seen = answers.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].ok);
    EXPECT_EQ(seen[0].text, Reply::kUnanswered);

    Answers answered;
    answered.reply().resolve(7);  // answered and dropped at once: nothing more arrives
    EXPECT_EQ(answered.seen().size(), 1u);
}

TEST(Reply, RacingAnswersReachTheSinkOnce) {
    for (int round = 0; round < 50; ++round) {
        Answers answers;
        {
            const Reply reply = answers.reply();
            std::vector<std::jthread> threads;
            threads.reserve(8);
            for (int i = 0; i < 8; ++i) threads.emplace_back([reply, i] { reply.resolve(i); });
        }
        ASSERT_EQ(answers.seen().size(), 1u) << "round " << round;
    }
}

TEST(Reply, AnOperationThatKeepsNoReplyStillAnswersThePage) {
    Dispatcher dispatcher(resolvedAccessRights(), "0123456789abcdefghij");
    // The Reply is taken by value and dies unanswered when the handler returns.
    dispatcher.addProgramCommand("forgetful", [](const Json&, const CallerInfo&, Reply) {});
    auto captured = testing::sendCall(dispatcher, "0123456789abcdefghij", "forgetful", Json::object());
    const auto answer = captured.wait();
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, Reply::kUnanswered);
}

}  // namespace
}  // namespace ritmora
