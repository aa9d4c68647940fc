#include "cli/dry_run.h"

#include <algorithm>

#include "base/console.h"

namespace tolvex {

std::uint64_t CountChangedBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  const std::size_t common = std::min(a.size(), b.size());
  std::uint64_t changed = std::max(a.size(), b.size()) - common;
  for (std::size_t i = 0; i < common; ++i) changed += a[i] != b[i] ? 1 : 0;
  return changed;
}

void PrintDryRunLine(const std::string& image_name, std::uint64_t changed) {
  // The microcode table leaves its last row open.
  if (ConsoleColumn() != 1) ConsoleWrite("\n");
  ConsolePrintf("Dry run: %s was not changed (%llu bytes would change)\n", image_name.c_str(),
                static_cast<unsigned long long>(changed));
}

}  // namespace tolvex
