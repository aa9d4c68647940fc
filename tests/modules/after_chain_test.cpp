// What lies after the last module: leftovers of a longer module are written
// over, anything else (data that is no module) is never erased or reached.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/modules/tool_fixture.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The tests build an image from a recipe, run the tool on it with a module option, then read the
// file back and walk its chain. PlacesOf gives the offsets the recipe leads to, so expected ends
// and messages are calculated from the same recipe. Raw puts bytes directly behind the chain,
// while DataAfterChain lays a block at a fixed place higher up with erased flash between. Refused
// runs are compared with the whole image from before the run, so f.before has to match the file on
// disk when the tool starts.
std::string UnknownDataMessage(std::uint32_t at) {
  char text[80];
  std::snprintf(text, sizeof text, "unknown data at %05Xh after the last module: nothing added",
                at);
  return text;
}

// Lets a recipe list bytes that form no module. They take an entry in module_offsets like the
// others, so behind one real module their start is module_offsets[1].
TestModule Raw(Bytes bytes) {
  TestModule raw;
  raw.raw = std::move(bytes);
  return raw;
}

TEST(Leftovers, StrayBytesBeforeErasedFlashEndTheChainAndAreWrittenOver) {
  // The leading FFh is what ends the chain; the seven bytes behind it are the leftovers. The new
  // module must start at the FFh itself, not after the leftovers.
  const Bytes stray = {0xFF, 0xD5, 0xFD, 0x75, 0x7C, 0xA3, 0xE8, 0x00};
  ToolFixture f;
  f.recipe.modules = {RomModule(0x4012, "OLD.BIN", PatternBytes(500, 1)), Raw(stray)};
  f.Build();
  const std::uint32_t stray_at = PlacesOf(f.recipe).module_offsets[1];
  f.Put("hook.bin", PatternBytes(300, 4));
  const ToolRun run = f.Run({"/oem1", "hook.bin", "/err"});
  EXPECT_EQ(run.exit_status, 0) << run.out;
  const Bytes after = f.Image();
  const auto chain = CheckChangedImage(f.recipe, f.before, after);
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[0].header.name, "OLD.BIN");
  EXPECT_EQ(chain[1].module_id, 0x4013);
  EXPECT_EQ(chain[1].offset, stray_at);
  EXPECT_EQ(DecodeModuleAt(after, chain[1].offset), PatternBytes(300, 4));
}

