// VGA, PCI and ISA adds: which slot the new ROM takes, which module it
// replaces, and when it is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/bytes.h"
#include "lzh/module_header.h"
#include "tests/modules/tool_fixture.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The ROMs of this file share one vendor value and differ by device. Two calls with the same
// device and different seeds give an old and a new ROM of one device; equal arguments give the
// identical ROM that the ISA refusal case needs.
Bytes Rom(std::uint16_t device, std::uint8_t seed = 1, std::size_t blocks = 4) {
  return MakeOptionRom(blocks, 0x1D0F, device, seed);
}

// One add on a prepared chain. The last two members have defaults, so a row for a refused add can
// end after its empty ids list.
struct SlotCase {
  const char* name;
  std::vector<TestModule> modules;
  std::vector<std::string> args;  // the ROM file is new.rom
  Bytes rom;
  // Must not be null: the loop looks at its first character to tell whether there is a message to
  // search for.
  const char* message;             // expected in the output; empty for none
  std::vector<std::uint16_t> ids;  // chain after the run; empty: image unchanged
  std::uint16_t new_id = 0;        // the ID under which new.rom must be found
  std::uint16_t id_offset = 0;     // id_offset of the new module
};

TEST(SlotAdd, SlotRulesTable) {
  std::vector<TestModule> six;
  // Fills 4080h to 4085h with devices 100h to 105h. None of them is device Ch of the new ROM, so
  // no slot can be reused by replacement.
  for (std::uint16_t i = 0; i < 6; ++i)
    six.push_back(RomModule(0x4080 + i, "V" + std::to_string(i) + ".ROM", Rom(0x100 + i)));
  const std::vector<SlotCase> cases = {
      {"vga_of_another_device_takes_the_next_slot",
       {RomModule(0x4080, "A.ROM", Rom(0xA))},
       {"/vga", "new.rom"},
       Rom(0xB),
       "",
       {0x4080, 0x4081},
       0x4081},
      {"six_vga_slots_full",
       six,
       {"/vga", "new.rom"},
       Rom(0xC),
       "WARNING : VGA ROM Max 6 slots.",
       {}},
      {"same_device_replaces_its_own_slot",
       {RomModule(0x4080, "A.ROM", Rom(0xA)), RomModule(0x4081, "B.ROM", Rom(0xB, 1))},
       {"/vga", "new.rom"},
       Rom(0xB, 2),
       "",
       {0x4080, 0x4081},
       0x4081},
      {"pci_rom_replaces_a_vga_module_of_its_device",
       {RomModule(0x4080, "A.ROM", Rom(0xA, 1))},
       {"/pci", "new.rom"},
       Rom(0xA, 2),
       "",
       {0x4086},
       0x4086},
      {"identical_isa_rom_is_refused",
       {RomModule(0x40A4, "CARD.ROM", Rom(0xE))},
       {"/isa", "new.rom"},
       Rom(0xE),
       "CAUTION : This [new.rom] ISA ROM Exist",
       {}},
      {"isa_with_address_keeps_it_out_of_the_sum",
       {},
       {"/isa", "new.rom", "D000:0"},
       Rom(0xE),
       "",
       {0x40A0},
       0x40A0,
       0xD000},
      {"isa_without_address_takes_the_digit_slots",
       {},
       {"/isa", "new.rom"},
       Rom(0xE),
       "",
       {0x40A4},
       0x40A4},
  };
  for (const SlotCase& c : cases) {
    SCOPED_TRACE(c.name);
    ToolFixture f;
    f.recipe.modules = c.modules;
    f.Build();
    f.Put("new.rom", c.rom);
    const ToolRun run = f.Run(c.args);
    // The refused rows expect 0 as well, as they run without /err; what shows the refusal is the
    // message and the unchanged image.
    EXPECT_EQ(run.exit_status, 0);
    if (*c.message != '\0') {
      EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
    }
    // No chain to check after a refusal: the image must equal the built one byte for byte.
    if (c.ids.empty()) {
      EXPECT_EQ(f.Image(), f.before);
      continue;
    }
    const Bytes after = f.Image();
    const auto chain = CheckChangedImage(f.recipe, f.before, after);
    std::vector<std::uint16_t> ids;
    for (const auto& m : chain) ids.push_back(m.module_id);
    EXPECT_EQ(ids, c.ids);
    // ASSERT, because back() on an empty chain would be undefined.
    ASSERT_FALSE(chain.empty());
    // The new module is expected at the end of the chain, also in the rows where it replaces an
    // existing one.
    EXPECT_EQ(chain.back().module_id, c.new_id);
    // Nonzero in one row: D000:0 on the command line must be stored as D000h.
    EXPECT_EQ(chain.back().header.id_offset, c.id_offset);
    EXPECT_EQ(DecodeModuleAt(after, chain.back().offset), c.rom);
  }
}

