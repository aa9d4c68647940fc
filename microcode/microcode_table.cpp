#include "microcode/microcode_table.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "base/bytes.h"

namespace tolvex {
namespace {

constexpr std::uint16_t kTableEnd = 0xFFFF;
constexpr std::uint32_t kEntryTag = 0x4000;  // the high half of every entry
constexpr std::size_t kEntrySize = 4;
constexpr std::size_t kEndSize = 2;
// The highest offset an entry can name: FFFFh in its low half would read as
// the closing word.
constexpr std::size_t kLastOffset = 0xFFFE;

// Whether [at, at + kUpdateSize) meets a slot already taken (keyed by start).
bool Overlaps(const std::map<std::size_t, std::size_t>& slots, std::size_t at) {
  auto next = slots.lower_bound(at);
  if (next != slots.end() && next->first < at + kUpdateSize) return true;
  if (next == slots.begin()) return false;
  return std::prev(next)->first + kUpdateSize > at;
}

std::vector<std::size_t> SlotEntries(const OffsetTable& table) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < table.entries.size(); ++i)
    if (table.entries[i].kind == EntryKind::kSlot) out.push_back(i);
  return out;
}

}  // namespace

std::optional<OffsetTable> ReadOffsetTable(std::span<const std::uint8_t> data) {
  OffsetTable table;
  std::vector<std::uint16_t> offsets;
  std::size_t at = 0;
  for (;;) {
    if (data.size() - at < kEndSize) return std::nullopt;
    if (LoadLe16(data, at) == kTableEnd) break;
    if (data.size() - at < kEntrySize) return std::nullopt;
    const std::uint32_t entry = LoadLe32(data, at);
    if (entry >> 16 != kEntryTag) return std::nullopt;
    offsets.push_back(static_cast<std::uint16_t>(entry & 0xFFFFu));
    at += kEntrySize;
  }
  table.table_bytes = at + kEndSize;
  std::map<std::size_t, std::size_t> slots;  // start -> entry
  for (const std::uint16_t offset : offsets) {
    TableEntry entry{offset, EntryKind::kSlot};
    if (slots.count(offset) != 0)
      entry.kind = EntryKind::kRepeat;
    else if (offset < table.table_bytes || offset > data.size() ||
             data.size() - offset < kUpdateSize || Overlaps(slots, offset))
      entry.kind = EntryKind::kStray;
    else
      slots.emplace(offset, table.entries.size());
    table.entries.push_back(entry);
  }
  return table;
}

std::vector<MicrocodeUpdate> TableSlots(std::span<const std::uint8_t> data,
                                        const OffsetTable& table) {
  std::vector<MicrocodeUpdate> slots;
  for (const std::size_t i : SlotEntries(table))
    slots.push_back(DecodeUpdate(data.subspan(table.entries[i].offset, kUpdateSize)));
  return slots;
}

bool IsEmptySlot(const MicrocodeUpdate& block) {
  return std::all_of(block.bytes.begin(), block.bytes.end(), [](std::uint8_t b) { return b == 0; });
}

MicrocodeUpdate EmptySlot() { return DecodeUpdate(std::vector<std::uint8_t>(kUpdateSize, 0)); }

Status RewriteTableModule(std::vector<std::uint8_t>& data, const OffsetTable& table,
                          const std::vector<MicrocodeUpdate>& slots) {
  // An entry that leads into the table or past the data's end would lead
  // elsewhere once the table or the data changed length (onto a new update,
  // say): such a table keeps its length.
  const bool fixed =
      std::any_of(table.entries.begin(), table.entries.end(), [&](const TableEntry& e) {
        return e.offset < table.table_bytes || e.offset > data.size() ||
               data.size() - e.offset < kUpdateSize;
      });
  const std::vector<std::size_t> held = SlotEntries(table);
  if (fixed && slots.size() > held.size())
    return Failure(
        "the module's offset table has entries that lead into the table or past the module's "
        "end; its slots can be filled and emptied, but no slot can be added");
  // Work on the bytes after the table, entries as positions in them.
  std::vector<std::size_t> places;
  for (const TableEntry& e : table.entries)
    places.push_back(e.offset < table.table_bytes ? e.offset : e.offset - table.table_bytes);
  std::vector<std::uint8_t> body(data.begin() + static_cast<std::ptrdiff_t>(table.table_bytes),
                                 data.end());
  const auto put = [&](std::size_t at, const MicrocodeUpdate& block) {
    std::copy(block.bytes.begin(), block.bytes.end(),
              body.begin() + static_cast<std::ptrdiff_t>(at));
  };
  for (std::size_t k = 0; k < std::min(held.size(), slots.size()); ++k)
    put(places[held[k]], slots[k]);
  // Fewer slots: the last ones go from the back while nothing else leads
  // into them or past them; the rest are emptied.
  bool dropping = !fixed;
  for (std::size_t k = held.size(); k-- > slots.size();) {
    const std::size_t at = places[held[k]];
    const bool last_entry = held[k] + 1 == places.size();
    const bool at_end = at + kUpdateSize == body.size();
    const bool led_into =
        std::any_of(places.begin(), places.begin() + static_cast<std::ptrdiff_t>(held[k]),
                    [&](std::size_t p) { return p >= at; });
    dropping = dropping && last_entry && at_end && !led_into;
    if (dropping) {
      body.resize(at);
      places.pop_back();
    } else {
      put(at, EmptySlot());
    }
  }
  for (std::size_t k = held.size(); k < slots.size(); ++k) {
    places.push_back(body.size());
    body.insert(body.end(), slots[k].bytes.begin(), slots[k].bytes.end());
  }
  if (fixed) {  // the same length: the table stays as it is
    std::copy(body.begin(), body.end(),
              data.begin() + static_cast<std::ptrdiff_t>(table.table_bytes));
    return Ok();
  }
  const std::size_t table_bytes = places.size() * kEntrySize + kEndSize;
  std::vector<std::uint8_t> out(table_bytes);
  for (std::size_t i = 0; i < places.size(); ++i) {
    const std::size_t offset = places[i] + table_bytes;
    if (offset > kLastOffset) {
      char text[120];
      std::snprintf(text, sizeof text,
                    "the module's offset table can't name an update at %zXh (its offsets end at "
                    "%zXh)",
                    offset, kLastOffset);
      return Failure(text);
    }
    StoreLe32(out, i * kEntrySize, (kEntryTag << 16) | static_cast<std::uint32_t>(offset));
  }
  StoreLe16(out, table_bytes - kEndSize, kTableEnd);
  out.insert(out.end(), body.begin(), body.end());
  data = std::move(out);
  return Ok();
}

}  // namespace tolvex
