#!/usr/bin/env bash
# Builds the release app and the benchmarks, runs them side by side and writes the table
# (results.md) and plots (ratios.png, scale.png) under bench/results/.
#   BENCH_QUICK=1        a few rounds only, for development (minutes instead of half an hour)
#   BENCH_ROUNDS, BENCH_MEMORY_ROUNDS, BENCH_TICK_ROUNDS, BENCH_REPETITIONS, BENCH_SETTLE_MS,
#   BENCH_YEARS          set one by one
#   JOBS                 parallel build jobs
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh --bench

jobs=${JOBS:-$(nproc)}
if [[ -n "${BENCH_QUICK:-}" ]]; then
  rounds=3 memory_rounds=1 tick_rounds=3 repetitions=2 settle_ms=5000
else
  rounds=15 memory_rounds=5 tick_rounds=15 repetitions=5 settle_ms=5000
fi
rounds=${BENCH_ROUNDS:-$rounds}
memory_rounds=${BENCH_MEMORY_ROUNDS:-$memory_rounds}
tick_rounds=${BENCH_TICK_ROUNDS:-$tick_rounds}
repetitions=${BENCH_REPETITIONS:-$repetitions}
settle_ms=${BENCH_SETTLE_MS:-$settle_ms}
years=${BENCH_YEARS:-0,1,10,50}
# Debian's Python, which has the X and plotting modules the bootstrap installed.
python=/usr/bin/python3

# Start-up is measured on the release binary; the tick needs the page's clock, so it drives a
# build of the same flags with WebDriver support.
cmake --preset release >/dev/null
cmake --build build/release -j "$jobs" --target ritmora
cmake --preset bench >/dev/null
cmake --build build/bench -j "$jobs" --target bench_programs

build=build/bench
out=bench/results
mkdir -p "$out"
rm -f "$out"/*.json "$out"/*.log "$out"/*.png
# Figures compare only within one run; this says which one.
printf '{"commit": "%s", "started": "%s", "cores": %s, "load": "%s"}\n' "$(git rev-parse --short HEAD)" \
  "$(date -u +%Y-%m-%dT%H:%MZ)" "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)" >"$out/run.json"
# The UI build the binaries embed, kept apart at once so a later UI build cannot change what
# the content floor and Chromium are shown.
ui=$build/ui-embedded
rm -rf "$ui"
cp -r ui/dist "$ui"
google_benchmark=(--benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true
  --benchmark_out_format=json)

echo "== asset serving"
"$build/bench/asset_serving_bench" "${google_benchmark[@]}" --benchmark_out="$out/assets.json"

echo "== store"
"$build/bench/store_io_bench" "${google_benchmark[@]}" --benchmark_out="$out/store.json"

echo "== the host's message path at $years years of history"
stores=$(mktemp -d)
trap 'rm -rf "$stores"' EXIT
files=()
for y in ${years//,/ }; do
  "$python" bench/history/make_store.py --years "$y" --out "$stores/store-${y}y.bin"
  files+=("$stores/store-${y}y.bin")
done
"$build/bench/message_path_bench" "${files[@]}" "${google_benchmark[@]}" --benchmark_out="$out/message.json"

echo "== start-up and memory: ritmora, floor, content floor, Chromium, static board at $years years of history"
"$python" bench/startup/measure.py --ritmora build/release/host/ritmora --floor "$build/bench/floor_window" \
  --paint-watch "$build/bench/paint_watch" --dist "$ui" --years "$years" --rounds "$rounds" \
  --programs ritmora,floor,vue,content,chromium,static --webdriver-ritmora "$build/host/ritmora" \
  --memory-rounds "$memory_rounds" --settle-ms "$settle_ms" --out "$out/startup.json"

echo "== the tick at $years years of history"
"$python" bench/tick/measure_tick.py --ritmora "$build/host/ritmora" --years "$years" --rounds "$tick_rounds" \
  --out "$out/tick.json"

echo
"$python" bench/report.py "$out"
echo
echo "Written: $out/results.md, $out/ratios.png, $out/scale.png"
