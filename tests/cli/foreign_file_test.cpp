// Files that are no image of the family: /D gives the layout's problem as
// one line right after the heading, and no row made of erased flash; the
// JSON listing has no figures it cannot know.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"
#include "tests/support/test_image.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ForeignFile, ListingSaysWhyAndShowsNoErasedRow) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* problem;
  };
  const Case cases[] = {
      {"empty_file", {}, "the image is smaller than 128 KB"},
      {"erased_flash_256k", Bytes(kSize256K, 0xFF), "no boot-block marker \"*BBSS*\" found"},
      {"zeros_128k", Bytes(kSize128K, 0x00), "no boot-block marker \"*BBSS*\" found"},
  };
  const std::string rule(80, '=');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteFileBytes(dir / "e.bin", c.bytes);
    ToolOptions options;
    options.cwd = dir.path;
    options.env = {{"NO_COLOR", "1"}};
    const ToolRun run = RunTolvex({"e.bin", "/D"}, options);
    EXPECT_EQ(run.exit_status, 0) << run.out;
    const std::string line = std::string("Not an image of this family: ") + c.problem + "\n";
    EXPECT_NE(run.out.find(rule + "\n" + line), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("System BIOS"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("FFFFFFFFh(-0.00K)"), std::string::npos) << run.out;
    EXPECT_EQ(ReadFileBytes(dir / "e.bin"), c.bytes);
  }
}

// The document cannot know the chain or the space of such a file: null, not
// what its bytes happen to sum to.
TEST(ForeignFile, JsonHasNullForWhatItCannotKnow) {
  ScratchDir dir;
  Bytes noise(300 * 1024);
  std::uint32_t state = 12345;
  for (std::uint8_t& b : noise) {
    state = state * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(state >> 16);
  }
  WriteFileBytes(dir / "noise.bin", noise);
  ToolOptions options;
  options.cwd = dir.path;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--json", "noise.bin"},
        std::vector<std::string>{"--json", "noise.bin", "/D"}}) {
    const ToolRun run = RunTolvex(args, options);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const nlohmann::json doc = nlohmann::json::parse(run.out);
    // The listing itself, or the listing of the one option's result.
    const nlohmann::json& listing = doc.contains("results") ? doc["results"][0]["listing"] : doc;
    SCOPED_TRACE(run.out);
    EXPECT_EQ(listing["image"]["size"], noise.size());
    EXPECT_FALSE(listing["image"]["problem"].is_null());
    for (const char* figure : {"banked", "first_module", "chain_start", "area_end"})
      EXPECT_TRUE(listing["image"][figure].is_null()) << figure;
    for (const char* figure :
         {"total", "used", "remaining", "chain_end", "free_end", "limited_by", "add_room"})
      EXPECT_TRUE(listing["space"][figure].is_null()) << figure;
  }
}

}  // namespace
}  // namespace tolvex::test
