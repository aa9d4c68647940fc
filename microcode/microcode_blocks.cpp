#include "microcode/microcode_blocks.h"

namespace tolvex {

MicrocodeBlocks SplitMicrocodeModule(std::span<const std::uint8_t> data) {
  MicrocodeBlocks result;
  std::size_t at = 0;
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

std::vector<MicrocodeUpdate> BootTableBlocks(const BootMicrocodeTable& table) {
  std::vector<MicrocodeUpdate> blocks;
  const std::span<const std::uint8_t> bytes(table.bytes);
  for (std::size_t at = 0; at + kUpdateSize <= bytes.size(); at += kUpdateSize) {
    if (bytes[at] == 0xFF) break;
    blocks.push_back(DecodeUpdate(bytes.subspan(at, kUpdateSize)));
  }
  return blocks;
}

}  // namespace tolvex
