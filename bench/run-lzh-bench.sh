#!/usr/bin/env bash
# Benchmarks the codec against independent LHA tools on one corpus of about
# 32 MB (binaries and text from this machine), side by side in one run:
#   bench/run-lzh-bench.sh [path/to/lzh-bench] [corpus MB]
# Build lzh-bench in release mode first, e.g.
#   cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release && cmake --build build-release --target lzh-bench
set -euo pipefail
bench=$(realpath "${1:-build-release/bench/lzh-bench}")
mb=${2:-32}
for tool in jlha bsdtar lhasa; do
  command -v "$tool" >/dev/null || { echo "missing $tool (see scripts/install-deps.sh)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Half binaries, half text: at most 1 MB from each file, so that many files
# of each kind go in.
half=$((mb * 1024 * 1024 / 2))
take() {  # take BYTES OUT: appends pieces of the files named on stdin to OUT
  local want=$1 out=$2 f
  : > "$out"
  while IFS= read -r f; do
    [ -f "$f" ] && [ -r "$f" ] || continue
    head -c 1048576 "$f" >> "$out"
    [ "$(stat -c %s "$out")" -ge "$want" ] && break
  done
  truncate -s "$want" "$out"
}
{ find /usr/bin /usr/lib/x86_64-linux-gnu -maxdepth 1 -type f -size +64k 2>/dev/null || true; } |
  sort > list-bin
{ find /usr/include /usr/share/perl* /usr/share/dict /usr/share/common-licenses -type f \
  \( -name '*.h' -o -name '*.pm' -o -name '*.pod' -o -name '*.txt' -o -path '*dict*' \
  -o -path '*licenses*' \) 2>/dev/null || true; } | sort > list-text
take "$half" part-bin < list-bin
take "$half" part-text < list-text
cat part-bin part-text > corpus.bin
size=$(stat -c %s corpus.bin)

now() { date +%s%N; }
elapsed_ms() { echo $(( ($2 - $1) / 1000000 )); }
rate() { awk -v b="$size" -v ms="$1" 'BEGIN { printf "%.1f", (ms > 0) ? b / 1048576 / (ms / 1000) : 0 }'; }

t0=$(now); "$bench" pack corpus.bin ours.lzh; t1=$(now)
pack_ours=$(elapsed_ms "$t0" "$t1")
t0=$(now); jlha c0q peer.lzh corpus.bin >/dev/null; t1=$(now)
pack_jlha=$(elapsed_ms "$t0" "$t1")

unpack() {  # unpack NAME COMMAND...: time one decode of ours.lzh into a file
  local t0 t1
  t0=$(now); "$@" > /dev/null; t1=$(now)
  cmp -s out.bin corpus.bin || { echo "$1 gave other bytes" >&2; exit 1; }
  rm -f out.bin
  elapsed_ms "$t0" "$t1"
}
unpack_ours=$(unpack "$bench" unpack ours.lzh out.bin)
unpack_bsdtar=$(unpack sh -c 'bsdtar -xOf ours.lzh > out.bin')
unpack_lhasa=$(unpack sh -c 'lhasa pq ours.lzh > out.bin')
peer_ours=$(unpack "$bench" unpack peer.lzh out.bin)

ours_size=$(stat -c %s ours.lzh)
peer_size=$(stat -c %s peer.lzh)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", (b > 0) ? a / b : 0 }'; }

printf 'corpus: %d bytes (%d MB of binaries and text)\n\n' "$size" "$mb"
printf '%-34s %10s %10s %12s\n' "step" "ms" "MB/s" "ours vs it"
printf '%-34s %10d %10s %12s\n' "pack   lzh-bench" "$pack_ours" "$(rate "$pack_ours")" ""
printf '%-34s %10d %10s %12s\n' "pack   jlha c0q" "$pack_jlha" "$(rate "$pack_jlha")" \
  "$(ratio "$pack_jlha" "$pack_ours")"
printf '%-34s %10d %10s %12s\n' "unpack lzh-bench (our archive)" "$unpack_ours" "$(rate "$unpack_ours")" ""
printf '%-34s %10d %10s %12s\n' "unpack bsdtar -xOf (our archive)" "$unpack_bsdtar" \
  "$(rate "$unpack_bsdtar")" "$(ratio "$unpack_bsdtar" "$unpack_ours")"
printf '%-34s %10d %10s %12s\n' "unpack lhasa p (our archive)" "$unpack_lhasa" \
  "$(rate "$unpack_lhasa")" "$(ratio "$unpack_lhasa" "$unpack_ours")"
printf '%-34s %10d %10s %12s\n' "unpack lzh-bench (jlha archive)" "$peer_ours" "$(rate "$peer_ours")" ""
printf '\n%-34s %10s %10s\n' "archive" "bytes" "% of input"
printf '%-34s %10d %10s\n' "lzh-bench" "$ours_size" "$(awk -v a="$ours_size" -v b="$size" 'BEGIN { printf "%.1f", 100 * a / b }')"
printf '%-34s %10d %10s\n' "jlha" "$peer_size" "$(awk -v a="$peer_size" -v b="$size" 'BEGIN { printf "%.1f", 100 * a / b }')"
printf '%-34s %10s\n' "ours / jlha size" "$(ratio "$ours_size" "$peer_size")"
