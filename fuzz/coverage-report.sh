#!/usr/bin/env bash
# Which lines of each library the fuzz corpora run (not part of the test
# command):
#   fuzz/coverage-report.sh [BUILD_DIR]
# BUILD_DIR (default build-fuzz) is the fuzz build whose campaign corpora
# (BUILD_DIR/fuzz-campaign/<name>/corpus, see fuzz/campaign.sh) are
# measured; without a campaign there, only the seeds (fuzz/seeds.sh). The
# targets are built once more with clang's source coverage in
# COVERAGE_DIR (default BUILD_DIR-coverage), each replays its corpus and
# seeds, and the merged profile gives one table: per library, the lines
# and functions run. COVERAGE_JOBS targets (default 4) replay at once.
# Kept in COVERAGE_DIR/coverage/: the merged profile (merged.profdata),
# the summary of every file (summary.json), each target's replay log, and
# show.sh, which prints the lines no input ran:
#   COVERAGE_DIR/coverage/show.sh cli/run.cpp
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_arg=${1:-build-fuzz}
mkdir -p "$build_arg"
build=$(cd "$build_arg" && pwd)
coverage_arg=${COVERAGE_DIR:-$build-coverage}
jobs=${COVERAGE_JOBS:-4}
libraries=(base lzh image microcode modules/convert modules cli logo2tiff)

