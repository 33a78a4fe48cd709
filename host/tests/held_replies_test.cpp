#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bridge/held_replies.h"

namespace ritmora {
namespace {

using Clock = HeldReplies::Clock;
using namespace std::chrono_literals;

const Clock::time_point kStart{};

// Each case holds "[1,2,3]" at the start, then fetches in order; one fetch is a token and a
// time after the start, with what it should get.
struct Fetch {
    std::string token;  // "held" for the token the hold gave
    Clock::duration after;
    std::optional<std::string> expected;
};

struct Case {
    const char* name;
    std::vector<Fetch> fetches;
};

class HeldRepliesTakes : public testing::TestWithParam<Case> {};

TEST_P(HeldRepliesTakes, GivesTheTextOnceWhileItLives) {
    HeldReplies replies;
    const std::string token = replies.hold("[1,2,3]", kStart);
    for (const auto& fetch : GetParam().fetches) {
        const std::string asked = fetch.token == "held" ? token : fetch.token;
        EXPECT_EQ(replies.take(asked, kStart + fetch.after), fetch.expected) << asked;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeldRepliesTakes,
    testing::Values(Case{"FetchedOnce", {{"held", 1ms, "[1,2,3]"}}},
                    Case{"SecondFetchRefused", {{"held", 1ms, "[1,2,3]"}, {"held", 2ms, std::nullopt}}},
                    Case{"UnknownToken",
                         {{"0123456789abcdef0123456789abcdef", 1ms, std::nullopt}, {"", 1ms, std::nullopt}}},
                    // A wrong guess does not use up the real token.
                    Case{"GuessThenOwner", {{"x", 1ms, std::nullopt}, {"held", 2ms, "[1,2,3]"}}},
                    Case{"JustInTime", {{"held", HeldReplies::kLifetime - 1ms, "[1,2,3]"}}},
                    Case{"Expired", {{"held", HeldReplies::kLifetime, std::nullopt}}}),
    [](const testing::TestParamInfo<Case>& test) { return test.param.name; });

TEST(HeldReplies, DropExpiredFreesOnlyWhatOutlivedItsTime) {
    HeldReplies replies;
    const std::string early = replies.hold("early", kStart);
    const std::string late = replies.hold("late", kStart + 5s);
    replies.dropExpired(kStart + HeldReplies::kLifetime);
    // Taken before its own expiry, so only the drop can have removed the early one.
    EXPECT_EQ(replies.take(early, kStart), std::nullopt);
    EXPECT_EQ(replies.take(late, kStart + 6s), "late");
}

TEST(HeldReplies, TokensAreFreshAndFitAUrlPath) {
    HeldReplies replies;
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string token = replies.hold("x", kStart);
        EXPECT_EQ(token.size(), 32U);
        EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
        EXPECT_TRUE(seen.insert(token).second) << token;
    }
}

TEST(HeldReplies, RefusesATokenThatCameUpTwice) {
    HeldReplies replies([] { return std::string("same"); });
    replies.hold("first", kStart);
    EXPECT_THROW(replies.hold("second", kStart), std::logic_error);
    EXPECT_EQ(replies.take("same", kStart), "first");
}

}  // namespace
}  // namespace ritmora
