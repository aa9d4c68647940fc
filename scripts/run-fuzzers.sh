#!/usr/bin/env bash
# A short, bounded run of every fuzz target found in the given build folder.
set -euo pipefail
build=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-30}
shopt -s nullglob
for target in "$build"/fuzz/fuzz-*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="fuzz/corpus/${name#fuzz-}"
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  dict="fuzz/${name#fuzz-}.dict"
  args=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10)
  [ -f "$dict" ] && args+=(-dict="$PWD/$dict")
  echo "fuzzing $name for ${seconds}s"
  (cd "$work" && "$OLDPWD/$target" "${args[@]}" .) 2>&1 | tail -n 3
  rm -rf "$work"
done
