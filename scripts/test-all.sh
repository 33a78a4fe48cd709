#!/usr/bin/env bash
# Builds everything and runs every suite: host unit tests (plain and under sanitizers), lint,
# the bench programs' build, a short fuzzing run, UI type checks and unit tests, the developer
# scripts, and the end-to-end tests of the real binary.
# Ends with one line that sums them all: "N passed, N failed, N skipped".
# The host suites, the fuzzing run and the UI suites run side by side, each into a log shown
# when all three have ended; the end-to-end tests then run alone, as they start many processes.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
results=$(mktemp -d)

# Each group of suites writes its own summary, so that groups can run at once.
group=host
count() {  # suite name, passed, failed, skipped
  printf '%-22s %5d passed, %d failed, %d skipped\n' "$1" "$2" "$3" "${4:-0}" >>"$results/$group.summary"
}

run_ctest() {  # preset, label
  local log=$results/$1.log
  if ! { cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "$jobs" --target ritmora_tests; }; then
    count "$2" 0 1
    return
  fi
  ctest --preset "$1" -j "$jobs" 2>&1 | tee "$log"
  local line total bad skip
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of' "$log" | tail -1)
  total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
  bad=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$line")
  [[ -n "$line" ]] || { total=1; bad=1; }
  skip=$(grep -cE '\(Skipped\)$' "$log")
  count "$2" $((total - bad - skip)) "$bad" "$skip"
}

count_vitest() {  # suite name, JSON report
  local ok bad
  if [[ ! -f "$2" ]]; then
    count "$1" 0 1
    return
  fi
  read -r ok bad skip < <(node -e 'const r=require(process.argv[1]);console.log(r.numPassedTests, r.numFailedTests + (r.success || r.numFailedTests ? 0 : 1), r.numPendingTests + r.numTodoTests)' "$2")
  count "$1" "$ok" "$bad" "$skip"
}

host_suites() {
  # The ci preset is the test build with warnings as errors; the end-to-end tests use its binary.
  echo "== host unit tests"
  run_ctest ci "host"
  echo "== host unit tests (ASan + UBSan)"
  ASAN_OPTIONS=detect_leaks=1 run_ctest asan "host (sanitizers)"
  echo "== host unit tests (TSan)"
  run_ctest tsan "host (TSan)"

  echo "== host lint (clang-format, clang-tidy)"
  if scripts/lint-host.sh build/ci; then count "host lint" 1 0; else count "host lint" 0 1; fi

  # No suite runs the bench programs, so a change of the core's interfaces would break them unseen.
  echo "== bench programs build"
  if { cmake --preset bench >/dev/null && cmake --build build/bench -j "$jobs" --target bench_programs; }; then
    count "bench build" 1 0
  else
    count "bench build" 0 1
  fi
}

fuzz_suites() {
  echo "== fuzzing, a short run of each target"
  scripts/fuzz.sh --report "$results/fuzz" 10
  while read -r target outcome; do
    if [[ $outcome == ok ]]; then count "fuzz $target" 1 0; else count "fuzz $target" 0 1; fi
  done <"$results/fuzz"
}

ui_suites() {
  echo "== UI type check"
  if npm run --silent typecheck; then count "UI type check" 1 0; else count "UI type check" 0 1; fi

  echo "== UI lint (ESLint, Prettier)"
  if npm run --silent lint; then count "UI lint" 1 0; else count "UI lint" 0 1; fi

  echo "== UI unit tests"
  npx vitest run --config ui/vitest.config.ts --reporter=default --reporter=json \
    --outputFile.json="$results/vitest.json"
  count_vitest "UI" "$results/vitest.json"

  echo "== developer scripts"
  npx vitest run --config tests/scripts/vitest.config.ts --reporter=default --reporter=json \
    --outputFile.json="$results/scripts.json"
  count_vitest "scripts" "$results/scripts.json"
}

e2e_suites() {
  echo "== end-to-end tests"
  if cmake --build build/ci -j "$jobs" --target ritmora; then
    # Each file starts a display, a bus and a browser: past eight at once they only wait on each other.
    RITMORA_E2E_JOBS=$((jobs < 8 ? jobs : 8)) RITMORA_BINARY=$PWD/build/ci/host/ritmora npx vitest run \
      --config tests/e2e/vitest.config.ts --reporter=default --reporter=json --outputFile.json="$results/e2e.json"
    count_vitest "end-to-end" "$results/e2e.json"
  else
    count "end-to-end" 0 1
  fi
}

echo "== host suites, fuzzing and UI suites side by side (their logs follow)"
for group in host fuzz ui; do "${group}_suites" >"$results/$group.log" 2>&1 & done
wait
for group in host fuzz ui; do cat "$results/$group.log"; done
group=e2e
e2e_suites

echo
# A group that ended without a word counts as one failure.
summary=$(for group in host fuzz ui e2e; do
  cat "$results/$group.summary" 2>/dev/null || printf '%-22s %5d passed, %d failed, %d skipped\n' "$group" 0 1 0
done)
echo "$summary"
awk '{ passed += $(NF - 5); failed += $(NF - 3); skipped += $(NF - 1) }
  END { printf "%d passed, %d failed, %d skipped\n", passed, failed, skipped; exit failed > 0 }' <<<"$summary"
