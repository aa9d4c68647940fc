#include "image/boot_microcode_table.h"

#include <array>
#include <vector>

#include "base/bytes.h"

namespace tolvex {
namespace {

constexpr std::uint32_t kWindowSize = 0x10000;
constexpr std::uint32_t kMicrocodePointerAt = 33;  // from the first byte of "*BBSS*"
constexpr std::uint32_t kSmallImageWindows = 4;    // up to 4 x 64 KB: pointer within the window
constexpr std::uint16_t kNoTable = 0xFFFF;

}  // namespace

BootMicrocodeTable ReadBootMicrocodeTable(ImageBytes& image, const ImageLayout& layout) {
  BootMicrocodeTable table;
  table.bytes.assign(kBootTableSize, 0xFF);
  const MarkerHit hit = FindBootBlockMarker(image, layout.top_base);
  if (!hit.found) return table;
  const std::uint64_t window_base = std::uint64_t{layout.top_base} + hit.window * kWindowSize;
  std::array<std::uint8_t, 2> word{};
  ReadAt(image, window_base + hit.offset + kMicrocodePointerAt, word);
  const std::uint16_t w = LoadLe16(word, 0);
  if (w == kNoTable) return table;
  const bool large = layout.file_size / kWindowSize > kSmallImageWindows;
  const std::uint64_t offset =
      large ? std::uint64_t{w & 0xFu} * kWindowSize + (w & 0xFFF0u) : window_base + w;
  if (offset + kUpdateSize > layout.file_size) return table;
  // Past the end of the file the table reads as erased flash.
  std::vector<std::uint8_t> bytes(kBootTableSize, 0xFF);
  ReadAt(image, offset, bytes);
  // A pointer that leads to anything else (boot code, say) names no table.
  if (!IsBootTableBlock(std::span<const std::uint8_t>(bytes).first(kUpdateSize))) return table;
  table.found = true;
  table.offset = offset;
  table.bytes = std::move(bytes);
  return table;
}

}  // namespace tolvex
