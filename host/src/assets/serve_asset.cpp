#include "assets/serve_asset.h"

#include <algorithm>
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
    // find_first_of would call memchr once for each character of the address.
    const auto end = std::find_if(uri.begin(), uri.end(), [](char c) { return c == '?' || c == '#'; });
    uri = uri.substr(0, static_cast<std::size_t>(end - uri.begin()));
    std::string_view path;
    if (uri.starts_with(kPageOrigin) && uri.size() > kPageOrigin.size()) path = uri.substr(kPageOrigin.size());
    if (path.ends_with('/')) path.remove_suffix(1);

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

void logTrying(const std::string& missing, const std::string& next) {
    logDebug("asset " + missing + " not found; trying " + next);
}

std::optional<Found> findAsset(const AssetTable& assets, const std::string& name) {
    // Made one at a time: the first one is found for nearly every request.
    constexpr std::size_t kCandidates = 4;
    const auto candidate = [&](std::size_t i) {
        switch (i) {
            case 0:
                return keyOf(name);
            case 1:
                return keyOf(name + ".html");
            case 2:
                return keyOf(name + "/index.html");
            default:
                return std::string("/index.html");
        }
    };
    std::string key = candidate(0);
    for (std::size_t i = 1;; ++i) {
        if (auto bytes = assets.lookupAsset(key)) return Found{std::move(key), std::move(*bytes)};
        if (i == kCandidates) return std::nullopt;
        std::string next = candidate(i);
        logTrying(key, next);
        key = std::move(next);
    }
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
