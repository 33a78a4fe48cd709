#include "links/url_scope.h"

#include <locale.h>  // NOLINT(modernize-deprecated-headers): newlocale is POSIX, not in <clocale>
#include <wctype.h>  // NOLINT(modernize-deprecated-headers): iswalnum_l is POSIX, not in <cwctype>

#include <optional>

#include "bridge/glob.h"
#include "util/ascii.h"

namespace ritmora {
namespace {

constexpr std::string_view kLinkPatterns[] = {"mailto:*", "tel:*", "http://*", "https://*"};
constexpr std::string_view kShellPrefixes[] = {"mailto:", "tel:", "http://", "https://"};

// Decodes one code point and advances `at`; nothing for ill-formed UTF-8.
std::optional<char32_t> nextCodePoint(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        length = 1;
        value = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return std::nullopt;
    }
    if (at + length > text.size()) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return std::nullopt;
        value = value << 6 | (byte(at + i) & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    at += length;
    return value;
}

// glibc's C.UTF-8 carries the full Unicode character classes, independent of the user's locale.
locale_t unicodeClasses() {
    static const locale_t classes = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    return classes;
}

bool isWordCharacter(char32_t c) {
    if (c < 0x80) return ascii::isAlnum(static_cast<char>(c)) || c == '_';
    const locale_t classes = unicodeClasses();
    return classes != nullptr && iswalnum_l(static_cast<wint_t>(c), classes) != 0;
}

// A line break or another control character would let one address carry a second one past
// the pattern ("*" matches them) to the default handler, which may split on it.
bool hasControlCharacter(std::string_view address) {
    for (std::size_t at = 0; at < address.size(); ++at) {
        const auto byte = static_cast<unsigned char>(address[at]);
        if (byte < 0x20 || byte == 0x7F) return true;
        // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F in UTF-8.
        if (byte == 0xC2 && at + 1 < address.size() && static_cast<unsigned char>(address[at + 1]) <= 0x9F &&
            static_cast<unsigned char>(address[at + 1]) >= 0x80)
            return true;
    }
    return false;
}

}  // namespace

bool linkScopeAllows(std::string_view url, bool programGiven) {
    if (programGiven || hasControlCharacter(url)) return false;
    for (const auto pattern : kLinkPatterns)
        if (globMatches(pattern, url)) return true;
    return false;
}

bool shellScopeAllows(std::string_view address) {
    if (hasControlCharacter(address)) return false;
    for (const auto prefix : kShellPrefixes) {
        if (!address.starts_with(prefix)) continue;
        // \w+ followed by .+ comes down to: a word character, then one more character that
        // is not a line feed ("." excludes it; a second word character never is one).
        std::size_t at = prefix.size();
        if (at >= address.size()) return false;
        const auto first = nextCodePoint(address, at);
        if (!first || !isWordCharacter(*first) || at >= address.size()) return false;
        const auto second = nextCodePoint(address, at);
        return second && *second != U'\n';
    }
    return false;
}

}  // namespace ritmora
