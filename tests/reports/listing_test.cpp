// The /D listing and the microcode table, called directly with the console
// sent to a file (a non-terminal: blank padding, line breaks after the rules).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "base/console.h"
#include "microcode/microcode_listing.h"
#include "reports/list_components.h"
#include "tests/image/image_fixture.h"

namespace tolvex::test {
namespace {

std::string Capture(const std::function<void()>& body) {
  std::FILE* sink = std::tmpfile();
  ConsoleUse(sink, ConsoleMode{});
  body();
  ConsoleFlush();
  ConsoleUse(stdout, DetectConsoleMode(stdout));
  std::string text;
  std::rewind(sink);
  for (int c; (c = std::fgetc(sink)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(sink);
  return text;
}

// Lists the image in its scratch directory; checks that the image is
// unchanged and that no work file stays behind.
std::string ListingOf(const TestImageSpec& recipe) {
  OpenedImage opened(BuildTestImage(recipe));
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(opened.dir.path);
  CodecState codec;
  const std::string out =
      Capture([&] { ListComponents("bios.bin", opened.image, opened.layout, codec); });
  std::filesystem::current_path(previous);
  EXPECT_EQ(opened.Bytes(), opened.original);
  EXPECT_EQ(ListDirectory(opened.dir.path), std::vector<std::string>{"bios.bin"});
  return out;
}

const std::string kRule(80, '=');
const std::string kUpdateHeading =
    "\n                          ** Micro Code Information **\n"
    "Update ID  CPUID  |  Update ID  CPUID  |  Update ID  CPUID  |  Update ID  CPUID\n"
    "------------------+--------------------+--------------------+-------------------\n";

TEST(ListComponents, WholeListingOfASmallImage) {
  TestImageSpec recipe;
  recipe.modules = {MakeTestModule(0x4080, "VIDEO.ROM", MakeOptionRom(4, 0x1D0F, 0x0042))};
  const std::string expected =
      "\n              ********     bios.bin BIOS component ********\n\n"
      " No. Item-Name         Original-Size   Compressed-Size Original-File-Name \n" +
      kRule +
      "\n"
      "  0. System BIOS       08000h(32.00K)  10000h(64.00K)  SYSBIOS.BIN\n"
      "  1. VGA ROM[1]        00800h(2.00K)   00825h(2.04K)   VIDEO.ROM\n"
      "\n  Total compress code space  = 1E000h(120.00K)\n"
      "  Total compressed code size = 10825h(66.04K)\n"
      "  Remain compress code space = 0D7DBh(53.96K)\n" +
      kUpdateHeading;
  EXPECT_EQ(ListingOf(recipe), expected);
}

TEST(ListComponents, ItemNamesOfModuleIds) {
  struct Case {
    std::uint16_t module_id;
    const char* row;
  };
  const Case cases[] = {
      {0x40A7, "  1. ISA ROM[4]        "}, {0x40A8, "  1. Other(40A8:0000)  "},
      {0x4086, "  1. PCI ROM[A]        "}, {0x402A, "  1. GROUP ROM[ 1]     "},
      {0x4045, "  1. Other(4045:0000)  "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    TestImageSpec recipe;
    recipe.modules = {MakeTestModule(c.module_id, "X.BIN", PatternBytes(16))};
    EXPECT_NE(ListingOf(recipe).find(c.row), std::string::npos);
  }
}

TEST(ListComponents, SizesAndSpaceFigures) {
  struct Case {
    const char* name;
    std::size_t system_bios_data;  // extent = data + 39 with "SYSBIOS.BIN"
    std::vector<TestModule> modules;
    const char* expected;
  };
  const Case cases[] = {
      {"extent_30000_shows_64k", 30000 - 39, {}, "10000h(64.00K)  SYSBIOS.BIN\n"},
      {"extent_70000_shows_its_own", 70000 - 39, {}, "11171h(68.36K)  SYSBIOS.BIN\n"},
      {"erased_chain_leaves_t_minus_system_bios",
       0x8000,
       {},
       "  Remain compress code space = 0E000h(56.00K)\n"},
      {"over_full_area_goes_negative",
       0x8000,
       {MakeTestModule(0x4012, "BIG", PatternBytes(0xE000 + 16 - 31))},
       "  Remain compress code space = FFFFFFF0h(-0.02K)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestImageSpec recipe;
    recipe.system_bios_data = PatternBytes(c.system_bios_data);
    recipe.modules = c.modules;
    recipe.marker_window = 1;
    EXPECT_NE(ListingOf(recipe).find(c.expected), std::string::npos);
  }
}

TEST(ListComponents, RowNumbersAlignRight) {
  TestImageSpec recipe;
  for (int i = 0; i < 10; ++i)
    recipe.modules.push_back(MakeTestModule(0x4012, "M" + std::to_string(i), PatternBytes(40)));
  const std::string out = ListingOf(recipe);
  EXPECT_NE(out.find("\n  9. OEM0 CODE"), std::string::npos);
  EXPECT_NE(out.find("\n 10. OEM0 CODE"), std::string::npos);
}

TEST(ListComponents, WalkStopsWithinSixtyFourBytesOfTheAreaEnd) {
  TestImageSpec recipe;
  // The first module ends 32 bytes before the area end; the second is never read.
  recipe.modules = {MakeTestModule(0x4012, "A", PatternBytes(0xE000 - 32 - 29)),
                    MakeTestModule(0x4013, "B", PatternBytes(4))};
  const std::string out = ListingOf(recipe);
  EXPECT_NE(out.find("  1. OEM0 CODE"), std::string::npos);
  EXPECT_EQ(out.find("  2. "), std::string::npos);
}

TEST(ListComponents, StoredNamesAreMadeHarmless) {
  TestImageSpec recipe;
  recipe.modules = {MakeTestModule(0x4012, std::string("EVIL\x1b[2J\0TAIL", 13), PatternBytes(8)),
                    MakeTestModule(0x4013, std::string(60, 'N'), PatternBytes(8))};
  const std::string out = ListingOf(recipe);
  EXPECT_NE(out.find("EVIL?[2J\n"), std::string::npos);
  // Read in full, and kept on its row past column 80.
  EXPECT_NE(out.find(" " + std::string(60, 'N') + "\n"), std::string::npos);
}

TEST(ListComponents, DamagedChainStopsTheWalk) {
  struct Case {
    const char* name;
    std::uint32_t packed_size;
  };
  const Case cases[] = {{"chain_runs_past_end_of_file", 0x40000}, {"extent_wraps", 0xFFFFFFFE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bad = MakeModuleBytes(MakeTestModule(0x4012, "BAD", PatternBytes(8)));
    bad[7] = static_cast<std::uint8_t>(c.packed_size);
    bad[8] = static_cast<std::uint8_t>(c.packed_size >> 8);
    bad[9] = static_cast<std::uint8_t>(c.packed_size >> 16);
    bad[10] = static_cast<std::uint8_t>(c.packed_size >> 24);
    TestModule raw;
    raw.raw = bad;
    TestImageSpec recipe;
    recipe.modules = {MakeTestModule(0x4000, "LOGO", PatternBytes(8)), raw};
    const std::string out = ListingOf(recipe);
    EXPECT_NE(out.find("  1. "), std::string::npos);
    EXPECT_EQ(out.find("  2. "), std::string::npos);
  }
}

TEST(ListComponents, BootBlockVgaNotice) {
  TestImageSpec recipe;
  recipe.vga_marker_paragraph = 0x1C000;
  recipe.boot_vga_rom = MakeOptionRom(2, 0x1D0F, 0x0007);
  EXPECT_NE(ListingOf(recipe).find("(56.00K)\n\n ****** On Board VGA ROM In BootBlock ******\n\n"),
            std::string::npos);
}

TEST(ListComponents, NoMarkerStillLists) {
  TestImageSpec recipe;
  recipe.marker = false;
  const std::string out = ListingOf(recipe);
  EXPECT_NE(out.find("  Total compress code space  = 0B000h(44.00K)"), std::string::npos);
  EXPECT_NE(out.find(kUpdateHeading), std::string::npos);
}

// --- the microcode table ---

std::string MicrocodeOf(const TestImageSpec& recipe) {
  const std::string out = ListingOf(recipe);
  const auto at = out.find("\n                          ** Micro Code");
  return at == std::string::npos ? out : out.substr(at);
}

TEST(ListMicrocode, FiveUpdatesInTheBootBlock) {
  TestImageSpec recipe;
  recipe.microcode_place = 0xA000;
  for (std::uint8_t i = 1; i <= 5; ++i)
    recipe.boot_microcode.push_back(MakeMicrocodeUpdate(i, 0x0680 + i, i == 2 ? 8 : 3));
  EXPECT_EQ(MicrocodeOf(recipe), kUpdateHeading +
                                     "SLOT1  01   0681  |  MOBILE 02   0682  |  "
                                     "SLOT1  03   0683  |  SLOT1  04   0684\n"
                                     "SLOT1  05   0685  |  ");
}

TEST(ListMicrocode, PackageNames) {
  struct Case {
    std::uint8_t package;
    const char* name;
  };
  const Case cases[] = {{2, "MOBILE"}, {8, "MOBILE"}, {4, "SLOT2 "}, {16, "PPGA  "}, {3, "SLOT1 "}};
  for (const auto& c : cases) {
    const auto block = MakeMicrocodeUpdate(0x3C, 0x0652, c.package);
    const std::string out = Capture([&] { PrintMicrocodeBlock(block, kUpdateFirstColumn); });
    EXPECT_EQ(out, std::string(c.name) + " 3C   0652  |  ");
  }
}

TEST(ListMicrocode, BlockWithZeroDateWordPrintsNothing) {
  auto block = MakeMicrocodeUpdate(0x11, 0x0633);
  // Move the date into the data words so the word sum stays 0.
  block[100] = static_cast<std::uint8_t>(block[100] + block[8]);
  block[8] = 0;
  block[101] = static_cast<std::uint8_t>(block[101] + block[9]);
  block[9] = 0;
  block[102] = static_cast<std::uint8_t>(block[102] + block[10]);
  block[10] = 0;
  block[103] = static_cast<std::uint8_t>(block[103] + block[11]);
  block[11] = 0;
  ASSERT_FALSE(IsUpdateBlock(block));
  int column = 0;
  EXPECT_EQ(Capture([&] { column = PrintMicrocodeBlock(block, 40); }), "");
  EXPECT_EQ(column, 40);
}

TEST(ListMicrocode, BridgeLayoutEntries) {
  TestImageSpec recipe;
  recipe.boot_microcode = {MakeBridgeBlock(0x11223344, 0x55667788, 0x0102, 0x0630),
                           MakeBridgeBlock(0xAABBCCDD, 0x00000001, 0x0003, 0x0681)};
  EXPECT_EQ(MicrocodeOf(recipe),
            "\n                          ** Micro Code Information **\n"
            "    Bridge ID                          |     Bridge ID                         \n"
            " North    South      Update ID  CPUID  |  North    South      Update ID  CPUID \n"
            "---------------------------------------+----------------------------------------\n"
            "11223344 55667788      0102     0630   | AABBCCDD 00000001      0003     0681  \n");
}

TEST(ListMicrocode, ModuleEntriesContinueTheBootBlockRow) {
  TestImageSpec recipe;
  recipe.boot_microcode = {MakeMicrocodeUpdate(0x01, 0x0631), MakeMicrocodeUpdate(0x02, 0x0632)};
  std::vector<std::uint8_t> module;
  for (std::uint8_t i = 3; i <= 5; ++i) {
    const auto block = MakeMicrocodeUpdate(i, 0x0630 + i);
    module.insert(module.end(), block.begin(), block.end());
  }
  recipe.modules = {MakeTestModule(0x4001, "CPUCODE.BIN", module)};
  EXPECT_EQ(MicrocodeOf(recipe), kUpdateHeading +
                                     "SLOT1  01   0631  |  SLOT1  02   0632  |  "
                                     "SLOT1  03   0633  |  SLOT1  04   0634\n"
                                     "SLOT1  05   0635  |  ");
}

}  // namespace
}  // namespace tolvex::test
