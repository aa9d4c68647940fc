// How a finished copy replaces the image: its bytes on disk before the
// rename, the directory on disk after it, and the image read back and
// compared. The file-system calls are watched and failed through a shim
// loaded into the real tool.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"
#include "tests/support/test_image.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct CommitRun {
  ScratchDir dir;
  Bytes before;
  ToolRun run;
  std::vector<std::string> calls;  // the shim's log, in order

  explicit CommitRun(const std::map<std::string, std::string>& shim) {
    TestImageSpec recipe;
    recipe.marker_offset = 0xE200;
    recipe.modules = {MakeTestModule(0x4012, "OEM.BIN", PatternBytes(300, 3))};
    before = BuildTestImage(recipe);
    WriteFileBytes(dir / "bios.bin", before);
    WriteFileBytes(dir / "oem.bin", PatternBytes(500, 9));
    ScratchDir log_dir;
    const std::string log = (log_dir / "calls.log").string();
    ToolOptions options;
    options.cwd = dir.path;
    options.env = {{"NO_COLOR", "1"},
                   {"LD_PRELOAD", TOLVEX_FAULT_SHIM},
                   {"ASAN_OPTIONS", "verify_asan_link_order=0"},
                   {"TOLVEX_SHIM_LOG", log}};
    for (const auto& [name, value] : shim) options.env[name] = value;
    run = RunTolvex({"bios.bin", "/oem0", "oem.bin"}, options);
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) calls.push_back(line);
  }

  bool CopyLeft() const {
    for (const std::string& name : ListDirectory(dir.path))
      if (name.find(".tolvex-") != std::string::npos) return true;
    return false;
  }
};

TEST(Commit, CopyOnDiskBeforeTheRenameAndTheDirectoryAfter) {
  CommitRun c({});
  ASSERT_EQ(c.run.exit_status, 0) << c.run.out;
  EXPECT_NE(ReadFileBytes(c.dir / "bios.bin"), c.before);
  // The rename of the image, and the syncs around it.
  std::size_t rename_at = c.calls.size();
  for (std::size_t i = 0; i < c.calls.size(); ++i)
    if (c.calls[i] == "rename bios.bin") rename_at = i;
  ASSERT_LT(rename_at, c.calls.size()) << "no rename onto the image";
  ASSERT_GE(rename_at, 1u);
  EXPECT_EQ(c.calls[rename_at - 1], "fsync file");
  ASSERT_LT(rename_at + 1, c.calls.size());
  EXPECT_EQ(c.calls[rename_at + 1], "fsync dir");
  EXPECT_FALSE(c.CopyLeft());
}

TEST(Commit, FailuresAreFailuresToWriteTheImage) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> shim;
    const char* message;
    bool image_kept;
  };
  const Case cases[] = {
      {"copy_not_synced",
       {{"TOLVEX_SHIM_FAIL", "fsync-file"}},
       "Can't write bios.bin file: the changed copy could not be put on disk (Input/output "
       "error); the image is unchanged\n",
       true},
      {"directory_not_synced",
       {{"TOLVEX_SHIM_FAIL", "fsync-dir"}},
       "Can't write bios.bin file: its directory could not be put on disk (Input/output error); "
       "the new image may not last\n",
       false},
      {"image_reads_back_otherwise",
       {{"TOLVEX_SHIM_DAMAGE", "bios.bin"}},
       "Can't write bios.bin file: it does not read back as written\n",
       false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CommitRun c(k.shim);
    EXPECT_EQ(c.run.exit_status, 1) << c.run.out;
    EXPECT_NE(c.run.out.find(k.message), std::string::npos) << c.run.out;
    if (k.image_kept) {
      EXPECT_EQ(ReadFileBytes(c.dir / "bios.bin"), c.before);
    }
    EXPECT_FALSE(c.CopyLeft());
  }
}

// The image is replaced by a new file under its name, as the documentation
// says: a hard link keeps the old bytes, a symbolic link leads to the file
// that is replaced and stays a link.
TEST(Commit, ReplacedByANewFileUnderItsName) {
  ScratchDir dir;
  TestImageSpec recipe;
  recipe.marker_offset = 0xE200;
  const Bytes before = BuildTestImage(recipe);
  std::filesystem::create_directory(dir / "real");
  WriteFileBytes(dir / "real" / "bios.bin", before);
  std::filesystem::create_hard_link(dir / "real" / "bios.bin", dir / "hard.bin");
  std::filesystem::create_symlink("real/bios.bin", dir / "soft.bin");
  WriteFileBytes(dir / "oem.bin", PatternBytes(500, 9));
  ToolOptions options;
  options.cwd = dir.path;
  const ToolRun run = RunTolvex({"soft.bin", "/oem0", "oem.bin"}, options);
  ASSERT_EQ(run.exit_status, 0) << run.out;
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "soft.bin"));
  const Bytes after = ReadFileBytes(dir / "real" / "bios.bin");
  EXPECT_NE(after, before);
  EXPECT_EQ(ReadFileBytes(dir / "soft.bin"), after);
  EXPECT_EQ(ReadFileBytes(dir / "hard.bin"), before);
  for (const char* sub_dir : {".", "real"})
    for (const std::string& name : ListDirectory(dir / sub_dir))
      EXPECT_EQ(name.find(".tolvex-"), std::string::npos) << name;
}

}  // namespace
}  // namespace tolvex::test
