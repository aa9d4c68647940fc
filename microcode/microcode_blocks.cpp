/*
 * Splits module data into 2048-byte blocks, by its leading offset table or back to back, and
 * rebuilds data from an edited block list. The split records the form and the table it found, and
 * the rebuild uses that record to lay the blocks out the same way, so split and data must belong
 * together. A separate path walks the boot block's table and stops at the first block that fits
 * neither layout.
 */
#include "microcode/microcode_blocks.h"

#include <algorithm>

#include "microcode/microcode_listing.h"

namespace tolvex {

MicrocodeBlocks SplitMicrocodeModule(std::span<const std::uint8_t> data) {
  MicrocodeBlocks result;
  if (std::optional<OffsetTable> table = ReadOffsetTable(data)) {
    result.form = MicrocodeForm::kOffsetTable;
    result.blocks = TableSlots(data, *table);
    result.other_entries = table->entries.size() - result.blocks.size();
    result.table = std::move(table);
    return result;
  }
  // at never exceeds data.size(), so the unsigned subtraction cannot wrap. 5000 bytes give blocks
  // at 0 and 2048 and 904 trailing bytes.
  std::size_t at = 0;
  for (; data.size() - at >= kUpdateSize; at += kUpdateSize)
    result.blocks.push_back(DecodeUpdate(data.subspan(at, kUpdateSize)));
  result.trailing_bytes = data.size() - at;
  return result;
}

std::vector<MicrocodeUpdate> ListedModuleBlocks(std::span<const std::uint8_t> data) {
  MicrocodeBlocks split = SplitMicrocodeModule(data);
  if (split.form == MicrocodeForm::kOffsetTable) {
    std::erase_if(split.blocks, IsEmptySlot);
    return std::move(split.blocks);
  }
  if (split.trailing_bytes != 0)
    split.blocks.push_back(DecodeUpdate(data.subspan(data.size() - split.trailing_bytes)));
  return std::move(split.blocks);
}

std::vector<std::uint8_t> JoinMicrocodeModule(const std::vector<MicrocodeUpdate>& blocks) {
  std::vector<std::uint8_t> data;
  data.reserve(blocks.size() * kUpdateSize);
  for (const MicrocodeUpdate& block : blocks)
    data.insert(data.end(), block.bytes.begin(), block.bytes.end());
  return data;
}

Status RebuildMicrocodeModule(std::vector<std::uint8_t>& data, const MicrocodeBlocks& split,
                              const std::vector<MicrocodeUpdate>& blocks) {
  if (split.form == MicrocodeForm::kOffsetTable && split.table)
    return RewriteTableModule(data, *split.table, blocks);
  data = JoinMicrocodeModule(blocks);
  return Ok();
}

bool IsBootTableBlock(std::span<const std::uint8_t> block) {
  if (block.size() < kUpdateSize) return false;
  block = block.first(kUpdateSize);
  if (IsUpdate(DecodeUpdate(block))) return true;
  // An all-zero block would pass as a bridge record, since its sum of 0 equals the 0 stored at
  // byte 12, so it has to be ruled out separately.
  const bool zeros = std::all_of(block.begin(), block.end(), [](std::uint8_t b) { return b == 0; });
  return !zeros && IsBridgeBlock(block);
}

std::vector<MicrocodeUpdate> BootTableBlocks(const BootMicrocodeTable& table) {
  std::vector<MicrocodeUpdate> blocks;
  if (!table.found) return blocks;
  const std::span<const std::uint8_t> bytes(table.bytes);
  for (std::size_t at = 0; at + kUpdateSize <= bytes.size(); at += kUpdateSize) {
    const auto block = bytes.subspan(at, kUpdateSize);
    if (!IsBootTableBlock(block)) break;
    blocks.push_back(DecodeUpdate(block));
  }
  return blocks;
}

}  // namespace tolvex
