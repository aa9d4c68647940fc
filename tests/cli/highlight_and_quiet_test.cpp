// Highlights (bold, by --color, NO_COLOR and TERM) and the quiet run,
// through the real binary.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"
#include "tests/support/test_image.h"

namespace tolvex::test {
namespace {

// Escape sequences a terminal reads as "bold on" and "all attributes off". The tests compare whole
// outputs with them, so they have to match the tool's bytes exactly.
const std::string kBold = "\x1b[1m";
const std::string kNormal = "\x1b[0m";

// Highlights depend on TERM too.
ToolOptions In(const ScratchDir& dir) {
  ToolOptions options = PlainRunIn(dir);
  // Keeps the TERM of the shell that started the tests out of the run; a case that wants one gives
  // it in env.
  options.unset_env.push_back("TERM");
  return options;
}

// One row of the table: how the tool is started, and whether its message then comes out bold.
struct HighlightCase {
  const char* name;
  std::vector<std::string> options;  // long options before the image name
  std::map<std::string, std::string> env;
  // True when the tool's standard output is a terminal, false when it is a pipe.
  bool terminal;
  bool bold;
};

// "Can't open none.rom file" is a highlighted message of the option words.
TEST(Highlight, BoldAloneWhereColourIsWanted) {
  // Without an option, bold needs a terminal, a TERM other than dumb and no NO_COLOR; an empty
  // NO_COLOR counts as none. --color=always overrides all three, --color alone means the same, and
  // --color=never wins even on a good terminal.
  const HighlightCase cases[] = {
      {"terminal", {}, {{"TERM", "xterm"}}, true, true},
      {"terminal, NO_COLOR", {}, {{"TERM", "xterm"}, {"NO_COLOR", "1"}}, true, false},
      {"terminal, empty NO_COLOR", {}, {{"TERM", "xterm"}, {"NO_COLOR", ""}}, true, true},
      {"terminal, TERM=dumb", {}, {{"TERM", "dumb"}}, true, false},
      {"pipe", {}, {{"TERM", "xterm"}}, false, false},
      {"pipe, --color=auto", {"--color=auto"}, {{"TERM", "xterm"}}, false, false},
      {"pipe, --color=always", {"--color=always"}, {}, false, true},
      {"pipe, --color alone", {"--color"}, {}, false, true},
      {"terminal, --color=never", {"--color=never"}, {{"TERM", "xterm"}}, true, false},
      {"always over NO_COLOR", {"--color=always"}, {{"NO_COLOR", "1"}}, false, true},
      {"always over TERM=dumb", {"--color=always"}, {{"TERM", "dumb"}}, true, true},
  };
  for (const HighlightCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteFileBytes(dir / "bios.bin", BuildTestImage({}));
    ToolOptions options = In(dir);
    // This replaces the whole map instead of adding to it, so nothing PlainRunIn put into env
    // reaches the case; unset_env stays as In() left it.
    options.env = c.env;
    options.terminal_output = c.terminal;
    std::vector<std::string> args = c.options;
    // none.rom is never written to the directory, which is what brings up the message. The case's
    // own options are already in args, ahead of the image name.
    for (const char* word : {"bios.bin", "/vga", "none.rom"}) args.push_back(word);
    const ToolRun run = RunTolvex(args, options);
    // Without /err a ROM that can't be opened still ends with status 0.
    EXPECT_EQ(run.exit_status, 0);
    const std::string message = "Can't open none.rom file";
    // Comparing everything shows that the codes enclose the message alone: the banner before it
    // and the two newlines after it stay plain.
    EXPECT_EQ(run.out, kTolvexBanner + (c.bold ? kBold + message + kNormal : message) + "\n\n");
  }
}

TEST(Highlight, ColourTakesOnlyItsWords) {
  ScratchDir dir;
  // The second value differs from a valid one only in its capital letter, so the words are
  // case-sensitive. bios.bin does not exist yet: the refusal can't depend on reading an image.
  for (const char* value : {"--color=purple", "--color=Always"}) {
    const ToolRun run = RunTolvex({value, "bios.bin", "/D"}, In(dir));
    EXPECT_EQ(run.exit_status, 2) << value;
    // Named as written, not as "--color purple".
    EXPECT_EQ(run.err.rfind("tolvex: " + std::string(value) + ": ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("takes auto, always or never"), std::string::npos) << run.err;
  }
  // An empty value is refused, not taken for the option alone.
  const ToolRun empty = RunTolvex({"--color=", "bios.bin", "/D"}, In(dir));
  EXPECT_EQ(empty.exit_status, 2);
  // rfind with position 0 can match only at the start, so this asks whether the text begins with
  // the prefix.
  EXPECT_EQ(empty.err.rfind("tolvex: --color=", 0), 0u) << empty.err;
  // The value only after "=": the next argument is the image.
  WriteFileBytes(dir / "bios.bin", BuildTestImage({}));
  // Were bios.bin taken as the value, the run would end with status 2 like those above.
  const ToolRun run = RunTolvex({"--color", "bios.bin", "/D"}, In(dir));
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(run.out.find("bios.bin BIOS component"), std::string::npos) << run.out;
}

// One command, run with and without -q; only the quiet output is written out here.
struct QuietCase {
  const char* name;
  std::vector<std::string> words;  // after the image name
  std::string quiet_out;           // standard output of the quiet run
};

TEST(Quiet, NoBannerNoProgressTheRestStays) {
  const QuietCase cases[] = {
      {"an add shows nothing", {"/oem3", "oem.bin"}, ""},
      {"a message stays", {"/vga", "none.rom"}, "Can't open none.rom file\n\n"},
      {"the /err report stays",
       {"/vga", "none.rom", "/err"},
       "Can't open none.rom file\n\n\n!!! Combine VGA have some error.\n"},
      {"a release's line stays", {"/oem0", "release"}, "[OEM0] ROM is release\n"},
  };
  for (const QuietCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestImageSpec recipe;
    recipe.modules = {MakeTestModule(0x4012, "OEM0.BIN", PatternBytes(3000, 1))};
    const std::vector<std::uint8_t> image = BuildTestImage(recipe);
    // Both arrays are indexed by the bool quiet: [0] is the ordinary run, [1] the one with -q.
    std::vector<std::uint8_t> results[2];
    ToolRun runs[2];
    for (const bool quiet : {false, true}) {
      // A new directory for each run, so that the second starts from the same image and not from
      // what the first made of it.
      ScratchDir dir;
      WriteFileBytes(dir / "bios.bin", image);
      WriteFileBytes(dir / "oem.bin", PatternBytes(40000, 9));
      std::vector<std::string> args;
      if (quiet) args.push_back("-q");
      args.push_back("bios.bin");
      args.insert(args.end(), c.words.begin(), c.words.end());
      runs[quiet] = RunTolvex(args, In(dir));
      results[quiet] = ReadFileBytes(dir / "bios.bin");
    }
    EXPECT_EQ(runs[true].out, c.quiet_out);
    EXPECT_EQ(runs[true].err, "");
    // The status is compared between the two runs, not with a number, since the /err case need not
    // end like the others.
    EXPECT_EQ(runs[true].exit_status, runs[false].exit_status);
    EXPECT_EQ(results[true], results[false]) << "quiet changes what is done";
    // Shows that the banner is there to be left out; without this the quiet checks could pass on a
    // tool that prints none.
    EXPECT_EQ(runs[false].out.rfind(kTolvexBanner, 0), 0u);
  }
}

TEST(Quiet, TheListingStaysWhole) {
  ScratchDir dir;
  WriteFileBytes(dir / "bios.bin", BuildTestImage({}));
  // /D only lists, so both runs can share one image.
  const ToolRun loud = RunTolvex({"bios.bin", "/D"}, In(dir));
  const ToolRun quiet = RunTolvex({"--quiet", "bios.bin", "/D"}, In(dir));
  EXPECT_EQ(quiet.exit_status, 0);
  EXPECT_EQ(kTolvexBanner + quiet.out, loud.out);
}

TEST(Quiet, AnAddShowsItsProgressOtherwise) {
  // What -q leaves out is there without it: the line, its ratio, the dots.
  ScratchDir dir;
  WriteFileBytes(dir / "bios.bin", BuildTestImage({}));
  WriteFileBytes(dir / "oem.bin", PatternBytes(40000, 9));
  const ToolRun run = RunTolvex({"bios.bin", "/oem3", "oem.bin"}, In(dir));
  EXPECT_EQ(run.out.rfind(kTolvexBanner + "Adding oem.bin  ", 0), 0u) << run.out;
  EXPECT_EQ(run.out.back(), '\n');
  EXPECT_NE(run.out.find("%"), std::string::npos);
  // The dots go to standard error, the progress line to standard output.
  EXPECT_NE(run.err.find('.'), std::string::npos) << run.err;
  // This run works on the image the first add changed, hence another slot, /oem4. -q must not
  // suppress the JSON document, and parse would throw if a banner stood before it.
  const ToolRun json = RunTolvex({"-q", "--json", "bios.bin", "/oem4", "oem.bin"}, In(dir));
  const nlohmann::json doc = nlohmann::json::parse(json.out);
  EXPECT_EQ(doc["results"][0]["ok"], true);
  EXPECT_EQ(doc["results"][0]["message"], "");
}

}  // namespace
}  // namespace tolvex::test
