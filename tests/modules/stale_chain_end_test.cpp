// Stale module bytes behind the chain end (found by fuzz-option): an add
// over the end mark must never run the chain into them. A module that
// reaches them, or ends so close before them that no end mark fits, is
// refused and the image stays as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/modules/tool_fixture.h"

namespace tolvex::test {
namespace {

TEST(StaleBytesBehindChainEnd, AddThatWouldReachThemIsRefused) {
  ToolFixture f;
  f.Build();
  const TestImagePlaces places = PlacesOf(f.recipe);
  // The end header stays erased; 42h bytes on lie the remains of a module.
  std::vector<std::uint8_t> image = f.before;
  const std::vector<std::uint8_t> stale =
      MakeModuleBytes(MakeTestModule(0x4012, "OLD.BIN", PatternBytes(0x1800, 0x33)));
  std::copy(stale.begin(), stale.end(), image.begin() + places.chain_end + 0x42);
  f.before = image;
  f.Put(kImageName, image);
  f.Put("video.rom", MakeOptionRom(8, 0x1D0F, 0x7A21));

  const ToolRun run = f.Run({"/vga", "video.rom", "/err"});
  EXPECT_EQ(run.exit_status, 1) << run.out;
  EXPECT_EQ(f.Image(), f.before);
}

// The new module's extent in an image with nothing after the chain.
std::uint32_t AddedExtent(const std::vector<std::uint8_t>& rom) {
  ToolFixture f;
  f.Build();
  f.Put("video.rom", rom);
  f.Run({"/vga", "video.rom", "/err"});
  const std::vector<ChainModule> chain = ChainOf(f.recipe, f.Image());
  if (chain.empty()) return 0;
  const ChainModule& added = chain.back();
  return added.header.header_size + 2 + added.header.packed_size + 1;
}

TEST(StaleBytesBehindChainEnd, ModuleEndingWhereNoEndMarkFitsBeforeDataIsRefused) {
  const std::vector<std::uint8_t> rom = MakeOptionRom(8, 0x1D0F, 0x7A21);
  const std::uint32_t extent = AddedExtent(rom);
  ASSERT_GT(extent, 64u);
  struct Case {
    std::uint32_t gap;  // erased bytes between the new module's end and the data
    bool added;
  };
  for (const Case c : {Case{0, false}, Case{2, false}, Case{10, false}, Case{11, true}}) {
    SCOPED_TRACE(c.gap);
    ToolFixture f;
    f.Build();
    const std::uint32_t data_at = PlacesOf(f.recipe).chain_end + extent + c.gap;
    std::vector<std::uint8_t> image = f.before;
    const std::vector<std::uint8_t> data = PatternBytes(0x400, 0x5A);
    std::copy(data.begin(), data.end(), image.begin() + data_at);
    f.before = image;
    f.Put(kImageName, image);
    f.Put("video.rom", rom);
    const ToolRun run = f.Run({"/vga", "video.rom", "/err"});
    const std::vector<std::uint8_t> after = f.Image();
    if (!c.added) {
      EXPECT_EQ(run.exit_status, 1) << run.out;
      EXPECT_EQ(after, f.before);
      continue;
    }
    ASSERT_EQ(run.exit_status, 0) << run.out;
    const std::uint32_t end = data_at - c.gap;
    for (std::uint32_t i = end; i < end + 11; ++i)
      EXPECT_EQ(after[i], 0xFF) << "end mark byte " << std::hex << i;
    EXPECT_TRUE(std::equal(data.begin(), data.end(), after.begin() + data_at));
  }
}

}  // namespace
}  // namespace tolvex::test