if [ ! -f "$coverage_arg/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$coverage_arg" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_COMPILER=clang -DTOLVEX_FUZZ=ON -DTOLVEX_FUZZ_COVERAGE=ON -DTOLVEX_TESTS=OFF \
    -DTOLVEX_BENCH=OFF >/dev/null
fi
cmake --build "$coverage_arg" -j"$jobs" >/dev/null
coverage_build=$(cd "$coverage_arg" && pwd)

# The profile tools of the compiler's own version: a profile of another
# version does not read.
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$coverage_build/CMakeCache.txt")
major=$("$compiler" --version | sed -nE 's/.*clang version ([0-9]+).*/\1/p' | head -n 1)
llvm_tool() {
  local name=llvm-$1
  if command -v "$name-$major" >/dev/null; then
    echo "$name-$major"
  elif [ -x "/usr/lib/llvm-$major/bin/$name" ]; then
    echo "/usr/lib/llvm-$major/bin/$name"
  elif command -v "$name" >/dev/null; then
    echo "$name"
  else
    echo "coverage-report: no $name for clang $major (scripts/install-deps.sh installs it)" >&2
    exit 2
  fi
}
profdata=$(llvm_tool profdata)
cov=$(llvm_tool cov)

out="$coverage_build/coverage"
rm -rf "$out"
mkdir -p "$out/profiles"
shopt -s nullglob
targets=("$coverage_build"/fuzz/fuzz-*)
[ ${#targets[@]} -gt 0 ] || { echo "coverage-report: no fuzz targets in $coverage_build" >&2; exit 2; }

# One target: its inputs in batches, one profile per process. A batch that
# stops (an input that crashes) is run again input by input, so that only
# that input's profile is lost.
replay_one() {
  local target=$1 name=${1##*/fuzz-}
  local inputs="$out/inputs/$name" log="$out/$name.log"
  mkdir -p "$inputs"
  # The seed programs of this build count lines too: not into the report.
  LLVM_PROFILE_FILE=/dev/null "$root/fuzz/seeds.sh" "$name" "$inputs" "$coverage_build"
  [ -d "$build/fuzz-campaign/$name/corpus" ] &&
    find "$build/fuzz-campaign/$name/corpus" -maxdepth 1 -type f -exec cp -n -t "$inputs" {} +
  local tmp
  tmp=$(mktemp -d "${FUZZ_TMP:-/dev/shm}/tolvex-coverage-$name.XXXXXX" 2>/dev/null) ||
    tmp=$(mktemp -d)
  local run=(env TMPDIR="$tmp" LLVM_PROFILE_FILE="$out/profiles/$name-%p.profraw"
             "$target" -timeout=60 -rss_limit_mb=4096)
  find "$inputs" -type f -print0 | sort -z |
    xargs -0 -r -n 256 sh -c '"$@" >/dev/null 2>&1 || { shift '"${#run[@]}"'; echo "$@"; }' \
      run "${run[@]}" >"$out/$name.stopped" || true
  local stopped=0
  while read -r -a batch; do
    for input in "${batch[@]}"; do
      "${run[@]}" "$input" >/dev/null 2>&1 || { echo "stopped: $input" >>"$log"; stopped=$((stopped + 1)); }
    done
  done <"$out/$name.stopped"
  rm -rf "$tmp" "$out/$name.stopped"
  echo "$name: $(find "$inputs" -type f | wc -l) inputs replayed, $stopped stopped the target" >>"$log"
}

for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  replay_one "$target" &
done
wait
cat "$out"/*.log
rm -rf "$out/inputs"

profiles=("$out"/profiles/*.profraw)
[ ${#profiles[@]} -gt 0 ] || { echo "coverage-report: no profile written" >&2; exit 1; }
printf '%s\n' "${profiles[@]}" >"$out/profiles.list"
"$profdata" merge -sparse -f "$out/profiles.list" -o "$out/merged.profdata"
rm -rf "$out/profiles" "$out/profiles.list"

# The programs too: they map every line of the libraries they link, so a
# file that no target links counts with no line run.
objects=()
for binary in "${targets[@]}" "$coverage_build/cli/tolvex" "$coverage_build/logo2tiff/orbm2tiff"; do
  [ -x "$binary" ] && objects+=(-object "$binary")
done
# Every target has its own LLVMFuzzerTestOneInput: the tool warns that their
# profiles differ.
"$cov" export -summary-only -instr-profile "$out/merged.profdata" "${objects[@]:1}" \
  >"$out/summary.json" 2> >(grep -v 'functions have mismatched data' >&2)
cat >"$out/show.sh" <<EOF
#!/bin/sh
# The lines of the named source files (relative to the source tree) and how
# often the corpora ran each; 0 marks a line never run.
cd "$root" && exec "$cov" show -instr-profile "$out/merged.profdata" ${objects[*]:1} \\
  -show-line-counts-or-regions "\$@"
EOF
chmod +x "$out/show.sh"

printf '%-16s %15s %7s %15s %7s\n' library lines '%' functions '%'
for library in "${libraries[@]}"; do
  # Headers are compiled from the build's staged include folders.
  jq -r --arg root "$root/" --arg staged "$coverage_build/include/" --arg lib "$library" '
    def source: if startswith($staged) then ltrimstr($staged) | sub("^[^/]+/"; "")
                else ltrimstr($root) end;
    # A header staged for two libraries is one file: the better-run copy.
    [.data[0].files[] | {file: (.filename | source), summary}
     | select((.file | startswith($lib + "/")) and (.file | ltrimstr($lib + "/") | contains("/") | not))]
    | group_by(.file) | map(max_by(.summary.lines.covered) | .summary) as $s
    | [($s | map(.lines.covered) | add // 0), ($s | map(.lines.count) | add // 0),
       ($s | map(.functions.covered) | add // 0), ($s | map(.functions.count) | add // 0)]
    | @tsv' "$out/summary.json" |
    while IFS=$'\t' read -r lines_run lines functions_run functions; do
      printf '%-16s %15s %7s %15s %7s\n' "$library" "$lines_run/$lines" \
        "$(awk -v a="$lines_run" -v b="$lines" 'BEGIN { printf "%.1f", b ? 100 * a / b : 0 }')" \
        "$functions_run/$functions" \
        "$(awk -v a="$functions_run" -v b="$functions" 'BEGIN { printf "%.1f", b ? 100 * a / b : 0 }')"
    done
  # A source file of the library that no program links has no lines to count.
  for source in "$root/$library"/*.cpp; do
    jq -e --arg f "$source" '.data[0].files | any(.filename == $f)' "$out/summary.json" >/dev/null ||
      echo "  (${source#"$root/"} is in no program: not counted)"
  done
done
