#include "cli/option_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvex {
namespace {

using Action = OptionAction;

// One row of the table. Fields that do not apply hold what the plan is expected to carry then:
// kNoModuleId, an empty text or 0.
struct Case {
  std::vector<std::string> args;  // the option word first
  // Passed straight into OptionWord. Only the "/group" rows depend on it: row 0 is 0x4029, so 5
  // gives 0x402E and 28 (1Ch) gives 0x4045; no value makes "/group" a parameter error.
  std::optional<int> group_number;
  bool banked;
  Action action;
  std::uint8_t kind;
  std::uint16_t module_id;
  // Compared with its case, so "400a:0" and "402E:0" are both exact spellings, and "abcd:1" must
  // come back as it was typed.
  std::string module_id_text;
  // True where the plan took no file or action word. It is not the same as an empty rom_file: the
  // release and extract rows name no file and still expect false.
  bool default_file_mode;
  std::string rom_file;
  // 0 stands for no address, which is why "0000:0" after the file gives the same plan as no
  // address at all.
  std::uint16_t isa_address;
  // Counts the option word itself: "/other", "8000:0", "x.rom" is 3. An argument that is refused
  // or not wanted stays uncounted, as the address after "/isa release", where 2 is expected.
  std::size_t consumed;
  // A message does not imply a failed plan: the "D00G:0" row reports the bad address and still
  // adds x.rom.
  std::string message;
};

// Brackets show where each argument ends, so a failure reads [/vga][a.rom] and an empty or spaced
// argument would stay visible.
std::string Describe(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += "[" + arg + "]";
  return text;
}

TEST(PlanOption, ModuleIdsFilesAndWhatIsConsumed) {
  const Case cases[] = {
      {{"/vga", "a.rom"}, 0, false, Action::kAdd, 1, 0x4080, "4080:0", false, "a.rom", 0, 2, ""},
      {{"/vga"}, 0, false, Action::kAdd, 1, 0x4080, "4080:0", true, "", 0, 1, ""},
      {{"/vga", "/pci", "b"}, 0, false, Action::kAdd, 1, 0x4080, "4080:0", true, "", 0, 1, ""},
      // "/err" and a later "/group7" are no option words: they are files here.
      {{"/logo", "/err"}, 0, false, Action::kAdd, 5, 0x4000, "4000:0", false, "/err", 0, 2, ""},
      {{"/vga", "/group7"},
       0,
       false,
       Action::kAdd,
       1,
       0x4080,
       "4080:0",
       false,
       "/group7",
       0,
       2,
       ""},
      {{"/ncr", "n.rom"}, 0, false, Action::kAdd, 13, 0x4086, "4086:0", false, "n.rom", 0, 2, ""},
      {{"/AHA"}, 0, false, Action::kAdd, 13, 0x4086, "4086:0", true, "", 0, 1, ""},
      {{"/fnt2", "f"}, 0, false, Action::kAdd, 20, 0x400A, "400a:0", false, "f", 0, 2, ""},
      {{"/vga", "RELEASE"}, 0, false, Action::kRelease, 1, 0x4080, "4080:0", false, "", 0, 2, ""},
      {{"/pci", "Extract"}, 0, false, Action::kExtract, 13, 0x4086, "4086:0", false, "", 0, 2, ""},
      {{"/D"}, 0, false, Action::kDisplay, 7, kNoModuleId, "", true, "", 0, 1, ""},
      {{"/D", "/vga", "a"}, 0, false, Action::kDisplay, 7, kNoModuleId, "", true, "", 0, 1, ""},
      // The group number comes from the first option word of the run.
      {{"/group", "g"}, 5, false, Action::kAdd, 53, 0x402E, "402E:0", false, "g", 0, 2, ""},
      {{"/group", "g"}, 28, false, Action::kAdd, 53, 0x4045, "4045:0", false, "g", 0, 2, ""},
      {{"/group", "5"}, 0, false, Action::kAdd, 53, 0x4029, "4029:0", false, "5", 0, 2, ""},
      {{"/group", "g"},
       std::nullopt,
       false,
       Action::kParameterError,
       53,
       kNoModuleId,
       "",
       true,
       "",
       0,
       1,
       "Input parameter /group error."},
      // "/other": the text is kept as written; the ID is the part before ':'.
      {{"/other", "8000:0", "x.rom"},
       0,
       false,
       Action::kAdd,
       4,
       0x8000,
       "8000:0",
       false,
       "x.rom",
       0,
       3,
       ""},
      {{"/other", "abcd:1", "release"},
       0,
       false,
       Action::kRelease,
       4,
       0xABCD,
       "abcd:1",
       false,
       "",
       0,
       3,
       ""},
      {{"/other", "80G0:0", "x.rom"},
       0,
       false,
       Action::kParameterError,
       4,
       kNoModuleId,
       "",
       true,
       "",
       0,
       1,
       "Input parameter 80G0:0 error."},
      {{"/other", "8000", "x.rom"},
       0,
       false,
       Action::kParameterError,
       4,
       kNoModuleId,
       "",
       true,
       "",
       0,
       1,
       "Input parameter 8000 error."},
      // "/isa": an address after the file chooses the addressed slots.
      {{"/isa", "x.rom", "D000:0"},
       0,
       false,
       Action::kAdd,
       17,
       0x40A0,
       "40A0:0",
       false,
       "x.rom",
       0xD000,
       3,
       ""},
      {{"/isa", "x.rom", "c800"},
       0,
       false,
       Action::kAdd,
       17,
       0x40A0,
       "40A0:0",
       false,
       "x.rom",
       0xC800,
       3,
       ""},
      {{"/isa", "x.rom"}, 0, false, Action::kAdd, 17, 0x40A4, "40A4:0", false, "x.rom", 0, 2, ""},
      {{"/isa", "x.rom", "/D"},
       0,
       false,
       Action::kAdd,
       17,
       0x40A4,
       "40A4:0",
       false,
       "x.rom",
       0,
       2,
       ""},
      {{"/isa", "x.rom", "0000:0"},
       0,
       false,
       Action::kAdd,
       17,
       0x40A4,
       "40A4:0",
       false,
       "x.rom",
       0,
       2,
       ""},
      {{"/isa", "x.rom", "D00G:0"},
       0,
       false,
       Action::kAdd,
       17,
       0x40A4,
       "40A4:0",
       false,
       "x.rom",
       0,
       2,
       "Input parameter D00G:0 error."},
      {{"/isa"}, 0, false, Action::kAdd, 17, 0x40A0, "40A0:0", true, "", 0, 1, ""},
      {{"/isa", "release", "D000:0"},
       0,
       false,
       Action::kRelease,
       17,
       0x40A0,
       "40A0:0",
       false,
       "",
       0,
       2,
       ""},
      // "/btvga" only on an image with banks.
      {{"/btvga", "v.rom"}, 0, true, Action::kAdd, 37, kNoModuleId, "", false, "v.rom", 0, 2, ""},
      {{"/btvga", "v.rom"},
       0,
       false,
       Action::kParameterError,
       37,
       kNoModuleId,
       "",
       true,
       "",
       0,
       1,
       "/btvga: the image has no boot-block VGA slot (only a banked image of 512 KB or more has "
       "one); nothing was added\n"},
      {{"/pcii", "x"}, 0, false, Action::kStop, 0, kNoModuleId, "", true, "", 0, 1, ""},
      {{"/err"}, 0, false, Action::kStop, 0, kNoModuleId, "", true, "", 0, 1, ""},
  };
  for (const Case& c : cases) {
    const OptionWord word{c.args[0], c.group_number, c.banked};
    const OptionPlan plan = PlanOption(c.args, 0, word);
    const std::string what = Describe(c.args);
    EXPECT_EQ(plan.action, c.action) << what;
    EXPECT_EQ(plan.kind, c.kind) << what;
    EXPECT_EQ(plan.module_id, c.module_id) << what;
    EXPECT_EQ(plan.module_id_text, c.module_id_text) << what;
    EXPECT_EQ(plan.default_file_mode, c.default_file_mode) << what;
    EXPECT_EQ(plan.rom_file_name, c.rom_file) << what;
    EXPECT_EQ(plan.isa_address, c.isa_address) << what;
    EXPECT_EQ(plan.isa_address_bad, c.message.find("D00G") != std::string::npos) << what;
    EXPECT_EQ(plan.message, c.message) << what;
    if (c.action != Action::kStop && c.action != Action::kParameterError) {
      EXPECT_EQ(plan.consumed, c.consumed) << what;
    }
  }
}

// "/other" is the last argument, so the ID it needs would lie past the end of the list; the plan
// must report that and not read on.
TEST(PlanOption, MissingOtherParameterIsAnError) {
  const std::vector<std::string> args = {"/vga", "a.rom", "/other"};
  // Index 2 also shows that planning starts at the given place and not at "/vga".
  const OptionPlan plan = PlanOption(args, 2, OptionWord{args[2], 0, false});
  EXPECT_EQ(plan.action, Action::kParameterError);
  EXPECT_EQ(plan.kind, kOther);
  EXPECT_NE(plan.message.find("/other"), std::string::npos);
}

// "/ncr" is planned as a PCI ROM, like "/pci", so kind alone can't tell which word was typed;
// word_kind keeps that.
TEST(PlanOption, NcrKeepsItsOwnWordKind) {
  const std::vector<std::string> args = {"/ncr"};
  const OptionPlan plan = PlanOption(args, 0, OptionWord{args[0], 0, false});
  EXPECT_EQ(plan.word_kind, kNcr);
  EXPECT_EQ(plan.kind, kPci);
}

}  // namespace
}  // namespace tolvex
