/*
 * Examines raw JSON text before nlohmann parses it, so that input the parser would refuse or cut
 * short is repaired or answered with a Failure. parseUntrustedJson checks depth and NUL bytes
 * first, then repairs surrogates and parses. The scanners do not validate: malformed text passes
 * through them and is reported by the parser.
 */
#include "util/json_text.h"

#include <optional>

#include "util/ascii.h"

namespace ritmora {
namespace {

// Six characters, like the escape it replaces, so repaired text is exactly as long as its input.
constexpr std::string_view kReplacementEscape = "\\ufffd";

// The code unit of a "\uXXXX" escape starting at `at`, if there is a well-formed one.
std::optional<unsigned> escapedCodeUnit(std::string_view text, std::size_t at) {
    // The length check also covers a start beyond the end, so callers may look ahead without
    // checking.
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const int digit = ascii::hexValue(text[i]);
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return value;
}

bool isHighSurrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::string repairLoneSurrogates(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // A lone backslash at the very end is copied as it is and left for the parser to refuse.
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out.push_back(text[i++]);
            continue;
        }
        const auto unit = escapedCodeUnit(text, i);
        if (!unit) {
            // Any other escape is copied whole, so "\\ud800" stays an escaped backslash.
            out.append(text.substr(i, 2));
            i += 2;
            continue;
        }
        if (isHighSurrogate(*unit)) {
            const auto next = escapedCodeUnit(text, i + 6);
            if (next && isLowSurrogate(*next)) {
                out.append(text.substr(i, 12));
                i += 12;
                continue;
            }
            out.append(kReplacementEscape);
        } else if (isLowSurrogate(*unit)) {
            out.append(kReplacementEscape);
        } else {
            out.append(text.substr(i, 6));
        }
        // Skips only the escape just handled. After a high surrogate without its partner, an
        // escape that follows is examined on its own in the next round.
        i += 6;
    }
    return out;
}

// A loop rather than recursion, so deep input cannot exhaust the stack. In [{"a":"]"},[]] the
// quoted bracket is ignored and the result is 2. Bracket kinds are not matched against each other.
std::size_t nestingDepth(std::string_view text) {
    std::size_t depth = 0, deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character, so \" does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                break;
            case '[':
            case '{':
                if (++depth > deepest) deepest = depth;
                break;
            case ']':
            case '}':
                // Without the guard, a stray closing bracket would wrap the unsigned depth to a
                // huge value.
                if (depth > 0) --depth;
                break;
            default:
                break;
        }
    }
    return deepest;
}

Result<nlohmann::json> parseUntrustedJson(std::string_view text) {
    if (nestingDepth(text) > kMaxJsonDepth)
        return Failure{"JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"};
    // nlohmann stops at a NUL byte as if the text ended there; JSON has no raw NUL anywhere.
    if (text.find('\0') != std::string_view::npos) return Failure{"JSON text holds a NUL byte"};
    try {
        return nlohmann::json::parse(repairLoneSurrogates(text));
    } catch (const nlohmann::json::exception& e) {
        return Failure{e.what()};
    }
}

}  // namespace ritmora
