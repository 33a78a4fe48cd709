/*
 * Splits a version text and checks each piece: the build part is cut off at the first plus, the
 * pre-release part at the first dash of what is left, and the remaining core must be three dotted
 * numbers. The checkers throw through reject with the whole text in the message, so a returned
 * version has passed them all. text() joins the pieces again.
 */
#include "config/semantic_version.h"

#include <charconv>
#include <stdexcept>

#include "util/ascii.h"

namespace ritmora {
namespace {

bool isIdentifierChar(char c) { return ascii::isAlnum(c) || c == '-'; }

[[noreturn]] void reject(std::string_view text, std::string_view why) {
    throw std::runtime_error("invalid semantic version \"" + std::string(text) + "\": " + std::string(why));
}

unsigned parseNumber(std::string_view whole, std::string_view part) {
    if (part.empty()) reject(whole, "empty number");
    if (part.size() > 1 && part.front() == '0') reject(whole, "leading zero");
    unsigned value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (error == std::errc::result_out_of_range) reject(whole, "number too large");
    // from_chars stops at the first character that is not a digit, so "1x" parses as 1 without an
    // error; only comparing end with the end of part catches the rest.
    if (error != std::errc() || end != part.data() + part.size()) reject(whole, "not a number");
    return value;
}

// Dot-separated, non-empty identifiers; numeric ones in a pre-release carry no leading zero.
void checkIdentifiers(std::string_view whole, std::string_view list, bool numericMustBeCanonical) {
    while (true) {
        const std::size_t dot = list.find('.');
        const std::string_view identifier = list.substr(0, dot);
        if (identifier.empty()) reject(whole, "empty identifier");
        bool numeric = true;
        for (char c : identifier) {
            if (!isIdentifierChar(c)) reject(whole, "invalid character");
            numeric = numeric && ascii::isDigit(c);
        }
        // With the flag set, 007 is refused, while 0 passes as a single digit and 0a7 because it
        // holds a letter.
        if (numericMustBeCanonical && numeric && identifier.size() > 1 && identifier.front() == '0')
            reject(whole, "leading zero");
        if (dot == std::string_view::npos) return;
        // A trailing dot, as in "rc.", leaves an empty list here, which the next round refuses as
        // an empty identifier.
        list.remove_prefix(dot + 1);
    }
}

}  // namespace

SemanticVersion parseSemanticVersion(std::string_view text) {
    SemanticVersion version;
    std::string_view core = text;
    // The build is cut off first because it may hold dashes: in "1.0.0+a-b" the dash does not
    // start a pre-release.
    if (const auto plus = core.find('+'); plus != std::string_view::npos) {
        version.build = core.substr(plus + 1);
        checkIdentifiers(text, version.build, false);
        core = core.substr(0, plus);
    }
    if (const auto dash = core.find('-'); dash != std::string_view::npos) {
        version.preRelease = core.substr(dash + 1);
        checkIdentifiers(text, version.preRelease, true);
        core = core.substr(0, dash);
    }
    const auto first = core.find('.');
    const auto second = first == std::string_view::npos ? first : core.find('.', first + 1);
    if (second == std::string_view::npos || core.find('.', second + 1) != std::string_view::npos)
        reject(text, "expected three numbers");
    // For "1.20.3" first is 1 and second is 4, so minor is the two characters from index 2.
    version.major = parseNumber(text, core.substr(0, first));
    version.minor = parseNumber(text, core.substr(first + 1, second - first - 1));
    version.patch = parseNumber(text, core.substr(second + 1));
    return version;
}

std::string SemanticVersion::text() const {
    std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (!preRelease.empty()) out += "-" + preRelease;
    if (!build.empty()) out += "+" + build;
    return out;
}

}  // namespace ritmora
