#!/usr/bin/env bash
# A short, bounded run of every fuzz target of a fuzz build:
#   scripts/run-fuzzers.sh BUILD_DIR [SECONDS]
# BUILD_DIR may be relative (to where the script is called) or absolute.
# First checks that every library of the build carries the coverage and
# sanitizer hooks. Each target starts from its seeds (fuzz/corpus/<name>) with
# its dictionary; a target that fails has its whole report printed, and its
# reproducers stay in BUILD_DIR/fuzz-findings/<name>/. SECONDS (default
# $FUZZ_SECONDS, else 30) is the time of each target; FUZZ_JOBS targets (default 3)
# run at once.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_arg=${1:-build-fuzz}
[ -d "$build_arg" ] || { echo "run-fuzzers: no build directory $build_arg" >&2; exit 2; }
build=$(cd "$build_arg" && pwd)
seconds=${2:-${FUZZ_SECONDS:-30}}
jobs=${FUZZ_JOBS:-3}

"$root/fuzz/check-instrumentation.sh" "$build"

shopt -s nullglob
targets=()
for target in "$build"/fuzz/fuzz-*; do
  [ -x "$target" ] && targets+=("$target")
done
[ ${#targets[@]} -gt 0 ] || { echo "run-fuzzers: no fuzz targets in $build/fuzz" >&2; exit 2; }

# Runs one target; its log and status go to its work folder.
run_one() {
  local target=$1 name=${1##*/fuzz-}
  local work="$build/fuzz-work/$name" findings="$build/fuzz-findings/$name"
  rm -rf "$work"
  mkdir -p "$work/corpus" "$findings"
  # The targets' scratch files in memory when the machine has a tmpfs: a
  # file system on disk halves the inputs per second of a whole option.
  local tmp
  tmp=$(mktemp -d "${FUZZ_TMP:-/dev/shm}/tolvex-fuzz-$name.XXXXXX" 2>/dev/null) ||
    { tmp="$work/tmp"; mkdir -p "$tmp"; }
  local seeds="$root/fuzz/corpus/$name"
  if [ -d "$seeds" ]; then
    find "$seeds" -maxdepth 1 -type f ! -name 'recipe*' ! -name '*.h' -exec cp {} "$work/corpus/" \;
  fi
  local args=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10
              -artifact_prefix="$findings/" -print_final_stats=1)
  [ -f "$root/fuzz/$name.dict" ] && args+=(-dict="$root/fuzz/$name.dict")
  local status=0
  TMPDIR="$tmp" "$target" "${args[@]}" "$work/corpus" >"$work/log" 2>&1 || status=$?
  rm -rf "$tmp"
  echo "$status" >"$work/status"
}

for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  echo "fuzzing ${target##*/} for ${seconds}s"
  run_one "$target" &
done
wait

failed=0
for target in "${targets[@]}"; do
  name=${target##*/fuzz-}
  work="$build/fuzz-work/$name"
  status=$(cat "$work/status" 2>/dev/null || echo 1)
  if [ "$status" -ne 0 ]; then
    failed=1
    echo "=== fuzz-$name FAILED (status $status); its whole report:"
    cat "$work/log"
    echo "=== reproducers of fuzz-$name in $build/fuzz-findings/$name/:"
    ls -1 "$build/fuzz-findings/$name"
  else
    line=$(grep -E '^#[0-9]+' "$work/log" | tail -n 1 || true)
    echo "fuzz-$name: ${line:-no stats}"
  fi
done
exit $failed
