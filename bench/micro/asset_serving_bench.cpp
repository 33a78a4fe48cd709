// serveAsset for every file of the embedded UI against the bare cost of decoding the same
// Brotli stream in one call, so the ratio shows what lookup, streaming and typing add.
//
//   asset_serving_bench [benchmark flags]
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <cstdint>
#include <functional>
#include <iostream>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/asset_table.h"
#include "assets/serve_asset.h"
#include "config/page_origin.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The decoded bytes are an owned copy, while the stream only views the table's compressed data, so
// the table must outlive every BenchAsset.
struct BenchAsset {
    std::string key;
    Bytes plain;
    std::span<const std::uint8_t> stream;
};

// Decodes each entry once before anything is timed. The decoded size becomes the length both
// benchmarks check against, and an entry that fails to decode throws here, so no benchmark runs.
std::vector<BenchAsset> loadAssets(const ritmora::AssetTable& table) {
    std::vector<BenchAsset> assets;
    for (const auto& entry : table.entries()) {
        auto plain = table.lookupAsset(entry.key);
        if (!plain) throw std::runtime_error(std::string(entry.key) + " does not decode");
        assets.push_back({std::string(entry.key), std::move(*plain), entry.brotli});
    }
    return assets;
}

// Called after the timing loop, when the iteration count is final: 1000 iterations of a 2048-byte
// file report 2048000 bytes.
void countBytes(benchmark::State& state, const BenchAsset& asset) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * asset.plain.size()));
    state.counters["plain_bytes"] = static_cast<double>(asset.plain.size());
}

void serve(benchmark::State& state, const BenchAsset& asset) {
    const std::string uri = std::string(ritmora::kPageOrigin) + asset.key;
    for (auto _ : state) {
        auto response = ritmora::serveAsset(ritmora::embeddedAssets(), uri);
        // Compares only status and length, which keeps the check cheap inside the timed loop; the
        // contents are not compared.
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
        // Allocated and zero-filled inside the loop, so the baseline also pays for a fresh output
        // buffer on each pass.
        Bytes plain(asset.plain.size());
        // Holds the capacity going in and the decoded length coming out, so it is set again for
        // each call.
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
    // Initialize removes the flags it recognises, so anything left beyond the program name is an
    // unknown argument.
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
    // The registered benchmarks keep references into this vector, so it must not be resized or
    // destroyed until they have run.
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
