// /D on files that are no image of the family: the layout's problem as one
// line right after the heading, and no row made of erased flash.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tolvex::test
