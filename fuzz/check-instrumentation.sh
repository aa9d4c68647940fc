#!/usr/bin/env bash
# Fails unless every archive given carries the fuzzer's coverage hooks and the
# address and undefined-behaviour sanitizer checks: code without them is
# fuzzed blind.
set -euo pipefail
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
