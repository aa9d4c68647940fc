// An option ROM file added with /vga, /pci, /isa, /ncr or /btvga is checked
// before it is compressed: a notice per problem of its header, and the add
// goes on; --fix-rom-checksum corrects the sum of the copy that is added.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "tests/modules/tool_fixture.h"
#include "tests/support/option_rom_builder.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Notices are kept in the order printed and without their newline, so a test can compare the whole
// list. The prefix must stand at the very start of a line; the word elsewhere in the output does
// not count.
std::vector<std::string> NoticeLines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("Notice: ", 0) == 0) lines.push_back(line);
  return lines;
}

// The module the add wrote, decoded.
Bytes AddedRom(const ToolFixture& f, std::uint16_t module_id) {
  const Bytes after = f.Image();
  // CheckChangedImage gets the recipe and the bytes from before the run as well, and the modules
  // it returns are searched for the ID. The first match is decoded.
  for (const ChainModule& m : CheckChangedImage(f.recipe, f.before, after))
    if (m.module_id == module_id) return DecodeModuleAt(after, m.offset);
  // ADD_FAILURE does not leave the function, so the caller goes on with an empty ROM. A caller
  // that indexes the result has to check its size first.
  ADD_FAILURE() << "no module " << module_id;
  return {};
}

// The sum is gathered in an unsigned int and cut to its low 8 bits. The caller must keep n within
// the size of bytes.
std::uint8_t Sum(const Bytes& bytes, std::size_t n) {
  return static_cast<std::uint8_t>(std::accumulate(bytes.begin(), bytes.begin() + n, 0u));
}