TEST(SlotAdd, IsaModuleWithoutAddressKeepsItsIdOffset) {
  // A ready-made ISA module that carries C800h in id_offset (covered by its
  // sum), added without an address: only module_id and the sum change.
  ToolFixture f;
  f.Build();
  const Bytes rom = Rom(0xE);
  Bytes module = MakeModuleBytes(RomModule(0x40A0, "CARD.ROM", rom, 0xC800));
  // Makes sure the prepared module really carries the address; with 0 there, the test would pass
  // without showing anything.
  ASSERT_EQ(LoadLe16(module, kIdOffsetOffset), 0xC800);
  f.Put("card.lzh", module);
  const ToolRun run = f.Run({"/isa", "card.lzh"});
  EXPECT_EQ(run.exit_status, 0) << run.out;
  const Bytes after = f.Image();
  const auto chain = CheckChangedImage(f.recipe, f.before, after);
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_EQ(chain[0].module_id, 0x40A4);
  EXPECT_EQ(chain[0].header.id_offset, 0xC800);
  Bytes expected = module;
  // The ID has to be stored before the sum is taken, as the sum covers it.
  StoreLe16(expected, kModuleIdOffset, 0x40A4);
  unsigned sum = 0;
  // Byte 0 holds the header size without the first two bytes, and the sum covers that many bytes
  // from byte 2 on. With the 8-character name CARD.ROM the header is 27 + 8 = 35 bytes, so byte 0
  // is 33 and i runs from 2 to 34.
  for (std::size_t i = 2; i < expected[0] + 2u; ++i) sum += expected[i];
  expected[1] = static_cast<std::uint8_t>(sum);
  // Compares the module as a whole, so a change to any other header byte or to the packed data
  // would fail.
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), after.begin() + chain[0].offset));
  EXPECT_EQ(DecodeModuleAt(after, chain[0].offset), rom);
}

TEST(SlotAdd, HeaderLongerThanAHeaderBlockGetsACorrectSum) {
  // A typed path of 40 characters makes the header 67 bytes long.
  const std::string name = "roms/a_rather_long_name_for_a_video.rom";
  ToolFixture f;
  f.recipe.modules = {RomModule(0x4080, "A.ROM", Rom(0xA))};
  f.Build();
  // The directory must exist before Put writes a file into it.
  std::filesystem::create_directory(f.dir / "roms");
  f.Put(name, Rom(0xB));
  const ToolRun run = f.Run({"/vga", name});
  EXPECT_EQ(run.exit_status, 0) << run.out;
  const auto chain = CheckChangedImage(f.recipe, f.before, f.Image());
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[1].module_id, 0x4081);
  // The name is stored as typed, directory included.
  EXPECT_EQ(chain[1].header.name, name);
  // Confirms that the header, counted with its first two bytes, really passes 64 bytes.
  EXPECT_GT(chain[1].header.header_size + 2, 64);
}

