/*
 * Feeds byte strings through repairUtf8 and compares the results with exact expected bytes.
 * Well-formed text has to come back unchanged, while broken text has U+FFFD in place of its bad
 * parts. The cases share one table, and a mismatch is reported with its label without stopping the
 * rest.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "assets/utf8_repair.h"

namespace ritmora {
namespace {

std::string repaired(std::string_view text) {
    return repairUtf8(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// One U+FFFD for each maximal ill-formed part, as the Unicode standard recommends and as
// browsers decode.
TEST(Utf8Repair, ReplacesEachIllFormedPartOnce) {
    const std::string R = "\xEF\xBF\xBD";
    struct Case {
        const char* what;
        std::string in;
        std::string out;
    };
    // A truncated but valid prefix is one part: E2 82 before z gives one R. E0 80 80 gives three,
    // because E0 needs A0 to BF next, so no byte can join another.
    const Case cases[] = {
        {"ASCII", "plain <p>", "plain <p>"},
        {"two, three and four bytes", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8C\xB1",
         "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8C\xB1"},
        {"lowest and highest scalars", "\xE0\xA0\x80 \xF4\x8F\xBF\xBF", "\xE0\xA0\x80 \xF4\x8F\xBF\xBF"},
        {"Latin-1 byte", "Caf\xE9!", "Caf" + R + "!"},
        {"lone continuation", "a\x80z", "a" + R + "z"},
        {"overlong two bytes", "\xC0\xAF\xC1\xBF", R + R + R + R},
        {"overlong three bytes, E0 80", "\xE0\x80\x80", R + R + R},
        {"overlong three bytes, E0 9F", "\xE0\x9F\xBF", R + R + R},
        {"overlong four bytes", "\xF0\x8F\xBF\xBF", R + R + R + R},
        {"surrogate", "\xED\xA0\x80", R + R + R},
        {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
        {"never a lead byte", "\xF5\xFF", R + R},
        {"cut short, then ASCII", "\xE2\x82z", R + "z"},
        {"cut short at the end", "\xF0\x9F\x8C", R},
    };
    for (const auto& c : cases) EXPECT_EQ(repaired(c.in), c.out) << c.what;
}

}  // namespace
}  // namespace ritmora
