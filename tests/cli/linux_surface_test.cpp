// The Linux command surface through the real binary: help, version, and
// options that are refused before anything is opened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_tool.h"
#include "tests/support/test_image.h"

namespace tolvex::test {
namespace {

// Starts the real binary on small generated images and compares its plain text output, error lines
// and exit status with what a terminal user should see. Expected texts are built from the banner
// and hint constants, and In gives the runs a working directory and an environment without _last,
// which would otherwise supply an image name. Help, version and refused options must leave the
// directory as it was. The later tests cover the listing: its sameness behind a bare --, its long
// rows, and the image it finds through _last.
const std::string kBanner = "TOLVEX V2.15  (C) tolvex developers\n";
const std::string kHint = "Try 'tolvex --help' for more information.\n";

ToolOptions In(const ScratchDir& dir) {
  ToolOptions options;
  options.cwd = dir.path;
  options.unset_env = {"_last", "NO_COLOR"};
  return options;
}

TEST(LinuxSurface, HelpAndVersion) {
  ScratchDir dir;
  for (const char* flag : {"--help", "-h"}) {
    const ToolRun run = RunTolvex({flag}, In(dir));
    EXPECT_EQ(run.exit_status, 0) << flag;
    EXPECT_EQ(run.err, "") << flag;
    EXPECT_EQ(run.out.rfind("Usage: tolvex [OPTIONS] IMAGE", 0), 0u) << run.out;
    for (const char* part : {"--json", "--verify", "--dry-run", "--extract-all DIR", "--slot C",
                             "--output FILE", "--logo-signature XXXX", "--epa-form FORM", "/D ",
                             "/vga FILE", "release", "extract", "/err", "Exit status:", "bios.rom"})
      EXPECT_NE(run.out.find(part), std::string::npos) << part;
    // Every line fits an 80-column terminal.
    std::size_t start = 0;
    for (std::size_t end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1)
      EXPECT_LT(end - start, 80u) << run.out.substr(start, end - start);
  }
  for (const char* flag : {"--version", "-V"}) {
    const ToolRun run = RunTolvex({flag}, In(dir));
    EXPECT_EQ(run.exit_status, 0) << flag;
    EXPECT_EQ(run.out,
              "tolvex 2.15\n"
              "License: MIT\n"
              "This is free software: you are free to change and redistribute it. "
              "There is NO WARRANTY.\n");
  }
  // Help wins over an image name that follows it: nothing is opened.
  const ToolRun run = RunTolvex({"--help", "missing.bin", "/D"}, In(dir));
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out.find("not found"), std::string::npos);
  EXPECT_TRUE(ListDirectory(dir.path).empty());
}

struct RefusedCase {
  const char* name;
  std::vector<std::string> args;
  std::string message;  // first line on standard error
};

// Several cases put a usable image and option words behind the refused option. If the refusal came
// late, it would show as output, a changed bios.bin or a new file.
TEST(LinuxSurface, RefusedOptionsOpenNothing) {
  const RefusedCase cases[] = {
      {"unknown option",
       {"--frobnicate", "bios.bin", "/D"},
       "tolvex: --frobnicate: unknown option\n"},
      {"unknown letter", {"-z", "bios.bin", "/D"}, "tolvex: -z: unknown option\n"},
      {"missing value", {"--slot"}, "tolvex: --slot: needs a value (C)\n"},
      {"bad EPA form",
       {"--epa-form", "tiles", "bios.bin", "/epa", "x.bmp"},
       "tolvex: --epa-form tiles: takes cells or bitmap\n"},
      {"bad logo signature",
       {"--logo-signature", "ABCDE", "bios.bin", "/logo", "x.bmp"},
       "tolvex: --logo-signature ABCDE: takes four printable ASCII characters\n"},
      {"control bytes are not echoed",
       {"--\x1b[2J", "bios.bin"},
       "tolvex: --?[2J: unknown option\n"},
      {"an error after a good option",
       {"--dry-run", "--sloth", "bios.bin", "/vga", "release"},
       "tolvex: --sloth: unknown option\n"},
  };
  for (const RefusedCase& c : cases) {
    ScratchDir dir;
    const std::vector<std::uint8_t> image = BuildTestImage({});
    WriteFileBytes(dir / "bios.bin", image);
    const ToolRun run = RunTolvex(c.args, In(dir));
    EXPECT_EQ(run.exit_status, 2) << c.name;
    EXPECT_EQ(run.out, "") << c.name;
    // Compares the whole of standard error, so nothing may come before, between or after the two
    // lines. In the control byte case the escape byte comes back as ?, which keeps the terminal
    // from acting on the sequence.
    EXPECT_EQ(run.err, c.message + kHint) << c.name;
    EXPECT_EQ(ListDirectory(dir.path), std::vector<std::string>{"bios.bin"}) << c.name;
    EXPECT_EQ(ReadFileBytes(dir / "bios.bin"), image) << c.name;
  }
}

TEST(LinuxSurface, WithoutLongOptionsNothingChanges) {
  // An image name after the option words' image is no long option.
  ScratchDir dir;
  WriteFileBytes(dir / "bios.bin", BuildTestImage({}));
  const ToolRun plain = RunTolvex({"bios.bin", "/D"}, In(dir));
  // A bare -- just ends the long options, so this run must print the same bytes as the one without
  // it.
  const ToolRun ended = RunTolvex({"--", "bios.bin", "/D"}, In(dir));
  EXPECT_EQ(plain.exit_status, 0);
  EXPECT_EQ(plain.out.rfind(kBanner, 0), 0u);
  EXPECT_EQ(ended.out, plain.out);
  EXPECT_EQ(ended.exit_status, plain.exit_status);
}

TEST(LinuxSurface, RowsPastColumn80StayWholeInAFile) {
  ScratchDir dir;
  // 74 characters with the extension. The heading adds 9 before and 24 after, which makes 107
  // columns, well past the terminal width.
  const std::string name = std::string(70, 'b') + ".bin";
  TestImageSpec recipe;
  recipe.modules = {MakeTestModule(0x4012, std::string(40, 'S') + ".BIN", PatternBytes(16)),
                    MakeTestModule(0x4013, std::string(25, 'E'), PatternBytes(16))};
  WriteFileBytes(dir / name, BuildTestImage(recipe));
  const ToolRun run = RunTolvex({name, "/D"}, In(dir));
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_NE(run.out.find("******** " + name + " BIOS component ********\n"), std::string::npos)
      << run.out;
  // The newline directly after the 44-character name shows that the row was neither cut nor
  // wrapped.
  EXPECT_NE(run.out.find(" " + std::string(40, 'S') + ".BIN\n"), std::string::npos) << run.out;
  // A row of exactly 80 columns is followed by no empty line.
  EXPECT_NE(run.out.find(" " + std::string(25, 'E') + "\n\n  Total compress"), std::string::npos)
      << run.out;
  // The rules of exactly 80 columns end their rows, once.
  EXPECT_NE(run.out.find("\n" + std::string(80, '=') + "\n  0. System BIOS"), std::string::npos);
  // An empty line after a full-width rule would mean that its row was ended twice, once for
  // reaching column 80 and once by the newline.
  EXPECT_EQ(run.out.find(std::string(80, '=') + "\n\n"), std::string::npos);
}

// The value abc stands for abc.bin. An exact match wins, a single match in other letter case is
// accepted, and two such matches count as none, since nothing decides between them.
TEST(LinuxSurface, LastFindsTheImageWhateverItsLetterCase) {
  struct LastCase {
    const char* name;
    std::vector<std::string> files;
    std::string listed;  // the image the run lists; empty: none found
  };
  const LastCase cases[] = {
      {"exact name", {"abc.bin", "ABC.BIN"}, "abc.bin"},
      {"one name in other case", {"ABC.BIN"}, "ABC.BIN"},
      {"two names in other case", {"ABC.BIN", "Abc.Bin"}, ""},
      {"no such name", {"abd.bin"}, ""},
  };
  for (const LastCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    for (const std::string& file : c.files) WriteFileBytes(dir / file, BuildTestImage({}));
    ToolOptions options = In(dir);
    options.env = {{"_last", "abc"}};
    // Replaces the list from In, which also removes _last; otherwise the variable would be both
    // set and unset for the same run.
    options.unset_env = {"NO_COLOR"};
    const ToolRun run = RunTolvex({"/D"}, options);
    if (c.listed.empty()) {
      // The comparison is exact, so the message ends without a newline.
      EXPECT_EQ(run.out, kBanner + "abc.bin file not found");
    } else {
      EXPECT_NE(run.out.find(" " + c.listed + " BIOS component"), std::string::npos) << run.out;
    }
    const ToolRun json = RunTolvex({"--json", "/D"}, options);
    EXPECT_EQ(json.exit_status, c.listed.empty() ? 1 : 0);
    if (!c.listed.empty()) {
      // The document must give the name as it stands on disk: ABC.BIN in the second case, not the
      // abc.bin made from _last.
      EXPECT_NE(json.out.find("\"name\": \"" + c.listed + "\""), std::string::npos) << json.out;
    }
  }
}

}  // namespace
}  // namespace tolvex::test
