#!/usr/bin/env bash
# Fails unless every project library of a fuzz build carries the fuzzer's
# coverage hooks and the address and undefined-behaviour sanitizer checks:
# code without them is fuzzed blind.
#   fuzz/check-instrumentation.sh BUILD_DIR   (every libtolvex_*.a and liborbm2tiff_*.a)
#   fuzz/check-instrumentation.sh ARCHIVE...
set -euo pipefail
if [ $# -eq 1 ] && [ -d "$1" ]; then
  mapfile -t archives < <(find "$1" -path "$1/fuzz" -prune -o \( -name 'libtolvex_*.a' -o \
                          -name 'liborbm2tiff_*.a' \) -print | sort)
  [ ${#archives[@]} -gt 0 ] || { echo "no project libraries under $1" >&2; exit 1; }
  set -- "${archives[@]}"
fi
status=0
for archive in "$@"; do
  symbols=$(nm -A "$archive" 2>/dev/null || true)
  missing=()
  grep -q '__sanitizer_cov_8bit_counters_init\|__sanitizer_cov_trace_pc_guard' <<<"$symbols" ||
    missing+=(coverage)
  grep -q '__asan_report_\|__asan_load\|__asan_store' <<<"$symbols" || missing+=(address)
  grep -q '__ubsan_handle_' <<<"$symbols" || missing+=(undefined)
  if [ ${#missing[@]} -ne 0 ]; then
    echo "$(basename "$archive"): no ${missing[*]} hooks" >&2
    status=1
  fi
done
[ $status -eq 0 ] && echo "instrumentation: coverage, address and undefined hooks in $# libraries"
exit $status
