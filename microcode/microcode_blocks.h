// The decoded microcode module as a sequence of 2048-byte blocks in either
// of its forms, and the boot block's own table of updates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/status.h"
#include "microcode/microcode_table.h"
#include "microcode/microcode_update.h"

namespace tolvex {

struct MicrocodeBlocks {
  MicrocodeForm form = MicrocodeForm::kBlocks;
  // Blocks: every whole block, updates or not. Offset table: every slot in
  // table order, empty ones included.
  std::vector<MicrocodeUpdate> blocks;
  std::size_t trailing_bytes = 0;  // blocks: bytes after the last whole block
  std::optional<OffsetTable> table;
  std::size_t other_entries = 0;  // offset table: entries that lead to no slot of their own
};

// The form is the data's: a table at its start, or updates back to back.
MicrocodeBlocks SplitMicrocodeModule(std::span<const std::uint8_t> data);

// The module's blocks the listings show (those that fit one of the
// layouts): every 2048 bytes of the data, a short last block read on as
// erased flash; or the table's slots that are not empty.
std::vector<MicrocodeUpdate> ListedModuleBlocks(std::span<const std::uint8_t> data);

// The module data: the blocks back to back.
std::vector<std::uint8_t> JoinMicrocodeModule(const std::vector<MicrocodeUpdate>& blocks);

// The module data (split as `split`) made to hold `blocks` in its own form:
// back to back, or in the table's slots (RewriteTableModule).
Status RebuildMicrocodeModule(std::vector<std::uint8_t>& data, const MicrocodeBlocks& split,
                              const std::vector<MicrocodeUpdate>& blocks);

inline constexpr std::size_t kBootTableSize = 0x10000;

struct BootMicrocodeTable {
  bool found = false;               // the marker record points at a table
  std::uint64_t offset = 0;         // image offset of the table
  std::vector<std::uint8_t> bytes;  // kBootTableSize bytes; erased flash where none
};

// A block the boot block's table holds: an update (header version 1), or a
// bridge record that is not all zeros.
bool IsBootTableBlock(std::span<const std::uint8_t> block);

// The table's blocks from its start up to the first one that is no such
// block, at most 32.
std::vector<MicrocodeUpdate> BootTableBlocks(const BootMicrocodeTable& table);

}  // namespace tolvex
