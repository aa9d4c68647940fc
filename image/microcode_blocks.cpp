/*
 * Converts between raw microcode bytes and blocks of kUpdateSize bytes, for the microcode module
 * and for the table in the boot block. The table is located through a pointer word near the boot
 * block marker.
 */
#include "image/microcode_blocks.h"

#include <array>

#include "base/bytes.h"

namespace tolvex {
namespace {

constexpr std::uint32_t kWindowSize = 0x10000;
constexpr std::uint32_t kMicrocodePointerAt = 33;  // from the first byte of "*BBSS*"
constexpr std::uint32_t kSmallImageWindows = 4;    // up to 4 x 64 KB: pointer within the window

}  // namespace

MicrocodeBlocks SplitMicrocodeModule(std::span<const std::uint8_t> data) {
  MicrocodeBlocks result;
  std::size_t at = 0;
  // The offset never passes the end, so the unsigned subtraction cannot wrap. A remainder shorter
  // than a block is only counted, so joining the blocks again does not bring it back.
  for (; data.size() - at >= kUpdateSize; at += kUpdateSize)
    result.blocks.push_back(DecodeUpdate(data.subspan(at, kUpdateSize)));
  result.trailing_bytes = data.size() - at;
  return result;
}

std::vector<std::uint8_t> JoinMicrocodeModule(const std::vector<MicrocodeUpdate>& blocks) {
  std::vector<std::uint8_t> data;
  data.reserve(blocks.size() * kUpdateSize);
  for (const MicrocodeUpdate& block : blocks)
    data.insert(data.end(), block.bytes.begin(), block.bytes.end());
  return data;
}

BootMicrocodeTable ReadBootMicrocodeTable(ImageFile& image, const ImageLayout& layout) {
  BootMicrocodeTable table;
  // Filled with FFh so that a table that was not found yields no blocks in BootTableBlocks.
  table.bytes.assign(kBootTableSize, 0xFF);
  const MarkerHit hit = FindBootBlockMarker(image, layout.top_base);
  if (!hit.found) return table;
  const std::uint64_t window_base = std::uint64_t{layout.top_base} + hit.window * kWindowSize;
  std::array<std::uint8_t, 2> word{};
  ReadAt(image, window_base + hit.offset + kMicrocodePointerAt, word);
  const std::uint16_t w = LoadLe16(word, 0);
  const bool large = layout.file_size / kWindowSize > kSmallImageWindows;
  table.found = true;
  // In a large image the low four bits pick the 64 KB window and the rest is the offset in it:
  // 8003h means 38000h. In a small one the whole word is added to the marker's window.
  table.offset = large ? std::uint64_t{w & 0xFu} * kWindowSize + (w & 0xFFF0u) : window_base + w;
  // Past the end of the file the table reads as erased flash.
  ReadAt(image, table.offset, table.bytes);
  return table;
}

std::vector<MicrocodeUpdate> BootTableBlocks(const BootMicrocodeTable& table) {
  std::vector<MicrocodeUpdate> blocks;
  const std::span<const std::uint8_t> bytes(table.bytes);
  for (std::size_t at = 0; at + kUpdateSize <= bytes.size(); at += kUpdateSize) {
    // A first byte of FFh ends the table; blocks after it are not looked at.
    if (bytes[at] == 0xFF) break;
    blocks.push_back(DecodeUpdate(bytes.subspan(at, kUpdateSize)));
  }
  return blocks;
}

}  // namespace tolvex
