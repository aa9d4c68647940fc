// A checksum block inside the compressed area (found by fuzz-option: with
// the block at the chain start an add wrote its module over it, the end of
// the run then put the checksum word at its fixed place and --verify called
// the image sound). The block is taken space even while it is erased: an add
// ends before it with room for the end mark, or is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/modules/tool_fixture.h"

namespace tolvex::test {
namespace {

constexpr std::uint32_t kBlockSize = 0x400;
constexpr std::uint32_t kEndMark = 11;  // header bytes up to the end of packed_size
constexpr const char* kNoSpace = "have not enough space for adding ROM";

// An erased 1 KB at the block page, the flag set; the page is taken from the
// window of the marker (10000h in the fixture's image).
TestImageSpec BlockInArea(std::uint16_t block_word, bool filled_in) {
  TestImageSpec recipe = ModuleTestSpec();
  recipe.flags = 2;
  recipe.block_word = block_word;
  recipe.block_page = BlockPage::kErased;
  recipe.checksums = filled_in;  // the block as an earlier run leaves it
  return recipe;
}

ToolRun Verify(const ToolFixture& f) { return RunIn(f.dir, {"--verify", kImageName}); }

TEST(ChecksumBlockInTheArea, IsNeverWrittenOverByAnAdd) {
  struct Case {
    const char* name;
    std::vector<TestModule> chain;
    std::uint16_t block_word;
    bool filled_in;
    std::uint32_t payload;  // bytes of the stored module added
    const char* refusal;    // a part of the message; empty: the module is added
  };
  const std::vector<TestModule> one = {RomModule(0x4013, "ONE.BIN", PatternBytes(0x300, 1))};
  const Case cases[] = {
      {"erased block at the start of an empty chain", {}, 0x0000, false, 0x100, kNoSpace},
      {"filled-in block at the start of an empty chain",
       {},
       0x0000,
       true,
       0x100,
       "unknown data at 10000h"},
      {"block after the chain, module reaching into it", one, 0x1000, false, 0xD00, kNoSpace},
      {"block after the chain, module fitting before it", one, 0x1000, false, 0x400, ""},
      {"filled-in block after the chain, module fitting before it", one, 0x1000, true, 0x400, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolFixture f;
    f.recipe = BlockInArea(c.block_word, c.filled_in);
    f.recipe.modules = c.chain;
    f.Build();
    const TestImagePlaces places = PlacesOf(f.recipe);
    ASSERT_GE(places.checksum_block, places.chain_end);
    ASSERT_LT(places.checksum_block, places.area_end);
    f.Put("new.lzh", MakeModuleBytes(RomModule(0x4012, "NEW.BIN", PatternBytes(c.payload, 6))));
    const ToolRun run = f.Run({"/oem0", "new.lzh", "/err"});
    const std::vector<std::uint8_t> after = f.Image();
    if (*c.refusal != '\0') {
      EXPECT_EQ(run.exit_status, 1) << run.out;
      EXPECT_NE(run.out.find(c.refusal), std::string::npos) << run.out;
      EXPECT_TRUE(after == f.before) << "the image changed";
      continue;
    }
    ASSERT_EQ(run.exit_status, 0) << run.out;
    const std::vector<ChainModule> chain =
        ReadChainBack(after, places.chain_start, places.area_end);
    ASSERT_EQ(chain.size(), 2u);
    const ChainModule& added = chain.back();
    const std::uint32_t end =
        added.offset + added.header.header_size + 2 + added.header.packed_size + 1;
    EXPECT_LE(end + kEndMark, places.checksum_block);
    // The word went into the block, which keeps its own form; the fixed word
    // is untouched.
    const std::uint32_t word = places.top_base + 0x1E054;
    EXPECT_EQ(after[word], f.before[word]);
    EXPECT_EQ(after[word + 1], f.before[word + 1]);
    EXPECT_EQ(WordSum(after, 0), 0);
    EXPECT_EQ(ByteSum(after, 0, static_cast<std::uint32_t>(after.size())), 0);
    EXPECT_TRUE(std::all_of(after.begin() + places.checksum_block + 0x200,
                            after.begin() + places.checksum_block + kBlockSize,
                            [](std::uint8_t b) { return b == 0xFF; }));
    const ToolRun verified = Verify(f);
    EXPECT_EQ(verified.exit_status, 0) << verified.out;
  }
}

TEST(ChecksumBlockInTheArea, AModuleOverItIsAFaultForVerify) {
  // What the fault left: the first chain module lies over the block page
  // the flag names, the word balanced at its fixed place.
  ToolFixture f;
  f.recipe = BlockInArea(0x0000, true);
  f.recipe.modules = {RomModule(0x4013, "ONE.BIN", PatternBytes(0x1000, 1))};
  f.Build();
  const ToolRun verified = Verify(f);
  EXPECT_EQ(verified.exit_status, 1) << verified.out;
  EXPECT_NE(verified.out.find("overlaps the checksum block at 10000h"), std::string::npos)
      << verified.out;
}

TEST(ChecksumBlockInTheArea, APassThatWouldWriteIntoAModuleIsRefused) {
  // A damaged chain runs over the block page, and the module's data there
  // is erased flash, so the pass takes the page for its block and would
  // write over the module's bytes (a release moved a module there, found by
  // fuzz-option). Every change is refused, the image as it was.
  // The second form: the module's bytes there are no block, so the pass
  // would balance the fixed word and leave the flagged block wrong.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::uint8_t> data;  // of the module over the block page
  };
  const std::vector<std::uint8_t> erased(0x2000, 0xFF);
  const std::vector<std::uint8_t> pattern = PatternBytes(0x2000, 4);
  const Case cases[] = {
      {"an add after the chain", {"/oem2", "new.bin", "/err"}, erased},
      {"a release in front of the module", {"/oem0", "release", "/err"}, erased},
      {"an add, the block hidden", {"/oem2", "new.bin", "/err"}, pattern},
      {"a release, the block hidden", {"/oem0", "release", "/err"}, pattern},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolFixture f;
    f.recipe = BlockInArea(0x1000, false);
    f.recipe.modules = {RomModule(0x4012, "ZERO.BIN", PatternBytes(0x100, 2)),
                        RomModule(0x4013, "ONE.BIN", c.data)};
    f.Build();
    f.Put("new.bin", PatternBytes(0x80, 3));
    const ToolRun run = f.Run(c.args);
    EXPECT_EQ(run.exit_status, 1) << run.out;
    EXPECT_NE(run.out.find("lies over the checksum block at 11000h"), std::string::npos) << run.out;
    EXPECT_TRUE(f.Image() == f.before) << "the image changed";
  }
}

}  // namespace
}  // namespace tolvex::test
