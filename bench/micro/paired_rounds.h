// Times the product's operation against the raw one in the same rounds, so a ratio compares two
// sides that saw the same machine.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace ritmora::bench {

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline double quartile(std::vector<double> values, int which) {
    std::sort(values.begin(), values.end());
    return values[(values.size() - 1) * static_cast<std::size_t>(which) / 4];
}

// Runs both in alternating order, round after round; the iteration's time is the product's, and
// the counters are each side's median time as `<product>_ms` and `raw_ms`, and the median ratio
// with its quartiles.
template <typename ProductOp, typename RawOp>
void pairedRounds(benchmark::State& state, const std::string& product, ProductOp productOp, RawOp rawOp) {
    using Clock = std::chrono::steady_clock;
    const auto timed = [](auto& op) {
        const auto start = Clock::now();
        op();
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    std::vector<double> productMs, rawMs, ratios;
    for (auto _ : state) {
        double productTime = 0, rawTime = 0;
        if (ratios.size() % 2 == 0) {
            productTime = timed(productOp);
            rawTime = timed(rawOp);
        } else {
            rawTime = timed(rawOp);
            productTime = timed(productOp);
        }
        productMs.push_back(productTime);
        rawMs.push_back(rawTime);
        ratios.push_back(productTime / rawTime);
        state.SetIterationTime(productTime / 1000);
    }
    state.counters[product + "_ms"] = median(productMs);
    state.counters["raw_ms"] = median(rawMs);
    state.counters["ratio"] = median(ratios);
    state.counters["ratio_q1"] = quartile(ratios, 1);
    state.counters["ratio_q3"] = quartile(ratios, 3);
}

}  // namespace ritmora::bench
