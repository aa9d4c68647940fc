// Which long options go with which mode, through the real binary: a long
// option its mode does not take, a second image where one is taken, and a
// long option standing where an option word belongs are each refused with
// exit status 2 before the image is opened, naming the option and the mode.
#include "cli/mode_table.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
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
    {"extract-all", "out"},       {"slot", "A"},
    {"output", "module.bin"},     {"logo-signature", "ABCD"},
    {"epa-form", "cells"},        {"microcode-add", "updates.bin"},
    {"microcode-remove", "0633"}, {"microcode-extract", "updates"},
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

TEST(ModeTable, AnOptionTheModeDoesNotTakeIsRefused) {
  Scene scene;
  for (const ModeRow& mode : ModeTable()) {
    if (mode.takes == "*" || mode.option.empty()) continue;
    for (const LongOptionRow& option : LongOptionTable()) {
      if (IsModeOption(option.name) || ModeTakes(mode, option.name)) continue;
      const Words given = Given(option);
      const Words args = LineOf(mode, given);
      ExpectRefused(scene, args, given.front() + ": can't go with " + std::string(mode.name));
    }
  }
}

// Two modes at once: one of them is named as refused beside the other.
TEST(ModeTable, TwoModesAreRefused) {
  Scene scene;
  for (const ModeRow& a : ModeTable()) {
    for (const ModeRow& b : ModeTable()) {
      if (&a == &b || a.option.empty() || b.option.empty() || a.takes == "*" || b.takes == "*" ||
          a.yields_to_option_words || b.yields_to_option_words)
        continue;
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
  const ToolRun listing = RunTolvex({"--json", "bios.bin", "other.bin"}, PlainRunIn(scene.dir));
  EXPECT_EQ(listing.exit_status, 2);
  EXPECT_EQ(json::parse(listing.out),
            json({{"schema_version", 1},
                  {"error", "--json takes one image name; other.bin is a second"},
                  {"exit_status", 2}}))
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
