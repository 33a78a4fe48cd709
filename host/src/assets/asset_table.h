#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace ritmora {

// One file of the UI build as the packer stored it: a single Brotli stream.
struct StoredAsset {
    std::string_view key;  // "/" + path inside the UI build, e.g. "/assets/Home-CiaQAE8Q.js"
    std::span<const std::uint8_t> brotli;
    std::size_t plainSize;
};

// The immutable table of embedded UI files. Shared by all request tasks without locking:
// every lookup decompresses into its own buffer.
class AssetTable {
public:
    explicit AssetTable(std::span<const StoredAsset> assets);

    // Exact, case-sensitive key match; nothing when absent or when the stream is damaged.
    std::optional<std::vector<std::uint8_t>> lookupAsset(std::string_view key) const;

    std::size_t size() const { return byKey_.size(); }
    std::span<const StoredAsset> entries() const { return byKey_; }

private:
    const StoredAsset* find(std::string_view key) const;

    std::vector<StoredAsset> byKey_;  // sorted by key
};

// The UI build compiled into the program (generated code).
const AssetTable& embeddedAssets();

}  // namespace ritmora