// The module is shorter than 64 bytes. CheckChangedImage wants erased flash right behind the last
// module, so surplus bytes written after this one would be found.
TEST(SlotAdd, ModuleShorterThanAHeaderBlockIsWrittenExactly) {
  ToolFixture f;
  f.recipe.modules = {RomModule(0x4080, "A.ROM", Rom(0xA))};
  f.Build();
  const Bytes tiny_rom = {0x55, 0xAA, 0x00};
  const Bytes module = MakeModuleBytes(RomModule(0x4080, "T", tiny_rom));
  ASSERT_LT(module.size(), 64u);
  f.Put("tiny.lzh", module);
  const ToolRun run = f.Run({"/vga", "tiny.lzh"});
  EXPECT_EQ(run.exit_status, 0) << run.out;
  const Bytes after = f.Image();
  const auto chain = CheckChangedImage(f.recipe, f.before, after);
  ASSERT_EQ(chain.size(), 2u);
  // The file itself carries 4080h. That slot holds another device, so the add gives the module the
  // next ID.
  EXPECT_EQ(chain[1].module_id, 0x4081);
  EXPECT_EQ(DecodeModuleAt(after, chain[1].offset), tiny_rom);
}

TEST(SlotAdd, SlotMarksLastForTheWholeRun) {
  // C goes to 4082 (A and B are other devices); B is released; D then skips
  // 4081, marked in the first walk, and the slot of C: it lands in 4083.
  ToolFixture f;
  f.recipe.modules = {RomModule(0x4080, "A.ROM", Rom(0xA)), RomModule(0x4081, "B.ROM", Rom(0xB))};
  f.Build();
  f.Put("c.rom", Rom(0xC));
  f.Put("d.rom", Rom(0xD));
  // The "2" on standard input answers the release menu and picks the second VGA slot, B at 4081h.
  const ToolRun run = f.Run({"/vga", "c.rom", "/vga", "release", "/vga", "d.rom"}, "2\n");
  EXPECT_EQ(run.exit_status, 0) << run.out;
  EXPECT_NE(run.out.find("[VGA-2] ROM is release\n"), std::string::npos) << run.out;
  const auto chain = CheckChangedImage(f.recipe, f.before, f.Image());
  std::vector<std::uint16_t> ids;
  for (const auto& m : chain) ids.push_back(m.module_id);
  EXPECT_EQ(ids, (std::vector<std::uint16_t>{0x4080, 0x4082, 0x4083}));
}

// The second add must see the module that the first one put in during the same run, and so move on
// to 4081h.
TEST(SlotAdd, TwoVgaAddsInOneRun) {
  ToolFixture f;
  f.Build();
  f.Put("a.rom", Rom(0xA));
  f.Put("b.rom", Rom(0xB));
  const ToolRun run = f.Run({"/vga", "a.rom", "/vga", "b.rom"});
  EXPECT_EQ(run.exit_status, 0) << run.out;
  const auto chain = CheckChangedImage(f.recipe, f.before, f.Image());
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[0].module_id, 0x4080);
  EXPECT_EQ(chain[1].module_id, 0x4081);
}

// With /err the failed ROM test gives exit status 1, and the /oem0 add behind it is not carried
// out: hook.bin leaves no trace in the image.
TEST(SlotAdd, RomThatFailsTheRomTestEndsTheLoop) {
  ToolFixture f;
  f.Build();
  Bytes bad_sum = Rom(0xE);
  // Flipping the lowest bit changes the 8-bit sum by one and leaves the rest of the ROM as built.
  bad_sum[100] ^= 1;
  f.Put("card.rom", bad_sum);
  f.Put("hook.bin", PatternBytes(300, 1));
  const ToolRun run = f.Run({"/isa", "card.rom", "/oem0", "hook.bin", "/err"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.out.find("CAUTION: card.rom file is not BIOS ROM"), std::string::npos) << run.out;
  EXPECT_EQ(f.Image(), f.before);
}

}  // namespace
}  // namespace tolvex::test
