// The decoded microcode module as a sequence of 2048-byte blocks, and the
// boot block's own table of updates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "microcode/microcode_update.h"

namespace tolvex {

struct MicrocodeBlocks {
  std::vector<MicrocodeUpdate> blocks;  // every whole block, updates or not
  std::size_t trailing_bytes = 0;       // bytes after the last whole block
};

MicrocodeBlocks SplitMicrocodeModule(std::span<const std::uint8_t> data);

// The module data: the blocks back to back.
std::vector<std::uint8_t> JoinMicrocodeModule(const std::vector<MicrocodeUpdate>& blocks);

inline constexpr std::size_t kBootTableSize = 0x10000;

struct BootMicrocodeTable {
  bool found = false;               // the marker record points at a table
  std::uint64_t offset = 0;         // image offset of the table
  std::vector<std::uint8_t> bytes;  // kBootTableSize bytes; erased flash where none
};

// The table's blocks from its start up to the first one whose first byte is
// 0xFF (erased), at most 32.
std::vector<MicrocodeUpdate> BootTableBlocks(const BootMicrocodeTable& table);

}  // namespace tolvex
