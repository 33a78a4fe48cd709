#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz preset), replays every kept crash input, then fuzzes all
# targets side by side for the given seconds each (default 10) from their seed corpora.
# Prints executions and crashes per target; with --report FILE, also writes "target ok|failed".
# A crash input lands in build/fuzz/artifacts/<target>/: once fixed, keep it in
# host/fuzz/regressions/<target>/ so every later run replays it.
set -uo pipefail
cd "$(dirname "$0")/.."
report=/dev/null
if [[ "${1:-}" == "--report" ]]; then
  report=$2
  shift 2
fi
seconds=${1:-10}
targets=(asset_request bridge_message store_load store_canonical)
build=build/fuzz
logs=$build/logs

if ! { cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j "${JOBS:-8}"; }; then
  for target in "${targets[@]}"; do echo "$target failed" >>"$report"; done
  echo "fuzz: the targets did not build" >&2
  exit 1
fi
mkdir -p "$logs"

fuzz_one() {  # target
  # Targets that read the same kind of input share its seeds and dictionary: store_load, store_canonical.
  local target=$1 program=$build/host/fuzz/fuzz_$1 fuzz=host/fuzz family=${1%_*}
  local corpus=$build/corpus/$1 artifacts=$build/artifacts/$1/
  mkdir -p "$corpus" "$artifacts"
  local seeds=("$fuzz/corpus/$family") kept=()
  if [[ -d $fuzz/regressions/$target ]]; then
    seeds+=("$fuzz/regressions/$target")
    mapfile -t kept < <(find "$fuzz/regressions/$target" -type f)
  fi
  if ((${#kept[@]})) && ! "$program" -runs=1 "${kept[@]}" >"$logs/$target.replay.log" 2>&1; then
    echo "replay" >"$logs/$target.failed"
  fi
  "$program" -max_total_time="$seconds" -timeout=10 -max_len=16384 -print_final_stats=1 \
    -dict="$fuzz/$family.dict" -artifact_prefix="$artifacts" \
    "$corpus" "${seeds[@]}" >"$logs/$target.log" 2>&1 ||
    echo "run" >>"$logs/$target.failed"
}

rm -f "$logs"/*.failed
touch "$logs/started"
for target in "${targets[@]}"; do fuzz_one "$target" & done
wait

status=0
printf '%-16s %12s %8s %12s\n' target executions crashes "kept inputs"
for target in "${targets[@]}"; do
  executions=$(sed -nE 's/^stat::number_of_executed_units: ([0-9]+)$/\1/p' "$logs/$target.log" | tail -1)
  [[ -n $executions ]] || executions=$(grep -oE '^#[0-9]+' "$logs/$target.log" | tail -1 | tr -d '#')
  crashes=$(find "$build/artifacts/$target" -type f -newer "$logs/started" | wc -l)
  kept=$(find "host/fuzz/regressions/$target" -type f 2>/dev/null | wc -l)
  printf '%-16s %12s %8s %12s\n' "$target" "${executions:-?}" "$crashes" "$kept"
  if [[ -f $logs/$target.failed ]]; then
    status=1
    echo "$target failed" >>"$report"
    echo "  $target failed ($(tr '\n' ' ' <"$logs/$target.failed")): see $logs/$target.log" >&2
    grep -E '^(==[0-9]+==ERROR|SUMMARY|artifact_prefix|Test unit written)' "$logs/$target.log" "$logs/$target.replay.log" 2>/dev/null | head -5 >&2
  else
    echo "$target ok" >>"$report"
  fi
done
exit $status
