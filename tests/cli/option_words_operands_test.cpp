// What the option words refuse to take as their operands, through the real
// binary: a long option where an option word's file belongs, and standard
// input as the image they change in place. Both are refused with exit
// status 2 before the image is opened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/long_options.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_image.h"

namespace tolvex::test {
namespace {

using Words = std::vector<std::string>;

TestImageSpec Recipe() {
  TestImageSpec recipe;
  recipe.modules = {MakeTestModule(0x4012, "OEM0.BIN", PatternBytes(500, 2))};
  return recipe;
}

struct Scene {
  Scene() {
    WriteFileBytes(dir / "bios.bin", image);
    WriteFileBytes(dir / "hook.bin", PatternBytes(900, 7));
  }
  ScratchDir dir;
  const std::vector<std::uint8_t> image = BuildTestImage(Recipe());
};

// Nothing was opened, read or written.
void ExpectRefused(const Scene& scene, const Words& args, const std::string& why,
                   const ToolOptions& options) {
  std::string shown;
  for (const std::string& arg : args) shown += arg + " ";
  const ToolRun run = RunTolvex(args, options);
  EXPECT_EQ(run.exit_status, 2) << shown << run.out << run.err;
  EXPECT_EQ(run.out, "") << shown;
  EXPECT_EQ(run.err, "tolvex: " + why + "\n" + kTolvexHint) << shown;
  EXPECT_EQ(ReadFileBytes(scene.dir / "bios.bin"), scene.image) << shown;
  EXPECT_EQ(ListDirectory(scene.dir.path), (Words{"bios.bin", "hook.bin"})) << shown;
}

struct Place {
  Words before;  // the words before the option word
  std::string word;
};

// The file of each kind of option word: the first, one after another, one
// after a leading long option, with a group number and a module ID.
const Place kPlaces[] = {
    {{"bios.bin"}, "/logo"},
    {{"bios.bin"}, "/oem1"},
    {{"bios.bin"}, "/isa"},
    {{"bios.bin"}, "/PCI"},
    {{"bios.bin"}, "/epa2"},
    {{"bios.bin"}, "/group5"},
    {{"bios.bin", "/oem1", "hook.bin"}, "/cpucode"},
    {{"-q", "bios.bin"}, "/vga"},
};

// One case per place, so that ctest runs them side by side.
class LongOptionInThePlaceOf : public testing::TestWithParam<std::size_t> {};

INSTANTIATE_TEST_SUITE_P(OptionWordsOperands, LongOptionInThePlaceOf,
                         testing::Range<std::size_t>(0, std::size(kPlaces)), [](const auto& info) {
                           return std::to_string(info.param) + "_" +
                                  kPlaces[info.param].word.substr(1);
                         });

// Every long option, as a command line writes it, in the place of the file
// of the option word.
TEST_P(LongOptionInThePlaceOf, ALongOptionWhereTheFileBelongsIsRefused) {
  Words options;
  for (const LongOptionRow& row : LongOptionTable()) {
    std::string word = "--" + std::string(row.name);
    if (row.value_name.starts_with("[=")) word += "=never";
    options.push_back(word);
    if (row.letter != 0) options.push_back(std::string("-") + row.letter);
  }
  options.push_back("-qn");
  const Place& place = kPlaces[GetParam()];
  for (const std::string& option : options) {
    Scene scene;
    Words args = place.before;
    args.push_back(place.word);
    args.push_back(option);
    ExpectRefused(scene, args,
                  option + ": a long option where the file of " + place.word +
                      " belongs; long options come before the image name",
                  PlainRunIn(scene.dir));
  }
}

// A file name that only looks like an option is still taken as one.
TEST(OptionWordsOperands, AFileNamedLikeNoOptionIsStillAFile) {
  Scene scene;
  WriteFileBytes(scene.dir / "--not-an-option", PatternBytes(300, 4));
  const ToolRun run =
      RunTolvex({"bios.bin", "/oem1", "--not-an-option", "/err"}, PlainRunIn(scene.dir));
  EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
  EXPECT_NE(ReadFileBytes(scene.dir / "bios.bin"), scene.image);
}

// The option words change the image file in place; standard input has no
// place to change. Alone, "-" is still no image name (the usage).
TEST(OptionWordsOperands, StandardInputAsTheImageIsRefused) {
  const std::string why =
      "-: the option words work on an image file in place, never on standard input; name its "
      "file";
  const Words lines[] = {
      {"-", "/D"},
      {"-", "/oem1", "hook.bin", "/err"},
      {"-", "/oem1", "hook.bin"},
      {"-", "/logo", "extract"},
      {"-q", "-", "/oem0", "release", "/err"},
      {"--dry-run", "-", "/oem1", "hook.bin"},
      {"--json", "-", "/oem1", "hook.bin"},
  };
  for (const Words& args : lines) {
    Scene scene;
    ToolOptions options = PlainRunIn(scene.dir);
    options.stdin_text.assign(scene.image.begin(), scene.image.end());
    if (args.front() == "--json") {
      const ToolRun run = RunTolvex(args, options);
      EXPECT_EQ(run.exit_status, 2) << run.out << run.err;
      EXPECT_NE(run.out.find("\"error\": \"" + why + "\""), std::string::npos) << run.out;
      continue;
    }
    ExpectRefused(scene, args, why, options);
  }
  Scene scene;
  const ToolRun alone = RunTolvex({"-"}, PlainRunIn(scene.dir));
  EXPECT_EQ(alone.exit_status, 0);
  EXPECT_NE(alone.out.find("Syntax:"), std::string::npos) << alone.out;
}

}  // namespace
}  // namespace tolvex::test
