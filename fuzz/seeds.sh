#!/usr/bin/env bash
# Copies the seeds of one fuzz target into a corpus directory, keeping what
# is there already:
#   fuzz/seeds.sh NAME DIR [BUILD_DIR]
# The seeds are the inputs in fuzz/corpus/NAME (not its recipe and headers)
# and those of every corpus named in its file seeds-also, one name a line:
# targets that take the same input form share one set of seeds. A file
# compose in the corpus makes seeds of parts, one seed a line: its name,
# then the files (relative to fuzz/corpus) whose bytes it is, in order.
# Seeds too large to keep in the tree (those on the census twins) are
# written by the program fuzz/seed-twins-NAME of the fuzz build BUILD_DIR
# (default build-fuzz beside the sources), when it has one.
set -euo pipefail
corpus=$(cd "$(dirname "$0")" && pwd)/corpus
name=${1:?usage: fuzz/seeds.sh NAME DIR [BUILD_DIR]}
dir=${2:?usage: fuzz/seeds.sh NAME DIR [BUILD_DIR]}
build=${3:-$corpus/../../build-fuzz}
mkdir -p "$dir"
sources=("$corpus/$name")
if [ -f "$corpus/$name/seeds-also" ]; then
  while read -r other; do
    [ -n "$other" ] && sources+=("$corpus/$other")
  done <"$corpus/$name/seeds-also"
fi
for source in "${sources[@]}"; do
  [ -d "$source" ] || continue
  find "$source" -maxdepth 1 -type f ! -name 'recipe*' ! -name '*.h' ! -name seeds-also \
    ! -name compose -exec cp -n {} "$dir/" \;
done
if [ -f "$corpus/$name/compose" ]; then
  while read -r seed parts; do
    [ -n "$seed" ] && [ ! -e "$dir/$seed" ] || continue
    # shellcheck disable=SC2086  # the parts are words
    (cd "$corpus" && cat $parts) >"$dir/$seed"
  done <"$corpus/$name/compose"
fi
twins=$build/fuzz/seed-twins-$name
if [ -x "$twins" ]; then
  made=$(mktemp -d)
  trap 'rm -rf "$made"' EXIT
  "$twins" "$made"
  find "$made" -maxdepth 1 -type f -exec cp -n -t "$dir" {} +
fi
