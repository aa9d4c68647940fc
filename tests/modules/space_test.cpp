// The space rules of an add: what fits below the area end, what is refused,
// and that a refused add leaves the image as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "tests/modules/tool_fixture.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kArea = 0x1E000 - 0x10000;     // chain_start to area_end
constexpr std::uint32_t kFillerOverhead = 27 + 8 + 1;  // "FILL.BIN"
constexpr std::uint32_t kNewOverhead = 27 + 7 + 1;     // "NEW.BIN"

// Bytes no compressor shrinks: stored, so their size is known.
Bytes Noise(std::size_t count) {
  Bytes bytes(count);
  std::uint32_t x = 0x2545F491;
  for (auto& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  return bytes;
}

struct SpaceCase {
  const char* name;
  std::uint32_t new_data;  // bytes of the new module's data
  bool fits;
  const char* overflow;
};

TEST(Space, ModuleEndingAtTheAreaEndFitsOneByteMoreDoesNot) {
  constexpr std::uint32_t kNewData = 1000;
  const std::uint32_t filler_data = kArea - (kNewData + kNewOverhead) - kFillerOverhead;
  const SpaceCase cases[] = {
      {"ends_exactly_at_area_end", kNewData, true, ""},
      {"passes_area_end_by_one_byte", kNewData + 1, false, "(Over 0001h bytes)"},
  };
  for (const SpaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    ToolFixture f;
    f.recipe.modules = {RomModule(0x4013, "FILL.BIN", PatternBytes(filler_data, 2))};
    f.Build();
    f.Put("new.lzh", MakeModuleBytes(RomModule(0x4012, "NEW.BIN", PatternBytes(c.new_data, 6))));
    const ToolRun run = f.Run({"/oem0", "new.lzh", "/err"});
    if (c.fits) {
      EXPECT_EQ(run.exit_status, 0) << run.out;
      const auto chain = CheckChangedImage(f.recipe, f.before, f.Image());
      ASSERT_EQ(chain.size(), 2u);
      EXPECT_EQ(chain[1].offset + chain[1].header.header_size + 2 + chain[1].header.packed_size + 1,
                0x1E000u);
    } else {
      EXPECT_EQ(run.exit_status, 1);
      EXPECT_NE(run.out.find("bios.bin have not enough space for adding ROM. " +
                             std::string(c.overflow) + "\n\n"),
                std::string::npos)
          << run.out;
      EXPECT_EQ(f.Image(), f.before);
    }
  }
}

TEST(Space, ReplacementThatDoesNotFitPutsTheOldModuleBack) {
  ToolFixture f;
  f.recipe.modules = {RomModule(0x4012, "OLD.BIN", PatternBytes(500, 1)),
                      RomModule(0x4013, "FILL.BIN", PatternBytes(kArea - 3000, 2))};
  f.Build();
  f.Put("new.lzh", MakeModuleBytes(RomModule(0x4012, "NEW.BIN", PatternBytes(4000, 6))));
  const ToolRun run = f.Run({"/oem0", "new.lzh", "/err"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.out.find("have not enough space for adding ROM."), std::string::npos) << run.out;
  EXPECT_EQ(f.Image(), f.before);
}

TEST(Space, ChainEndingInForeignBytesIsNotWrittenPast) {
  ToolFixture f;
  TestModule foreign;
  foreign.raw = PatternBytes(64, 8);
  f.recipe.modules = {RomModule(0x4012, "OLD.BIN", PatternBytes(500, 1)), foreign};
  f.Build();
  f.Put("hook.bin", PatternBytes(300, 4));
  const ToolRun run = f.Run({"/oem1", "hook.bin", "/err"});
  EXPECT_EQ(run.exit_status, 1);
  // Named for what it is, with its place; never a space figure.
  const std::uint32_t foreign_at = PlacesOf(f.recipe).module_offsets[1];
  char message[80];
  std::snprintf(message, sizeof message,
                "unknown data at %05Xh after the last module: nothing added", foreign_at);
  EXPECT_NE(run.out.find(message), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("have not enough space"), std::string::npos) << run.out;
  EXPECT_EQ(f.Image(), f.before);
}

TEST(Space, FailedAddKeepsEarlierChangesOfTheRun) {
  ToolFixture f;
  f.recipe.modules = {RomModule(0x4012, "OLD.BIN", PatternBytes(500, 1))};
  f.Build();
  f.Put("hook.bin", PatternBytes(300, 4));
  f.Put("huge.bin", Noise(kArea));  // larger than the area
  const ToolRun run = f.Run({"/oem1", "hook.bin", "/oem2", "huge.bin"});
  EXPECT_EQ(run.exit_status, 0);
  const auto chain = CheckChangedImage(f.recipe, f.before, f.Image());
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[1].module_id, 0x4013);
}

// The codec's "Adding" and ratio lines go through the console like every
// other message, so the refusal after them is laid out from a known column
// and stays one line.
TEST(Space, RefusalAfterARatioLineIsOneLine) {
  ToolFixture f;
  f.recipe.modules = {RomModule(0x4000, "LOGO.BMP", PatternBytes(2000, 5))};
  f.Build();
  f.Put("big.bin", Noise(300 * 1024));
  const ToolRun run = f.Run({"/logo", "release", "/oem3", "big.bin"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(
      std::regex_search(run.out, std::regex("\\[Logo\\] ROM is releaseAdding big\\.bin  [0-9.]+%\n"
                                            "bios\\.bin have not enough space for adding ROM\\. "
                                            "\\(Over [0-9A-F]{4,}h bytes\\)\n\n")))
      << run.out;
}

}  // namespace
}  // namespace tolvex::test
