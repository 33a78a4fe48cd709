/*
 * Checks and splits an absolute URL, throwing at the first part that does not fit. parseUrl takes
 * the scheme off the front, then the fragment and the query off the back, and divides what remains
 * into path, port and host. Query and fragment are checked but not returned, and percent escapes
 * are checked but stay undecoded.
 */
#include "config/url.h"

#include <charconv>
#include <stdexcept>

#include "util/ascii.h"

namespace ritmora {
namespace {

[[noreturn]] void reject(std::string_view text, std::string_view why) {
    throw std::runtime_error("invalid URL \"" + std::string(text) + "\": " + std::string(why));
}

bool isUnreservedOrSubDelim(char c) {
    return ascii::isAlnum(c) || std::string_view("-._~!$&'()*+,;=").find(c) != std::string_view::npos;
}

// Characters allowed in `part` besides unreserved, sub-delimiters and %XX escapes.
bool isWellFormed(std::string_view part, std::string_view extra) {
    for (std::size_t i = 0; i < part.size(); ++i) {
        const char c = part[i];
        if (c == '%') {
            // An escape needs two characters after the percent sign: "%4" has size 2, so at i = 0
            // the bound 2 >= 2 refuses it before a digit is read.
            if (i + 2 >= part.size() || !ascii::isHexDigit(part[i + 1]) || !ascii::isHexDigit(part[i + 2]))
                return false;
            i += 2;
        } else if (!isUnreservedOrSubDelim(c) && extra.find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

}  // namespace

Url parseUrl(std::string_view text) {
    Url url;
    const auto colon = text.find(':');
    // An empty text has no colon, so the first test ends the condition before front() is called.
    if (colon == std::string_view::npos || colon == 0 || !ascii::isAlpha(text.front())) reject(text, "no scheme");
    for (char c : text.substr(0, colon)) {
        if (!ascii::isAlnum(c) && c != '+' && c != '-' && c != '.') reject(text, "invalid scheme");
        url.scheme.push_back(ascii::toLower(c));
    }
    std::string_view rest = text.substr(colon + 1);
    if (!rest.starts_with("//")) reject(text, "no authority");
    rest.remove_prefix(2);

    // The fragment goes first because it may hold a question mark, which must not be taken for the
    // start of the query.
    const std::string_view beforeFragment = rest.substr(0, rest.find('#'));
    if (beforeFragment.size() < rest.size() && !isWellFormed(rest.substr(beforeFragment.size() + 1), ":@/?"))
        reject(text, "invalid fragment");
    const auto question = beforeFragment.find('?');
    if (question != std::string_view::npos && !isWellFormed(beforeFragment.substr(question + 1), ":@/?"))
        reject(text, "invalid query");
    const std::string_view hierarchy = beforeFragment.substr(0, question);

    const auto slash = hierarchy.find('/');
    std::string_view authority = hierarchy.substr(0, slash);
    const std::string_view path = slash == std::string_view::npos ? "/" : hierarchy.substr(slash);
    if (!isWellFormed(path, ":@/")) reject(text, "invalid path");
    url.path = path;

    if (authority.find('@') != std::string_view::npos) reject(text, "user information is not supported");
    const auto portColon = authority.rfind(':');
    // A colon inside an IP literal does not start a port: in "[::1]" a bracket follows the last
    // colon, so none is read, while in "[::1]:80" no bracket follows and the port is 80.
    if (portColon != std::string_view::npos && authority.find(']', portColon) == std::string_view::npos) {
        const std::string_view port = authority.substr(portColon + 1);
        std::uint16_t value = 0;
        // The 16-bit value makes from_chars report an error for anything above 65535.
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (port.empty() || error != std::errc() || end != port.data() + port.size()) reject(text, "invalid port");
        url.port = value;
        authority = authority.substr(0, portColon);
    }
    if (authority.empty()) reject(text, "empty host");
    const bool ipLiteral = authority.front() == '[' && authority.back() == ']' && authority.size() > 2;
    // Colons pass only between brackets; any other host that holds a colon or a bracket is
    // refused.
    if (ipLiteral ? !isWellFormed(authority.substr(1, authority.size() - 2), ":") : !isWellFormed(authority, ""))
        reject(text, "invalid host");
    url.host = authority;
    return url;
}

}  // namespace ritmora
