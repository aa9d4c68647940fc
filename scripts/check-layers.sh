#!/usr/bin/env bash
# Fails when a library folder includes a header of a layer above it. The
# layers, bottom up: base, lzh, microcode, image, reports, modules/convert,
# modules, cli; disk (the image file on disk) on image, under cli; pictures
# (plain pixels) on base, with picture_codecs (the picture libraries'
# formats) beside it, both under modules/convert.
# logo2tiff (orbm2tiff) reads logos with modules/convert.
set -euo pipefail
cd "$(dirname "$0")/.."

allowed() {
  case "$1" in
    base) echo "base" ;;
    lzh) echo "base lzh" ;;
    microcode) echo "base lzh microcode" ;;
    image) echo "base lzh microcode image" ;;
    reports) echo "base lzh microcode image reports" ;;
    disk) echo "base image disk" ;;
    pictures) echo "base pictures" ;;
    picture_codecs) echo "base pictures picture_codecs" ;;
    modules/convert) echo "base pictures modules/convert" ;;
    modules) echo "base lzh microcode image reports pictures modules/convert modules" ;;
    cli) echo "base lzh microcode image reports disk pictures modules/convert modules cli" ;;
    logo2tiff) echo "base pictures modules/convert logo2tiff" ;;
  esac
}

status=0
for folder in base lzh microcode image reports disk pictures picture_codecs modules/convert modules cli logo2tiff; do
  files=$(find "$folder" -maxdepth 1 -name '*.h' -o -maxdepth 1 -name '*.cpp')
  for file in $files; do
    while IFS= read -r included; do
      target=$(dirname "$included")
      ok=0
      for layer in $(allowed "$folder"); do
        [[ "$target" == "$layer" ]] && ok=1
      done
      if [[ $ok -eq 0 ]]; then
        echo "$file includes $included: above its layer" >&2
        status=1
      fi
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
  done
done
[[ $status -eq 0 ]] && echo "layers: no upward include"
exit $status
