// The end of standard input is no answer: at the slot menu or the extract
// file-name prompt it gives the option up (a failure for /err), and only an
// empty line takes the offered name. A --slot that names no module of the
// menu is a failure too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/modules/tool_fixture.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

bool Has(const std::string& out, const std::string& text) {
  return out.find(text) != std::string::npos;
}

ToolRun RunWithOptions(const ToolFixture& f, const std::vector<std::string>& long_options,
                       std::vector<std::string> args, const std::string& stdin_text) {
  // The second insert lands in front of the first, so the order is long options, image, then the
  // rest: {"--slot", "3"} with {"/vga", "release"} runs as --slot 3, the image name, /vga release.
  args.insert(args.begin(), kImageName);
  args.insert(args.begin(), long_options.begin(), long_options.end());
  ToolOptions options;
  options.cwd = f.dir.path;
  options.env = {{"NO_COLOR", "1"}};
  options.stdin_text = stdin_text;
  return RunTolvex(args, options);
}

// Differs from the 300-byte module of the test below, so reading .profile back tells whether the
// extract replaced it.
const Bytes kUsersProfile = {'k', 'e', 'e', 'p', '\n'};

TEST(EndOfInput, TheExtractPromptNeedsAnAnswer) {
  struct Case {
    const char* name;
    std::string input;
    int status;
    const char* message;
    bool replaced;  // the file of the stored name holds the module afterwards
  };
  const Case cases[] = {
      {"end_of_input_cancels", "", 1, "End of input; nothing was extracted\n", false},
      {"empty_line_takes_the_stored_name", "\n", 0, "[OEM0] ROM is extracted to .profile", true},
      {"a_typed_name_without_line_end", "other.bin", 0, "[OEM0] ROM is extracted to other.bin",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolFixture f;
    const Bytes module = PatternBytes(300, 3);
    f.recipe.modules = {RomModule(0x4012, ".profile", module)};
    f.Build();
    // The file exists before the run under the very name the prompt offers, so giving up or typing
    // another name must leave it as it was.
    f.Put(".profile", kUsersProfile);
    const ToolRun run = f.Run({"/oem0", "extract", "/err"}, c.input);
    EXPECT_EQ(run.exit_status, c.status) << run.out;
    EXPECT_TRUE(Has(run.out, "Enter an extract file Name :(.profile) ")) << run.out;
    EXPECT_TRUE(Has(run.out, c.message)) << run.out;
    EXPECT_EQ(ReadFileBytes(f.dir / ".profile"), c.replaced ? module : kUsersProfile);
    // An extract only reads the image, so the successful cases too must leave it byte for byte the
    // same.
    EXPECT_EQ(f.Image(), f.before);
  }
}

TEST(EndOfInput, SlotMenuFailures) {
  struct Case {
    const char* name;
    std::vector<std::string> long_options;
    std::string input;
    int status_with_err;
    const char* message;
  };
  const Case cases[] = {
      {"end_of_input_at_the_menu",
       {},
       "",
       1,
       "Enter a choice:\nEnd of input; nothing was released\n"},
      {"slot_names_an_empty_slot", {"--slot", "3"}, "", 1, "Can't found [VGA] ROM...\n"},
      {"slot_the_menu_refuses", {"--slot", "x"}, "", 1, ""},
      {"slot_names_a_listed_module", {"--slot", "2"}, "", 0, "[VGA-2] ROM is release\n"},
      // An empty line is no choice: nothing was asked for.
      {"typed_empty_line", {}, "\n", 0, ""},
      // Nothing found is a failure however the slot was named.
      {"typed_empty_slot", {}, "3\n", 1, "Can't found [VGA] ROM...\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolFixture f;
    f.recipe.modules = {RomModule(0x4080, "ONE.ROM", MakeOptionRom(4, 0x1D0F, 1)),
                        RomModule(0x4081, "TWO.ROM", MakeOptionRom(4, 0x1D0F, 2))};
    f.Build();
    const ToolRun run = RunWithOptions(f, c.long_options, {"/vga", "release", "/err"}, c.input);
    EXPECT_EQ(run.exit_status, c.status_with_err) << run.out;
    EXPECT_TRUE(Has(run.out, c.message)) << run.out;
    EXPECT_EQ(Has(run.out, "!!! Combine VGA have some error."), c.status_with_err == 1) << run.out;
    if (c.status_with_err == 1) {
      EXPECT_EQ(f.Image(), f.before);
    }
    // Without /err the run still ends with status 0.
    ToolFixture plain;
    plain.recipe = f.recipe;
    plain.Build();
    EXPECT_EQ(RunWithOptions(plain, c.long_options, {"/vga", "release"}, c.input).exit_status, 0);
  }
}

TEST(EndOfInput, ASlotForAnEmptyMenuIsAFailure) {
  ToolFixture f;
  f.recipe.modules = {RomModule(0x4012, "OEM.BIN", PatternBytes(300, 3))};
  f.Build();
  const ToolRun run = RunWithOptions(f, {"--slot", "1"}, {"/vga", "extract", "/err"}, "");
  EXPECT_EQ(run.exit_status, 1) << run.out;
  EXPECT_TRUE(Has(run.out, "Can't found [VGA] ROM...\n")) << run.out;
  const ToolRun asked = f.Run({"/vga", "extract", "/err"});
  EXPECT_EQ(asked.exit_status, 1) << "without --slot an empty menu is nothing found as well";
}

}  // namespace
}  // namespace tolvex::test
