#!/usr/bin/env bash
# Builds the release app and the benchmarks, runs them side by side and writes the table
# (results.md) and plots (ratios.png, scale.png) under bench/results/.
#   BENCH_QUICK=1        a few rounds only, for development, written to bench/results/quick/ so
#                        the committed full-run results stay as they are
#   BENCH_ROUNDS, BENCH_MEMORY_ROUNDS, BENCH_TICK_ROUNDS, BENCH_FIRST_TICK_ROUNDS,
#   BENCH_REPETITIONS, BENCH_SETTLE_MS, BENCH_SIZES   set one by one; a size is years of history
#                        of 20 habits ("10") or of more ("10x300")
#   JOBS                 parallel build jobs
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh --bench

jobs=${JOBS:-$(nproc)}
if [[ -n "${BENCH_QUICK:-}" ]]; then
  rounds=3 memory_rounds=1 tick_rounds=3 first_tick_rounds=1 repetitions=2 settle_ms=5000 out=bench/results/quick
else
  rounds=15 memory_rounds=5 tick_rounds=15 first_tick_rounds=5 repetitions=5 settle_ms=5000 out=bench/results
fi
rounds=${BENCH_ROUNDS:-$rounds}
memory_rounds=${BENCH_MEMORY_ROUNDS:-$memory_rounds}
tick_rounds=${BENCH_TICK_ROUNDS:-$tick_rounds}
first_tick_rounds=${BENCH_FIRST_TICK_ROUNDS:-$first_tick_rounds}
repetitions=${BENCH_REPETITIONS:-$repetitions}
settle_ms=${BENCH_SETTLE_MS:-$settle_ms}
sizes=${BENCH_SIZES:-0,10,50,10x100,10x300}
# Debian's Python, which has the X and plotting modules the bootstrap installed.
python=/usr/bin/python3

# Start-up is measured on the release binary; the tick needs the page's clock, so it drives a
# build of the same flags with WebDriver support.
cmake --preset release >/dev/null
cmake --build build/release -j "$jobs" --target ritmora
cmake --preset bench >/dev/null
cmake --build build/bench -j "$jobs" --target bench_programs

build=build/bench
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

echo "== the host's message path at sizes $sizes"
stores=$(mktemp -d)
trap 'rm -rf "$stores"' EXIT
files=()
for size in ${sizes//,/ }; do
  "$python" bench/history/make_store.py --size "$size" --out "$stores/store-$size.bin"
  files+=("$stores/store-$size.bin")
done
"$build/bench/message_path_bench" "${files[@]}" "${google_benchmark[@]}" --benchmark_out="$out/message.json"

echo "== start-up and memory: ritmora, floor, content floor, Chromium, static board at sizes $sizes"
"$python" bench/startup/measure.py --ritmora build/release/host/ritmora --floor "$build/bench/floor_window" \
  --paint-watch "$build/bench/paint_watch" --dist "$ui" --sizes "$sizes" --rounds "$rounds" \
  --programs ritmora,floor,vue,content,chromium,static --webdriver-ritmora "$build/host/ritmora" \
  --memory-rounds "$memory_rounds" --settle-ms "$settle_ms" --out "$out/startup.json"

echo "== the tick and each view's opening at sizes $sizes"
"$python" bench/tick/measure_tick.py --ritmora "$build/host/ritmora" --sizes "$sizes" --rounds "$tick_rounds" \
  --first-rounds "$first_tick_rounds" --out "$out/tick.json"

echo
"$python" bench/report.py "$out"
echo
echo "Written: $out/results.md, $out/ratios.png, $out/scale.png"
