// Unit tests of the small pieces: slot characters and menu answers, the
// offered extract name, and the ISA id_offset rule of the header copy.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/slot_kinds.h"
#include "lzh/module_codec.h"
#include "lzh/module_header.h"
#include "modules/extract_name.h"
#include "modules/placement.h"

namespace tolvex {
namespace {

// Each table row is checked both ways, offset to character and character back to offset. The
// checks after the loop cover answers that only the second direction has to handle: other
// spellings of a slot, and characters that name none.
TEST(SlotKinds, CharactersAndChoicesRoundTrip) {
  struct Case {
    SlotKind kind;
    unsigned offset;
    char character;
  };
  // ISA slots change from letters to digits at offset 4, so D is 3, 1 is 4, and 4 is 7.
  const Case cases[] = {{SlotKind::kVga, 0, '1'}, {SlotKind::kVga, 5, '6'},
                        {SlotKind::kPci, 0, 'A'}, {SlotKind::kPci, 25, 'Z'},
                        {SlotKind::kIsa, 3, 'D'}, {SlotKind::kIsa, 4, '1'},
                        {SlotKind::kIsa, 7, '4'}};
  for (const Case& c : cases) {
    EXPECT_EQ(SlotCharacter(c.kind, c.offset), c.character);
    EXPECT_EQ(SlotOffsetOfChoice(c.kind, c.character), std::optional<unsigned>(c.offset));
  }
  EXPECT_EQ(SlotOffsetOfChoice(SlotKind::kPci, 'c'), std::optional<unsigned>(2));
  // E and 1 both give offset 4 on ISA, so an answer read back through SlotCharacter may come out
  // as the other character. The digit 6 gives 4 + 5 = 9.
  EXPECT_EQ(SlotOffsetOfChoice(SlotKind::kIsa, 'E'), std::optional<unsigned>(4));
  EXPECT_EQ(SlotOffsetOfChoice(SlotKind::kIsa, '6'), std::optional<unsigned>(9));
  // VGA answers end at 6, for offset 5. A letter there, or a digit for PCI, gives nullopt and not
  // a neighbouring slot.
  EXPECT_EQ(SlotOffsetOfChoice(SlotKind::kVga, '7'), std::nullopt);
  EXPECT_EQ(SlotOffsetOfChoice(SlotKind::kVga, 'a'), std::nullopt);
  EXPECT_EQ(SlotOffsetOfChoice(SlotKind::kPci, '1'), std::nullopt);
}

TEST(ExtractName, OnlyTheLastComponentOfAStoredName) {
  // Both separators count, backslash and slash. When the last component is empty, a dot or two
  // dots, the fixed name module.bin is offered, and the control byte 1 becomes an underscore.
  const std::pair<const char*, const char*> cases[] = {
      {"VIDEO.ROM", "VIDEO.ROM"},     {"C:\\ROMS\\VIDEO.ROM", "VIDEO.ROM"},
      {"../../etc/passwd", "passwd"}, {"", "module.bin"},
      {"dir/..", "module.bin"},       {"a/.", "module.bin"},
      {"bad\x01name", "bad_name"},
  };
  for (const auto& [stored, offered] : cases) EXPECT_EQ(DefaultExtractName(stored), offered);
}

TEST(HeaderRewrite, IsaSumIsMadeWithoutTheAddress) {
  ModuleHeader header;
  header.method = {'-', 'l', 'h', '0', '-'};
  header.name = std::string(50, 'n');  // a header longer than a 64-byte block
  header.name_length = 50;
  std::vector<std::uint8_t> bytes = EncodeModuleHeader(header);
  RewriteSlotHeader(bytes, 0x40A1, true, 0xD000);
  EXPECT_EQ(LoadLe16(bytes, kModuleIdOffset), 0x40A1);
  EXPECT_EQ(LoadLe16(bytes, kIdOffsetOffset), 0xD000);
  // Byte 0 gives the length of the summed part, which starts at byte 2; byte 1 is the stored sum.
  // The address must have a nonzero sum of its own here: D000h adds D0h, so the plain sum over the
  // whole header differs from the stored one.
  const std::size_t h = bytes[0];
  EXPECT_NE(bytes[1], HeaderSum(std::span(bytes).subspan(2, h)));
  EXPECT_EQ(HeaderSumOf(bytes), HeaderSumVerdict::kHoldsWithoutIdOffset);
}

}  // namespace
}  // namespace tolvex
