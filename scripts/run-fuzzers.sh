#!/usr/bin/env bash
# The fuzz step of the test command: the same inputs on every run.
#   scripts/run-fuzzers.sh BUILD_DIR [RUNS]
# BUILD_DIR may be relative (to where the script is called) or absolute.
# First checks that every library of the build carries the coverage and
# sanitizer hooks. Then, for each target:
#   1. replays its seeds (fuzz/seeds.sh: fuzz/corpus/<name>, the found inputs
#      among them, the corpora it names in seeds-also, and those its seed
#      program in BUILD_DIR writes on the census twins) and
#      every reproducer an earlier run left in BUILD_DIR/fuzz-findings/<name>/;
#   2. runs a fixed number of inputs from a fixed random seed, starting from
#      the seeds with its dictionary, address randomization off: two runs of
#      one build give the same inputs, coverage and result.
# RUNS (default $FUZZ_RUNS, else the count of each target below) is the
# number of inputs of step 2; FUZZ_SEED (default 1) its random seed;
# FUZZ_JOBS targets (default 3) run at once. A target that fails has its
# whole report printed, and its reproducers stay in
# BUILD_DIR/fuzz-findings/<name>/. Open-ended runs: fuzz/campaign.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_arg=${1:-build-fuzz}
[ -d "$build_arg" ] || { echo "run-fuzzers: no build directory $build_arg" >&2; exit 2; }
build=$(cd "$build_arg" && pwd)
runs_all=${2:-${FUZZ_RUNS:-}}
seed=${FUZZ_SEED:-1}
jobs=${FUZZ_JOBS:-3}

# Inputs of the fixed-seed run: each target about 20 s on a developer's
# machine (from its inputs per second there), a few minutes for all of them
# on two cores.
declare -A runs_of=(
  [command_line]=400000 [lzh]=200000 [orbm_reader]=100000 [microcode]=50000
  [convert_text]=50000 [orbm_writer]=20000 [convert_bitmap]=10000 [image]=10000
  [lzh_round_trip]=5000 [option]=8000 [verify]=1500 [json]=10000 [extract_all]=5000
  [whole_run]=3000 [orbm2tiff_run]=12000 [picture_decode]=20000
)
default_runs=5000

"$root/fuzz/check-instrumentation.sh" "$build"

# Without address randomization the coverage the fuzzer sees (indirect calls,
# compared pointers) is the same from run to run.
fixed=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
  fixed=(setarch "$(uname -m)" -R)
else
  echo "run-fuzzers: address randomization cannot be turned off here; runs may differ" >&2
fi

shopt -s nullglob
targets=()
for target in "$build"/fuzz/fuzz-*; do
  [ -x "$target" ] && targets+=("$target")
done
[ ${#targets[@]} -gt 0 ] || { echo "run-fuzzers: no fuzz targets in $build/fuzz" >&2; exit 2; }

# Runs one target; its logs, the inputs it ran and its status go to its work
# folder.
run_one() {
  local target=$1 name=${1##*/fuzz-}
  local work="$build/fuzz-work/$name" findings="$build/fuzz-findings/$name"
  local runs=${runs_all:-${runs_of[$name]:-$default_runs}}
  rm -rf "$work"
  mkdir -p "$work/corpus" "$findings"
  # The targets' scratch files in memory when the machine has a tmpfs: a
  # file system on disk halves the inputs per second of a whole option.
  local tmp
  tmp=$(mktemp -d "${FUZZ_TMP:-/dev/shm}/tolvex-fuzz-$name.XXXXXX" 2>/dev/null) ||
    { tmp="$work/tmp"; mkdir -p "$tmp"; }
  "$root/fuzz/seeds.sh" "$name" "$work/corpus" "$build"
  local common=(-rss_limit_mb=2048 -timeout=10 -artifact_prefix="$findings/")
  local replay=("$work"/corpus/* "$findings"/{crash,timeout,oom,leak,slow-unit}-*)
  local status=0
  echo "$runs" >"$work/runs"
  if [ ${#replay[@]} -gt 0 ]; then
    TMPDIR="$tmp" "${fixed[@]}" "$target" "${common[@]}" "${replay[@]}" >"$work/replay.log" 2>&1 ||
      status=$?
  fi
  if [ "$status" -eq 0 ]; then
    local args=("${common[@]}" -seed="$seed" -runs="$runs" -reload=0 -print_final_stats=1)
    [ -f "$root/fuzz/$name.dict" ] && args+=(-dict="$root/fuzz/$name.dict")
    TMPDIR="$tmp" "${fixed[@]}" "$target" "${args[@]}" "$work/corpus" >"$work/log" 2>&1 ||
      status=$?
  fi
  rm -rf "$tmp"
  echo "$status" >"$work/status"
}

for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  name=${target##*/fuzz-}
  echo "fuzzing ${target##*/}: replay, then ${runs_all:-${runs_of[$name]:-$default_runs}} inputs from seed $seed"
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
    cat "$work/replay.log" "$work/log" 2>/dev/null || true
    echo "=== reproducers of fuzz-$name in $build/fuzz-findings/$name/:"
    ls -1 "$build/fuzz-findings/$name"
  else
    replayed=$(grep -c '^Executed ' "$work/replay.log" 2>/dev/null || true)
    line=$(grep -E '^#[0-9]+' "$work/log" | tail -n 1 || true)
    echo "fuzz-$name: ${replayed:-0} replayed; ${line:-no stats}"
  fi
done
exit $failed
