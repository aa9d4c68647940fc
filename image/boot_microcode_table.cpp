#include "image/boot_microcode_table.h"

#include <array>

#include "base/bytes.h"

namespace tolvex {
namespace {

constexpr std::uint32_t kWindowSize = 0x10000;
constexpr std::uint32_t kMicrocodePointerAt = 33;  // from the first byte of "*BBSS*"
constexpr std::uint32_t kSmallImageWindows = 4;    // up to 4 x 64 KB: pointer within the window

}  // namespace

BootMicrocodeTable ReadBootMicrocodeTable(ImageFile& image, const ImageLayout& layout) {
  BootMicrocodeTable table;
  table.bytes.assign(kBootTableSize, 0xFF);
  const MarkerHit hit = FindBootBlockMarker(image, layout.top_base);
  if (!hit.found) return table;
  const std::uint64_t window_base = std::uint64_t{layout.top_base} + hit.window * kWindowSize;
  std::array<std::uint8_t, 2> word{};
  ReadAt(image, window_base + hit.offset + kMicrocodePointerAt, word);
  const std::uint16_t w = LoadLe16(word, 0);
  const bool large = layout.file_size / kWindowSize > kSmallImageWindows;
  table.found = true;
  table.offset = large ? std::uint64_t{w & 0xFu} * kWindowSize + (w & 0xFFF0u) : window_base + w;
  // Past the end of the file the table reads as erased flash.
  ReadAt(image, table.offset, table.bytes);
  return table;
}

}  // namespace tolvex
