/*
 * Turns a request URI into a response: the query, fragment and page origin are cut off, the rest
 * is decoded to a name, and a short list of keys derived from it is tried in the table. The bytes
 * and a content type form a 200; a missing asset or an exception thrown on the way becomes a
 * logged 500.
 */
#include "assets/serve_asset.h"

#include <exception>
#include <optional>

#include "assets/asset_table.h"
#include "assets/content_type.h"
#include "assets/utf8_repair.h"
#include "config/page_origin.h"
#include "util/ascii.h"
#include "util/log.h"

namespace ritmora {
namespace {

// Escapes that are not "%" plus two hex digits stay as written.
std::vector<std::uint8_t> percentDecode(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text. "%41" gives 4 * 16 + 1 = 65, the letter A, and the
        // index then skips the two digits.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = ascii::hexValue(text[i + 1]);
            const int low = ascii::hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        bytes.push_back(static_cast<std::uint8_t>(text[i]));
    }
    return bytes;
}

std::string requestedName(std::string_view uri) {
    // Cut before decoding, so an escaped "%3F" stays part of the name.
    uri = uri.substr(0, uri.find_first_of("?#"));
    std::string_view path;
    // A URI outside the page origin leaves the path empty and so ends up as index.html.
    if (uri.starts_with(kPageOrigin) && uri.size() > kPageOrigin.size()) path = uri.substr(kPageOrigin.size());
    if (path.ends_with('/')) path.remove_suffix(1);

    // Repair follows decoding because escapes can produce bytes that are not valid UTF-8.
    std::string name = repairUtf8(percentDecode(path));
    if (name.empty()) return "index.html";
    if (name.front() == '/') name.erase(0, 1);
    return name;
}

std::string keyOf(std::string name) {
    if (!name.starts_with('/')) name.insert(0, 1, '/');
    return name;
}

struct Found {
    std::string key;
    std::vector<std::uint8_t> bytes;
};

std::optional<Found> findAsset(const AssetTable& assets, const std::string& name) {
    // For "docs" the keys are /docs, /docs.html, /docs/index.html and then /index.html, the
    // fallback document.
    const std::string candidates[] = {keyOf(name), keyOf(name + ".html"), keyOf(name + "/index.html"), "/index.html"};
    for (std::size_t i = 0; i < std::size(candidates); ++i) {
        if (auto bytes = assets.lookupAsset(candidates[i])) return Found{candidates[i], std::move(*bytes)};
        if (i + 1 < std::size(candidates))
            logDebug("asset " + candidates[i] + " not found; trying " + candidates[i + 1]);
    }
    return std::nullopt;
}

std::vector<std::uint8_t> asBody(std::string_view text) { return {text.begin(), text.end()}; }

AssetResponse failure(const std::string& message) {
    logError(message);
    return {500,
            {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", std::string(kPageOrigin)}},
            asBody(message)};
}

AssetResponse serve(const AssetTable& assets, std::string_view uri) {
    const std::string name = requestedName(uri);
    auto found = findAsset(assets, name);
    if (!found) return failure("asset not found: " + name);
    // No content policy is configured, so documents pass unchanged apart from their encoding.
    if (found->key.ends_with(".html")) found->bytes = asBody(repairUtf8(found->bytes));

    // Must come before the return, which moves the bytes out of found.
    std::string type(contentTypeFor(name, found->bytes));
    return {200,
            {{"Content-Type", std::move(type)}, {"Access-Control-Allow-Origin", std::string(kPageOrigin)}},
            std::move(found->bytes)};
}

}  // namespace

AssetResponse serveAsset(const AssetTable& assets, std::string_view uri) {
    try {
        return serve(assets, uri);
    } catch (const std::exception& e) {
        return failure(std::string("could not serve ") + std::string(uri) + ": " + e.what());
    }
}

}  // namespace ritmora