TEST(RomAddChecks, EachProblemIsANoticeAndTheAddGoesOn) {
  struct Case {
    const char* name;
    std::vector<std::string> words;  // the ROM file is new.rom
    Bytes rom;
    std::vector<std::string> notices;
    std::uint16_t module_id;
  };
  // The size texts follow from 512-byte blocks: 16 blocks declare 8192 bytes where the file has
  // 4096. The two cases with an empty notice list matter as much as the others, since they show
  // that a good ROM, and an ISA ROM without PCI data, are passed in silence.
  const Case cases[] = {
      {"well_formed_vga", {"/vga", "new.rom"}, MakeRom({}), {}, 0x4080},
      {"size_byte_zero",
       {"/pci", "new.rom"},
       MakeRom({.blocks = 0, .file_bytes = 2048}),
       {"Notice: new.rom: size byte: byte 2 (the length in blocks of 512 bytes) is 0; set byte 2 "
        "to the ROM's length in blocks of 512 bytes"},
       0x4086},
      {"size_beyond_the_file",
       {"/vga", "new.rom"},
       MakeRom({.blocks = 16, .file_bytes = 4096}),
       {"Notice: new.rom: size: byte 2 declares 8192 bytes (16 blocks of 512), only 4096 are "
        "there; use the whole ROM, or set byte 2 to its length in blocks of 512 bytes"},
       0x4080},
      {"bad_sum",
       {"/pci", "new.rom"},
       MakeRom({.sum_error = 0x33}),
       {"Notice: new.rom: checksum: the 8-bit sum of its 2048 bytes is 33h, not 00h; give "
        "--fix-rom-checksum to correct the ROM's last byte"},
       0x4086},
      {"vga_without_pci_data",
       {"/vga", "new.rom"},
       MakeRom({.pci_data = false}),
       {"Notice: new.rom: PCI data structure: no \"PCIR\" inside the ROM at 001Ch, where the "
        "word at 18h points; use a ROM made for the PCI device (without one it is matched to no "
        "device)"},
       0x4080},
      {"ncr_file_is_a_pci_rom",
       {"/ncr", "new.rom"},
       MakeRom({.pci_data = false}),
       {"Notice: new.rom: PCI data structure: no \"PCIR\" inside the ROM at 001Ch, where the "
        "word at 18h points; use a ROM made for the PCI device (without one it is matched to no "
        "device)"},
       0x4086},
      {"vga_of_another_class",
       {"/vga", "new.rom"},
       MakeRom({.class_code = 0x020000}),
       {"Notice: new.rom: class code: the class code is 020000h, not a display controller (03h); "
        "add it with /pci, or use the VGA ROM of the display controller"},
       0x4080},
      {"isa_rom_needs_no_pci_data",
       {"/isa", "new.rom", "C800:0"},
       MakeRom({.pci_data = false}),
       {},
       0x40A0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolFixture f;
    f.Build();
    f.Put("new.rom", c.rom);
    const ToolRun run = f.Run(c.words);
    // A notice does not alter the exit status.
    EXPECT_EQ(run.exit_status, 0) << run.out;
    // The whole list is compared, so an extra notice fails the case just as a missing one does.
    EXPECT_EQ(NoticeLines(run.out), c.notices) << run.out;
    // Before the compression, which prints "Adding".
    if (!c.notices.empty()) {
      EXPECT_LT(run.out.find("Notice: "), run.out.find("Adding new.rom"));
    }
    // Without --fix-rom-checksum a wrong size byte or sum goes into the image unchanged.
    EXPECT_EQ(AddedRom(f, c.module_id), c.rom) << "the file as it is";
    EXPECT_EQ(ReadFileBytes(f.dir / "new.rom"), c.rom);
  }
}

TEST(RomAddChecks, FixRomChecksumCorrectsTheCopyThatIsAdded) {
  ToolFixture f;
  f.Build();
  // The 4 blocks cover 2048 of the 2500 bytes, which leaves 452 beyond the declared size. The byte
  // to correct is therefore at 2047 (07FFh), not at the end of the file.
  const Bytes rom = MakeRom({.blocks = 4, .file_bytes = 2500, .sum_error = 0x21});
  f.Put("new.rom", rom);
  // RunIn takes the whole command line, so the option can stand before the image name.
  const ToolRun run = RunIn(f.dir, {"--fix-rom-checksum", kImageName, "/vga", "new.rom"});
  EXPECT_EQ(run.exit_status, 0) << run.out;
  char expected[200];
  // The cast keeps the new value within a byte when the subtraction goes below zero: 10h - 21h
  // becomes EFh. The text is cut at 199 characters, so a longer message needs a larger buffer.
  std::snprintf(expected, sizeof expected,
                "Notice: new.rom: checksum: the 8-bit sum of its 2048 bytes is 21h, not 00h; "
                "--fix-rom-checksum: byte 07FFh of the copy that is added changed from %02Xh to "
                "%02Xh (new.rom itself stays as it is)",
                rom[2047], static_cast<std::uint8_t>(rom[2047] - 0x21));
  EXPECT_EQ(NoticeLines(run.out), std::vector<std::string>{expected});
  const Bytes added = AddedRom(f, 0x4080);
  // The size is asserted because the lines below read byte 2047.
  ASSERT_EQ(added.size(), rom.size()) << "the bytes past the size go in as well";
  EXPECT_EQ(Sum(added, 2048), 0);
  // The corrected byte is taken over from the added copy, so this comparison proves that nothing
  // else moved; the sum above proves that the byte itself is right.
  Bytes expected_bytes = rom;
  expected_bytes[2047] = added[2047];
  EXPECT_EQ(added, expected_bytes) << "only the last byte within the size changes";
  EXPECT_EQ(ReadFileBytes(f.dir / "new.rom"), rom) << "the user's file stays";
  EXPECT_FALSE(std::filesystem::exists(f.dir / "FILE_TEM.STV")) << "the copy is removed";
}

// The ISA add refuses a ROM whose sum is not 0, as it always did; the
// corrected copy goes in.
TEST(RomAddChecks, FixRomChecksumLetsAnIsaRomIn) {
  // With no PCI data expected of an ISA ROM, the sum is the one problem left, hence the single
  // notice below.
  const Bytes rom = MakeRom({.blocks = 2, .pci_data = false, .sum_error = 0x40});
  {
    // The refused add has a fixture of its own, so the corrected one starts from a freshly built
    // image.
    ToolFixture f;
    f.Build();
    f.Put("isa.rom", rom);
    const ToolRun run = f.Run({"/isa", "isa.rom", "D000:0"});
    EXPECT_EQ(NoticeLines(run.out).size(), 1u) << run.out;
    EXPECT_NE(run.out.find("CAUTION: isa.rom file is not BIOS ROM"), std::string::npos);
    EXPECT_EQ(f.Image(), f.before);
  }
  ToolFixture f;
  f.Build();
  f.Put("isa.rom", rom);
  const ToolRun run = RunIn(f.dir, {"--fix-rom-checksum", kImageName, "/isa", "isa.rom", "D000:0"});
  // The caution must be gone, which shows that the ISA check reads the corrected copy and not the
  // user's file.
  EXPECT_EQ(run.out.find("CAUTION"), std::string::npos) << run.out;
  const Bytes added = AddedRom(f, 0x40A0);
  // Two blocks of 512 bytes make the 1024 that have to sum to 0.
  EXPECT_EQ(Sum(added, 1024), 0);
  EXPECT_EQ(ReadFileBytes(f.dir / "isa.rom"), rom);
}

TEST(RomAddChecks, FixRomChecksumInADryRunIsReportedOnly) {
  ToolFixture f;
  f.Build();
  const Bytes rom = MakeRom({.sum_error = 0x01});
  f.Put("new.rom", rom);
  const ToolRun run =
      RunIn(f.dir, {"--dry-run", "--fix-rom-checksum", kImageName, "/pci", "new.rom"});
  EXPECT_EQ(run.exit_status, 0);
  // Asserted, since the next check takes the first element.
  ASSERT_EQ(NoticeLines(run.out).size(), 1u) << run.out;
  // The wording differs from a real run, which says "changed from".
  EXPECT_NE(NoticeLines(run.out)[0].find("byte 07FFh of the copy that is added would change from"),
            std::string::npos);
  EXPECT_EQ(f.Image(), f.before);
  EXPECT_EQ(ReadFileBytes(f.dir / "new.rom"), rom);
}

TEST(RomAddChecks, FixRomChecksumOfABootBlockRom) {
  ToolFixture f;
  // This add puts the ROM into the boot block as plain bytes, so the test reads them straight from
  // the image instead of going through AddedRom.
  f.recipe.size = kSize1M;
  f.recipe.first_module = 0x80000;
  f.recipe.page_word = 0xF00E;
  f.recipe.vga_marker_paragraph = 0x18000;
  f.Build();
  const Bytes rom = MakeRom({.blocks = 8, .sum_error = 0x7F});
  f.Put("vga.rom", rom);
  const ToolRun run = RunIn(f.dir, {"--fix-rom-checksum", kImageName, "/btvga", "vga.rom"});
  EXPECT_NE(run.out.find("Success"), std::string::npos) << run.out;
  ASSERT_EQ(NoticeLines(run.out).size(), 1u) << run.out;
  const Bytes after = f.Image();
  // The marker's offset counts from the start of the last 128 KB, and the ROM begins 16 bytes
  // after it: 100000h - 20000h + 18010h = F8010h.
  const std::size_t at = kSize1M - 0x20000 + 0x18010;
  const Bytes placed(after.begin() + at, after.begin() + at + rom.size());
  EXPECT_EQ(Sum(placed, rom.size()), 0);
  // The last byte is left out because it is the one corrected; the sum above covers it.
  EXPECT_TRUE(std::equal(rom.begin(), rom.end() - 1, placed.begin()));
  EXPECT_EQ(ReadFileBytes(f.dir / "vga.rom"), rom);
}

TEST(RomAddChecks, NoticesAreTheMessageOfTheResultInJson) {
  ToolFixture f;
  f.Build();
  f.Put("new.rom", MakeRom({.class_code = 0x020000}));
  const ToolRun run = RunIn(f.dir, {"--json", kImageName, "/vga", "new.rom"});
  const nlohmann::json doc = nlohmann::json::parse(run.out);
  const nlohmann::json& result = doc["results"][0];
  EXPECT_EQ(result["ok"], true);
  // Only the start of the message is compared, so the advice after the class code may be reworded
  // without breaking this test.
  EXPECT_EQ(result["message"].get<std::string>().rfind("Notice: new.rom: class code: ", 0), 0u)
      << result;
}

// The example of the README and the manual page, on the bundled sample.
TEST(RomAddChecks, ExampleOnTheBundledSample) {
  ScratchDir dir;
  const auto sample = std::filesystem::path(TOLVEX_SOURCE_DIR) / "samples" / "sample.bin";
  // The sample is copied under the same relative path, so that the output names samples/sample.bin
  // while the source tree stays untouched.
  std::filesystem::create_directory(dir / "samples");
  std::filesystem::copy_file(sample, dir / "samples" / "sample.bin");
  const ToolRun extract =
      RunIn(dir, {"--slot", "1", "--output", "video.rom", "samples/sample.bin", "/vga", "extract"});
  ASSERT_EQ(extract.exit_status, 0) << extract.out;
  Bytes rom = ReadFileBytes(dir / "video.rom");
  ASSERT_GT(rom.size(), 100u);
  // Clearing one byte spoils the sum. The correction expected below takes the surplus from the
  // last byte: 68h - 2Dh = 3Bh, at 7FFFh because the ROM has 32768 bytes.
  rom[100] = 0;
  WriteFileBytes(dir / "video.rom", rom);
  const ToolRun run =
      RunIn(dir, {"--dry-run", "--fix-rom-checksum", "samples/sample.bin", "/vga", "video.rom"});
  EXPECT_EQ(run.exit_status, 0);
  // The output is compared in full, banner included. The percentage and the count of changed bytes
  // depend on how the ROM is packed, so a change to the compressor or to the sample alters this
  // text, and the README and manual page with it.
  EXPECT_EQ(run.out,
            "TOLVEX V2.15  (C) tolvex developers\n"
            "Notice: video.rom: checksum: the 8-bit sum of its 32768 bytes is 2Dh, not 00h; "
            "--fix-rom-checksum: byte 7FFFh of the copy that is added would change from 68h to "
            "3Bh (video.rom itself stays as it is)\n"
            "Adding video.rom  2.6%\n"
            "Dry run: samples/sample.bin was not changed (3250 bytes would change)\n");
  EXPECT_EQ(ReadFileBytes(dir / "samples" / "sample.bin"), ReadFileBytes(sample));
}

}  // namespace
}  // namespace tolvex::test
