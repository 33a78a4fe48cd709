// serveAsset for every file of the embedded UI against the bare cost of decoding the same
// Brotli stream in one call, so the ratio shows what lookup, streaming and typing add.
//
//   asset_serving_bench [benchmark flags] <the UI build the program embeds>
#include <benchmark/benchmark.h>
#include <brotli/decode.h>
#include <brotli/encode.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "assets/asset_table.h"
#include "assets/serve_asset.h"
#include "config/page_origin.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct BenchAsset {
    std::string key;
    Bytes plain;
    Bytes stream;
};

Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The table keeps its streams private, so rebuild them with the packer's settings; the
// caller checks that they add up to the table's stored size.
Bytes compressLikeThePacker(const Bytes& plain) {
    Bytes out(BrotliEncoderMaxCompressedSize(plain.size()) + 16);
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                               plain.data(), &size, out.data()))
        throw std::runtime_error("Brotli compression failed");
    out.resize(size);
    return out;
}

// The files of the UI build the table was packed from, each checked against the table.
std::vector<BenchAsset> loadAssets(const fs::path& dist, const ritmora::AssetTable& table) {
    std::map<std::string, BenchAsset> byKey;
    for (const auto& entry : fs::recursive_directory_iterator(dist)) {
        if (!entry.is_regular_file()) continue;
        BenchAsset asset;
        asset.key = fs::relative(entry.path(), dist).generic_string();
        asset.key.insert(0, 1, '/');  // GCC 12 warns falsely about "/" + string here
        asset.plain = readFile(entry.path());
        asset.stream = compressLikeThePacker(asset.plain);
        if (table.lookupAsset(asset.key) != asset.plain)
            throw std::runtime_error(asset.key + " differs from the embedded table: rebuild the bench");
        byKey.emplace(asset.key, std::move(asset));
    }
    std::size_t stored = 0;
    for (const auto& [_, asset] : byKey) stored += asset.stream.size();
    if (byKey.size() != table.size() || stored != table.storedBytes())
        throw std::runtime_error("the UI build does not match the embedded table: rebuild the bench");

    std::vector<BenchAsset> assets;
    for (auto& [_, asset] : byKey) assets.push_back(std::move(asset));
    return assets;
}

void countBytes(benchmark::State& state, const BenchAsset& asset) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * asset.plain.size()));
    state.counters["plain_bytes"] = static_cast<double>(asset.plain.size());
}

void serve(benchmark::State& state, const BenchAsset& asset) {
    const std::string uri = std::string(ritmora::kPageOrigin) + asset.key;
    for (auto _ : state) {
        auto response = ritmora::serveAsset(ritmora::embeddedAssets(), uri);
        if (response.status != 200 || response.body.size() != asset.plain.size()) {
            state.SkipWithError("serveAsset did not answer the file");
            return;
        }
        benchmark::DoNotOptimize(response.body.data());
    }
    countBytes(state, asset);
}

void rawDecode(benchmark::State& state, const BenchAsset& asset) {
    for (auto _ : state) {
        Bytes plain(asset.plain.size());
        std::size_t size = plain.size();
        if (BrotliDecoderDecompress(asset.stream.size(), asset.stream.data(), &size, plain.data()) !=
                BROTLI_DECODER_RESULT_SUCCESS ||
            size != asset.plain.size()) {
            state.SkipWithError("BrotliDecoderDecompress failed");
            return;
        }
        benchmark::DoNotOptimize(plain.data());
    }
    countBytes(state, asset);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc != 2) {
        std::cerr << "usage: asset_serving_bench [benchmark flags] <UI build directory>\n";
        return 2;
    }
    std::vector<BenchAsset> assets;
    try {
        assets = loadAssets(argv[1], ritmora::embeddedAssets());
    } catch (const std::exception& error) {
        std::cerr << "asset_serving_bench: " << error.what() << '\n';
        return 1;
    }
    for (const auto& asset : assets) {
        benchmark::RegisterBenchmark(("serveAsset" + asset.key).c_str(), serve, std::cref(asset))
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("BrotliDecoderDecompress" + asset.key).c_str(), rawDecode, std::cref(asset))
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
