// serveAsset for every file of the embedded UI against the bare cost of decoding the same
// Brotli stream in one call, so the ratio shows what lookup, streaming and typing add. Both
// sides run in the same rounds, in alternating order, for each file and for all files one
// after another.
//
//   asset_serving_bench [benchmark flags]
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <cstdint>
#include <iostream>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/asset_table.h"
#include "assets/serve_asset.h"
#include "config/page_origin.h"
#include "paired_rounds.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct BenchAsset {
    std::string key;
    std::string uri;
    std::size_t plainSize;
    std::span<const std::uint8_t> stream;
};

std::vector<BenchAsset> loadAssets(const ritmora::AssetTable& table) {
    std::vector<BenchAsset> assets;
    for (const auto& entry : table.entries()) {
        auto plain = table.lookupAsset(entry.key);
        if (!plain) throw std::runtime_error(std::string(entry.key) + " does not decode");
        std::string key(entry.key);
        assets.push_back({key, std::string(ritmora::kPageOrigin) + key, plain->size(), entry.brotli});
    }
    return assets;
}

void serve(const BenchAsset& asset) {
    auto response = ritmora::serveAsset(ritmora::embeddedAssets(), asset.uri);
    if (response.status != 200 || response.body.size() != asset.plainSize)
        throw std::runtime_error("serveAsset did not answer " + asset.key);
    benchmark::DoNotOptimize(response.body.data());
}

void rawDecode(const BenchAsset& asset) {
    Bytes plain(asset.plainSize);
    std::size_t size = plain.size();
    if (BrotliDecoderDecompress(asset.stream.size(), asset.stream.data(), &size, plain.data()) !=
            BROTLI_DECODER_RESULT_SUCCESS ||
        size != asset.plainSize)
        throw std::runtime_error("BrotliDecoderDecompress failed for " + asset.key);
    benchmark::DoNotOptimize(plain.data());
}

void servedAgainstRaw(benchmark::State& state, std::span<const BenchAsset> assets) {
    std::size_t plainBytes = 0;
    for (const auto& asset : assets) plainBytes += asset.plainSize;
    try {
        ritmora::bench::pairedRounds(
            state, "serve",
            [&] {
                for (const auto& asset : assets) serve(asset);
            },
            [&] {
                for (const auto& asset : assets) rawDecode(asset);
            });
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plainBytes));
    state.counters["plain_bytes"] = static_cast<double>(plainBytes);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc != 1) {
        std::cerr << "usage: asset_serving_bench [benchmark flags]\n";
        return 2;
    }
    std::vector<BenchAsset> assets;
    try {
        assets = loadAssets(ritmora::embeddedAssets());
    } catch (const std::exception& error) {
        std::cerr << "asset_serving_bench: " << error.what() << '\n';
        return 1;
    }
    const auto add = [](const std::string& name, std::span<const BenchAsset> some) {
        benchmark::RegisterBenchmark(name.c_str(), servedAgainstRaw, some)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    };
    for (const auto& asset : assets) add("serveAsset" + asset.key, std::span(&asset, 1));
    add("serveAllFiles", assets);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
