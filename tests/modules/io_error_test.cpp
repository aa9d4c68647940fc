// A read or write that fails (a failing disk, a full one) is a fatal stop
// that names the file and the reason, and the image is left as it was:
// never an image that is neither the old one nor the one the run makes.
// The files an add leaves for the user (bios.rom, original.tmp) are the
// exception: the image never depends on them, so one that cannot be written
// is a notice and the change stands. Errors are injected into the real tool
// by the file-system shim.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/modules/convert/bmp_fixture.h"
#include "tests/modules/tool_fixture.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

ToolOptions Shimmed(const ToolFixture& f, const std::map<std::string, std::string>& shim) {
  ToolOptions options;
  options.cwd = f.dir.path;
  options.env = {{"NO_COLOR", "1"},
                 {"LD_PRELOAD", TOLVEX_FAULT_SHIM},
                 {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
  for (const auto& [name, value] : shim) options.env[name] = value;
  return options;
}

void Prepare(ToolFixture& f) {
  f.recipe.modules = {RomModule(0x4080, "OLD.ROM", MakeOptionRom(4, 0x1D0F, 1)),
                      RomModule(0x4012, "OEM.BIN", PatternBytes(300, 3))};
  f.Build();
  f.Put("video.rom", MakeOptionRom(8, 0x1D0F, 2));
  f.Put("payload.bin", PatternBytes(40000, 7));
  Bytes bad_sum = MakeOptionRom(4, 0x1D0F, 3);
  bad_sum[100] ^= 1;
  f.Put("bad-sum.rom", bad_sum);
}

// Every read and write of regular files of an add, failed one at a time.
class IoErrorsOfAnAdd : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(IoErrorsOfAnAdd, EveryFailedReadOrWriteStopsWithTheImageAsItWas) {
  const std::vector<std::string> args = GetParam();
  ToolFixture clean;
  Prepare(clean);
  ScratchDir logs;
  const std::string log = (logs / "io.log").string();
  const ToolRun counted = RunTolvex(args, Shimmed(clean, {{"TOLVEX_SHIM_IO_LOG", log}}));
  ASSERT_EQ(counted.exit_status, 0) << counted.out;
  const Bytes changed = clean.Image();
  ASSERT_NE(changed, clean.before);
  std::vector<std::string> calls;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) calls.push_back(line);
  ASSERT_GT(calls.size(), 5u);

  unsigned stopped = 0, wrong = 0, committed = 0, left_unwritten = 0;
  for (std::size_t at = 1; at <= calls.size(); ++at) {
    SCOPED_TRACE("failed call " + std::to_string(at) + ": " + calls[at - 1]);
    ToolFixture f;
    Prepare(f);
    const ToolRun run = RunTolvex(args, Shimmed(f, {{"TOLVEX_SHIM_EIO_AT", std::to_string(at)}}));
    const Bytes after = f.Image();
    const std::string& call = calls[at - 1];
    if (call.find(".bios.rom.tolvex-") != std::string::npos ||
        call.find(".original.tmp.tolvex-") != std::string::npos) {
      ++left_unwritten;
      EXPECT_EQ(run.exit_status, 0) << run.out;
      EXPECT_EQ(after, changed);
      EXPECT_NE(run.out.find("could not be written (Can't write"), std::string::npos) << run.out;
      EXPECT_NE(run.out.find("Input/output error); the image does not depend on it"),
                std::string::npos)
          << run.out;
      for (const std::string& name : ListDirectory(f.dir.path))
        EXPECT_EQ(name.find(".tolvex-"), std::string::npos) << "left behind: " << name;
      continue;
    }
    // A read-back after the rename may fail too: the image is then the new
    // one, and the run says it could not confirm it.
    const bool read_back = after == changed;
    if (after != f.before && after != changed) ++wrong;
    if (read_back) ++committed;
    // Every stop names the reason; a failed read-back after the rename says
    // the new image is in place.
    const bool named = run.out.find("Input/output error") != std::string::npos &&
                       (!read_back || run.out.find("in its place but could not be read back") !=
                                          std::string::npos);
    if (run.exit_status == 1 && after == f.before && named) ++stopped;
    EXPECT_EQ(run.exit_status, 1) << run.out;
    EXPECT_TRUE(after == f.before || read_back);
    EXPECT_TRUE(named) << run.out;
    for (const std::string& name : ListDirectory(f.dir.path))
      EXPECT_EQ(name.find(".tolvex-"), std::string::npos) << "left behind: " << name;
  }
  std::printf(
      "injected %zu: stopped, image as it was %u; new image, read-back failed %u; "
      "left file not written %u; wrong image %u\n",
      calls.size(), stopped, committed, left_unwritten, wrong);
  EXPECT_EQ(wrong, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Adds, IoErrorsOfAnAdd,
    ::testing::Values(
        std::vector<std::string>{kImageName, "/vga", "video.rom", "/oem1", "payload.bin", "/err"},
        // The corrected copy of a ROM is made from the input by the tool.
        std::vector<std::string>{"--fix-rom-checksum", kImageName, "/pci", "bad-sum.rom", "/err"}));

// The module an add leaves as bios.rom is the user's copy: a full disk
// there is one notice, and the image takes every option's change.
TEST(IoErrors, AFullDiskForTheArchiveLeftBehindIsANotice) {
  ToolFixture f;
  Prepare(f);
  BmpSpec picture{.width = 24, .height = 6, .bits = 4, .colours = DistinctColours(16)};
  for (std::uint32_t i = 0; i < 24 * 6; ++i)
    picture.pixels.push_back(static_cast<std::uint8_t>(i % 7 + 1));
  f.Put("pic.bmp", MakeBmp(picture));
  const ToolRun run = RunTolvex(
      {kImageName, "/oem1", "payload.bin", "/logo", "pic.bmp", "/oem2", "video.rom", "/err"},
      Shimmed(f, {{"TOLVEX_SHIM_FULL", ".bios.rom.tolvex-*"}}));
  EXPECT_EQ(run.exit_status, 0) << run.out;
  std::size_t notices = 0;
  for (std::size_t at = 0;
       (at = run.out.find("Notice: bios.rom could not be written (", at)) != std::string::npos;
       ++at)
    ++notices;
  EXPECT_EQ(notices, 3u) << run.out;
  EXPECT_NE(run.out.find("No space left on device); the image does not depend on it"),
            std::string::npos)
      << run.out;
  EXPECT_NE(f.Image(), f.before);
  const std::vector<std::string> left = ListDirectory(f.dir.path);
  EXPECT_EQ(std::count(left.begin(), left.end(), "bios.rom"), 0);
  for (const std::string& name : left)
    EXPECT_EQ(name.find(".tolvex-"), std::string::npos) << "left behind: " << name;
}

}  // namespace
}  // namespace tolvex::test
