#!/usr/bin/env bash
# Checks the host sources: clang-format over every C++ file, then clang-tidy (.clang-tidy)
# over every host source in the compile database of the given build folder (default
# build/test), skipping those unchanged since they were last found clean.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/test}
status=0

echo "clang-format: checking $(git ls-files '*.cpp' '*.h' | wc -l) files"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror || status=1

if [[ ! -f $build/compile_commands.json ]]; then
  echo "clang-tidy: no compile database in $build (configure a preset first)" >&2
  exit 1
fi
# Every host source in the database (core, GTK backend, tests, tools), but only those whose
# key (scripts/tidy-keys.mjs) has not been found clean before.
jobs=${JOBS:-8}
cache=$build/clang-tidy-clean
mkdir -p "$cache"
mapfile -t keyed < <(node scripts/tidy-keys.mjs "$build/compile_commands.json" "$jobs")
((${#keyed[@]} > 0)) || { echo "clang-tidy: no host sources in $build/compile_commands.json" >&2; exit 1; }
todo=()
for line in "${keyed[@]}"; do [[ -f $cache/${line%% *} ]] || todo+=("$line"); done
echo "clang-tidy: checking ${#todo[@]} of ${#keyed[@]} files (the rest are unchanged since a clean check)"

# clang-tidy exits 0 on a config it cannot read, so any diagnostic at all fails the file.
tidy_one() { # key, file
  local log
  log=$(clang-tidy -p "$build" --quiet "$2" 2>&1) && ! grep -qE '(error|warning):' <<<"$log" && touch "$cache/$1"
  grep -v -E '^$|^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter' <<<"$log" || true
}
export -f tidy_one
export build cache
printf '%s\n' "${todo[@]}" | xargs -r -P "$jobs" -L 1 bash -c 'tidy_one "$@"' tidy_one
for line in "${todo[@]}"; do [[ -f $cache/${line%% *} ]] || status=1; done
[[ $status -eq 0 ]] && echo "host lint: clean"
exit $status
