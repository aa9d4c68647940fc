#!/usr/bin/env bash
# A fuzzing campaign (not part of the test command):
#   fuzz/campaign.sh HOURS [JOBS]
# Runs every fuzz target of the fuzz build (BUILD_DIR, default build-fuzz)
# at the same time for HOURS (fractions allowed), each with JOBS workers
# (default 1), on a corpus that persists under BUILD_DIR/fuzz-campaign/
# between campaigns (seeded from fuzz/corpus/<name>). Reproducers of every
# crash, hang or memory blow-up go to BUILD_DIR/fuzz-findings/<name>/; the
# fuzzer carries on after them. At the end one table: target, inputs run,
# inputs per second, coverage (edges and features), corpus size, findings
# and how many of them fail again when run alone (a timeout of a loaded
# machine does not);
# then the lines and functions of each library that the corpora run
# (fuzz/coverage-report.sh, which also runs alone on a campaign's corpora).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
hours=${1:?usage: fuzz/campaign.sh HOURS [JOBS]}
jobs=${2:-1}
build_arg=${BUILD_DIR:-$root/build-fuzz}
seconds=$(awk -v h="$hours" 'BEGIN { s = int(h * 3600); if (s < 1) s = 1; print s }')

if [ ! -d "$build_arg/fuzz" ]; then
  cmake -S "$root" -B "$build_arg" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_COMPILER=clang -DTOLVEX_FUZZ=ON -DTOLVEX_TESTS=OFF -DTOLVEX_BENCH=OFF
fi
cmake --build "$build_arg" -j"$(( jobs > 8 ? 8 : jobs < 2 ? 2 : jobs ))"
build=$(cd "$build_arg" && pwd)
campaign="$build/fuzz-campaign"

shopt -s nullglob
targets=()
for target in "$build"/fuzz/fuzz-*; do
  [ -x "$target" ] && targets+=("$target")
done
[ ${#targets[@]} -gt 0 ] || { echo "campaign: no fuzz targets in $build/fuzz" >&2; exit 2; }

echo "campaign: ${#targets[@]} targets x $jobs worker(s) for ${seconds}s; logs in $campaign/<target>/log"
pids=()
tmps=()
for target in "${targets[@]}"; do
  name=${target##*/fuzz-}
  dir="$campaign/$name"
  mkdir -p "$dir/corpus" "$build/fuzz-findings/$name"
  # Scratch files (and the fork mode's own) in memory when there is a tmpfs.
  tmp=$(mktemp -d "${FUZZ_TMP:-/dev/shm}/tolvex-campaign-$name.XXXXXX" 2>/dev/null) ||
    { tmp="$dir/tmp"; mkdir -p "$tmp"; }
  tmps+=("$tmp")
  "$root/fuzz/seeds.sh" "$name" "$dir/corpus" "$build"
  args=(-fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1
        -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=20
        -artifact_prefix="$build/fuzz-findings/$name/" -print_final_stats=1)
  # A copy: the source tree may change (a checkout, a rebase) while the
  # campaign runs, and every new worker reads the dictionary again.
  if [ -f "$root/fuzz/$name.dict" ]; then
    cp "$root/fuzz/$name.dict" "$dir/dict"
    args+=(-dict="$dir/dict")
  fi
  date +%s >"$dir/started"
  # The binary too: a rebuild during the campaign leaves its workers alone.
  cp "$target" "$dir/fuzz-$name"
  (cd "$dir" && TMPDIR="$tmp" exec "$dir/fuzz-$name" "${args[@]}" "$dir/corpus" >"$dir/log" 2>&1) &
  pids+=($!)
done
trap 'kill "${pids[@]}" 2>/dev/null || true' INT TERM
for pid in "${pids[@]}"; do wait "$pid" || true; done
for tmp in "${tmps[@]}"; do [[ $tmp == "$campaign"/* ]] || rm -rf "$tmp"; done

printf '%-16s %12s %9s %7s %8s %8s %9s %8s\n' target inputs inputs/s edges features corpus findings \
  repeat
for target in "${targets[@]}"; do
  name=${target##*/fuzz-}
  dir="$campaign/$name"
  # Fork mode: "#N: cov: E ft: F corp: C exec/s: X ..."; one process: "#N DONE cov: ...".
  line=$(grep -E '^#[0-9]+' "$dir/log" | tail -n 1 || true)
  inputs=$(sed -E 's/^#([0-9]+).*/\1/' <<<"$line")
  edges=$(grep -oE 'cov: [0-9]+' <<<"$line" | awk '{print $2}')
  features=$(grep -oE 'ft: [0-9]+' <<<"$line" | awk '{print $2}')
  # Over the whole campaign (the log's own figure is that of the last job).
  elapsed=$(( $(date -r "$dir/log" +%s) - $(cat "$dir/started") ))
  rate=$(awk -v n="${inputs:-0}" -v t="$elapsed" 'BEGIN { printf "%d", (t > 0 ? n / t : 0) }')
  corpus=$(find "$dir/corpus" -type f | wc -l)
  mapfile -t found < <(find "$build/fuzz-findings/$name" -type f \( -name 'crash-*' -o \
                         -name 'timeout-*' -o -name 'oom-*' -o -name 'leak-*' -o -name 'slow-unit-*' \))
  repeat=0
  scratch=$(mktemp -d)
  for input in "${found[@]}"; do
    (cd "$scratch" && TMPDIR="$scratch" "$dir/fuzz-$name" -timeout=20 -rss_limit_mb=2048 \
       -artifact_prefix="$scratch/" "$input" >/dev/null 2>&1) || repeat=$((repeat + 1))
  done
  rm -rf "$scratch"
  printf '%-16s %12s %9s %7s %8s %8s %9s %8s\n' "fuzz-$name" "${inputs:-?}" "${rate:-?}" \
    "${edges:-?}" "${features:-?}" "$corpus" "${#found[@]}" "$repeat"
done

echo
"$root/fuzz/coverage-report.sh" "$build"
