// Runs started with a standard stream closed, as a cron job or `2>&-` starts
// them: the files the run opens must not take the closed stream's place, or
// the progress dots end up in the archive and a listing in the image.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/modules/tool_fixture.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr const char* kLhasa = "/usr/bin/lhasa";

ToolRun RunClosed(const ToolFixture& f, std::vector<std::string> args, std::vector<int> closed) {
  args.insert(args.begin(), kImageName);
  ToolOptions options;
  options.cwd = f.dir.path;
  options.env = {{"NO_COLOR", "1"}};
  options.closed_streams = std::move(closed);
  return RunTolvex(args, options);
}

// What an independent reader makes of the module at the offset.
Bytes LhasaDecode(const Bytes& image, const ChainModule& module) {
  const std::size_t extent = module.header.header_size + 3u + module.header.packed_size;
  ScratchDir readers;
  WriteFileBytes(readers / "m.lzh",
                 Bytes(image.begin() + module.offset, image.begin() + module.offset + extent));
  ToolOptions in;
  in.cwd = readers.path;
  const ToolRun run = RunTool(kLhasa, {"pq", "m.lzh"}, in);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  return Bytes(run.out.begin(), run.out.end());
}

TEST(ClosedStreams, AnAddCommitsAModuleThatDecodes) {
  struct Case {
    const char* name;
    std::vector<int> closed;
  };
  // A payload that packs in several blocks, so progress dots are written.
  const Case cases[] = {{"standard_error", {2}},
                        {"standard_output", {1}},
                        {"output_and_error", {1, 2}},
                        {"all_three", {0, 1, 2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolFixture f;
    f.Build();
    const Bytes payload = PatternBytes(30000, 7);
    f.Put("payload.bin", payload);
    const ToolRun run = RunClosed(f, {"/other", "7777:0", "payload.bin", "/err"}, c.closed);
    EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
    const Bytes after = f.Image();
    const auto chain = CheckChangedImage(f.recipe, f.before, after);
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(chain[0].module_id, 0x7777);
    EXPECT_EQ(LhasaDecode(after, chain[0]), payload);
  }
}

TEST(ClosedStreams, AListingLeavesTheImageAsItWas) {
  for (const std::vector<int>& closed : {std::vector<int>{1}, std::vector<int>{0, 1, 2}}) {
    SCOPED_TRACE(closed.size());
    ToolFixture f;
    f.recipe.modules = {RomModule(0x4012, "OEM.BIN", PatternBytes(300, 3))};
    f.Build();
    const ToolRun run = RunClosed(f, {"/D"}, closed);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(f.Image(), f.before);
  }
}

// The menu's answer must come from the closed input, never from a file the
// run opened: nothing is chosen, and the option failed.
TEST(ClosedStreams, ClosedInputAnswersNoMenu) {
  ToolFixture f;
  f.recipe.modules = {RomModule(0x4080, "ONE.ROM", MakeOptionRom(4, 0x1D0F, 1)),
                      RomModule(0x4081, "TWO.ROM", MakeOptionRom(4, 0x1D0F, 2))};
  f.Build();
  const ToolRun run = RunClosed(f, {"/vga", "release", "/err"}, {0});
  EXPECT_EQ(run.exit_status, 1) << run.out;
  EXPECT_NE(run.out.find("!!! Combine VGA have some error."), std::string::npos) << run.out;
  EXPECT_EQ(f.Image(), f.before);
}

}  // namespace
}  // namespace tolvex::test
