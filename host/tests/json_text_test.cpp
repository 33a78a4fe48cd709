/*
 * Checks the JSON helpers that deal with raw text: repairing lone surrogate escapes, measuring
 * nesting depth, and refusing input with NUL bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "util/json_text.h"

namespace ritmora {
namespace {

TEST(JsonText, RepairsOnlyLoneSurrogates) {
    struct Case {
        const char* in;
        const char* out;
    };
    // In the fourth case the first high surrogate has no low one after it, so only that one is
    // replaced. An escaped backslash before ud800 makes it plain text, and cut-off escapes pass
    // through unchanged.
    const Case cases[] = {
        {R"("\ud800")", R"("\ufffd")"},
        {R"("\udc00x")", R"("\ufffdx")"},
        {R"("\ud83d\ude00")", R"("\ud83d\ude00")"},
        {R"("\ud83d\ud83d\ude00")", R"("\ufffd\ud83d\ude00")"},
        {R"("\ud800\u0041")", R"("\ufffd\u0041")"},
        {R"("\\ud800")", R"("\\ud800")"},
        {R"("\u00e9\n")", R"("\u00e9\n")"},
        {R"("\ud80")", R"("\ud80")"},
        {R"("end\)", R"("end\)"},
    };
    for (const auto& c : cases) EXPECT_EQ(repairLoneSurrogates(c.in), c.out) << c.in;
}

TEST(JsonText, CountsNestingOutsideStrings) {
    // Object, array, object, array gives 4. Brackets inside strings do not count, and an escaped
    // quote does not end its string, so the next text gives 1.
    EXPECT_EQ(nestingDepth(R"({"a":[1,{"b":[]}]})"), 4u);
    EXPECT_EQ(nestingDepth(R"(["[[[[", "\"{{{"])"), 1u);
    EXPECT_EQ(nestingDepth("42"), 0u);
}

// nlohmann alone would read a text up to its first NUL byte and ignore the rest.
TEST(JsonText, RefusesATextWithANulByte) {
    using namespace std::string_literals;
    struct Case {
        std::string text;
        bool ok;
    };
    const Case cases[] = {
        {R"({"a":"\u0000"})", true},
        {"{\"a\":1}\0junk"s, false},
        {"1\0"s, false},
        {"[\"a\0b\"]"s, false},
    };
    for (const auto& c : cases) EXPECT_EQ(parseUntrustedJson(c.text).ok(), c.ok) << c.text.size() << " bytes";
}

}  // namespace
}  // namespace ritmora
