// Runs as an attacker or a hostile setting makes them, through the real
// tool: a directory that fails to read while the copies of a stopped run are
// looked for, a file-size limit, a closed standard output for --output -, a
// file that is no image given to the read-only modes, and a ROM whose size
// byte declares more than the file holds given with --fix-rom-checksum.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/modules/tool_fixture.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<std::string> HiddenCopies(const ScratchDir& dir) {
  std::vector<std::string> copies;
  for (const std::string& name : ListDirectory(dir.path))
    if (name.find(".tolvex-") != std::string::npos) copies.push_back(name);
  return copies;
}

TEST(HostileRuns, ADirectoryReadErrorWhileCleaningIsANoticeAndTheRunGoesOn) {
  ToolFixture f;
  f.Build();
  f.Put("oem.bin", PatternBytes(300, 4));
  const ToolRun run = RunTolvex({"-q", kImageName, "/oem0", "oem.bin", "/err"},
                                {.cwd = f.dir.path,
                                 .env = {{"NO_COLOR", "1"},
                                         {"LD_PRELOAD", TOLVEX_FAULT_SHIM},
                                         {"ASAN_OPTIONS", "verify_asan_link_order=0"},
                                         {"TOLVEX_SHIM_FAIL", "readdir"}}});
  EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
  // The directory as the image's real path names it.
  EXPECT_EQ(run.err, "tolvex: copies a stopped run left were not all looked for (" +
                         std::filesystem::canonical(f.dir.path).string() +
                         " could not be read: Input/output error); going on\n");
  const auto chain = CheckChangedImage(f.recipe, f.before, f.Image());
  ASSERT_FALSE(chain.empty());
  EXPECT_EQ(chain.back().module_id, 0x4012);
  EXPECT_TRUE(HiddenCopies(f.dir).empty());
}

TEST(HostileRuns, AFileSizeLimitFailsTheWriteWithItsReason) {
  ToolFixture f;
  f.Build();
  f.Put("oem.bin", PatternBytes(300, 4));
  // 64 KB of file for a 128 KB image: the write of the copy goes past it.
  const ToolRun run = RunTool("/bin/bash",
                              {"-c", "ulimit -f 64; exec \"$0\" \"$@\"", TOLVEX_BINARY, kImageName,
                               "/oem0", "oem.bin", "/err"},
                              {.cwd = f.dir.path, .env = {{"NO_COLOR", "1"}}});
  EXPECT_EQ(run.exit_status, 1) << "killed by SIGXFSZ: " << run.out << run.err;
  EXPECT_NE(run.out.find("Can't write bios.bin file"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("File too large"), std::string::npos) << run.out;
  EXPECT_EQ(f.Image(), f.before);
  EXPECT_TRUE(HiddenCopies(f.dir).empty());
}

TEST(HostileRuns, OutputToAClosedStandardOutputIsAFailure) {
  ToolFixture f;
  f.recipe.modules = {RomModule(0x4012, "OEM.BIN", PatternBytes(300, 4))};
  f.Build();
  const ToolRun run = RunTolvex({"--output", "-", kImageName, "/oem0", "extract", "/err"},
                                {.cwd = f.dir.path, .closed_streams = {1}});
  EXPECT_NE(run.exit_status, 0);
  EXPECT_NE(run.err.find("--output -: standard output is closed; the module would go nowhere"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(ListDirectory(f.dir.path), (std::vector<std::string>{kImageName}));
}

TEST(HostileRuns, AFileThatIsNoImageIsAFailureWithItsReason) {
  ScratchDir dir;
  WriteFileBytes(dir / "notes.bin", Bytes(0x20000, 'x'));
  const ToolOptions here{.cwd = dir.path, .env = {{"NO_COLOR", "1"}}};
  const std::string reason = "notes.bin: no boot-block marker \"*BBSS*\" found";

  const ToolRun list = RunTolvex({"--list-roms", "notes.bin"}, here);
  EXPECT_EQ(list.exit_status, 1);
  EXPECT_EQ(list.out, "");
  EXPECT_EQ(list.err, "tolvex: " + reason + "; no option ROMs are listed\n");

  const ToolRun json = RunTolvex({"--json", "--list-roms", "notes.bin"}, here);
  EXPECT_EQ(json.exit_status, 1);
  const auto doc = nlohmann::json::parse(json.out);
  EXPECT_EQ(doc["problem"], "no boot-block marker \"*BBSS*\" found");
  EXPECT_TRUE(doc["roms"].empty());

  const ToolRun all = RunTolvex({"--extract-all", "out", "notes.bin"}, here);
  EXPECT_EQ(all.exit_status, 1);
  EXPECT_EQ(all.err, "tolvex: " + reason + "; nothing was extracted\n");
  EXPECT_EQ(ListDirectory(dir.path), (std::vector<std::string>{"notes.bin"}));

  // The line keeps its tab-separated columns; the reason is beside it.
  const ToolRun identify = RunTolvex({"--identify", "notes.bin"}, here);
  EXPECT_EQ(identify.exit_status, 1);
  EXPECT_EQ(identify.out, "-\t-\t-\tnotes.bin\n");
  EXPECT_EQ(identify.err, "tolvex: " + reason + "; it is not identified\n");
}

TEST(HostileRuns, AChecksumFixThatCannotBeMadeSaysWhy) {
  struct Case {
    const char* name;
    std::uint8_t size_byte;
    std::size_t file_bytes;
    std::string notice;
  };
  const Case cases[] = {
      {"size_byte_beyond_the_file", 16, 4096,
       "Notice: --fix-rom-checksum: nothing was corrected in short.rom: its size byte declares "
       "8192 bytes, the file holds 4096, so the sum cannot be made over them\n"},
      {"size_byte_0", 0, 4096,
       "Notice: --fix-rom-checksum: nothing was corrected in short.rom: its size byte is 0, so "
       "no sum covers it\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolFixture f;
    f.Build();
    Bytes rom = MakeOptionRom(8, 0x10EC, 0x8139);
    rom[2] = c.size_byte;
    rom.resize(c.file_bytes);
    f.Put("short.rom", rom);
    const ToolRun run = RunTolvex({"--fix-rom-checksum", kImageName, "/pci", "short.rom"},
                                  {.cwd = f.dir.path, .env = {{"NO_COLOR", "1"}}});
    EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find(c.notice), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("--fix-rom-checksum: byte"), std::string::npos) << run.out;
  }
}

// Four descriptors: the standard streams and the image; none is left for
// the working copy.
TEST(HostileRuns, NoWorkingCopySaysWhy) {
  ToolFixture f;
  f.Build();
  f.Put("oem.bin", PatternBytes(300, 4));
  const ToolRun run = RunTool("/bin/bash",
                              {"-c",
                               // Descriptors the test runner passed on are closed first.
                               "for f in /proc/$$/fd/*; do n=${f##*/}; [ \"$n\" -gt 2 ] && "
                               "eval \"exec $n>&-\"; done; ulimit -n 4; exec \"$0\" \"$@\"",
                               TOLVEX_BINARY, "-q", kImageName, "/oem0", "oem.bin", "/err"},
                              {.cwd = f.dir.path, .env = {{"NO_COLOR", "1"}}});
  EXPECT_EQ(run.exit_status, 1) << run.out << run.err;
  EXPECT_NE(run.out.find("Can't change bios.bin file: no working copy can be made in its "
                         "directory: Too many open files\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(f.Image(), f.before);
}

}  // namespace
}  // namespace tolvex::test
