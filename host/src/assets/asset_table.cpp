#include "assets/asset_table.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include <brotli/decode.h>

#include "util/log.h"

namespace ritmora {
namespace {

constexpr std::size_t kChunk = 4096;

struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using Decoder = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

std::optional<std::vector<std::uint8_t>> decompress(const StoredAsset& asset) {
    Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) return std::nullopt;

    std::vector<std::uint8_t> plain;
    plain.reserve(asset.brotli.size());
    std::array<std::uint8_t, kChunk> out{};
    std::size_t consumed = 0;
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
    while (result != BROTLI_DECODER_RESULT_SUCCESS) {
        if (result == BROTLI_DECODER_RESULT_ERROR) return std::nullopt;
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT && consumed == asset.brotli.size())
            return std::nullopt;  // truncated stream

        const std::size_t offered = std::min(kChunk, asset.brotli.size() - consumed);
        std::size_t availableIn = offered;
        const std::uint8_t* nextIn = asset.brotli.data() + consumed;
        std::size_t availableOut = out.size();
        std::uint8_t* nextOut = out.data();
        result = BrotliDecoderDecompressStream(decoder.get(), &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
        consumed += offered - availableIn;
        plain.insert(plain.end(), out.data(), nextOut);
    }
    if (consumed != asset.brotli.size()) return std::nullopt;  // bytes after the stream's end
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
    if (!plain || plain->size() != asset->plainSize) {
        logError("embedded asset " + std::string(key) + " does not decompress to its recorded size");
        return std::nullopt;
    }
    return plain;
}

}  // namespace ritmora
