/*
 * Chooses a Content-Type by trying four sources in turn: a fixed extension table, the type
 * detected from the bytes, a second extension table and finally text/html. The first one to give
 * an answer wins.
 */
#include "assets/content_type.h"

#include <string>
#include <utility>

#include "assets/file_signature.h"
#include "util/ascii.h"

namespace ritmora {
namespace {

using TypeByExtension = std::pair<std::string_view, std::string_view>;

constexpr TypeByExtension kByExtension[] = {
    {"css", "text/css"},          {"less", "text/css"},
    {"sass", "text/css"},         {"styl", "text/css"},
    {"csv", "text/csv"},          {"html", "text/html"},
    {"js", "text/javascript"},    {"mjs", "text/javascript"},
    {"json", "application/json"}, {"jsonld", "application/ld+json"},
    {"svg", "image/svg+xml"},     {"txt", "text/plain"},
};

// Used only when the bytes say nothing or merely "text".
constexpr TypeByExtension kFallback[] = {
    {"bin", "application/octet-stream"},
    {"ico", "image/vnd.microsoft.icon"},
    {"mp4", "video/mp4"},
    {"rtf", "application/rtf"},
};

std::string_view find(std::span<const TypeByExtension> table, std::string_view extension) {
    for (const auto& [ext, type] : table)
        if (ext == extension) return type;
    // Empty means no match, so a table entry must not have an empty type.
    return {};
}

// "/assets/Home.JS" gives "js"; a name without a dot is returned whole, in lower case.
std::string extensionOf(std::string_view name) {
    const auto dot = name.rfind('.');
    std::string extension(dot == std::string_view::npos ? name : name.substr(dot + 1));
    for (char& c : extension) c = ascii::toLower(c);
    return extension;
}

}  // namespace

std::string_view contentTypeFor(std::string_view requestedName, std::span<const std::uint8_t> bytes) {
    const std::string extension = extensionOf(requestedName);
    if (auto type = find(kByExtension, extension); !type.empty()) return type;
    // Plain text is too vague to settle the type: "notes.md" detected as text/plain goes on,
    // misses the fallback table and ends as text/html.
    if (auto detected = detectFileType(bytes); detected && *detected != "text/plain") return *detected;
    if (auto type = find(kFallback, extension); !type.empty()) return type;
    return "text/html";
}

}  // namespace ritmora
