// Stored names come from the image: on a terminal their C1 control bytes
// (80h-9Fh; 9Bh starts an escape sequence as ESC [ does) are shown as '?'
// like the C0 bytes, in the listing, the slot menu, the extract prompt, the
// extract's last line and the verify findings; the file name an extract
// offers turns both into '_'. Files and pipes keep the bytes as the listing always
// gave them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/modules/tool_fixture.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// CSI 2 J clears the screen; 85h is NEL.
const std::string kHostile =
    "A\x9b"
    "2J\x85Z";

bool HasC1(const std::string& text) {
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80 && u <= 0x9F) return true;
  }
  return false;
}

TestModule WithBadHeaderSum(TestModule module) {
  module.raw = MakeModuleBytes(module);
  module.raw.pop_back();  // the archive's end mark
  module.raw[1] ^= 0x55;
  return module;
}

TEST(TerminalNames, C1BytesOfStoredNamesAreHarmlessOnATerminal) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // after the image name, or before it for long options
    bool image_last;
    std::string input;
    std::string shown;  // how a name appears on the terminal
  };
  const Case cases[] = {
      {"listing", {"/D"}, false, "", "GA?2J?Z\n"},
      {"slot_menu", {"/vga", "extract"}, false, "2\nout.rom\n", "[2] : A?2J?Z\n"},
      // The name offered is a file name: its control bytes became '_'.
      {"prompt", {"/vga", "extract"}, false, "2\nout.rom\n", ":(A_2J_Z) "},
      // A typed name is shown as any name is.
      {"confirmation", {"/vga", "extract"}, false, "2\nB\x9bJ.rom\n", "is extracted to B?J.rom"},
      {"verify", {"--verify"}, true, "", "\"A?2J?Z\""},
  };
  for (const Case& c : cases) {
    for (const bool terminal : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (terminal ? " on a terminal" : " into a pipe"));
      ToolFixture f;
      f.recipe.modules = {RomModule(0x4080, kHostile, MakeOptionRom(4, 0x1D0F, 1)),
                          RomModule(0x4081, kHostile, MakeOptionRom(4, 0x1D0F, 2)),
                          WithBadHeaderSum(RomModule(0x4012, kHostile, PatternBytes(64, 1)))};
      f.Build();
      std::vector<std::string> args = c.args;
      if (c.image_last)
        args.push_back(kImageName);
      else
        args.insert(args.begin(), kImageName);
      ToolOptions options;
      options.cwd = f.dir.path;
      options.env = {{"NO_COLOR", "1"}};
      options.stdin_text = c.input;
      options.terminal_output = terminal;
      const ToolRun run = RunTolvex(args, options);
      EXPECT_EQ(HasC1(run.out), !terminal) << run.out;
      if (terminal) {
        EXPECT_NE(run.out.find(c.shown), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("A?2J\x85Z"), std::string::npos) << run.out;
      } else {
        EXPECT_NE(run.out.find("A\x9b"
                               "2J\x85Z"),
                  std::string::npos)
            << run.out;
      }
    }
  }
}

}  // namespace
}  // namespace tolvex::test
