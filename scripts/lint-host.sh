#!/usr/bin/env bash
# Checks the host sources: clang-format over every C++ file, then clang-tidy (.clang-tidy)
# over the core, read from the compile database of the given build folder (default build/test).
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
# The core: every host source but the GTK backend and generated code.
mapfile -t core < <(node -e '
  const root = process.cwd() + "/host/src/";
  for (const { file } of require(process.argv[1]))
    if (file.startsWith(root) && !file.startsWith(root + "platform/")) console.log(file);
' "$PWD/$build/compile_commands.json" | sort -u)
echo "clang-tidy: checking ${#core[@]} core files"
# clang-tidy exits 0 on a config it cannot read, so any diagnostic at all fails the check.
log=$(mktemp)
printf '%s\0' "${core[@]}" | xargs -0 -P "${JOBS:-8}" -n 4 clang-tidy -p "$build" --quiet >"$log" 2>&1 || status=1
grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter' "$log" || true
grep -qE '(error|warning):' "$log" && status=1
rm -f "$log"
[[ $status -eq 0 ]] && echo "host lint: clean"
exit $status
