// The offset-table form of the microcode module: reading the table, the
// slots it leads to, the module rebuilt around edited slots, and the slot
// rules of the merge and the removal.
#include "microcode/microcode_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "microcode/microcode_blocks.h"
#include "microcode/microcode_merge.h"
#include "tests/support/microcode_builder.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A slot is 2048 (800h) bytes, and one holding these zeros counts as empty: an add may fill it and
// the listings leave it out. The same bytes are what an emptied slot must hold after a rewrite or
// a removal.
const Bytes kEmpty(2048, 0);
const Bytes kA = MakeUpdate({.cpuid = 0x0681, .flags = 0x10, .revision = 0x11});
const Bytes kB = MakeUpdate({.cpuid = 0x0683, .flags = 0x10, .revision = 0x14});
const Bytes kC = MakeUpdate({.cpuid = 0x0686, .flags = 0x10, .revision = 0x08});
// Same CPUID and flags as kC with revision 0A in place of 08, so merging it over kC replaces that
// update, and a removal by CPUID 0686 takes both.
const Bytes kC2 = MakeUpdate({.cpuid = 0x0686, .flags = 0x10, .revision = 0x0A});

// Writes the value low byte first over bytes that must already exist: at + 4 may not pass the end,
// since nothing here grows the vector. 0x4000080A becomes 0A 08 00 40.
void Put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A table whose entries are given as they stand, then `body`.
Bytes Table(const std::vector<std::uint32_t>& entries, const Bytes& body) {
  // Four bytes per entry plus two. Put32 overwrites the entry part, so the last two bytes stay FF
  // FF and close the table. The body therefore starts at 4n + 2, which is 0Ah with two entries and
  // 0Eh with three; the offsets in the cases follow from that.
  Bytes data(4 * entries.size() + 2, 0xFF);
  for (std::size_t i = 0; i < entries.size(); ++i) Put32(data, 4 * i, entries[i]);
  data.insert(data.end(), body.begin(), body.end());
  return data;
}

Bytes Cat(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Empty slots are decoded like the others, so a block's position in the result is still its slot
// number.
std::vector<MicrocodeUpdate> Decoded(const std::vector<Bytes>& blocks) {
  std::vector<MicrocodeUpdate> out;
  for (const Bytes& b : blocks) out.push_back(DecodeUpdate(b));
  return out;
}

// One letter per entry in table order: s for a slot, r for a repeat, x for the rest. A case can
// then state the whole reading as a short string.
std::string Kinds(const OffsetTable& table) {
  std::string out;
  for (const TableEntry& e : table.entries)
    out += e.kind == EntryKind::kSlot ? 's' : e.kind == EntryKind::kRepeat ? 'r' : 'x';
  return out;
}

TEST(OffsetTable, ReadsEntriesAndTellsSlotsFromTheRest) {
  struct Case {
    const char* name;
    Bytes data;
    bool table;
    // Length of the entries and the closing FF FF together, 4n + 2: four entries give 18, none
    // gives 2.
    std::size_t table_bytes;
    std::string kinds;
  };
  const Bytes two = Cat({kEmpty, kA});
  // In overlapping_slots the second entry leads to 10Ah, inside the slot that runs from 0Ah to
  // 809h, so it is x. In into_the_table offset 2 lies within the 10 table bytes. In
  // cut_short_by_the_end the third entry leads to 100Eh, where 912 bytes are left of the 2048 a
  // slot needs. None of these makes the table as a whole unreadable, while a missing tag or
  // closing does.
  const Case cases[] = {
      {"factory_form", OffsetTableModule({kEmpty, kEmpty, kA, kB}), true, 18, "ssss"},
      {"no_entry", Table({}, {}), true, 2, ""},
      {"blocks_back_to_back", Cat({kA, kB}), false, 0, ""},
      {"not_closed", Bytes{0x0A, 0, 0, 0x40}, false, 0, ""},
      {"entry_without_the_tag", Table({0x4000000A, 0x3000080A}, two), false, 0, ""},
      {"empty_data", {}, false, 0, ""},
      // Like a real board's: the last entries lead to an update the module's
      // end cuts short.
      {"cut_short_by_the_end",
       Table({0x4000000E, 0x4000080E, 0x4000100E},
             Cat({kEmpty, kA, Bytes(kA.begin(), kA.begin() + 912)})),
       true, 14, "ssx"},
      {"repeated_offset", Table({0x4000000E, 0x4000080E, 0x4000080E}, two), true, 14, "ssr"},
      {"into_the_table", Table({0x40000002, 0x4000000A}, two), true, 10, "xs"},
      {"overlapping_slots", Table({0x4000000A, 0x4000010A}, two), true, 10, "sx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto table = ReadOffsetTable(c.data);
    ASSERT_EQ(table.has_value(), c.table);
    // The line above has already checked that no table was expected here, and there is nothing
    // further to compare.
    if (!table) continue;
    EXPECT_EQ(table->table_bytes, c.table_bytes);
    EXPECT_EQ(Kinds(*table), c.kinds);
  }
}

TEST(OffsetTable, SplitGivesTheSlotsInTableOrder) {
  // Entries in another order than the slots lie: the table's order counts.
  const Bytes data = Table({0x4000080A, 0x4000000A}, Cat({kA, kB}));
  const MicrocodeBlocks split = SplitMicrocodeModule(data);
  EXPECT_EQ(split.form, MicrocodeForm::kOffsetTable);
  ASSERT_EQ(split.blocks.size(), 2u);
  // The first entry leads to 80Ah, where kB lies behind kA, so kB is block 0 although it comes
  // second in the data.
  EXPECT_EQ(split.blocks[0].bytes, kB);
  EXPECT_EQ(split.blocks[1].bytes, kA);
  EXPECT_EQ(split.trailing_bytes, 0u);

  const MicrocodeBlocks cut = SplitMicrocodeModule(
      Table({0x4000000A, 0x4000080A}, Cat({kA, Bytes(kB.begin(), kB.begin() + 100)})));
  EXPECT_EQ(cut.blocks.size(), 1u);
  // 100 of kB's 2048 bytes are present, so its entry is counted here and gives no block.
  EXPECT_EQ(cut.other_entries, 1u);

  // The listings show the slots that are not empty.
  const auto listed = ListedModuleBlocks(OffsetTableModule({kEmpty, kA, kEmpty, kB}));
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].bytes, kA);
  EXPECT_EQ(listed[1].bytes, kB);
}

