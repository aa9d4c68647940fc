#!/usr/bin/env bash
# The codec against independent tools, side by side on two corpora it builds
# itself: the modules decoded from the census twins (the project's own test
# images) and a slice of /usr/bin. Each step runs in interleaved pairs, ours
# then the peer's, and prints the median of the pairs' time ratios (CPU time,
# user + system, of the whole process, to the microsecond; the wall-clock
# ratio beside it), so a loaded machine gives ratios that hold though its
# times do not. An unpack, ours or the peer's, reads the packed file, decodes
# it, checks its CRC and writes the bytes to /dev/null (each reader's output
# is compared with the corpus first); a pack writes its archive to a file.
#   bench/run-lzh-bench.sh [BUILD_DIR] [PAIRS]
# BUILD_DIR is a release build (default build); its lzh-bench, tolvex and
# make-twin are built when missing. The peers are Debian packages, installed
# when missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build}")
pairs=${2:-7}
bin_mb=32

# The peers: LHA readers and writer, zlib's inflate in pigz, libdeflate's
# gunzip, gzip, and Python for the per-process figures.
packages=(lhasa libarchive-tools jlha-utils pigz libdeflate-tools gzip python3)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi
for target in lzh-bench tolvex make-twin; do
  [ -n "$(find "$build" -type f -name "$target" -perm -u+x -print -quit 2>/dev/null)" ] ||
    cmake --build "$build" --target "$target" -j"$(nproc)" >/dev/null
