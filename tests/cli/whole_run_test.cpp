// A run changes the image only when it completes: a fatal error part-way
// through leaves the image as it was, and the working copy never stays.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <string>
#include <vector>

#include "lzh/module_header.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_image.h"

namespace tolvex::test {
namespace {

ToolOptions In(const ScratchDir& dir) {
  ToolOptions options;
  options.cwd = dir.path;
  return options;
}

TEST(WholeRun, FatalErrorInALaterOptionLeavesTheImageAsItWas) {
  ScratchDir dir;
  TestImageSpec recipe;
  recipe.modules.push_back(MakeTestModule(0x4012, "OEM.BIN", PatternBytes(300, 3)));
  recipe.modules.push_back(BadTableModule(0x4080, "OLDVGA.ROM"));
  recipe.checksums = true;
  const std::vector<std::uint8_t> before = BuildTestImage(recipe);
  WriteFileBytes(dir / "img.bin", before);
  chmod((dir / "img.bin").c_str(), 0640);
  WriteFileBytes(dir / "oem.bin", PatternBytes(500, 9));
  WriteFileBytes(dir / "new.rom", MakeOptionRom(4, 0x1D0F, 0x0101));

  // The first option replaces the OEM module; the second walks into the
  // broken VGA module and the codec stops the run.
  const ToolRun run = RunTolvex({"img.bin", "/oem0", "oem.bin", "/vga", "new.rom"}, In(dir));
  EXPECT_EQ(run.exit_status, 1) << run.out;
  EXPECT_NE(run.out.find("Adding oem.bin"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Bad table"), std::string::npos) << run.out;
  EXPECT_EQ(ReadFileBytes(dir / "img.bin"), before);
  for (const std::string& name : ListDirectory(dir.path))
    EXPECT_EQ(name.find("tolvex-"), std::string::npos) << "working copy left: " << name;
}

TEST(WholeRun, CompletedRunReplacesTheImageAndKeepsItsPermissions) {
  ScratchDir dir;
  TestImageSpec recipe;
  recipe.modules.push_back(MakeTestModule(0x4012, "OEM.BIN", PatternBytes(300, 3)));
  recipe.checksums = true;
  const std::vector<std::uint8_t> before = BuildTestImage(recipe);
  WriteFileBytes(dir / "img.bin", before);
  chmod((dir / "img.bin").c_str(), 0640);
  WriteFileBytes(dir / "oem.bin", PatternBytes(500, 9));

  const ToolRun run = RunTolvex({"img.bin", "/oem0", "oem.bin"}, In(dir));
  EXPECT_EQ(run.exit_status, 0) << run.out;
  EXPECT_NE(ReadFileBytes(dir / "img.bin"), before);
  struct stat info {};
  ASSERT_EQ(stat((dir / "img.bin").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  for (const std::string& name : ListDirectory(dir.path))
    EXPECT_EQ(name.find("tolvex-"), std::string::npos) << "working copy left: " << name;
}

TEST(WholeRun, ListingLeavesNoCopyBehind) {
  ScratchDir dir;
  TestImageSpec recipe;
  const std::vector<std::uint8_t> before = BuildTestImage(recipe);
  WriteFileBytes(dir / "img.bin", before);
  const ToolRun run = RunTolvex({"img.bin", "/D"}, In(dir));
  EXPECT_EQ(run.exit_status, 0) << run.out;
  EXPECT_EQ(ReadFileBytes(dir / "img.bin"), before);
  EXPECT_EQ(ListDirectory(dir.path), std::vector<std::string>{"img.bin"});
}

// An interrupt is the one way out that no scope sees: the signal path
// removes the working copy and the tool ends by that signal.
TEST(WholeRun, InterruptAtTheMenuLeavesNoWorkingCopy) {
  ScratchDir dir;
  TestImageSpec recipe;
  recipe.modules.push_back(MakeTestModule(0x4080, "ONE.ROM", PatternBytes(300, 1)));
  recipe.modules.push_back(MakeTestModule(0x4081, "TWO.ROM", PatternBytes(300, 2)));
  const std::vector<std::uint8_t> before = BuildTestImage(recipe);
  WriteFileBytes(dir / "img.bin", before);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    ToolOptions options = In(dir);
    options.signal = signal;
    options.signal_after = "Enter a choice:";
    const ToolRun run = RunTolvex({"img.bin", "/vga", "release"}, options);
    EXPECT_EQ(run.exit_status, -1) << signal << "\n" << run.out;
    EXPECT_NE(run.out.find("Enter a choice:"), std::string::npos) << run.out;
    EXPECT_EQ(ReadFileBytes(dir / "img.bin"), before);
    EXPECT_EQ(ListDirectory(dir.path), std::vector<std::string>{"img.bin"}) << signal;
  }
}

}  // namespace
}  // namespace tolvex::test
