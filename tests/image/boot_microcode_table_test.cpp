// The boot block's table of updates, where the marker record's pointer says.
#include "image/boot_microcode_table.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/image/image_fixture.h"
#include "tests/support/microcode_builder.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each test describes an image as a recipe, builds it and opens it through OpenedImage, which also
// computes the layout. ReadBootMicrocodeTable takes that image and layout together, and
// BootTableBlocks turns its result into the list of updates. The tests compare that list with the
// blocks the recipe placed: tables that must be found, pointers that must give no table, and a
// table cut short by a block that is no update.
TEST(BootMicrocodeTable, WhereTheMarkerPointerSays) {
  const Bytes a = MakeUpdate({.cpuid = 0x0A51});
  const Bytes b = MakeUpdate({.cpuid = 0x0B62});
  const Bytes bridge = MakeBridgeBlock(0x11223344, 0x55667788, 0x0102, 0x0630);
  struct Case {
    const char* name;
    TestImageSpec recipe;
    std::size_t blocks;  // the recipe's first blocks that the table holds
  };
  TestImageSpec small;
  small.boot_microcode = {a, b};
  // Copied after small has its two updates, so the marker's window is the sole difference between
  // the two cases.
  TestImageSpec window0 = small;
  window0.marker_window = 0;
  TestImageSpec large;
  large.size = kSize512K;
  large.first_module = 0x60000;
  large.boot_microcode = {a, b};
  TestImageSpec bridges;
  // The same block twice: a repeated record has to be listed again, not taken as the end of the
  // table.
  bridges.boot_microcode = {bridge, bridge};
  const Case cases[] = {{"small_image", small, 2},
                        {"marker_in_window_0", window0, 2},
                        {"large_image_bank_and_offset", large, 2},
                        {"bridge_records", bridges, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenedImage opened(BuildTestImage(c.recipe));
    const BootMicrocodeTable table = ReadBootMicrocodeTable(opened.image, opened.layout);
    EXPECT_TRUE(table.found);
    EXPECT_EQ(table.offset, PlacesOf(c.recipe).microcode_table);
    const auto blocks = BootTableBlocks(table);
    // ASSERT, because the loop uses the same index on the recipe's blocks and must not run past
    // them.
    ASSERT_EQ(blocks.size(), c.blocks);
    for (std::size_t i = 0; i < blocks.size(); ++i)
      EXPECT_EQ(blocks[i].bytes, c.recipe.boot_microcode[i]);
  }
}

// Boot code, zeros, erased flash, the pointer FFFFh or one that leads past
// the image's end: no table, and no rows to list.
TEST(BootMicrocodeTable, PointersThatNameNoTable) {
  const Bytes a = MakeUpdate({.cpuid = 0x0A51});
  struct Case {
    const char* name;
    TestImageSpec recipe;
  };
  TestImageSpec erased;
  TestImageSpec code;
  // A valid update follows the bad first block here and in the zeros case, so a reader that
  // skipped ahead to look for one would wrongly report a table.
  code.boot_microcode = {PatternBytes(2048, 0x37), a};
  TestImageSpec zeros;
  zeros.boot_microcode = {Bytes(2048, 0), a};
  TestImageSpec ffff;
  ffff.microcode_pointer = 0xFFFF;
  TestImageSpec past_end;  // the marker's window is the image's last 64 KB
  // Offset FC00h leaves 400h bytes of a 64 KB window, less than the 2048 bytes of the filler
  // blocks used here.
  past_end.microcode_pointer = 0xFC00;
  TestImageSpec no_marker;
  no_marker.marker = false;
  const Case cases[] = {{"erased_flash", erased},   {"boot_code", code},
                        {"zeros", zeros},           {"pointer_ffff", ffff},
                        {"past_the_end", past_end}, {"no_marker", no_marker}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenedImage opened(BuildTestImage(c.recipe));
    const BootMicrocodeTable table = ReadBootMicrocodeTable(opened.image, opened.layout);
    EXPECT_FALSE(table.found);
    EXPECT_TRUE(BootTableBlocks(table).empty());
  }
}

TEST(BootMicrocodeTable, EndsAtTheFirstBlockThatIsNoUpdate) {
  const Bytes a = MakeUpdate({.cpuid = 0x0A51});
  const Bytes b = MakeUpdate({.cpuid = 0x0B62});
  TestImageSpec recipe;
  recipe.microcode_place = 0xA000;
  // Valid updates stand again behind the zeros and behind the pattern. A reader that skipped bad
  // blocks would return four entries instead of two.
  recipe.boot_microcode = {a, b, Bytes(2048, 0), a, PatternBytes(2048, 3), b};
  OpenedImage opened(BuildTestImage(recipe));
  const auto blocks = BootTableBlocks(ReadBootMicrocodeTable(opened.image, opened.layout));
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[1].bytes, b);
}

}  // namespace
}  // namespace tolvex::test
