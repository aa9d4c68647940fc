// --output -: an extracted module on standard output and nothing else there,
// through the real binary.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"
#include "tests/support/test_image.h"

namespace tolvex::test {
namespace {

// Checks that `--output -` puts the bytes of extracted modules on standard output and moves all
// text to standard error. The module contents defined here go into one recipe, and the tests build
// the image from it, run the tool in a scratch directory and compare the two streams, the exit
// status and the directory listing. The later tests cover the ways it can go wrong: output refused
// before the run, a module whose data is damaged, and a write that fails. In each of them the
// extraction must leave no file of its own, and where the image is read back it must be unchanged.
const std::vector<std::uint8_t> kVgaOne = MakeOptionRom(4, 0x1D0F, 0x0101);
const std::vector<std::uint8_t> kVgaTwo = MakeOptionRom(2, 0x1D0F, 0x0202, 7);
const std::vector<std::uint8_t> kOem0 = PatternBytes(5000, 3);
const std::vector<std::uint8_t> kOem1 = PatternBytes(700, 4);

// The two VGA modules have neighbouring IDs and appear as slots 1 and 2, so `/vga` needs a choice;
// the OEM kinds have one module each and need none.
TestImageSpec Recipe() {
  TestImageSpec recipe;
  recipe.modules = {
      MakeTestModule(0x4080, "ONE.ROM", kVgaOne), MakeTestModule(0x4081, "TWO.ROM", kVgaTwo),
      MakeTestModule(0x4012, "OEM0.BIN", kOem0), MakeTestModule(0x4013, "OEM1.BIN", kOem1)};
  return recipe;
}

std::vector<std::uint8_t> Joined(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Both streams are compared in full, so an extra byte on either one fails the case.
struct StdoutCase {
  const char* name;
  std::vector<std::string> args;
  std::string stdin_text;
  std::vector<std::uint8_t> out;  // the bytes on standard output
  std::string err;                // everything else
};

TEST(ExtractToStandardOutput, TheModuleAloneOnStandardOutput) {
  const StdoutCase cases[] = {
      {"a slot given",
       {"--slot", "2", "--output", "-", "bios.bin", "/vga", "extract"},
       "",
       kVgaTwo,
       kTolvexBanner + "VGA ROM - - - [1] : ONE.ROM\nVGA ROM - - - [2] : TWO.ROM\n"
                       "[VGA-2] ROM is extracted to standard output\n"},
      {"the menu's question",
       {"--output", "-", "bios.bin", "/vga", "extract"},
       "1\n",
       kVgaOne,
       kTolvexBanner + "VGA ROM - - - [1] : ONE.ROM\nVGA ROM - - - [2] : TWO.ROM\nEnter a choice:"
                       "[VGA-1] ROM is extracted to standard output\n"},
      {"a kind without slots",
       {"--output", "-", "bios.bin", "/oem0", "extract"},
       "",
       kOem0,
       kTolvexBanner + "[OEM0] ROM is extracted to standard output\n"},
      {"quiet",
       {"-q", "--output", "-", "bios.bin", "/oem1", "extract"},
       "",
       kOem1,
       "[OEM1] ROM is extracted to standard output\n"},
      {"two extracts follow each other",
       {"-q", "--output", "-", "bios.bin", "/oem1", "extract", "/oem0", "extract"},
       "",
       Joined({kOem1, kOem0}),
       "[OEM1] ROM is extracted to standard output\n"
       "[OEM0] ROM is extracted to standard output\n"},
      {"a message of the run",
       {"-q", "--output", "-", "bios.bin", "/oem5", "extract", "/vga", "none.rom"},
       "",
       {},
       "Can't found [OEM5] ROM...\nCan't open none.rom file\n\n"},
  };
  for (const StdoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::vector<std::uint8_t> image = BuildTestImage(Recipe());
    WriteFileBytes(dir / "bios.bin", image);
    ToolOptions options = PlainRunIn(dir);
    // Answers the menu in the case that asks. The typed newline is not echoed, so the expected
    // text runs straight on from `Enter a choice:` to the result.
    options.stdin_text = c.stdin_text;
    const ToolRun run = RunTolvex(c.args, options);
    // Status 0 is expected in the last case too, where one module is not found and one file cannot
    // be opened: without `/err` among the options these show up as messages alone.
    EXPECT_EQ(run.exit_status, 0) << run.err;
    // The string is built from iterators, so zero bytes in a ROM are compared like the rest and do
    // not end it.
    EXPECT_EQ(run.out, std::string(c.out.begin(), c.out.end()));
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(ListDirectory(dir.path), std::vector<std::string>{"bios.bin"}) << "no file, no -";
    EXPECT_EQ(ReadFileBytes(dir / "bios.bin"), image);
  }
}

struct RefusedCase {
  const char* name;
  std::vector<std::string> args;
  bool terminal;
  std::string err;
};

// Both refusals are usage errors with status 2 and the hint on standard error. They come before
// any extraction, so the directory still holds nothing but the image.
TEST(ExtractToStandardOutput, RefusedWhereTheBytesCannotGo) {
  const RefusedCase cases[] = {
      {"a terminal",
       {"--output", "-", "bios.bin", "/oem0", "extract"},
       true,
       "tolvex: --output -: standard output is a terminal; send it to a file or a pipe\n" +
           kTolvexHint},
      {"with --json",
       {"--json", "--output", "-", "bios.bin", "/oem0", "extract"},
       false,
       "tolvex: --output - and --json both want standard output\n" + kTolvexHint},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteFileBytes(dir / "bios.bin", BuildTestImage(Recipe()));
    ToolOptions options = PlainRunIn(dir);
    options.terminal_output = c.terminal;
    const ToolRun run = RunTolvex(c.args, options);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.err, c.err);
    if (c.terminal) {
      EXPECT_EQ(run.out, "");
    } else {
      // With `--json` standard output still carries a document, even for a refused run, and the
      // status in it must agree with the real one.
      EXPECT_EQ(nlohmann::json::parse(run.out)["exit_status"], 2);
    }
    EXPECT_EQ(ListDirectory(dir.path), std::vector<std::string>{"bios.bin"});
  }
}

// Data that does not match its CRC is not handed on as the module.
TEST(ExtractToStandardOutput, DamagedDataIsNotWritten) {
  TestImageSpec recipe;
  std::vector<std::uint8_t> raw = MakeModuleBytes(MakeTestModule(0x4012, "OEM0.BIN", kOem0));
  // The first byte gives the header's length without itself and the checksum byte after it, so the
  // data starts at that value plus 2. With a header byte of 30 the data would start at 32 and the
  // changed byte be number 39. The CRC in the header stays as it was and no longer matches.
  raw[std::size_t{raw[0]} + 2 + 7] ^= 0x20;  // a byte of the stored data
  TestModule damaged;
  damaged.raw = raw;
  recipe.modules = {damaged};
  ScratchDir dir;
  const std::vector<std::uint8_t> image = BuildTestImage(recipe);
  WriteFileBytes(dir / "bios.bin", image);
  const ToolRun run =
      RunTolvex({"-q", "--output", "-", "bios.bin", "/oem0", "extract", "/err"}, PlainRunIn(dir));
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  // `rfind` with position 0 tests for a prefix, which leaves the details of the CRC message open;
  // the ending is checked separately below.
  EXPECT_EQ(run.err.rfind("[OEM0] ROM \"OEM0.BIN\" is damaged (CRC error", 0), 0u) << run.err;
  EXPECT_NE(run.err.find("); nothing was written to standard output\n"), std::string::npos)
      << run.err;
  EXPECT_EQ(ListDirectory(dir.path), std::vector<std::string>{"bios.bin"});
}

// Standard output that takes nothing (/dev/full): the run stops before its
// commit, an earlier add of the run included, and leaves no work file.
TEST(ExtractToStandardOutput, AFailedWriteIsAnError) {
  // The second run adds a module before the extract that fails, so it shows that the earlier add
  // does not reach the image either.
  const std::vector<std::vector<std::string>> runs = {
      {"--output", "-", "bios.bin", "/oem0", "extract"},
      {"--output", "-", "bios.bin", "/oem3", "new.bin", "/oem0", "extract", "/err"},
  };
  for (const std::vector<std::string>& args : runs) {
    SCOPED_TRACE(args[3]);
    ScratchDir dir;
    const std::vector<std::uint8_t> image = BuildTestImage(Recipe());
    WriteFileBytes(dir / "bios.bin", image);
    WriteFileBytes(dir / "new.bin", PatternBytes(900, 8));
    // The shell opens `/dev/full`, where each write fails for lack of space, and then `exec`
    // replaces it with the tool, so the status seen is the tool's. The binary is passed as `$0`
    // and the quoted `$@` hands on the arguments unsplit.
    std::vector<std::string> shell = {"-c", "exec \"$0\" \"$@\" >/dev/full", TOLVEX_BINARY};
    shell.insert(shell.end(), args.begin(), args.end());
    const ToolRun run = RunTool("/bin/sh", shell, PlainRunIn(dir));
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.err.find("Can't write to standard output\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("bios.bin was not changed"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFileBytes(dir / "bios.bin"), image);
    // The add's archive stays, as after any add; the decoded module and the
    // image's copy do not.
    for (const std::string& name : ListDirectory(dir.path)) {
      EXPECT_NE(name, "original.tmp");
      EXPECT_NE(name.front(), '.') << name;
    }
  }
}

}  // namespace
}  // namespace tolvex::test
