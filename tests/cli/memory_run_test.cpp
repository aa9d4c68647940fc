// The whole run on an image in memory (the fuzz targets' way in): the same
// options change the bytes as on disk, and no image, nor a copy of one,
// appears in the directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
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
  recipe.modules = {MakeTestModule(0x4012, "OEM.BIN", PatternBytes(300, 3))};
  return BuildTestImage(recipe);
}

TEST(MemoryRun, ChangesTheBytesAsTheRunOnDiskDoesAndWritesNoImage) {
  ScratchDir dir;
  const std::vector<std::uint8_t> before = SmallImage();
  WriteFileBytes(dir / "oem.bin", PatternBytes(500, 9));
  std::vector<std::uint8_t> in_memory;
  int status = -1;
  {
    InDirectory here(dir.path);
    char* envp[] = {nullptr};
    status = RunTolvexInMemory({"tolvex", "bios.bin", "/oem0", "oem.bin", "/err"}, envp, before,
                               in_memory);
  }
  EXPECT_EQ(status, 0);

  // The same run of the real binary on a file.
  ScratchDir disk;
  WriteFileBytes(disk / "bios.bin", before);
  WriteFileBytes(disk / "oem.bin", PatternBytes(500, 9));
  ToolOptions options;
  options.cwd = disk.path;
  const ToolRun run = RunTolvex({"bios.bin", "/oem0", "oem.bin", "/err"}, options);
  ASSERT_EQ(run.exit_status, 0) << run.out;
  EXPECT_NE(in_memory, before);
  EXPECT_EQ(in_memory, ReadFileBytes(disk / "bios.bin"));
  // The files the run leaves are the same, but for the image.
  std::vector<std::string> left_on_disk = ListDirectory(disk.path);
  std::erase(left_on_disk, "bios.bin");
  EXPECT_EQ(ListDirectory(dir.path), left_on_disk);
}

}  // namespace
}  // namespace tolvex::test
