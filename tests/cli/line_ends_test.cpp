// Where the last line of a run ends, through the real binary: a release or
// an extract of a kind without slots leaves its line open in the DOS
// grammar (for the next option's text), but the run does not end on it; the
// progress dots on standard error end their row where the messages do not
// go on with it (a file or pipe of their own), and stay on the messages' row
// where both streams meet; a fatal stop after an open line starts a row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lzh/module_header.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_image.h"

namespace tolvex::test {
namespace {

using Words = std::vector<std::string>;

TestImageSpec Recipe() {
  TestImageSpec recipe;
  recipe.modules = {MakeTestModule(0x4000, "LOGO.BIN", PatternBytes(700, 1)),
                    MakeTestModule(0x4002, "EPA.BIN", PatternBytes(600, 2)),
                    MakeTestModule(0x4012, "OEM0.BIN", PatternBytes(500, 3))};
  return recipe;
}

struct Scene {
  Scene() {
    WriteFileBytes(dir / "bios.bin", BuildTestImage(Recipe()));
    // Large enough for progress dots: one per 8 KB read.
    WriteFileBytes(dir / "big.bin", PatternBytes(100000, 9));
  }
  ScratchDir dir;
};

TEST(LineEnds, AReleaseOrExtractWithoutSlotsEndsTheRun) {
  struct Case {
    Words args;
    std::string out_end;  // how standard output ends
  };
  const Case cases[] = {
      {{"bios.bin", "/logo", "release"}, "\n[Logo] ROM is release\n"},
      {{"--output", "x.bin", "bios.bin", "/epa", "extract"}, "\n[EPA] ROM is extracted to x.bin\n"},
      {{"--output", "x.bin", "bios.bin", "/oem0", "extract"},
       "\n[OEM0] ROM is extracted to x.bin\n"},
      {{"-q", "--output", "x.bin", "bios.bin", "/logo", "extract"},
       "[Logo] ROM is extracted to x.bin\n"},
      // Between two options the line stays open, as the DOS grammar has it.
      {{"bios.bin", "/oem0", "release", "/logo", "release"},
       "\n[OEM0] ROM is release[Logo] ROM is release\n"},
      // The dry run's line starts a row of its own.
      {{"-n", "bios.bin", "/logo", "release"}, "\n[Logo] ROM is release\nDry run: bios.bin was "},
  };
  for (const Case& c : cases) {
    Scene scene;
    const ToolRun run = RunTolvex(c.args, PlainRunIn(scene.dir));
    EXPECT_EQ(run.exit_status, 0) << c.out_end << run.err;
    const std::string& want = c.out_end;
    const bool dry_run = c.args.front() == "-n";
    if (dry_run) {
      EXPECT_NE(run.out.find(want), std::string::npos) << run.out;
      EXPECT_TRUE(run.out.ends_with(" would change)\n")) << run.out;
    } else {
      EXPECT_TRUE(run.out.ends_with(want)) << run.out;
    }
  }
}

// A fatal stop after such a line puts its reason on a row of its own.
TEST(LineEnds, AFatalStopAfterAnOpenLineStartsARowOfItsOwn) {
  // A VGA module whose first block announces more length codes than exist:
  // the add's walk decodes it and the codec stops the run.
  const TestModule broken = BadTableModule(0x4080, "OLDVGA.ROM");
  TestImageSpec recipe = Recipe();
  recipe.modules.push_back(broken);
  ScratchDir dir;
  WriteFileBytes(dir / "bios.bin", BuildTestImage(recipe));
  WriteFileBytes(dir / "new.rom", MakeOptionRom(4, 0x1D0F, 0x0101));
  const ToolRun run =
      RunTolvex({"-q", "bios.bin", "/oem0", "release", "/vga", "new.rom"}, PlainRunIn(dir));
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_TRUE(run.out.starts_with("[OEM0] ROM is release\nBad table\n")) << run.out;
}

TEST(LineEnds, ProgressDotsEndTheirRowWhereTheMessagesDoNot) {
  {
    Scene scene;
    const ToolRun run = RunTolvex({"bios.bin", "/oem1", "big.bin"}, PlainRunIn(scene.dir));
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, std::string(12, '.') + "\n");
  }
  {
    // The document on standard output, the dots on standard error.
    Scene scene;
    const ToolRun run =
        RunTolvex({"--json", "bios.bin", "/oem1", "big.bin"}, PlainRunIn(scene.dir));
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, std::string(12, '.') + "\n");
  }
  {
    // One pipe for both: the ratio ends the row the dots stand on.
    Scene scene;
    const std::string command =
        "\"" + std::string(TOLVEX_BINARY) + "\" bios.bin /oem1 big.bin 2>&1";
    const ToolRun run = RunTool("/bin/sh", {"-c", command}, PlainRunIn(scene.dir));
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_NE(run.out.find("\nAdding big.bin " + std::string(12, '.') + " "), std::string::npos)
        << run.out;
    EXPECT_TRUE(run.out.ends_with("%\n")) << run.out;
    EXPECT_EQ(run.out.find(".\n"), std::string::npos) << run.out;
  }
}

}  // namespace
}  // namespace tolvex::test
