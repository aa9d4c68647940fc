// Stale bytes behind the chain end: an add that lands over the old end mark
// must leave a new end mark behind its module, or the stale bytes read as the
// next module.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/modules/tool_fixture.h"

namespace tolvex::test {
namespace {

TEST(StaleBytesBehindChainEnd, AddLeavesAnEndMarkBehindTheNewModule) {
  ToolFixture f;
  f.Build();
  const TestImagePlaces places = PlacesOf(f.recipe);
  // The end header stays erased; what lies behind its first bytes does not.
  std::vector<std::uint8_t> image = f.before;
  const std::vector<std::uint8_t> stale = PatternBytes(0x2000, 0x33);
  std::copy(stale.begin(), stale.end(), image.begin() + places.chain_end + 0x10);
  f.before = image;
  f.Put(kImageName, image);
  f.Put("video.rom", MakeOptionRom(8, 0x1D0F, 0x7A21));

  const ToolRun run = f.Run({"/vga", "video.rom", "/err"});
  ASSERT_EQ(run.exit_status, 0) << run.out;
  const std::vector<std::uint8_t> after = f.Image();
  const std::vector<ChainModule> chain = ChainOf(f.recipe, after);
  ASSERT_FALSE(chain.empty());
  const ChainModule& added = chain.back();
  EXPECT_EQ(added.module_id, 0x4080);
  const std::uint32_t end =
      added.offset + added.header.header_size + 2 + added.header.packed_size + 1;
  ASSERT_LT(end + 11, places.area_end);
  for (std::uint32_t i = end; i < end + 11; ++i)
    EXPECT_EQ(after[i], 0xFF) << "byte " << std::hex << i << " of the end mark";
}

}  // namespace
}  // namespace tolvex::test
