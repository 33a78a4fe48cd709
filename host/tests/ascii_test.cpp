/*
 * Runs one table of characters through the ascii helpers and compares class, case mapping and hex
 * value, so that the helpers are also checked against each other on the same input.
 */
#include <gtest/gtest.h>

#include <string>

#include "util/ascii.h"

namespace ritmora {
namespace {

TEST(Ascii, ClassifiesAndMapsOnlyAsciiLetters) {
    struct Case {
        char c;
        bool digit, alpha;
        char lower, upper;
        int hex;
    };
    // The punctuation rows are the direct neighbours of the ranges: / and : enclose the digits, @
    // and [ the capitals, ` and { the small letters. A bound that is off by one would show here.
    const Case cases[] = {
        {'0', true, false, '0', '0', 0},
        {'9', true, false, '9', '9', 9},
        {'a', false, true, 'a', 'A', 10},
        {'F', false, true, 'f', 'F', 15},
        {'g', false, true, 'g', 'G', -1},
        {'Z', false, true, 'z', 'Z', -1},
        {'@', false, false, '@', '@', -1},
        {'[', false, false, '[', '[', -1},
        {'`', false, false, '`', '`', -1},
        {'{', false, false, '{', '{', -1},
        {'/', false, false, '/', '/', -1},
        {':', false, false, ':', ':', -1},
        {'\0', false, false, '\0', '\0', -1},
        // UTF-8 bytes are negative chars: never letters, never changed ("é" is C3 A9).
        {'\xC3', false, false, '\xC3', '\xC3', -1},
        {'\xA9', false, false, '\xA9', '\xA9', -1},
    };
    for (const auto& c : cases) {
        // The number is printed because a zero or a lone UTF-8 byte would be unreadable in a
        // message.
        const std::string what = "char " + std::to_string(static_cast<int>(c.c));
        EXPECT_EQ(ascii::isDigit(c.c), c.digit) << what;
        EXPECT_EQ(ascii::isAlpha(c.c), c.alpha) << what;
        EXPECT_EQ(ascii::isAlnum(c.c), c.digit || c.alpha) << what;
        EXPECT_EQ(ascii::toLower(c.c), c.lower) << what;
        EXPECT_EQ(ascii::toUpper(c.c), c.upper) << what;
        EXPECT_EQ(ascii::hexValue(c.c), c.hex) << what;
        // The test is >= 0 because the digit 0 has the hex value 0 and is still a hex digit.
        EXPECT_EQ(ascii::isHexDigit(c.c), c.hex >= 0) << what;
    }
}

}  // namespace
}  // namespace ritmora
