/*
 * Pins the table of option kinds from both directions: LookupKind turns an option word into a kind
 * code, and KindByCode turns a code into its row. A round trip over the codes ties the two
 * together, a sample of rows is compared field by field, and the numbered families are checked by
 * arithmetic from their first member. GroupModuleIdString, which gives the ID text for a group
 * row, is tested on its own because its IDs come from a row number and not from a kind code.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/kinds.h"

namespace tolvex {
namespace {

struct LookupCase {
  const char* word;
  // 0 means that no kind has this word.
  std::uint8_t kind;
};

TEST(LookupKind, MatchesWholeWordsWithoutRegardToCase) {
  // A word must match in full, slash included: "/acpi2", "/vga " and "vga" find nothing. "/err" is
  // not a kind, and "/group5" is not found here because the table holds only the bare "/group".
  const LookupCase cases[] = {
      {"/ACPITBL", 11}, {"/acpi", 10},  {"/acpi2", 0},    {"/D", 7},         {"/d", 7},
      {"/err", 0},      {"/ERR", 0},    {"/Vga", 1},      {"/vga ", 0},      {"vga", 0},
      {"", 0},          {"/group", 53}, {"/group5", 0},   {"/fnt3", 21},     {"/fnt6", 0},
      {"/oem5", 33},    {"/epa4", 40},  {"/logo6", 48},   {"/logo", 5},      {"/logo1", 27},
      {"/epa", 9},      {"/epa1", 26},  {"/btvga", 37},   {"/orvflash", 50}, {"/ROS", 52},
      {"/isa", 17},     {"/other", 4},  {"/ncr", 2},      {"/aha", 3},       {"/xgroup", 36},
      {"/ygroup", 24},  {"/mib", 25},   {"/nnoprom", 51}, {"/hpc", 15},      {"/vrs", 16},
  };
  for (const LookupCase& c : cases) EXPECT_EQ(LookupKind(c.word), c.kind) << c.word;
}

TEST(KindByCode, EveryOptionWordLeadsBackToItsRow) {
  for (int code = 0; code <= 60; ++code) {
    const ModuleKind* kind = KindByCode(static_cast<std::uint8_t>(code));
    // Code 6 is a gap inside the range, so a caller has to expect a null row even for a code below
    // kMaxKindCode.
    if (code == 0 || code == 6 || code > kMaxKindCode) {
      EXPECT_EQ(kind, nullptr) << code;
      continue;
    }
    ASSERT_NE(kind, nullptr) << code;
    EXPECT_EQ(kind->kind_code, code);
    // Also keeps the option words unique: if two rows shared a word, the lookup could return only
    // one of their codes and the other would fail here.
    EXPECT_EQ(LookupKind(kind->option_word), code) << kind->option_word;
  }
}

// named and env say whether the option may stand as the last word, after an image name or with the
// image name taken from the environment.
struct RowCase {
  std::uint8_t code;
  const char* word;
  const char* name;
  const char* id_text;
  std::uint16_t id;
  bool named;
  bool env;
  const char* default_file;
};

TEST(KindByCode, RowsCarryTheirNamesIdsAndDefaults) {
  // A module ID does not identify a row: codes 2, 3 and 13 share 0x4086, and 10 and 11 share
  // 0x4003. The ID texts are compared exactly, so their mixed case ("400a:0" but "40A0:0") is part
  // of what is pinned. A default file does not by itself let an option stand alone, as "/vsa"
  // shows.
  const RowCase cases[] = {
      {1, "/vga", "VGA", "4080:0", 0x4080, false, false, ""},
      {2, "/ncr", "", "4086:0", 0x4086, true, true, "i:\\eprom\\ncr307.rom"},
      {3, "/aha", "", "4086:0", 0x4086, true, true, "i:\\eprom\\aha7850.rom"},
      {4, "/other", "Other", "", kNoModuleId, false, false, ""},
      {5, "/logo", "Logo", "4000:0", 0x4000, true, true, "i:\\eprom\\D4LOGO.BMP"},
      {7, "/d", "D", "", kNoModuleId, true, true, ""},
      {8, "/cpucode", "CPUCODE", "4001:0", 0x4001, true, true, "CPUCODE.EXE"},
      {9, "/epa", "EPA", "4002:0", 0x4002, true, true, "ORVANEPA.EXE"},
      {10, "/acpi", "ACPI", "4003:0", 0x4003, true, true, "ACPITBL.BIN"},
      {11, "/acpitbl", "ACPI", "4003:0", 0x4003, true, true, "ACPITBL.EXE"},
      {12, "/vsa", "VSA", "4004:0", 0x4004, false, false, "i:\\eprom\\vsa66.bin"},
      {13, "/pci", "PCI", "4086:0", 0x4086, false, false, ""},
      {14, "/hpm", "HPM", "4005:0", 0x4005, true, true, "SMI.BIN"},
      {15, "/hpc", "HPC", "4006:0", 0x4006, true, true, "HPM.EXE"},
      {17, "/isa", "ISA", "40A0:0", 0x40A0, false, false, ""},
      {20, "/fnt2", "FNT2", "400a:0", 0x400A, false, false, ""},
      {21, "/fnt3", "FNT3", "400b:0", 0x400B, false, false, ""},
      {25, "/mib", "MIB", "400f:0", 0x400F, false, false, ""},
      {33, "/oem5", "OEM5", "4017:0", 0x4017, false, false, ""},
      {36, "/xgroup", "XGROUP", "407F:0", 0x407F, false, false, ""},
      {37, "/btvga", "", "", kNoModuleId, false, true, ""},
      {40, "/epa4", "EPA4", "401c:0", 0x401C, false, false, ""},
      {48, "/logo6", "Logo6", "4024:0", 0x4024, false, false, ""},
      {50, "/orvflash", "Flash ROM", "4026:0", 0x4026, false, false, ""},
      {53, "/group", "GROUP", "", kNoModuleId, false, false, ""},
  };
  for (const RowCase& c : cases) {
    const ModuleKind* kind = KindByCode(c.code);
    // Widened to int because a std::uint8_t would be printed as a character.
    ASSERT_NE(kind, nullptr) << int{c.code};
    EXPECT_EQ(kind->option_word, c.word);
    EXPECT_EQ(kind->kind_name, c.name) << c.word;
    EXPECT_EQ(kind->module_id_string, c.id_text) << c.word;
    EXPECT_EQ(kind->module_id, c.id) << c.word;
    EXPECT_EQ(kind->standalone_named, c.named) << c.word;
    EXPECT_EQ(kind->standalone_env, c.env) << c.word;
    EXPECT_EQ(kind->default_file, c.default_file) << c.word;
  }
}

// The families count up together in every numbered column.
TEST(KindByCode, FamiliesStepTogether) {
  // Member m is expected at first_code + m, with module ID first_id + m and the matching digit
  // after both stems.
  struct Family {
    std::uint8_t first_code;
    int members;
    const char* word_stem;
    const char* name_stem;
    std::uint16_t first_id;
  };
  const Family families[] = {
      {
          kFnt0,
          6,
          "/fnt",
          "FNT",
          0x4008,
      },
      {kOem0, 8, "/oem", "OEM", 0x4012},
      {kEpa2, 6, "/epa", "EPA", 0x401A},
      {kLogo2, 6, "/logo", "Logo", 0x4020},
  };
  for (const Family& family : families) {
    // The EPA and Logo runs begin at digit 2, as "/epa", "/epa1", "/logo" and "/logo1" have codes
    // elsewhere in the table (9, 26, 5 and 27).
    const int first_digit = family.first_code == kEpa2 || family.first_code == kLogo2 ? 2 : 0;
    for (int m = 0; m < family.members; ++m) {
      const ModuleKind* kind = KindByCode(static_cast<std::uint8_t>(family.first_code + m));
      ASSERT_NE(kind, nullptr);
      const std::string digit = std::to_string(first_digit + m);
      EXPECT_EQ(kind->option_word, family.word_stem + digit);
      EXPECT_EQ(kind->kind_name, family.name_stem + digit);
      EXPECT_EQ(kind->module_id, family.first_id + m) << kind->option_word;
      // stoul stops at the colon, so "4017:0" gives 0x4017. Parsing the number makes the check
      // independent of the case of the hex digits.
      EXPECT_EQ(std::stoul(std::string(kind->module_id_string), nullptr, 16), kind->module_id)
          << kind->option_word;
      EXPECT_EQ(kind->module_id_string.substr(4), ":0");
    }
  }
}

TEST(GroupModuleIdString, RowsZeroToTwentyEightInUpperCase) {
  // The text is the base ID 0x4029 plus the row, so row 6 gives 402F and row 7 carries over to
  // 4030. Rows 29 and -1 lie just outside the range and give an empty string.
  const std::pair<int, const char*> cases[] = {
      {0, "4029:0"},  {1, "402A:0"},  {5, "402E:0"},  {6, "402F:0"}, {7, "4030:0"},
      {22, "403F:0"}, {23, "4040:0"}, {28, "4045:0"}, {29, ""},      {-1, ""},
  };
  for (const auto& [row, text] : cases) EXPECT_EQ(GroupModuleIdString(row), text) << row;
  // kGroupRows must not exceed the rows that have a text, since stoul throws on an empty string.
  for (int row = 0; row < kGroupRows; ++row) {
    EXPECT_EQ(std::stoul(std::string(GroupModuleIdString(row)), nullptr, 16), kGroupBaseId + row);
  }
}

}  // namespace
}  // namespace tolvex