TEST(Leftovers, DataRightAfterTheChainIsNamedAndNeverWrittenOver) {
  struct Case {
    const char* name;
    Bytes bytes;
    // Counted from the chain end, because the message names the first byte in use: with 11 erased
    // bytes in front, the address reported is data_at + 11.
    std::uint32_t data_from = 0;  // the first byte that is not erased
  };
  Bytes erased_inside = PatternBytes(200, 6);
  // Bytes 8 to 39 become erased, so eight bytes of data are followed by a 32-byte gap. The gap
  // must not make those eight pass for leftovers, since data goes on behind it.
  std::fill(erased_inside.begin() + 8, erased_inside.begin() + 40, 0xFF);  // a gap, then more
  Bytes after_end_mark = PatternBytes(200, 7);
  std::fill(after_end_mark.begin(), after_end_mark.begin() + 11, 0xFF);  // an erased header
  const Case cases[] = {
      {"data_longer_than_the_leftover_window", PatternBytes(65, 5)},
      {"erased_gap_inside_the_window_then_data", erased_inside},
      {"end_mark_then_data_running_past_the_window", after_end_mark, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolFixture f;
    f.recipe.modules = {RomModule(0x4012, "OLD.BIN", PatternBytes(500, 1)), Raw(c.bytes)};
    f.Build();
    const std::uint32_t data_at = PlacesOf(f.recipe).module_offsets[1];
    f.Put("hook.bin", PatternBytes(300, 4));
    const ToolRun run = f.Run({"/oem1", "hook.bin", "/err"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.out.find(UnknownDataMessage(data_at + c.data_from)), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("!!! Combine OEM1 have some error."), std::string::npos) << run.out;
    // The refusal has to name the data; a report of lacking space with an overflow of zero would
    // mislead.
    EXPECT_EQ(run.out.find("Over 0000h"), std::string::npos) << run.out;
    EXPECT_EQ(f.Image(), f.before);
  }
}

// A builder image with a block of data that is no module at a fixed place
// well after the chain, erased flash between.
constexpr std::uint32_t kDataAt = 0x18000;
constexpr std::uint32_t kEndMark = 11;  // a header up to its packed size, erased
constexpr std::uint32_t kDataSize = 5 * 1024;

struct DataAfterChain {
  ToolFixture f;
  Bytes data = PatternBytes(kDataSize, 11);

  explicit DataAfterChain(std::vector<TestModule> modules) {
    f.recipe.modules = std::move(modules);
    f.Build();
    // The block goes into f.before first and the file is then written again from it. With only one
    // of the two changed, the tool would run on other bytes than the tests compare with.
    std::copy(data.begin(), data.end(), f.before.begin() + kDataAt);
    f.Put(kImageName, f.before);
  }
  bool DataKept(const Bytes& image) const {
    return std::equal(data.begin(), data.end(), image.begin() + kDataAt);
  }
};

// Covers from up to but not including to, so an empty range counts as erased; from must not lie
// above to.
bool Erased(const Bytes& image, std::uint32_t from, std::uint32_t to) {
  return std::all_of(image.begin() + from, image.begin() + to,
                     [](std::uint8_t b) { return b == 0xFF; });
}

TEST(DataAfterTheChain, ReleaseErasesOnlyTheFreedBytes) {
  DataAfterChain d({RomModule(0x4012, "A.BIN", PatternBytes(3000, 1)),
                    RomModule(0x4013, "B.BIN", PatternBytes(2000, 2))});
  const TestImagePlaces places = PlacesOf(d.f.recipe);
  const ToolRun run = d.f.Run({"/oem0", "release"});
  EXPECT_EQ(run.exit_status, 0) << run.out;
  EXPECT_NE(run.out.find("[OEM0] ROM is release"), std::string::npos) << run.out;
  const Bytes after = d.f.Image();
  const auto chain = ChainOf(d.f.recipe, after);
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_EQ(chain[0].header.name, "B.BIN");
  // The first module's size is the distance from the chain start to the second module. B.BIN moves
  // down by that much, so if A.BIN took C00h bytes the chain ends C00h lower.
  const std::uint32_t new_end = places.chain_end - (places.module_offsets[1] - places.chain_start);
  EXPECT_TRUE(Erased(after, new_end, kDataAt));
  EXPECT_TRUE(d.DataKept(after));
  EXPECT_TRUE(std::equal(after.begin() + kDataAt, after.begin() + places.area_end,
                         d.f.before.begin() + kDataAt));
}

TEST(DataAfterTheChain, AddStopsShortOfTheData) {
  DataAfterChain d({RomModule(0x4012, "A.BIN", PatternBytes(3000, 1))});
  const TestImagePlaces places = PlacesOf(d.f.recipe);
  // Fits below the data: goes in, the data stays.
  d.f.Put("small.bin", PatternBytes(4000, 3));
  ToolRun run = d.f.Run({"/oem1", "small.bin"});
  EXPECT_EQ(run.exit_status, 0) << run.out;
  Bytes after = d.f.Image();
  auto chain = ChainOf(d.f.recipe, after);
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[1].module_id, 0x4013);
  EXPECT_TRUE(d.DataKept(after));

  // Would reach the data: refused with the overflow counted against it (and
  // the end mark that must stand between the module and the data).
  const Bytes before_big = after;
  // places.chain_end is the end from before small.bin went in, so this payload alone is already
  // longer than the gap that is left now.
  Bytes big = PatternBytes(kDataAt - places.chain_end, 7);  // stored bigger than the gap
  d.f.Put("big.lzh", MakeModuleBytes(RomModule(0x4014, "BIG.BIN", big)));
  run = d.f.Run({"/oem2", "big.lzh", "/err"});
  EXPECT_EQ(run.exit_status, 1);
  // The size in the header leaves out its first two bytes, and one byte follows the packed data,
  // hence the 3. A header_size of 25 with 1000 packed bytes makes a module of 1028.
  const std::uint32_t chain_end =
      chain[1].offset + chain[1].header.header_size + 3u + chain[1].header.packed_size;
  const auto extent =
      static_cast<std::uint32_t>(MakeModuleBytes(RomModule(0x4014, "BIG.BIN", big)).size());
  char message[120];
  // The payload was sized to the old gap, so that gap cancels out of the sum. What remains as
  // overflow is the size of the module made from small.bin, plus the header overhead of BIG.BIN,
  // plus the 11 bytes of the end mark.
  std::snprintf(message, sizeof message,
                "bios.bin have not enough space for adding ROM. (Over %04Xh bytes)",
                (chain_end + extent + kEndMark - kDataAt) & 0xFFFF);
  EXPECT_NE(run.out.find(message), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("!!! Combine OEM2 have some error."), std::string::npos) << run.out;
  EXPECT_EQ(d.f.Image(), before_big);
}

TEST(DataAfterTheChain, ReplacingAModuleKeepsTheData) {
  DataAfterChain d({RomModule(0x4012, "A.BIN", PatternBytes(3000, 1)),
                    RomModule(0x4013, "B.BIN", PatternBytes(2000, 2))});
  d.f.Put("new.bin", PatternBytes(1000, 5));
  const ToolRun run = d.f.Run({"/oem0", "new.bin"});
  EXPECT_EQ(run.exit_status, 0) << run.out;
  const Bytes after = d.f.Image();
  const auto chain = ChainOf(d.f.recipe, after);
  ASSERT_EQ(chain.size(), 2u);
  // The replaced module loses its place: B.BIN moves to the front and the new contents go in at
  // the end under the old id 0x4012.
  EXPECT_EQ(chain[0].header.name, "B.BIN");
  EXPECT_EQ(chain[1].module_id, 0x4012);
  EXPECT_EQ(DecodeModuleAt(after, chain[1].offset), PatternBytes(1000, 5));
  const std::uint32_t end =
      chain[1].offset + chain[1].header.header_size + 3u + chain[1].header.packed_size;
  EXPECT_TRUE(Erased(after, end, kDataAt));
  EXPECT_TRUE(d.DataKept(after));
}

}  // namespace
}  // namespace tolvex::test
