// The boot block's table of updates, where the marker record's pointer says.
#include "image/boot_microcode_table.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/image/image_fixture.h"
#include "tests/support/microcode_builder.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(BootMicrocodeTable, WhereTheMarkerPointerSays) {
  const Bytes a = MakeUpdate({.cpuid = 0x0A51});
  const Bytes b = MakeUpdate({.cpuid = 0x0B62});
  struct Case {
    const char* name;
    TestImageSpec recipe;
  };
  TestImageSpec small;
  small.boot_microcode = {a, b};
  TestImageSpec window0 = small;
  window0.marker_window = 0;
  TestImageSpec large;
  large.size = kSize512K;
  large.first_module = 0x60000;
  large.boot_microcode = {a, b};
  TestImageSpec empty;
  const Case cases[] = {{"small_image", small},
                        {"marker_in_window_0", window0},
                        {"large_image_bank_and_offset", large},
                        {"no_table", empty}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenedImage opened(BuildTestImage(c.recipe));
    const BootMicrocodeTable table = ReadBootMicrocodeTable(opened.image, opened.layout);
    EXPECT_TRUE(table.found);
    EXPECT_EQ(table.offset, PlacesOf(c.recipe).microcode_table);
    const auto blocks = BootTableBlocks(table);
    ASSERT_EQ(blocks.size(), c.recipe.boot_microcode.size());
    for (std::size_t i = 0; i < blocks.size(); ++i)
      EXPECT_EQ(blocks[i].bytes, c.recipe.boot_microcode[i]);
  }
  TestImageSpec no_marker;
  no_marker.marker = false;
  OpenedImage opened(BuildTestImage(no_marker));
  const BootMicrocodeTable table = ReadBootMicrocodeTable(opened.image, opened.layout);
  EXPECT_FALSE(table.found);
  EXPECT_TRUE(BootTableBlocks(table).empty());
}

}  // namespace
}  // namespace tolvex::test
