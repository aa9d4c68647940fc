// Where lzh-bench writes its OUT: a regular file, new or old, or a link to
// one; never a FIFO (it would block), a directory or device, a link to one of
// those, or its own input, which it would truncate under its own mapping.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"
#include "tests/support/test_image.h"

namespace tolvex::test {
namespace fs = std::filesystem;
namespace {

using Words = std::vector<std::string>;

ToolRun Bench(const ScratchDir& dir, const Words& args) {
  return RunTool(LZH_BENCH_BINARY, args, {.cwd = dir.path, .timeout_seconds = 10});
}

// A node of the test's own (the null device's numbers), never a real /dev
// node; a FIFO where the test may not make one.
void MakeDeviceOrFifo(const fs::path& path) {
  if (getuid() == 0 && mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) return;
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
}

TEST(LzhBenchOutput, OnlyARegularFileOtherThanTheInputIsWritten) {
  const std::vector<std::uint8_t> data = PatternBytes(5000, 9);
  struct Case {
    const char* name;
    std::string out;
    void (*make)(const ScratchDir& dir);
    std::string why;  // empty: written
  };
  const Case cases[] = {
      {"new_file", "out", [](const ScratchDir&) {}, ""},
      {"old_file", "out",
       [](const ScratchDir& d) {
         WriteFileBytes(d / "out", {1, 2});
       },
       ""},
      {"link_to_a_file", "out",
       [](const ScratchDir& d) {
         WriteFileBytes(d / "target", {1});
         fs::create_symlink("target", d / "out");
       },
       ""},
      {"fifo", "out", [](const ScratchDir& d) { ASSERT_EQ(mkfifo((d / "out").c_str(), 0600), 0); },
       "out is a FIFO"},
      {"directory", "out", [](const ScratchDir& d) { fs::create_directory(d / "out"); },
       "out is a directory"},
      {"device", "out", [](const ScratchDir& d) { MakeDeviceOrFifo(d / "out"); }, "out is a "},
      {"link_to_a_fifo", "out",
       [](const ScratchDir& d) {
         ASSERT_EQ(mkfifo((d / "pipe").c_str(), 0600), 0);
         fs::create_symlink("pipe", d / "out");
       },
       "out is a link to a FIFO"},
      {"the_input", "in", [](const ScratchDir&) {}, "in is the input itself"},
      {"a_link_to_the_input", "out",
       [](const ScratchDir& d) { fs::create_symlink("in", d / "out"); }, "out is the input itself"},
  };
  for (const bool unpack : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(unpack ? "unpack " : "pack ") + c.name);
      ScratchDir dir;
      ScratchDir source;
      WriteFileBytes(source / "in", data);  // the stored name is the same
      ASSERT_EQ(Bench(source, {"pack", "in", "in.lzh"}).exit_status, 0);
      WriteFileBytes(dir / "in", unpack ? ReadFileBytes(source / "in.lzh") : data);
      c.make(dir);
      const std::vector<std::uint8_t> input = ReadFileBytes(dir / "in");
      const ToolRun run = Bench(dir, {unpack ? "unpack" : "pack", "in", c.out});
      if (c.why.empty()) {
        EXPECT_EQ(run.exit_status, 0) << run.err;
        EXPECT_EQ(ReadFileBytes(dir / c.out), unpack ? data : ReadFileBytes(source / "in.lzh"));
        continue;
      }
      EXPECT_EQ(run.exit_status, 1) << run.err;
      EXPECT_EQ(run.err.rfind(c.why, 0), 0u) << run.err;
      EXPECT_EQ(ReadFileBytes(dir / "in"), input);
    }
  }
}

// "-" is standard output, for an unpack only: the benchmark's way to write
// to the null device as its peers do (through the shell), a file named -
// for a pack.
TEST(LzhBenchOutput, UnpackToADashWritesStandardOutput) {
  const std::vector<std::uint8_t> data = PatternBytes(70000, 3);  // several chunks
  ScratchDir dir;
  WriteFileBytes(dir / "in", data);
  ASSERT_EQ(Bench(dir, {"pack", "in", "-"}).exit_status, 0);
  ASSERT_TRUE(fs::is_regular_file(dir / "-"));
  const ToolRun run = Bench(dir, {"unpack", "-", "-"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(std::vector<std::uint8_t>(run.out.begin(), run.out.end()), data);
  EXPECT_EQ(ReadFileBytes(dir / "in"), data);
}

}  // namespace
}  // namespace tolvex::test
