// What an option ROM's header says, read from builder ROMs broken in one way
// each, and the checks an add and the image check make of it.
#include "image/option_rom.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "tests/support/option_rom_builder.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads made-up ROMs into facts and checks what those facts are worth for each kind of slot. A ROM
// comes from MakeRom, at times bent further by PointedAt; ReadRomFacts reads it, and RomProblems
// judges the facts by slot kind. Checks reduces the problems to their names in the order reported,
// so the expected lists depend on that order. Sum adds the bytes up independently of the code
// under test, both to repair a ROM and to verify a fix.
std::vector<std::string> Checks(const Bytes& rom, SlotKind kind) {
  std::vector<std::string> checks;
  for (const RomProblem& p : RomProblems(ReadRomFacts(rom), kind)) checks.push_back(p.check);
  return checks;
}

// Adds in unsigned int and keeps the low eight bits. The count n must not exceed the size of the
// vector.
std::uint8_t Sum(const Bytes& bytes, std::size_t n) {
  return static_cast<std::uint8_t>(std::accumulate(bytes.begin(), bytes.begin() + n, 0u));
}

// The ROM with the word at 18h pointing elsewhere (and "PCIR" there when it
// fits), its sum still 0: the builder lays out only structures that fit.
Bytes PointedAt(Bytes rom, std::uint16_t pointer) {
  rom[0x18] = static_cast<std::uint8_t>(pointer);
  rom[0x19] = static_cast<std::uint8_t>(pointer >> 8);
  // The bound leaves the last byte out, because the next step needs it to balance the sum.
  for (std::size_t i = 0; i < 4 && pointer + i + 1 < rom.size(); ++i) rom[pointer + i] = "PCIR"[i];
  // Taking the present sum off the last byte brings the total to 0 modulo 256. This covers the
  // whole vector, so it suits ROMs whose declared size is their full length.
  rom.back() = static_cast<std::uint8_t>(rom.back() - Sum(rom, rom.size()));
  return rom;
}

TEST(OptionRom, FactsOfAWellFormedRom) {
  // Values differ from one another so that swapped fields show up. Six blocks of 512 bytes give
  // the 3072 expected three times below.
  const Bytes rom = MakeRom({.blocks = 6,
                             .vendor = 0x8086,
                             .device = 0x1229,
                             .class_code = 0x020000,
                             .pci_pointer = 0x40,
                             .code_type = 3,
                             .last_image = false});
  const RomFacts facts = ReadRomFacts(rom);
  EXPECT_TRUE(facts.signature);
  EXPECT_EQ(facts.size_byte, 6);
  EXPECT_EQ(facts.size, 3072u);
  EXPECT_EQ(facts.length, 3072u);
  // The sum is optional, and comparing it with a filled optional makes a missing sum fail as well.
  EXPECT_EQ(facts.sum, std::optional<std::uint8_t>(0));
  EXPECT_EQ(facts.pci_pointer, 0x40);
  ASSERT_TRUE(facts.pci);
  EXPECT_EQ(facts.pci->offset, 0x40);
  EXPECT_EQ(facts.pci->vendor, 0x8086);
  EXPECT_EQ(facts.pci->device, 0x1229);
  EXPECT_EQ(facts.pci->class_code, 0x020000u);
  EXPECT_EQ(facts.pci->code_type, 3);
  EXPECT_FALSE(facts.pci->last_image);
  EXPECT_EQ(facts.pci->image_length, 3072u);
}

