// Arbitrary request URIs against a small packed table: whatever the URI, the answer is one
// of the table's own files with a clean Content-Type, never a byte from anywhere else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>
#include <vector>

#include "assets/asset_table.h"
#include "assets/serve_asset.h"
#include "assets/utf8_repair.h"

namespace ritmora {
const AssetTable& fuzzAssets();  // generated from the unit tests' fixture files
}

namespace {

using ritmora::fuzzAssets;

// Every body serving may give: each file as stored, and each document after its UTF-8 repair.
const std::set<std::vector<std::uint8_t>>& servableBodies() {
    static const auto bodies = [] {
        std::set<std::vector<std::uint8_t>> all;
        for (const auto& entry : fuzzAssets().entries()) {
            auto bytes = fuzzAssets().lookupAsset(entry.key);
            if (!bytes) std::abort();
            const std::string repaired = ritmora::repairUtf8(*bytes);
            all.insert(*bytes);
            all.emplace(repaired.begin(), repaired.end());
        }
        return all;
    }();
    return bodies;
}

bool cleanHeaderValue(std::string_view value) {
    if (value.empty()) return false;
    for (const char c : value)
        if (c == '\r' || c == '\n' || c == '\0') return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view uri(reinterpret_cast<const char*>(data), size);
    const ritmora::AssetResponse response = ritmora::serveAsset(fuzzAssets(), uri);

    // The table holds an index document, so every name has an answer.
    if (response.status != 200) std::abort();
    if (!servableBodies().contains(response.body)) std::abort();
    bool typed = false;
    for (const auto& [name, value] : response.headers) {
        if (!cleanHeaderValue(value)) std::abort();
        typed = typed || name == "Content-Type";
    }
    if (!typed) std::abort();
    return 0;
}
