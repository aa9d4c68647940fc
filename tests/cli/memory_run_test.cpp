// The whole run on an image in memory (the fuzz targets' way in): the same
// options and microcode edits change the bytes as on disk, and no image, nor
// a copy of one, appears in the directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "cli/run.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_image.h"

namespace tolvex::test {
namespace {

// Runs in dir, as the tool's work files go to the current directory.
struct InDirectory {
  std::filesystem::path saved = std::filesystem::current_path();
  explicit InDirectory(const std::filesystem::path& dir) { std::filesystem::current_path(dir); }
  ~InDirectory() { std::filesystem::current_path(saved); }
};

std::vector<std::uint8_t> SmallImage() {
  TestImageSpec recipe;
  recipe.marker_offset = 0xE200;
  std::vector<std::uint8_t> updates = MakeMicrocodeUpdate(0x11, 0x0652);
  const std::vector<std::uint8_t> second = MakeMicrocodeUpdate(0x24, 0x0665);
  updates.insert(updates.end(), second.begin(), second.end());
  recipe.modules = {MakeTestModule(0x4012, "OEM.BIN", PatternBytes(300, 3)),
                    MakeTestModule(0x4001, "CPUCODE.BIN", updates, true)};
  return BuildTestImage(recipe);
}

// The same command line in memory and on a file: the same bytes, status and
// files left behind.
struct MemoryCase {
  const char* what;
  std::vector<std::string> args;  // after the program name; bios.bin is the image
};

void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.what; }

class MemoryRun : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(MemoryRun, ChangesTheBytesAsTheRunOnDiskDoesAndWritesNoImage) {
  const MemoryCase& c = GetParam();
  ScratchDir dir;
  const std::vector<std::uint8_t> before = SmallImage();
  WriteFileBytes(dir / "oem.bin", PatternBytes(500, 9));
  std::vector<std::string> words = {"tolvex"};
  words.insert(words.end(), c.args.begin(), c.args.end());
  // A result buffer that holds something else already: its memory is reused.
  std::vector<std::uint8_t> in_memory(100, 0x5A);
  int status = -1;
  {
    InDirectory here(dir.path);
    char* envp[] = {nullptr};
    status = RunTolvexInMemory(words, envp, before, in_memory);
  }

  // The same run of the real binary on a file.
  ScratchDir disk;
  WriteFileBytes(disk / "bios.bin", before);
  WriteFileBytes(disk / "oem.bin", PatternBytes(500, 9));
  ToolOptions options;
  options.cwd = disk.path;
  const ToolRun run = RunTolvex(c.args, options);
  ASSERT_EQ(run.exit_status, 0) << run.out;
  EXPECT_EQ(status, 0);
  EXPECT_NE(in_memory, before);
  EXPECT_EQ(in_memory, ReadFileBytes(disk / "bios.bin"));
  // The files the run leaves are the same, but for the image.
  std::vector<std::string> left_on_disk = ListDirectory(disk.path);
  std::erase(left_on_disk, "bios.bin");
  EXPECT_EQ(ListDirectory(dir.path), left_on_disk);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, MemoryRun,
    ::testing::Values(MemoryCase{"Add", {"bios.bin", "/oem0", "oem.bin", "/err"}},
                      MemoryCase{"MicrocodeRemove", {"--microcode-remove", "0652", "bios.bin"}}),
    [](const ::testing::TestParamInfo<MemoryCase>& info) { return info.param.what; });

}  // namespace
}  // namespace tolvex::test
