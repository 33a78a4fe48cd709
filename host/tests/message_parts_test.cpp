#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/message_parts.h"

namespace ritmora {
namespace {

using Outcome = MessageParts::Outcome;

struct Step {
    std::string message;
    Outcome outcome;
    std::string complete = {};
};

struct Case {
    const char* name;
    std::vector<Step> steps;
};

class JoinsParts : public ::testing::TestWithParam<Case> {};

TEST_P(JoinsParts, InOrderOnly) {
    MessageParts parts(16);
    for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
        const Step& step = GetParam().steps[i];
        EXPECT_EQ(parts.take(step.message), step.outcome) << "step " << i;
        EXPECT_EQ(parts.complete(), step.complete) << "step " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    MessageParts, JoinsParts,
    ::testing::Values(
        Case{"whole", {{R"({"cmd":"a"})", Outcome::Whole}}},
        Case{"twoParts",
             {{"#1,0,2\n{\"cmd\"", Outcome::Pending}, {"#1,1,2\n:\"a\"}", Outcome::Complete, R"({"cmd":"a"})"}}},
        Case{"threePartsThenAnother",
             {{"#4,0,3\nab", Outcome::Pending},
              {"#4,1,3\n", Outcome::Pending},
              {"#4,2,3\ncd", Outcome::Complete, "abcd"},
              {"#5,0,2\nx", Outcome::Pending},
              {"#5,1,2\ny", Outcome::Complete, "xy"}}},
        // A reloaded page numbers its calls afresh: its first part replaces a call left unfinished.
        Case{"partZeroStartsAfresh",
             {{"#7,0,3\nold", Outcome::Pending},
              {"#1,0,2\nne", Outcome::Pending},
              {"#1,1,2\nw", Outcome::Complete, "new"}}},
        Case{"skipsAPart", {{"#1,0,3\na", Outcome::Pending}, {"#1,2,3\nc", Outcome::Refused}}},
        Case{"repeatsAPart",
             {{"#1,0,3\na", Outcome::Pending}, {"#1,0,3\na", Outcome::Pending}, {"#1,2,3\nc", Outcome::Refused}}},
        Case{"wrongId", {{"#1,0,2\na", Outcome::Pending}, {"#2,1,2\nb", Outcome::Refused}}},
        Case{"wrongCount", {{"#1,0,2\na", Outcome::Pending}, {"#1,1,3\nb", Outcome::Refused}}},
        Case{"laterPartFirst", {{"#1,1,2\nb", Outcome::Refused}}},
        Case{"indexPastCount", {{"#1,0,2\na", Outcome::Pending}, {"#1,2,2\nb", Outcome::Refused}}},
        Case{"oneOfOne", {{"#1,0,1\na", Outcome::Refused}}},
        Case{"malformedHeaders",
             {{"#", Outcome::Refused},
              {"#1,0,2", Outcome::Refused},
              {"#1,0\na", Outcome::Refused},
              {"#-1,0,2\na", Outcome::Refused},
              {"#1,x,2\na", Outcome::Refused},
              {"# 1,0,2\na", Outcome::Refused},
              {"#1,0,99999999999999999999999\na", Outcome::Refused}}},
        // After a refusal nothing of the dropped call is left to be completed.
        Case{"refusalDropsTheCall",
             {{"#1,0,3\na", Outcome::Pending}, {"#2,1,3\nb", Outcome::Refused}, {"#1,1,3\nb", Outcome::Refused}}},
        Case{"wholeMessageDropsTheCall",
             {{"#1,0,2\na", Outcome::Pending}, {"{}", Outcome::Whole}, {"#1,1,2\nb", Outcome::Refused}}},
        // The limit is 16 bytes of joined text.
        Case{"atTheLimit",
             {{"#1,0,2\n01234567", Outcome::Pending}, {"#1,1,2\n89abcdef", Outcome::Complete, "0123456789abcdef"}}},
        Case{"overTheLimit",
             {{"#1,0,2\n01234567", Outcome::Pending},
              {"#1,1,2\n89abcdefg", Outcome::Refused},
              {"#2,0,2\na", Outcome::Pending},
              {"#2,1,2\nb", Outcome::Complete, "ab"}}}),
    [](const ::testing::TestParamInfo<Case>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace ritmora
