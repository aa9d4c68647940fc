// --backup end to end on the real binary: the image as it was read is kept
// beside it before the changed image takes its place, by the same careful
// writer as every other file (a link is replaced, never followed; what is
// no regular file is left alone and the change does not happen).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"
#include "tests/support/test_image.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct BackupDir {
  ScratchDir dir;
  Bytes before;
  ToolOptions options;

  BackupDir() {
    TestImageSpec recipe;
    recipe.marker_offset = 0xE200;
    recipe.modules = {MakeTestModule(0x4012, "OEM.BIN", PatternBytes(300, 3))};
    before = BuildTestImage(recipe);
    WriteFileBytes(dir / "bios.bin", before);
    WriteFileBytes(dir / "oem.bin", PatternBytes(500, 9));
    options = PlainRunIn(dir);
  }
  ToolRun Run(const std::vector<std::string>& args) const { return RunTolvex(args, options); }
};

unsigned ModeOf(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Every changing run keeps the image as read; read-only and dry runs keep none.
TEST(Backup, ChangingRunsKeepTheImageAsReadUnderTheSuffix) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* backup;  // nullptr: none is made
  };
  const Case cases[] = {
      {"option_word_add", {"--backup", "bios.bin", "/oem0", "oem.bin"}, "bios.bin.bak"},
      {"own_suffix", {"--backup=~", "bios.bin", "/oem0", "oem.bin"}, "bios.bin~"},
      {"release", {"--backup=.old", "--slot=0", "bios.bin", "/oem0", "release"}, "bios.bin.old"},
      {"checksum_pass", {"--backup", "--rewrite-checksums", "bios.bin"}, "bios.bin.bak"},
      {"dry_run", {"--backup", "--dry-run", "bios.bin", "/oem0", "oem.bin"}, nullptr},
      {"listing", {"--backup", "bios.bin", "/D"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BackupDir d;
    if (std::string(c.name) == "checksum_pass") {
      // Wrong checksums, so that the pass has something to change.
      Bytes off = d.before;
      off[off.size() - 2] ^= 0x5A;
      WriteFileBytes(d.dir / "bios.bin", off);
      d.before = off;
    }
    ASSERT_EQ(chmod((d.dir / "bios.bin").c_str(), 0640), 0);
    const ToolRun run = d.Run(c.args);
    ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
    const Bytes after = ReadFileBytes(d.dir / "bios.bin");
    std::vector<std::string> kept;
    for (const std::string& name : ListDirectory(d.dir.path))
      if (name.starts_with("bios.bin") && name != "bios.bin") kept.push_back(name);
    if (c.backup == nullptr) {
      EXPECT_TRUE(kept.empty()) << kept.front();
      EXPECT_EQ(after, d.before);
      continue;
    }
    ASSERT_EQ(kept, std::vector<std::string>{c.backup});
    EXPECT_NE(after, d.before) << "the run changed nothing";
    EXPECT_EQ(ReadFileBytes(d.dir / c.backup), d.before);
    EXPECT_EQ(ModeOf(d.dir / c.backup), 0640u);
  }
}

// The backup is on disk before the rename that puts the new image in place.
TEST(Backup, MadeBeforeTheCommit) {
  BackupDir d;
  ScratchDir log_dir;
  const std::string log = (log_dir / "calls.log").string();
  ToolOptions options = d.options;
  options.env["LD_PRELOAD"] = TOLVEX_FAULT_SHIM;
  options.env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
  options.env["TOLVEX_SHIM_LOG"] = log;
  const ToolRun run = RunTolvex({"--backup", "bios.bin", "/oem0", "oem.bin"}, options);
  ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
  std::vector<std::string> calls;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) calls.push_back(line);
  const auto at = [&](const std::string& call) {
    for (std::size_t i = 0; i < calls.size(); ++i)
      if (calls[i] == call) return i;
    return calls.size();
  };
  ASSERT_LT(at("rename bios.bin.bak"), calls.size());
  EXPECT_LT(at("rename bios.bin.bak"), at("rename bios.bin"));
}

// A link at the backup's name is replaced by the backup; what it pointed to
// keeps its bytes.
TEST(Backup, LinkAtTheNameIsReplacedNotFollowed) {
  BackupDir d;
  const Bytes precious = PatternBytes(64, 1);
  WriteFileBytes(d.dir / "precious.bin", precious);
  std::filesystem::create_symlink("precious.bin", d.dir / "bios.bin.bak");
  const ToolRun run = d.Run({"--backup", "bios.bin", "/oem0", "oem.bin"});
  ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
  EXPECT_EQ(ReadFileBytes(d.dir / "precious.bin"), precious);
  EXPECT_FALSE(std::filesystem::is_symlink(d.dir / "bios.bin.bak"));
  EXPECT_EQ(ReadFileBytes(d.dir / "bios.bin.bak"), d.before);
}

// A directory or FIFO at the backup's name stays, and so does the image.
TEST(Backup, NoRegularFileAtTheNameStopsTheChange) {
  for (const bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "fifo" : "directory");
    BackupDir d;
    const std::filesystem::path at = d.dir / "bios.bin.bak";
    if (fifo)
      ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
    else
      std::filesystem::create_directory(at);
    const ToolRun run = d.Run({"--backup", "bios.bin", "/oem0", "oem.bin"});
    EXPECT_EQ(run.exit_status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find(std::string("bios.bin.bak is a ") + (fifo ? "FIFO" : "directory")),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("the image is unchanged"), std::string::npos) << run.out;
    EXPECT_EQ(ReadFileBytes(d.dir / "bios.bin"), d.before);
    EXPECT_EQ(fifo ? std::filesystem::is_fifo(at) : std::filesystem::is_directory(at), true);
    for (const std::string& name : ListDirectory(d.dir.path))
      EXPECT_EQ(name.find(".tolvex-"), std::string::npos) << name;
  }
}

TEST(Backup, SuffixThatLeavesTheDirectoryIsRefused) {
  for (const char* word : {"--backup=/tmp/x", "--backup=../x", "--backup="}) {
    SCOPED_TRACE(word);
    BackupDir d;
    const ToolRun run = d.Run({word, "bios.bin", "/oem0", "oem.bin"});
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(ReadFileBytes(d.dir / "bios.bin"), d.before);
    EXPECT_EQ(ListDirectory(d.dir.path), (std::vector<std::string>{"bios.bin", "oem.bin"}));
  }
}

}  // namespace
}  // namespace tolvex::test
