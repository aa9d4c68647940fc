#include "cli/dry_run.h"

#include <algorithm>
#include <cstring>

#include "base/console.h"

namespace tolvex {

std::uint64_t CountChangedBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  const std::size_t common = std::min(a.size(), b.size());
  std::uint64_t changed = std::max(a.size(), b.size()) - common;
  // Most of an image is as it was: whole stretches compare at once, and only
  // one that differs is counted byte by byte.
  constexpr std::size_t kStretch = 4096;
  for (std::size_t at = 0; at < common; at += kStretch) {
    const std::size_t n = std::min(kStretch, common - at);
    if (std::memcmp(a.data() + at, b.data() + at, n) == 0) continue;
    for (std::size_t i = at; i < at + n; ++i) changed += a[i] != b[i] ? 1 : 0;
  }
  return changed;
}

void PrintDryRunLine(const std::string& image_name, std::uint64_t changed) {
  // The microcode table leaves its last row open.
  if (ConsoleColumn() != 1) ConsoleWrite("\n");
  ConsolePrintf("Dry run: %s was not changed (%llu bytes would change)\n", image_name.c_str(),
                static_cast<unsigned long long>(changed));
}

}  // namespace tolvex
