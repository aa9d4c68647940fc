#include "cli/dry_run.h"

#include <cstdio>
#include <vector>

#include "base/console.h"
#include "lzh/file_handle.h"

namespace tolvex {

std::uint64_t CountChangedBytes(const std::string& path_a, const std::string& path_b) {
  const FileHandle a = OpenFile(path_a.c_str(), "rb");
  const FileHandle b = OpenFile(path_b.c_str(), "rb");
  constexpr std::size_t kPiece = 1 << 16;
  std::vector<unsigned char> x(kPiece), y(kPiece);
  std::uint64_t changed = 0;
  for (;;) {
    const std::size_t got_a = a ? std::fread(x.data(), 1, kPiece, a.get()) : 0;
    const std::size_t got_b = b ? std::fread(y.data(), 1, kPiece, b.get()) : 0;
    const std::size_t common = got_a < got_b ? got_a : got_b;
    for (std::size_t i = 0; i < common; ++i) changed += x[i] != y[i] ? 1 : 0;
    changed += (got_a > got_b ? got_a - got_b : got_b - got_a);
    if (got_a < kPiece && got_b < kPiece) return changed;
  }
}

void PrintDryRunLine(const std::string& image_name, std::uint64_t changed) {
  // The microcode table leaves its last row open.
  if (ConsoleColumn() != 1) ConsoleWrite("\n");
  ConsolePrintf("Dry run: %s was not changed (%llu bytes would change)\n", image_name.c_str(),
                static_cast<unsigned long long>(changed));
}

}  // namespace tolvex