TEST(OptionRom, ProblemsOfEachKind) {
  struct Case {
    const char* name;
    Bytes rom;
    SlotKind kind;
    std::vector<std::string> checks;
  };
  // Problems that rest on an unusable fact are held back: a ROM without a signature reports only
  // that, and one whose size is 0 or runs past the file reports no checksum. Independent problems
  // are all listed. A pointer of 1F0h plus the 24 bytes of the structure ends at 208h, behind a
  // one-block ROM of 200h, even where the file goes on to 400h.
  const Case cases[] = {
      {"well_formed_vga", MakeRom({}), SlotKind::kVga, {}},
      {"size_byte_zero", MakeRom({.blocks = 0, .file_bytes = 2048}), SlotKind::kPci, {"size byte"}},
      {"size_runs_past_the_file",
       MakeRom({.blocks = 8, .file_bytes = 3000}),
       SlotKind::kVga,
       {"size"}},
      {"sum_not_zero", MakeRom({.sum_error = 0x5A}), SlotKind::kIsa, {"checksum"}},
      {"vga_without_pci_data",
       MakeRom({.pci_data = false}),
       SlotKind::kVga,
       {"PCI data structure"}},
      {"isa_needs_no_pci_data", MakeRom({.pci_data = false}), SlotKind::kIsa, {}},
      // The structure begins inside the declared ROM but ends behind it: the
      // BIOS never sees it.
      {"pci_data_behind_the_declared_size",
       MakeRom({.blocks = 1, .file_bytes = 1024, .pci_pointer = 0x1F0}),
       SlotKind::kPci,
       {"PCI data structure"}},
      {"pointer_past_the_file",
       PointedAt(MakeRom({.blocks = 1}), 0x1F0),
       SlotKind::kPci,
       {"PCI data structure"}},
      {"vga_of_a_network_class", MakeRom({.class_code = 0x020000}), SlotKind::kVga, {"class code"}},
      {"pci_of_a_network_class", MakeRom({.class_code = 0x020000}), SlotKind::kPci, {}},
      {"several_at_once",
       MakeRom({.class_code = 0x010000, .sum_error = 1}),
       SlotKind::kVga,
       {"checksum", "class code"}},
      {"no_signature", Bytes(4096, 0), SlotKind::kVga, {"signature"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Checks(c.rom, c.kind), c.checks) << c.name;
}

TEST(OptionRom, ProblemTextsNameWhatTheRomShows) {
  const auto problems =
      RomProblems(ReadRomFacts(MakeRom({.blocks = 8, .file_bytes = 3000})), SlotKind::kPci);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].fact, "byte 2 declares 4096 bytes (8 blocks of 512), only 3000 are there");
  const auto sum = RomProblems(ReadRomFacts(MakeRom({.sum_error = 0x5A})), SlotKind::kPci);
  ASSERT_EQ(sum.size(), 1u);
  EXPECT_EQ(sum[0].fact, "the 8-bit sum of its 2048 bytes is 5Ah, not 00h");
  EXPECT_NE(sum[0].fix.find("--fix-rom-checksum"), std::string::npos);
}

// Short and odd inputs are read without reading past them.
TEST(OptionRom, ShortInputsAreBounded) {
  const Bytes full = MakeRom({});
  // The lengths sit on the edges of what is read: the two signature bytes, the size byte at 2, the
  // pointer word at 18h and 19h, of which 19h bytes hold only half, and the end of the structure
  // at 34h.
  for (std::size_t n : {0u, 1u, 2u, 3u, 0x19u, 0x1Du, 0x33u, 0x34u, 0x35u}) {
    const Bytes cut(full.begin(), full.begin() + n);
    const RomFacts facts = ReadRomFacts(cut);
    EXPECT_EQ(facts.signature, n >= 2) << n;
    EXPECT_EQ(facts.pci.has_value(), n >= 0x34) << "the structure ends at 34h, not " << n;
    EXPECT_EQ(facts.length, n);
    if (n > 2) {
      EXPECT_FALSE(facts.sum) << "4 blocks never lie in " << n << " bytes";
    }
  }
  // FFF0h + 18h is 10008h, which in 16 bits would wrap to 8 and seem to fit, so the end has to be
  // computed in a wider type.
  const RomFacts far = ReadRomFacts(PointedAt(MakeRom({.blocks = 128}), 0xFFF0));
  EXPECT_FALSE(far.pci) << "the structure would end past the ROM";
}

TEST(OptionRom, ChecksumFixChangesTheLastDeclaredByte) {
  // The file is longer than the 4 x 512 = 2048 bytes declared, which separates the last declared
  // byte, 2047, from the last byte of the file, 2599.
  Bytes rom = MakeRom({.blocks = 4, .file_bytes = 2600, .sum_error = 0x21});
  const auto fix = RomChecksumFix(rom);
  ASSERT_TRUE(fix);
  EXPECT_EQ(fix->offset, 2047u) << "the last byte within the size, not the file";
  EXPECT_EQ(fix->old_value, rom[2047]);
  rom[fix->offset] = fix->new_value;
  EXPECT_EQ(Sum(rom, 2048), 0);
  EXPECT_FALSE(RomChecksumFix(rom)) << "a sum of 0 needs no fix";
  // With no size, or with a size the file does not fill, there is no last declared byte to change,
  // so no fix is offered.
  EXPECT_FALSE(RomChecksumFix(MakeRom({.blocks = 0, .file_bytes = 600})));
  EXPECT_FALSE(RomChecksumFix(MakeRom({.blocks = 8, .file_bytes = 3000, .sum_error = 1})));
}

}  // namespace
}  // namespace tolvex::test