TEST(OffsetTable, RewriteKeepsTheFormAndEveryOtherByte) {
  struct Case {
    const char* name;
    Bytes before;
    // The wanted slots in table order. A list shorter than the table's slots drops or empties
    // those beyond it, and a longer one adds slots.
    std::vector<Bytes> slots;
    Bytes after;
  };
  const Bytes cut(kC.begin(), kC.begin() + 912);
  // Adding or dropping a slot changes the table's length by four bytes, so the other slots move
  // and their offsets change with them: kA goes from 06h to 0Ah when kB is appended. Where an
  // entry is cut short, repeated or leads into the table, the entries must stay as they are. In
  // slot_not_last_in_table_emptied the surplus slot lies at 0Ah, in front of kB.
  const Case cases[] = {
      {"unchanged", OffsetTableModule({kEmpty, kA}), {kEmpty, kA}, OffsetTableModule({kEmpty, kA})},
      {"slot_filled_in_place",
       OffsetTableModule({kEmpty, kA}),
       {kB, kA},
       OffsetTableModule({kB, kA})},
      {"slot_appended", OffsetTableModule({kA}), {kA, kB}, OffsetTableModule({kA, kB})},
      {"last_slot_dropped",
       OffsetTableModule({kEmpty, kA, kB}),
       {kEmpty, kA},
       OffsetTableModule({kEmpty, kA})},
      {"all_slots_dropped", OffsetTableModule({kA}), {}, Table({}, {})},
      // Entries that lead past the end or into the table: the length stays.
      {"cut_entry_slot_emptied_not_dropped",
       Table({0x4000000A, 0x4000080A}, Cat({kA, cut})),
       {},
       Table({0x4000000A, 0x4000080A}, Cat({kEmpty, cut}))},
      {"entry_into_the_table_slot_emptied",
       Table({0x40000002, 0x4000000A}, kA),
       {},
       Table({0x40000002, 0x4000000A}, kEmpty)},
      // Something else leads into the last slot: it is emptied, not dropped.
      {"repeated_last_slot_emptied",
       Table({0x4000000E, 0x4000080E, 0x4000080E}, Cat({kA, kB})),
       {kA},
       Table({0x4000000E, 0x4000080E, 0x4000080E}, Cat({kA, kEmpty}))},
      {"slot_not_last_in_table_emptied",
       Table({0x4000080A, 0x4000000A}, Cat({kA, kB})),
       {kB},
       Table({0x4000080A, 0x4000000A}, Cat({kEmpty, kB}))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes data = c.before;
    // The table describes the bytes as they are before the edit. The rewrite works on those same
    // bytes in place, so the table has to be read first and is out of date afterwards.
    const auto table = ReadOffsetTable(data);
    ASSERT_TRUE(table);
    ASSERT_TRUE(RewriteTableModule(data, *table, Decoded(c.slots)));
    EXPECT_EQ(data, c.after);
  }
}

TEST(OffsetTable, RewriteRefusesASlotItCannotAdd) {
  const Bytes cut(kB.begin(), kB.begin() + 912);
  // The entry at 80Ah has 912 bytes behind it, so the module has one slot, and asking for two
  // means adding one.
  Bytes data = Table({0x4000000A, 0x4000080A}, Cat({kA, cut}));
  const auto table = ReadOffsetTable(data);
  ASSERT_TRUE(table);
  const Bytes before = data;
  const Status status = RewriteTableModule(data, *table, Decoded({kA, kC}));
  EXPECT_FALSE(status);
  EXPECT_NE(status.reason.find("no slot can be added"), std::string::npos) << status.reason;
  EXPECT_EQ(data, before);
}

TEST(OffsetTable, RewriteRefusesAnOffsetTheTableCannotName) {
  // With 33 entries the 33rd slot would start at 86h + 32 x 800h = 10086h.
  std::vector<Bytes> slots(32, kA);
  // 32 entries still fit: the table takes 82h bytes and the last slot starts at 82h + 31 x 800h =
  // F882h, which 16 bits can hold.
  Bytes data = OffsetTableModule(slots);
  const auto table = ReadOffsetTable(data);
  ASSERT_TRUE(table);
  const Bytes before = data;
  slots.push_back(kB);
  const Status status = RewriteTableModule(data, *table, Decoded(slots));
  EXPECT_FALSE(status);
  EXPECT_NE(status.reason.find("offset table"), std::string::npos) << status.reason;
  // A refusal must come before the first byte is changed, with neither the table nor the slots
  // half rewritten.
  EXPECT_EQ(data, before);
}

TEST(OffsetTable, MergeAndRemovalUseTheSlots) {
  constexpr auto kTable = MicrocodeForm::kOffsetTable;
  struct Case {
    const char* name;
    std::vector<Bytes> module;
    std::vector<Bytes> package;  // empty: remove CPUID 0686
    std::vector<Bytes> after;
  };
  // Trailing slots emptied by a removal go, back to the last one in use. With kC and kC2 both
  // removed the list ends at kA, while the empty slot in front of kA stays, because dropping it
  // would renumber the slots behind it.
  const Case cases[] = {
      {"add_fills_the_first_empty_slot", {kA, kEmpty, kEmpty}, {kC}, {kA, kC, kEmpty}},
      {"add_appends_without_an_empty_slot", {kA, kB}, {kC}, {kA, kB, kC}},
      {"replacement_stays_in_its_slot", {kEmpty, kC, kA}, {kC2}, {kEmpty, kC2, kA}},
      {"removal_empties_a_slot", {kEmpty, kC, kA}, {}, {kEmpty, kEmpty, kA}},
      {"removal_drops_the_last_slot", {kEmpty, kA, kC}, {}, {kEmpty, kA}},
      {"emptied_tail_dropped_factory_empties_kept", {kEmpty, kA, kC, kC2}, {}, {kEmpty, kA}},
      {"removal_of_the_only_update", {kC}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const UpdateEdit edit =
        c.package.empty()
            ? RemoveUpdates(Decoded(c.module), UpdateSelector{0x0686, std::nullopt}, kTable)
            : MergeUpdates(Decoded(c.module), Decoded(c.package), false, kTable);
    EXPECT_TRUE(edit.Changed());
    std::vector<Bytes> after;
    // Comparing the raw bytes of each update makes empty slots count, so their number and position
    // are checked too.
    for (const MicrocodeUpdate& u : edit.updates) after.push_back(u.bytes);
    EXPECT_EQ(after, c.after);
  }
  // Back to back, the same removal closes the gap and the add appends.
  const UpdateEdit blocks =
      MergeUpdates(Decoded({kA, kEmpty}), Decoded({kC}), false, MicrocodeForm::kBlocks);
  // Three updates mean that the empty block was neither filled by kC, as it would be in a table,
  // nor dropped.
  EXPECT_EQ(blocks.updates.size(), 3u);
}

}  // namespace
}  // namespace tolvex::test
