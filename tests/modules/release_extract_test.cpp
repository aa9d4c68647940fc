// Release and extract through the slot menu, answers fed on standard input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/bytes.h"
#include "lzh/module_header.h"
#include "tests/modules/tool_fixture.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Rom(std::uint16_t device) { return MakeOptionRom(4, 0x1D0F, device); }

// The IDs keep the order of the chain, so comparing them also checks where a module stands, not
// just that it is there.
std::vector<std::uint16_t> IdsOf(const std::vector<ChainModule>& chain) {
  std::vector<std::uint16_t> ids;
  for (const auto& m : chain) ids.push_back(m.module_id);
  return ids;
}

bool Has(const std::string& out, const std::string& text) {
  return out.find(text) != std::string::npos;
}

// No answer is fed: with one PCI ROM in the image there is nothing to choose. Module 4086h is slot
// A, and the VGA ROM at 4080h must neither be listed nor released.
TEST(Release, SinglePciRomWithoutAQuestion) {
  ToolFixture f;
  f.recipe.modules = {RomModule(0x4080, "VIDEO.ROM", Rom(0xA)),
                      RomModule(0x4086, "SCSI.ROM", Rom(0xB))};
  f.Build();
  const ToolRun run = f.Run({"/pci", "release"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(Has(run.out, "PCI ROM - - - [A] : SCSI.ROM\n[PCI-A] ROM is release\n")) << run.out;
  EXPECT_FALSE(Has(run.out, "Enter a choice:"));
  EXPECT_EQ(IdsOf(CheckChangedImage(f.recipe, f.before, f.Image())),
            std::vector<std::uint16_t>{0x4080});
}

struct MenuCase {
  const char* name;
  std::string answers;
  // Empty when no message is looked for.
  const char* message;
  std::vector<std::uint16_t> ids;  // the chain afterwards; empty: image unchanged
};

TEST(Release, IsaMenuChoices) {
  // The slots start at 40A0h, so 40A5h has offset 5 and is shown as '2', after A to D and '1'; the
  // letter b means 40A1h, which is empty. Where 4012h ends the list, the /oem0 option after the
  // release has run and added hook.bin.
  const MenuCase cases[] = {
      {"digit_two_names_40A5", "2\n", "[ISA-2] ROM is release\n", {0x40A0, 0x4012}},
      {"letter_a_names_40A0", "a\n", "[ISA-A] ROM is release\n", {0x40A5, 0x4012}},
      // Not found is no failure: the next option still runs.
      {"letter_b_names_an_empty_slot",
       "b\n",
       "Can't found [ISA] ROM...\n",
       {0x40A0, 0x40A5, 0x4012}},
      {"other_answer_ends_the_run", "9\n", "", {}},
      {"end_of_input_ends_the_run", "", "", {}},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.name);
    ToolFixture f;
    f.recipe.modules = {RomModule(0x40A0, "CARD1.ROM", Rom(0x1)),
                        RomModule(0x40A5, "CARD2.ROM", Rom(0x2))};
    f.Build();
    f.Put("hook.bin", PatternBytes(100, 1));
    const ToolRun run = f.Run({"/isa", "release", "/oem0", "hook.bin"}, c.answers);
    // The status is 0 in each case, also when the answer is refused or the input ends.
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_TRUE(Has(run.out,
                    "ISA ROM - - - [A] : CARD1.ROM\nISA ROM - - - [2] : CARD2.ROM\n"
                    "Enter a choice:"))
        << run.out;
    // An empty text is found in any output, so checking for it would prove nothing.
    if (*c.message != '\0') {
      EXPECT_TRUE(Has(run.out, c.message)) << run.out;
    }
    // An unchanged image shows two things: no ROM was released, and the run ended before /oem0
    // could add hook.bin.
    if (c.ids.empty()) {
      EXPECT_EQ(f.Image(), f.before);
    } else {
      EXPECT_EQ(IdsOf(CheckChangedImage(f.recipe, f.before, f.Image())), c.ids);
    }
  }
}

// The answer x is no VGA slot, so the run must stop there: the /oem0 option that follows adds
// nothing and both ROMs stay.
TEST(Release, VgaAnswerOutsideTheDigitsEndsTheRun) {
  ToolFixture f;
  f.recipe.modules = {RomModule(0x4080, "A.ROM", Rom(0xA)), RomModule(0x4081, "B.ROM", Rom(0xB))};
  f.Build();
  f.Put("hook.bin", PatternBytes(100, 1));
  const ToolRun run = f.Run({"/vga", "release", "/oem0", "hook.bin"}, "x\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_FALSE(Has(run.out, "release\n")) << run.out;
  EXPECT_EQ(f.Image(), f.before);
}

TEST(Extract, TwoVgaRomsChosenFromTheMenu) {
  ToolFixture f;
  // Kept apart so that the extracted file can be compared with the second ROM, the one the menu
  // answer picks.
  const Bytes rom_b = Rom(0xB);
  f.recipe.modules = {RomModule(0x4080, "A.ROM", Rom(0xA)),
                      RomModule(0x4081, "C:\\ROMS\\B.ROM", rom_b)};
  f.Build();
  // The first line picks slot 2 and the empty second line accepts the offered name. The menu shows
  // the stored path in full, while the offer is just its last part, B.ROM.
  const ToolRun run = f.Run({"/vga", "extract"}, "2\n\n");
  EXPECT_EQ(run.exit_status, 0);
  // The console wraps at 80 columns, so the prompts are looked for one by one.
  EXPECT_TRUE(Has(run.out,
                  "VGA ROM - - - [1] : A.ROM\nVGA ROM - - - [2] : C:\\ROMS\\B.ROM\n"
                  "Enter a choice:Enter an extract file Name :(B.ROM) "))
      << run.out;
  // The text stops at B because of the wrap: the two prompts take 15 and 36 columns, and these 29
  // characters fill the line to 80.
  EXPECT_TRUE(Has(run.out, "[VGA-2] ROM is extracted to B")) << run.out;
  EXPECT_EQ(ReadFileBytes(f.dir / "B.ROM"), rom_b);
  EXPECT_EQ(f.Image(), f.before);
  EXPECT_FALSE(std::filesystem::exists(f.dir / "FILE_BUF.BIN"));
}

TEST(Extract, NamesTypedOrOffered) {
  struct Case {
    const char* name;
    std::string stored;
    std::string answer;
    std::string file;  // where the data must end up
  };
  // One logo means no menu, so the answer goes straight to the name prompt, where an empty line
  // takes the offered name. The names original.tmp and FILE_BUF.BIN must work like any other: the
  // data has to be there after the run.
  const Case cases[] = {
      {"typed_name_used_as_typed", "LOGO.BMP", "my logo.bin\n", "my logo.bin"},
      {"existing_file_replaced", "LOGO.BMP", "old.bin\n", "old.bin"},
      {"work_file_name_original_tmp", "LOGO.BMP", "original.tmp\n", "original.tmp"},
      {"work_file_name_file_buf", "LOGO.BMP", "FILE_BUF.BIN\n", "FILE_BUF.BIN"},
      {"stored_path_gives_its_last_part", "../../etc/x.bmp", "\n", "x.bmp"},
      {"stored_dot_dot_becomes_module_bin", "..", "\n", "module.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolFixture f;
    const Bytes data = PatternBytes(3000, 7);
    f.recipe.modules = {RomModule(0x4000, c.stored, data)};
    f.Build();
    // Put there for each case, though only existing_file_replaced writes over it.
    f.Put("old.bin", {1, 2, 3});
    const ToolRun run = f.Run({"/logo", "extract"}, c.answer);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_TRUE(Has(run.out, "[Logo] ROM is extracted to " + c.file)) << run.out;
    EXPECT_EQ(ReadFileBytes(f.dir / c.file), data);
    EXPECT_EQ(f.Image(), f.before);
  }
}

TEST(Extract, IsaModuleWithItsAddressInIdOffsetDecodes) {
  ToolFixture f;
  const Bytes rom = Rom(0xE);
  // The header sum is made before the address goes in, so a check over the bytes as they stand
  // would fail. The module decodes when id_offset counts as 0 in the sum, the rule that
  // ClearIdOffsetForSum serves.
  TestModule isa = RomModule(0x40A0, "CARD.ROM", rom);
  isa.raw = MakeModuleBytes(isa);               // sum made with id_offset 0 ...
  StoreLe16(isa.raw, kIdOffsetOffset, 0xD000);  // ... then the address put in
  f.recipe.modules = {isa};
  f.Build();
  const ToolRun run = f.Run({"/isa", "extract"}, "card.out\n");
  EXPECT_EQ(run.exit_status, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "[ISA-A] ROM is extracted to card.out\n")) << run.out;
  EXPECT_EQ(ReadFileBytes(f.dir / "card.out"), rom);
}

TEST(Extract, UnknownMethodLeavesTheChosenFileAlone) {
  ToolFixture f;
  TestModule logo = RomModule(0x4000, "LOGO.BMP", PatternBytes(500, 3));
  logo.raw = MakeModuleBytes(logo);
  // Byte 5 is the digit of the method name, which starts at byte 2, so -lh0- turns into -lh6-. The
  // header sum in byte 1 grows by the same 6, modulo 256, so that the method is the only thing
  // wrong with the module.
  logo.raw[5] = '6';
  logo.raw[1] = static_cast<std::uint8_t>(logo.raw[1] + '6' - '0');
  f.recipe.modules = {logo};
  f.Build();
  // The file exists before the run and is named as the target, so its three bytes show whether a
  // failed decode still wrote to it.
  f.Put("keep.bin", {9, 9, 9});
  const ToolRun run = f.Run({"/logo", "extract", "/err"}, "keep.bin\n");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_TRUE(Has(run.out, "[Logo] ROM can't be decoded")) << run.out;
  EXPECT_FALSE(Has(run.out, "is extracted"));
  EXPECT_EQ(ReadFileBytes(f.dir / "keep.bin"), (Bytes{9, 9, 9}));
}

TEST(Extract, NotFoundMessages) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // The image holds only module 4012h, which is slot OEM0, so each of these options finds its slot
  // empty, OEM3 included. That is no failure: the status stays 0 and the image is unchanged.
  const Case cases[] = {
      {{"/logo", "extract"}, "Can't found [Logo] ROM...\n"},
      {{"/vga", "release"}, "Can't found [VGA] ROM...\n"},
      {{"/pci", "extract"}, "Can't found [PCI] ROM...\n"},
      {{"/oem3", "release"}, "Can't found [OEM3] ROM...\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ToolFixture f;
    f.recipe.modules = {RomModule(0x4012, "HOOK.BIN", PatternBytes(100, 1))};
    f.Build();
    const ToolRun run = f.Run(c.args, "\n");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_TRUE(Has(run.out, c.message)) << run.out;
    EXPECT_EQ(f.Image(), f.before);
  }
}

}  // namespace
}  // namespace tolvex::test