done
lzh=$(find "$build" -type f -name lzh-bench -perm -u+x -print -quit)
tolvex=$(find "$build" -type f -name tolvex -perm -u+x -path '*cli*' -print -quit)
make_twin=$(find "$build" -type f -name make-twin -perm -u+x -print -quit)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Corpus 1: every module of every twin, decoded by tolvex, joined in order.
"$make_twin" --all twins
mkdir modules
for twin in twins/*.bin; do
  "$tolvex" --extract-all "modules/$(basename "$twin" .bin)" "$twin" >/dev/null
done
find modules -type f ! -name manifest.json -print0 | sort -z | xargs -0 cat > twins.bin
# Corpus 2: the first MB of each larger program in /usr/bin, to 32 MB.
: > usr-bin.bin
find /usr/bin -maxdepth 1 -type f -size +64k | sort | while IFS= read -r f; do
  [ -r "$f" ] || continue
  head -c 1048576 "$f" >> usr-bin.bin
  [ "$(stat -c %s usr-bin.bin)" -ge $((bin_mb * 1048576)) ] && break
done
truncate -s $((bin_mb * 1048576)) usr-bin.bin

# cpu and wall seconds of one run of a shell command line (the shell's own
# start is in both sides of a pair alike).
measure() {
  python3 -c '
import resource, subprocess, sys, time
def cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime
before = cpu()  # the interpreter may have had children of its own
start = time.perf_counter()
subprocess.run(["sh", "-c", sys.argv[1]], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
wall = time.perf_counter() - start
print("%.6f %.6f" % (cpu() - before, wall))' "$1"
}

# Interleaved pairs of OURS and PEER (shell command lines, after a warm-up
# run of each); prints the median of the pairs' cpu ratios and of the wall
# ratios.
pair() {
  local ours=$1 peer=$2 i a b
  sh -c "$ours" >/dev/null 2>&1
  sh -c "$peer" >/dev/null 2>&1
  : > ratios.txt
  for ((i = 0; i < pairs; ++i)); do
    a=$(measure "$ours")
    b=$(measure "$peer")
    echo "$a $b" | awk '{ printf "%.6f %.6f\n", ($3 > 0 ? $1 / $3 : 0), ($4 > 0 ? $2 / $4 : 0) }' \
      >> ratios.txt
  done
  median() { sort -g | awk '{ v[NR] = $1 } END { printf "%.2f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
  printf '%s %s' "$(cut -d' ' -f1 ratios.txt | median)" "$(cut -d' ' -f2 ratios.txt | median)"
}

# The median cpu milliseconds of PAIRS runs of a shell command line.
alone() {
  local i
  for ((i = 0; i < pairs; ++i)); do measure "$1"; done |
    awk '{ print $1 * 1000 }' | sort -g |
    awk '{ v[NR] = $1 } END { printf "%.1f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

row() {  # row STEP RATIOS [NOTE]
  read -r cpu wall <<< "$2"
  printf '| %-46s | %5s | %5s |%s\n' "$1" "$cpu" "$wall" "${3:+ $3}"
}

printf 'load before: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
# What each unpacker costs around its decoder: a process that reads, decodes
# and writes nothing much (an empty module, an empty gzip file).
: > empty.bin
"$lzh" pack empty.bin empty.lzh
gzip -6 -c empty.bin > empty.gz
printf 'start-up, cpu ms (an empty input): lzh-bench unpack %s, libdeflate-gunzip -c %s\n' \
  "$(alone "$lzh unpack empty.lzh - > /dev/null")" "$(alone "libdeflate-gunzip -c empty.gz > /dev/null")"
printf '%d pairs per step; time ratios tolvex / peer, medians (below 1: tolvex is faster)\n' "$pairs"
for corpus in twins usr-bin; do
  size=$(stat -c %s "$corpus.bin")
  "$lzh" pack "$corpus.bin" ours.lzh
  rm -f peer.lzh
  jlha c0q peer.lzh "$corpus.bin" >/dev/null
  gzip -6 -c "$corpus.bin" > peer.gz
  for check in "$lzh unpack ours.lzh out.bin" "lhasa pq ours.lzh > out.bin" \
               "bsdtar -xOf ours.lzh > out.bin" "$lzh unpack peer.lzh out.bin" \
               "pigz -p1 -dc peer.gz > out.bin" "libdeflate-gunzip -c peer.gz > out.bin"; do
    sh -c "$check" 2>/dev/null
    cmp -s out.bin "$corpus.bin" || { echo "$check gave other bytes" >&2; exit 1; }
  done
  ours_size=$(stat -c %s ours.lzh)
  peer_size=$(stat -c %s peer.lzh)
  printf '\n%s: %d bytes (%s MB)\n' "$corpus" "$size" "$(awk -v s="$size" 'BEGIN { printf "%.1f", s / 1048576 }')"
  printf '| %-46s | %5s | %5s |\n' "step" "cpu" "wall"
  printf '|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..48})" "-------" "-------"
  ours="$lzh unpack ours.lzh - > /dev/null"
  row "unpack vs bsdtar (libarchive)" "$(pair "$ours" "bsdtar -xOf ours.lzh > /dev/null")"
  row "unpack vs lhasa" "$(pair "$ours" "lhasa pq ours.lzh > /dev/null")"
  row "unpack vs zlib inflate (pigz -p1 -d)" "$(pair "$ours" "pigz -p1 -dc peer.gz > /dev/null")"
  row "unpack vs libdeflate (libdeflate-gunzip)" \
    "$(pair "$ours" "libdeflate-gunzip -c peer.gz > /dev/null")"
  row "pack vs jlha" "$(pair "$lzh pack $corpus.bin ours.lzh" "rm -f peer.lzh; jlha c0q peer.lzh $corpus.bin")" \
    "output $(awk -v a="$ours_size" -v b="$peer_size" 'BEGIN { printf "%+.2f", 100 * (a - b) / b }') % against jlha's"
  row "pack vs gzip -6" "$(pair "$lzh pack $corpus.bin ours.lzh" "gzip -6 -c $corpus.bin > out.gz")" \
    "output $ours_size bytes, $(awk -v a="$ours_size" -v b="$size" 'BEGIN { printf "%.1f", 100 * a / b }') % of the input"
done
printf '\nload after: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
