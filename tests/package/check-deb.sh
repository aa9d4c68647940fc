#!/usr/bin/env bash
# Builds the Debian package of a build directory into a scratch directory and
# checks it as Debian's tools and a user see it: every file at its place,
# owned by root, with its mode; the computed dependencies; stripped programs;
# manual pages and changelog compressed without name or time stamp; a tolvex
# from the unpacked package that lists the bundled sample; and lintian
# reporting no error (its report is printed).
set -euo pipefail
build=$(realpath "${1:?usage: check-deb.sh BUILD_DIR}")
source=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "check-deb: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" > "$scratch/cpack.log" ||
  { cat "$scratch/cpack.log"; fail "cpack failed"; }
deb="$scratch/out/tolvex_2.15-1_amd64.deb"
[ -f "$deb" ] || fail "no $(basename "$deb"); cpack made: $(ls "$scratch/out")"

expected="drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/orbm2tiff
-rwxr-xr-x root/root ./usr/bin/tolvex
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/bash-completion/
drwxr-xr-x root/root ./usr/share/bash-completion/completions/
-rw-r--r-- root/root ./usr/share/bash-completion/completions/tolvex
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/tolvex/
-rw-r--r-- root/root ./usr/share/doc/tolvex/changelog.Debian.gz
-rw-r--r-- root/root ./usr/share/doc/tolvex/copyright
drwxr-xr-x root/root ./usr/share/lintian/
drwxr-xr-x root/root ./usr/share/lintian/overrides/
-rw-r--r-- root/root ./usr/share/lintian/overrides/tolvex
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/orbm2tiff.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/tolvex.1.gz
drwxr-xr-x root/root ./usr/share/zsh/
drwxr-xr-x root/root ./usr/share/zsh/vendor-completions/
-rw-r--r-- root/root ./usr/share/zsh/vendor-completions/_tolvex"
# A build with the browser page installs it too.
page="$build/wasm/web/tolvex.html"
with_page=$(grep -qx 'TOLVEX_WEB:BOOL=ON' "$build/CMakeCache.txt" && echo yes || echo no)
if [ "$with_page" = yes ]; then
  expected+=$'\n'"drwxr-xr-x root/root ./usr/share/tolvex/"
  expected+=$'\n'"-rw-r--r-- root/root ./usr/share/tolvex/tolvex.html"
fi
listed=$(dpkg-deb -c "$deb" | awk '{print $1, $2, $6}' | sort)
[ "$listed" = "$(sort <<< "$expected")" ] ||
  fail "files, modes or owners differ:"$'\n'"$(diff <(sort <<< "$expected") - <<< "$listed")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package) $(field Version) $(field Architecture)" = "tolvex 2.15-1 amd64" ] ||
  fail "control: $(field Package) $(field Version) $(field Architecture)"
for name in Maintainer Description Section Priority; do
  [ -n "$(field "$name")" ] || fail "control has no $name"
done
for library in libc6 libstdc++6 libtiff; do
  grep -q "\(^\|, \)$library" <<< "$(field Depends)" || fail "Depends lacks $library: $(field Depends)"
done

tree="$scratch/tree"
dpkg-deb -x "$deb" "$tree"
for program in tolvex orbm2tiff; do
  sections=$(readelf -S -W "$tree/usr/bin/$program")
  for section in .symtab .debug_info .comment; do
    ! grep -q " $section " <<< "$sections" || fail "$program keeps $section"
  done
done
# gzip -9n output is the same bytes every time: no file name, no time stamp.
same_as_gzip() {
  cmp -s "$tree/$1" <(gzip -9nc "$2") || fail "$1 is not $2 compressed with gzip -9n"
}
same_as_gzip usr/share/man/man1/tolvex.1.gz "$source/man/tolvex.1"
same_as_gzip usr/share/man/man1/orbm2tiff.1.gz "$source/man/orbm2tiff.1"
same_as_gzip usr/share/doc/tolvex/changelog.Debian.gz "$source/packaging/changelog.Debian"
cmp -s "$tree/usr/share/bash-completion/completions/tolvex" "$source/completion/tolvex" ||
  fail "the bash completion is not completion/tolvex"
cmp -s "$tree/usr/share/zsh/vendor-completions/_tolvex" "$source/completion/_tolvex" ||
  fail "the zsh completion is not completion/_tolvex"
if [ "$with_page" = yes ]; then
  cmp -s "$tree/usr/share/tolvex/tolvex.html" "$page" || fail "the page is not the build's tolvex.html"
fi
copyright="$tree/usr/share/doc/tolvex/copyright"
[ "$(head -1 "$copyright")" = \
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  fail "copyright is not in the machine-readable form"
grep -qx "License: MIT" "$copyright" && grep -q "^ Permission is hereby granted" "$copyright" ||
  fail "copyright lacks the MIT licence"

# The unpacked programs run and list the bundled sample.
mkdir "$scratch/run"
cp "$source/samples/sample.bin" "$scratch/run/"
listing=$(cd "$scratch/run" && "$tree/usr/bin/tolvex" sample.bin /D)
for row in "2. LOGO BitMap" "SPLASH.BMP" "5. PCI ROM[A]" "Remain compress code space"; do
  grep -qF "$row" <<< "$listing" || fail "the unpacked tolvex's listing lacks \"$row\":"$'\n'"$listing"
done
[ "$("$tree/usr/bin/orbm2tiff" --version | head -1)" = "orbm2tiff 2.15" ] ||
  fail "the unpacked orbm2tiff does not run"

# Errors fail the check; warnings and notes are printed for the reader.
if ! lintian --fail-on error --display-info --pedantic "$deb" > "$scratch/lintian.txt" 2>&1; then
  cat "$scratch/lintian.txt"
  fail "lintian reports errors"
fi
echo "lintian on $(basename "$deb"):"
cat "$scratch/lintian.txt"
echo "check-deb: $(basename "$deb") is sound"
