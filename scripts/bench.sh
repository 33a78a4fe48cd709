#!/usr/bin/env bash
# Builds the release app and the benchmarks, runs them side by side and writes the table
# (results.md) and plot (results.svg) under bench/results/. BENCH_ROUNDS and
# BENCH_REPETITIONS trade time for steadier medians.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh --bench

cmake --preset bench >/dev/null
cmake --build build/bench -j "${JOBS:-$(nproc)}" --target bench_programs

build=build/bench
out=bench/results
mkdir -p "$out"
rm -f "$out"/*.json "$out"/*.ppm
# The UI build the binaries embed, kept apart at once so a later UI build cannot change what
# Chromium is shown.
ui=$build/ui-embedded
rm -rf "$ui"
cp -r ui/dist "$ui"
google_benchmark=(--benchmark_repetitions="${BENCH_REPETITIONS:-5}" --benchmark_report_aggregates_only=true
  --benchmark_out_format=json)

echo "== asset serving"
"$build/bench/asset_serving_bench" "${google_benchmark[@]}" --benchmark_out="$out/assets.json"

echo "== large store"
"$build/bench/store_io_bench" "${google_benchmark[@]}" --benchmark_out="$out/store.json"

echo "== start-up and memory: ritmora, floor window, Chromium"
python3 bench/startup/measure.py --ritmora "$build/host/ritmora" --floor "$build/bench/floor_window" \
  --paint-watch "$build/bench/paint_watch" --dist "$ui" --rounds "${BENCH_ROUNDS:-7}" --out "$out/startup.json"

echo
python3 bench/report.py "$out"
echo
echo "Written: $out/results.md, $out/results.svg"
