// --dry-run, --slot and --output through the real binary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_tool.h"
#include "tests/support/test_image.h"

namespace tolvex::test {
namespace {

// Clears the variables that could leak in from the caller: _last can supply an image name and
// NO_COLOR changes the output mode.
ToolOptions In(const ScratchDir& dir) {
  ToolOptions options;
  options.cwd = dir.path;
  options.unset_env = {"_last", "NO_COLOR"};
  return options;
}

// Counts positions that differ, plus the difference in length: {1,2,3} against {1,9} gives 2. The
// smaller size is taken from the larger because the sizes are unsigned.
std::size_t Differing(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  std::size_t n = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) n += a[i] != b[i] ? 1 : 0;
  return n;
}

struct DryCase {
  const char* name;
  std::vector<std::string> words;  // after the image name
};

// Uses a real run as the yardstick: each case is first run for real in one directory, then with
// each spelling of the flag in another, and output, exit status and directory listing must agree.
// Only the closing line and the untouched image may differ.
TEST(DryRun, PrintsTheRunAndChangesNothing) {
  const DryCase cases[] = {
      {"an add", {"/oem1", "oem.bin"}},
      {"a release", {"/oem0", "release"}},
      {"an add and a failure counted by /err", {"/oem1", "oem.bin", "/vga", "none.rom", "/err"}},
      {"the listing", {"/D"}},
  };
  TestImageSpec recipe;
  // 0x4012 is the ID behind /oem0, so the release case has a module to remove; the microcode
  // module gives the listing something to decode.
  recipe.modules = {MakeTestModule(0x4012, "OEM.BIN", PatternBytes(300, 3)),
                    MakeTestModule(0x4001, "CPU.BIN", MakeMicrocodeUpdate(1, 0x0631))};
  recipe.checksums = true;
  const std::vector<std::uint8_t> image = BuildTestImage(recipe);
  for (const DryCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"bios.bin"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    // The same run for real, in a directory of its own.
    ScratchDir real_dir;
    WriteFileBytes(real_dir / "bios.bin", image);
    WriteFileBytes(real_dir / "oem.bin", PatternBytes(500, 9));
    const ToolRun real = RunTolvex(args, In(real_dir));
    // The number the dry run has to report, taken from what the real run did to the image. For the
    // listing it is expected to be whatever that run changed, with no special case.
    const std::size_t changed = Differing(ReadFileBytes(real_dir / "bios.bin"), image);

    for (const char* flag : {"--dry-run", "-n"}) {
      ScratchDir dir;
      WriteFileBytes(dir / "bios.bin", image);
      WriteFileBytes(dir / "oem.bin", PatternBytes(500, 9));
      std::vector<std::string> dry_args = {flag};
      // The flag goes ahead of the image name; the rest of the words are the same as in the real
      // run.
      dry_args.insert(dry_args.end(), args.begin(), args.end());
      const ToolRun dry = RunTolvex(dry_args, In(dir));
      const std::string line = "Dry run: bios.bin was not changed (" + std::to_string(changed) +
                               " bytes would change)\n";
      // The dry-run line must start on a row of its own, so a line end is expected before it only
      // when the real output is not empty and does not already end with one.
      std::string expected = real.out;
      if (!expected.empty() && expected.back() != '\n') expected += '\n';
      EXPECT_EQ(dry.out, expected + line);
      EXPECT_EQ(dry.exit_status, real.exit_status);
      EXPECT_EQ(ReadFileBytes(dir / "bios.bin"), image);
      EXPECT_EQ(ListDirectory(dir.path), ListDirectory(real_dir.path)) << "no working copy left";
    }
  }
}

// Two VGA ROMs, so that the menu asks.
TestImageSpec TwoVgaRoms() {
  TestImageSpec recipe;
  // 0x4080 and 0x4081 are the first two VGA slots, so modules[0] answers to slot 1 and modules[1]
  // to slot 2.
  recipe.modules = {MakeTestModule(0x4080, "ONE.ROM", MakeOptionRom(2, 0x1D0F, 1)),
                    MakeTestModule(0x4081, "TWO.ROM", MakeOptionRom(3, 0x1D0F, 2))};
  return recipe;
}

TEST(Answers, SlotAndOutputReplaceTheQuestions) {
  ScratchDir dir;
  const TestImageSpec recipe = TwoVgaRoms();
  WriteFileBytes(dir / "bios.bin", BuildTestImage(recipe));
  ToolOptions options = In(dir);
  // These answers name the other slot and another file, so a run that did read them would fail the
  // checks on out.rom.
  options.stdin_text = "1\nwrong.rom\n";  // never read
  const ToolRun run =
      RunTolvex({"--slot", "2", "--output", "out.rom", "bios.bin", "/vga", "extract"}, options);
  EXPECT_EQ(run.exit_status, 0);
  // "Enter" stands for the prompts; its absence shows that neither question was asked.
  EXPECT_EQ(run.out.find("Enter"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("[VGA-2] ROM is extracted to out.rom\n"), std::string::npos) << run.out;
  EXPECT_EQ(ReadFileBytes(dir / "out.rom"), recipe.modules[1].data);
}

TEST(Answers, ASlotTheMenuRefusesEndsTheOptions) {
  ScratchDir dir;
  const std::vector<std::uint8_t> image = BuildTestImage(TwoVgaRoms());
  WriteFileBytes(dir / "bios.bin", image);
  // The file is there, so the missing "Adding" below can't be put down to an input that would not
  // open.
  WriteFileBytes(dir / "oem.bin", PatternBytes(500, 9));
  // As typing "x": nothing released, and /oem1 never runs.
  const ToolRun run =
      RunTolvex({"--slot", "x", "bios.bin", "/vga", "release", "/oem1", "oem.bin"}, In(dir));
  // A refused slot ends the run early but does not count as a failure.
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out.find("Adding"), std::string::npos) << run.out;
  EXPECT_EQ(ReadFileBytes(dir / "bios.bin"), image);
}

TEST(Answers, ASlotAlwaysNamesTheTarget) {
  // One VGA ROM in slot 1: without --slot the menu takes it; --slot 2 names
  // an empty slot and nothing is released.
  ScratchDir dir;
  TestImageSpec recipe;
  recipe.modules = {MakeTestModule(0x4080, "ONE.ROM", MakeOptionRom(2, 0x1D0F, 1))};
  const std::vector<std::uint8_t> image = BuildTestImage(recipe);
  WriteFileBytes(dir / "bios.bin", image);
  const ToolRun run = RunTolvex({"--slot", "2", "bios.bin", "/vga", "release"}, In(dir));
  EXPECT_NE(run.out.find("Can't found [VGA] ROM..."), std::string::npos) << run.out;
  EXPECT_EQ(ReadFileBytes(dir / "bios.bin"), image);
  // Works on the same file, which the check above has shown to be unchanged. It proves the ROM was
  // there to release, so the first run missed it only because of the slot number.
  const ToolRun slot1 = RunTolvex({"--slot", "1", "bios.bin", "/vga", "release"}, In(dir));
  EXPECT_NE(slot1.out.find("[VGA-1] ROM is release"), std::string::npos) << slot1.out;
}

TEST(Answers, OutputForAKindWithoutSlots) {
  ScratchDir dir;
  TestImageSpec recipe;
  recipe.modules = {MakeTestModule(0x4012, "OEM.BIN", PatternBytes(300, 3))};
  WriteFileBytes(dir / "bios.bin", BuildTestImage(recipe));
  // Only the file name is given: this kind has no slot to choose, so --output alone must be enough
  // to leave no question.
  const ToolRun run = RunTolvex({"--output", "oem.out", "bios.bin", "/oem0", "extract"}, In(dir));
  EXPECT_EQ(run.out.find("Enter"), std::string::npos) << run.out;
  EXPECT_EQ(ReadFileBytes(dir / "oem.out"), recipe.modules[0].data);
}

}  // namespace
}  // namespace tolvex::test
