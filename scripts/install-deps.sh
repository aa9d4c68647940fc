#!/usr/bin/env bash
# Installs the Debian packages the build needs, when missing; with --web,
# also what builds the browser page; with --test, that and the tools the
# tests run (the test command calls it so).
set -euo pipefail
# The build, and the package `cpack -G DEB` makes from it (dpkg-shlibdeps
# and file compute its dependencies).
packages=(cmake g++ libgtest-dev libtiff-dev pkg-config nlohmann-json3-dev dpkg-dev file)
# The pictures a logo is made of: PNG, JPEG and GIF decoders (and PNG previews).
packages+=(libpng-dev libjpeg62-turbo-dev libgif-dev)
if [ "${1:-}" = "--test" ] || [ "${1:-}" = "--web" ]; then
  # The browser page: emscripten builds it; its optimizer loads node's acorn.
  packages+=(emscripten node-acorn)
fi
if [ "${1:-}" = "--test" ]; then
  # The page's tests: a real browser driven through its driver.
  packages+=(chromium chromium-driver python3-selenium)
  # The fuzz build and its coverage report, the independent decoders and
  # image tools the tests check against, the README's examples, the
  # package's checker, and the shell the zsh completion is tried in.
  packages+=(clang libclang-rt-14-dev clang-format libtiff-tools lhasa jlha-utils
             libarchive-tools imagemagick jq fcode-utils llvm lintian zsh)
  # The end-to-end tests that make an open fail where it happens (fault injection).
  packages+=(strace)
  # The manual pages, shown as a user sees them.
  packages+=(man-db groff-base)
elif [ $# -gt 0 ] && [ "$1" != "--web" ]; then
  echo "usage: $0 [--web | --test]" >&2
  exit 2
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${missing[@]}"
