// Which long options go with which mode, through the real binary: a long
// option its mode does not take, a second image where one is taken, and a
// long option standing where an option word belongs are each refused with
// exit status 2 before the image is opened, naming the option and the mode.
#include "cli/mode_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/long_options.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_image.h"

namespace tolvex::test {
namespace {

using nlohmann::json;
using Words = std::vector<std::string>;

// An image with a microcode module and an OEM module, so that every mode
// has something it could do.
TestImageSpec Recipe() {
  TestImageSpec recipe;
  recipe.modules = {MakeTestModule(0x4001, "CPUCODE.BIN", MakeMicrocodeUpdate(3, 0x0633)),
                    MakeTestModule(0x4012, "OEM0.BIN", PatternBytes(500, 2))};
  return recipe;
}

// A value each option that needs one takes.
const std::map<std::string_view, std::string> kValues = {
    {"extract-all", "out"},
    {"slot", "A"},
    {"output", "module.bin"},
    {"logo-signature", "ABCD"},
    {"epa-form", "cells"},
    {"microcode-add", "updates.bin"},
    {"microcode-remove", "0633"},
    {"microcode-extract", "updates"},
    {"files-from", "list.txt"},
    {"files0-from", "list.txt"},
    {"system-bios-extract", "system.bin"},
    {"system-bios-replace", "system.bin"},
    {"set-bios-id", "TWIN-ID"},
    {"preview", "logo.png"},
};

// The option as a command line gives it, with its value.
Words Given(const LongOptionRow& row) {
  const std::string word = "--" + std::string(row.name);
  if (row.value_name.empty()) return {word};
  if (row.value_name.starts_with("[=")) return {word + "=never"};
  return {word, kValues.at(row.name)};
}

const LongOptionRow& Row(std::string_view name) {
  for (const LongOptionRow& row : LongOptionTable())
    if (row.name == name) return row;
  ADD_FAILURE() << "no long option " << name;
  return LongOptionTable().front();
}

bool IsModeOption(std::string_view name) {
  for (const ModeRow& mode : ModeTable())
    if (mode.option == name) return true;
  return false;
}

// A command line of the mode: its option, the others given, its operands.
Words LineOf(const ModeRow& mode, const Words& others = {}) {
  Words line = mode.option.empty() ? Words{} : Given(Row(mode.option));
  line.insert(line.end(), others.begin(), others.end());
  line.push_back("bios.bin");
  if (mode.operands == "A B") line.push_back("bios.bin");
  return line;
}

struct Scene {
  Scene() { WriteFileBytes(dir / "bios.bin", image); }
  ScratchDir dir;
  const std::vector<std::uint8_t> image = BuildTestImage(Recipe());
};

// Refused before anything was opened, read or written.
void ExpectRefused(const Scene& scene, const Words& args, const std::string& first_line) {
  const ToolRun run = RunTolvex(args, PlainRunIn(scene.dir));
  std::string shown;
  for (const std::string& arg : args) shown += arg + " ";
  EXPECT_EQ(run.exit_status, 2) << shown << run.out << run.err;
  EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "tolvex: " + first_line) << shown;
  EXPECT_EQ(ReadFileBytes(scene.dir / "bios.bin"), scene.image) << shown;
  EXPECT_EQ(ListDirectory(scene.dir.path), Words{"bios.bin"}) << shown;
}

// The modes a long option asks for, except those that take any other (and,
// for pairs of modes, those an option word makes its own): one case per
// mode, so that ctest runs them side by side.
std::vector<std::size_t> ModesOfAnOption(bool for_pairs) {
  std::vector<std::size_t> rows;
  for (std::size_t i = 0; i < ModeTable().size(); ++i) {
    const ModeRow& mode = ModeTable()[i];
    if (mode.takes == "*" || mode.option.empty()) continue;
    if (for_pairs && mode.yields_to_option_words) continue;
    rows.push_back(i);
  }
  return rows;
}

std::string ModeCaseName(const testing::TestParamInfo<std::size_t>& info) {
  std::string name(ModeTable()[info.param].option);
  for (char& c : name)
    if (c == '-') c = '_';
  return name;
}

class EachMode : public testing::TestWithParam<std::size_t> {
 protected:
  const ModeRow& mode = ModeTable()[GetParam()];
};

INSTANTIATE_TEST_SUITE_P(ModeTable, EachMode, testing::ValuesIn(ModesOfAnOption(false)),
                         ModeCaseName);

class EachModeOfAPair : public EachMode {};

INSTANTIATE_TEST_SUITE_P(ModeTable, EachModeOfAPair, testing::ValuesIn(ModesOfAnOption(true)),
                         ModeCaseName);

TEST_P(EachMode, AnOptionTheModeDoesNotTakeIsRefused) {
  Scene scene;
  for (const LongOptionRow& option : LongOptionTable()) {
    if (IsModeOption(option.name) || ModeTakes(mode, option.name)) continue;
    const Words given = Given(option);
    const Words args = LineOf(mode, given);
    ExpectRefused(scene, args, given.front() + ": can't go with " + std::string(mode.name));
  }
}

// Two modes at once: one of them is named as refused beside the other.
TEST_P(EachModeOfAPair, TwoModesAreRefused) {
  Scene scene;
  const ModeRow& a = mode;
  for (const ModeRow& b : ModeTable()) {
    if (&a == &b || b.option.empty() || b.takes == "*" || b.yields_to_option_words) continue;
    Words args = Given(Row(a.option));
    const Words second = Given(Row(b.option));
    args.insert(args.end(), second.begin(), second.end());
    args.push_back("bios.bin");
    const ToolRun run = RunTolvex(args, PlainRunIn(scene.dir));
    const std::string line = run.err.substr(0, run.err.find('\n'));
    EXPECT_EQ(run.exit_status, 2) << args[0] << " " << second[0];
    const std::string a_word = "--" + std::string(a.option);
    const std::string b_word = "--" + std::string(b.option);
    EXPECT_TRUE(line == "tolvex: " + a_word + ": can't go with " + b_word ||
                line == "tolvex: " + b_word + ": can't go with " + a_word)
        << line;
    EXPECT_EQ(ReadFileBytes(scene.dir / "bios.bin"), scene.image);
    EXPECT_EQ(ListDirectory(scene.dir.path), Words{"bios.bin"});
  }
}

// What a mode takes it is not refused for (it may still fail on its own).
TEST(ModeTable, TheOptionsAModeTakesAreNotRefused) {
  for (const ModeRow& mode : ModeTable()) {
    if (mode.takes == "*" || mode.option.empty()) continue;
    for (const LongOptionRow& option : LongOptionTable()) {
      if (option.name == mode.option || !ModeTakes(mode, option.name)) continue;
      Scene scene;
      const Words args = LineOf(mode, Given(option));
      const ToolRun run = RunTolvex(args, PlainRunIn(scene.dir));
      EXPECT_NE(run.exit_status, 2) << mode.name << " " << args[0] << ": " << run.err;
      EXPECT_EQ(run.err.find("can't go with"), std::string::npos) << run.err;
    }
  }
}

// A script that names two images where one is taken gets a failure, never
// a listing of the first with exit status 0.
TEST(ModeTable, ASecondImageNameIsRefused) {
  Scene scene;
  WriteFileBytes(scene.dir / "other.bin", scene.image);
  for (const ModeRow& mode : ModeTable()) {
    if (mode.operands != "IMAGE" || mode.several_images) continue;
    Words args = LineOf(mode);
    args.push_back("other.bin");
    const ToolRun run = RunTolvex(args, PlainRunIn(scene.dir));
    EXPECT_EQ(run.exit_status, 2) << mode.name << ": " << run.out << run.err;
    EXPECT_NE(run.err.find("other.bin"), std::string::npos) << mode.name << ": " << run.err;
    EXPECT_EQ(ReadFileBytes(scene.dir / "bios.bin"), scene.image) << mode.name;
    EXPECT_EQ(ListDirectory(scene.dir.path), (Words{"bios.bin", "other.bin"})) << mode.name;
  }
  const ToolRun listing =
      RunTolvex({"--json", "--diff", "bios.bin", "other.bin", "third.bin"}, PlainRunIn(scene.dir));
  EXPECT_EQ(listing.exit_status, 2);
  EXPECT_EQ(
      json::parse(listing.out),
      json({{"schema_version", 1}, {"error", "--diff takes two image names"}, {"exit_status", 2}}))
      << listing.out;
}

// After the option words' image, a long option can be no file name: the
// file was already taken, and the run must not go on without what it asked.
TEST(ModeTable, ALongOptionWhereAnOptionWordBelongsIsRefused) {
  const std::string why =
      ": a long option where an option word belongs; long options come "
      "before the image name";
  struct Case {
    Words args;
    std::string option;
    std::string last;  // _last, for the form without the image name
  };
  const Case cases[] = {
      {{"bios.bin", "/oem1", "hook.bin", "--dry-run"}, "--dry-run", ""},
      {{"bios.bin", "/oem1", "hook.bin", "-n"}, "-n", ""},
      {{"bios.bin", "/oem1", "hook.bin", "/err", "--dry-run"}, "--dry-run", ""},
      {{"-q", "bios.bin", "/oem1", "hook.bin", "--color=never"}, "--color=never", ""},
      {{"bios.bin", "/oem1", "hook.bin", "/oem2", "hook.bin", "-qn"}, "-qn", ""},
      {{"bios.bin", "/isa", "hook.bin", "--slot", "A"}, "--slot", ""},
      {{"bios.bin", "/oem0", "release", "--no-wait"}, "--no-wait", ""},
      {{"/oem1", "hook.bin", "--json"}, "--json", "bios"},
  };
  for (const Case& c : cases) {
    Scene scene;
    WriteFileBytes(scene.dir / "hook.bin", PatternBytes(900, 7));
    ToolOptions options = PlainRunIn(scene.dir);
    if (!c.last.empty()) options.env["_last"] = c.last;
    const ToolRun run = RunTolvex(c.args, options);
    EXPECT_EQ(run.exit_status, 2) << c.option << ": " << run.out;
    EXPECT_EQ(run.out, "") << c.option;
    EXPECT_EQ(run.err, "tolvex: " + c.option + why + "\n" + kTolvexHint) << c.option;
    EXPECT_EQ(ReadFileBytes(scene.dir / "bios.bin"), scene.image) << c.option;
    EXPECT_EQ(ListDirectory(scene.dir.path), (Words{"bios.bin", "hook.bin"})) << c.option;
  }
}

// "-" as the image of a mode that only reads it is standard input: the run
// says what it says of the file; the other modes say they cannot.
TEST(ModeTable, StandardInputAsTheImage) {
  for (const ModeRow& mode : ModeTable()) {
    if (mode.operands != "IMAGE" && mode.operands != "A B") continue;
    Scene scene;
    const Words from_file = LineOf(mode);
    Words from_input = from_file;
    from_input[from_input.size() - 1] = "-";
    ToolOptions options = PlainRunIn(scene.dir);
    options.stdin_text.assign(scene.image.begin(), scene.image.end());
    if (!mode.reads_standard_input) {
      const ToolRun run = RunTolvex(from_input, options);
      EXPECT_EQ(run.exit_status, 2) << mode.name;
      EXPECT_EQ(run.err.substr(0, run.err.find('\n')),
                "tolvex: -: --" + std::string(mode.option) +
                    " reads no image from standard input; name its file");
      EXPECT_EQ(ListDirectory(scene.dir.path), Words{"bios.bin"}) << mode.name;
      continue;
    }
    const ToolRun file_run = RunTolvex(from_file, PlainRunIn(scene.dir));
    std::filesystem::remove_all(scene.dir / "out");
    const ToolRun input_run = RunTolvex(from_input, options);
    EXPECT_EQ(input_run.exit_status, file_run.exit_status) << mode.name << ": " << input_run.err;
    EXPECT_EQ(input_run.err, "") << mode.name;
    // The same report, of the image named "-".
    std::string expected = file_run.out;
    if (mode.operands == "IMAGE") {
      for (std::size_t at; (at = expected.find("bios.bin")) != std::string::npos;)
        expected.replace(at, 8, "-");
    } else {
      expected.replace(expected.find("B: bios.bin"), 11, "B: -");
    }
    EXPECT_EQ(input_run.out, expected) << mode.name;
  }
  // Twice is once too often.
  Scene scene;
  ToolOptions options = PlainRunIn(scene.dir);
  options.stdin_text.assign(scene.image.begin(), scene.image.end());
  const ToolRun twice = RunTolvex({"--diff", "-", "-"}, options);
  EXPECT_EQ(twice.exit_status, 2);
  EXPECT_EQ(twice.err.substr(0, twice.err.find('\n')),
            "tolvex: -: standard input can be read once");
  // Nothing piped in is no image.
  const ToolRun empty = RunTolvex({"--verify", "-"}, PlainRunIn(scene.dir));
  EXPECT_EQ(empty.exit_status, 1);
  EXPECT_EQ(empty.err, "tolvex: -: is empty\n");
}

// --help has a usage line for every mode, naming the options it takes
// beside those every mode takes; the option list keeps its column.
TEST(ModeTable, HelpShowsEveryModeAndTheOptionsItTakes) {
  ScratchDir dir;
  const ToolRun run = RunTolvex({"--help"}, PlainRunIn(dir));
  ASSERT_EQ(run.exit_status, 0);
  std::vector<std::string> lines;
  std::istringstream out(run.out);
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  auto every_mode_takes = [](std::string_view name) {
    for (const ModeRow& mode : ModeTable())
      if (mode.takes != "*" && !ModeTakes(mode, name)) return false;
    return true;
  };
  for (const ModeRow& mode : ModeTable()) {
    if (mode.option.empty() || mode.takes == "*") continue;
    const std::string start = "       tolvex --" + std::string(mode.option);
    std::string usage;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].rfind(start + " ", 0) != 0 && lines[i] != start) continue;
      usage = lines[i];
      // A long line goes on, indented further.
      for (std::size_t j = i + 1; j < lines.size() && lines[j].rfind("           ", 0) == 0; ++j)
        usage += lines[j].substr(10);
    }
    ASSERT_FALSE(usage.empty()) << mode.option << "\n" << run.out;
    EXPECT_TRUE(
        usage.ends_with(" " + std::string(mode.operands) + (mode.several_images ? " ..." : "")))
        << usage;
    for (const LongOptionRow& option : LongOptionTable()) {
      if (option.name == mode.option || every_mode_takes(option.name)) continue;
      const bool shown = usage.find("[--" + std::string(option.name)) != std::string::npos;
      EXPECT_EQ(shown, ModeTakes(mode, option.name)) << usage << ": " << option.name;
    }
  }
  EXPECT_NE(run.out.find("\n       tolvex --diff A B\n"), std::string::npos) << run.out;
  // Every option's text starts in one column, on the next line when the
  // option is too long for it.
  constexpr std::size_t kColumn = 29;
  std::size_t options = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.rfind("  -", 0) != 0 && line.rfind("      --", 0) != 0) continue;
    ++options;
    const bool text_here = line.size() > kColumn && line[kColumn - 1] == ' ' &&
                           line[kColumn] != ' ' && line[kColumn - 2] == ' ';
    const bool text_below = i + 1 < lines.size() &&
                            lines[i + 1].rfind(std::string(kColumn, ' '), 0) == 0 &&
                            lines[i + 1][kColumn] != ' ';
    EXPECT_TRUE(text_here || text_below) << line;
  }
  EXPECT_EQ(options, LongOptionTable().size());
}

// Single letters group as other tools take them: -qn is -q -n.
TEST(ModeTable, SingleLettersGroup) {
  for (const Words& options : {Words{"-qn"}, Words{"-nq"}, Words{"-q", "-n"}}) {
    Scene scene;
    WriteFileBytes(scene.dir / "hook.bin", PatternBytes(900, 7));
    Words args = options;
    args.insert(args.end(), {"bios.bin", "/oem1", "hook.bin"});
    const ToolRun run = RunTolvex(args, PlainRunIn(scene.dir));
    EXPECT_EQ(run.exit_status, 0) << options[0] << ": " << run.err;
    // No banner, no progress, and the image as it was.
    EXPECT_EQ(run.out.rfind("Dry run: bios.bin was not changed (", 0), 0u) << run.out;
    EXPECT_EQ(run.err, "") << options[0];
    EXPECT_EQ(ReadFileBytes(scene.dir / "bios.bin"), scene.image) << options[0];
  }
}

}  // namespace
}  // namespace tolvex::test
