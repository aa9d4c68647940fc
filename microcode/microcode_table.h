// The offset-table form of a microcode module: a table of 32-bit entries
// 4000xxxxh, xxxx being the offset of an update inside the module, closed by
// the 16-bit word FFFFh, then the 2048-byte updates at those offsets. An
// all-zero update is an empty slot the board keeps for a later one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/status.h"
#include "microcode/microcode_update.h"

namespace tolvex {

enum class MicrocodeForm { kBlocks, kOffsetTable };

enum class EntryKind {
  kSlot,    // a whole update of its own, clear of the table and of other slots
  kRepeat,  // the offset of an earlier slot again
  kStray,   // cut short by the module's end, or over the table or another slot
};

struct TableEntry {
  std::uint16_t offset = 0;
  EntryKind kind = EntryKind::kSlot;
};

struct OffsetTable {
  std::size_t table_bytes = 0;  // the entries and the closing word
  std::vector<TableEntry> entries;
};

// The table the data begins with, or nothing when it begins with no table.
std::optional<OffsetTable> ReadOffsetTable(std::span<const std::uint8_t> data);

// The whole updates of the slots, in table order (empty slots included).
std::vector<MicrocodeUpdate> TableSlots(std::span<const std::uint8_t> data,
                                        const OffsetTable& table);

bool IsEmptySlot(const MicrocodeUpdate& block);
MicrocodeUpdate EmptySlot();

// The module data holding `slots` in place of the table's slots: a slot that
// stays is rewritten where it lies, one more is appended (its entry last in
// the table, its update at the end of the data), one fewer drops the last
// slot when nothing else leads into it or past it, and empties it otherwise.
// Every other byte, and every other entry, is kept; offsets follow the
// table's new length. A table with an entry that leads into the table or
// past the data's end keeps its length: slots are emptied, not dropped, and
// an append fails. Fails, too, when an offset would pass FFFEh (FFFFh closes
// the table).
Status RewriteTableModule(std::vector<std::uint8_t>& data, const OffsetTable& table,
                          const std::vector<MicrocodeUpdate>& slots);

}  // namespace tolvex
