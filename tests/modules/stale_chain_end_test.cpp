// Stale module bytes behind the chain end (found by fuzz-option): an add
// over the end mark must never run the chain into them. A module that
// reaches them is refused and the image stays as it was.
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

}  // namespace
}  // namespace tolvex::test
