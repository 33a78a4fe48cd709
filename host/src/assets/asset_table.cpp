#include "assets/asset_table.h"

#include <algorithm>
#include <memory>
#include <string>

#include <brotli/decode.h>

#include "util/log.h"

namespace ritmora {
namespace {

struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using Decoder = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

// The plain size is recorded, so one call decodes straight into a buffer of that size: no
// bounce buffer and no growing. A stream that wants more room, stops short or has bytes after
// its end is damaged.
std::optional<std::vector<std::uint8_t>> decompress(const StoredAsset& asset) {
    Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) return std::nullopt;

    std::vector<std::uint8_t> plain(asset.plainSize);
    std::size_t availableIn = asset.brotli.size();
    const std::uint8_t* nextIn = asset.brotli.data();
    std::size_t availableOut = plain.size();
    std::uint8_t* nextOut = plain.data();
    const auto result =
        BrotliDecoderDecompressStream(decoder.get(), &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
    if (result != BROTLI_DECODER_RESULT_SUCCESS || availableIn != 0 || availableOut != 0) return std::nullopt;
    return plain;
}

}  // namespace

AssetTable::AssetTable(std::span<const StoredAsset> assets) : byKey_(assets.begin(), assets.end()) {
    std::sort(byKey_.begin(), byKey_.end(), [](const StoredAsset& a, const StoredAsset& b) { return a.key < b.key; });
}

const StoredAsset* AssetTable::find(std::string_view key) const {
    auto it = std::lower_bound(byKey_.begin(), byKey_.end(), key,
                               [](const StoredAsset& asset, std::string_view k) { return asset.key < k; });
    if (it == byKey_.end() || it->key != key) return nullptr;
    return &*it;
}

std::optional<std::vector<std::uint8_t>> AssetTable::lookupAsset(std::string_view key) const {
    const StoredAsset* asset = find(key);
    if (!asset) return std::nullopt;
    auto plain = decompress(*asset);
    if (!plain) {
        logError("embedded asset " + std::string(key) + " does not decompress to its recorded size");
        return std::nullopt;
    }
    return plain;
}

}  // namespace ritmora
