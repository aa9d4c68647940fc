// Where LocateLayout finds the chain, the area end and the checksum places.
#include "image/layout.h"

#include <gtest/gtest.h>

#include <functional>

#include "image/chain.h"
#include "tests/image/image_fixture.h"

namespace tolvex::test {
namespace {

// A table pairs image shapes with the places LocateLayout must report for them. OpenedImage calls
// LocateLayout in its constructor, so a recipe or its bytes must be complete before the image is
// opened. The remaining tests cover the flag bits, a marker cut by a window boundary, the search
// for the boot block's VGA slot, the size arithmetic of the module chain and the cleaning of
// stored names for display.
struct LayoutCase {
  const char* name;
  std::function<void(TestImageSpec&)> shape;
  std::uint32_t chain_start;
  std::uint32_t area_end;
  std::uint32_t checksum_page;
  std::uint32_t checksum_block;
  bool banked;
  bool writable;
};

void WorkedExample(TestImageSpec& recipe) {
  recipe.system_bios_name = "ORIGBIOS.BIN";  // header_size 0x25
  // F000h bytes of data plus the 25h header and 3 more give F028h, which the system BIOS extent
  // raises to 10000h, the chain start expected below.
  recipe.system_bios_data = PatternBytes(0xF000, 9);
}

const LayoutCase kLayoutCases[] = {
    {"worked_example", WorkedExample, 0x10000, 0x1E000, 0x1F000, 0x14000, false, true},
    {"marker_in_window_0",
     [](TestImageSpec& s) {
       WorkedExample(s);
       s.marker_window = 0;
       s.marker_offset = 0xF800;
       s.microcode_place = 0xF900;
     },
     // The area then ends below the chain: listed, never written.
     0x10000, 0xE000, 0xF000, 0x4000, false, false},
    {"bank_bits_ignored_on_small_image", [](TestImageSpec& s) { s.page_word = 0xE123; }, 0x10000,
     0x1E000, 0x1E000, 0x14000, false, true},
    {"banked_1m_page_f00e",
     [](TestImageSpec& s) {
       s.size = kSize1M;
       s.first_module = 0x80000;
       // The low digit selects bank Eh and the high digit the page in it: E0000h + F000h = EF000h.
       // On the small image above, the low bits of E123h are ignored and the page is 1E000h.
       s.page_word = 0xF00E;
     },
     0x90000, 0xFE000, 0xEF000, 0xF4000, true, true},
    {"bank_before_start_of_file_is_no_bank",
     [](TestImageSpec& s) {
       s.size = kSize512K;
       // Bank 3 would lie at 30000h, below the 80000h where a 512 KB image begins in a 1 MB space.
       // The page is therefore taken from the last window, 7F000h.
       s.page_word = 0xF003;
     },
     0x10000, 0x7E000, 0x7F000, 0x74000, false, true},
    {"no_system_bios_256k",
     [](TestImageSpec& s) {
       s.size = kSize256K;
       // With no system BIOS the chain begins at 0 and the area ends at 20000h, where the top 128
       // KB start. This shape stays writable, unlike the 128 KB and 512 KB ones.
       s.system_bios = false;
       s.modules = {MakeTestModule(0x4080, "V.ROM", MakeOptionRom(2, 1, 2))};
     },
     0, 0x20000, 0x3F000, 0x34000, false, true},
    {"no_system_bios_128k_is_damaged", [](TestImageSpec& s) { s.system_bios = false; }, 0, 0,
     0x1F000, 0x14000, false, false},
    {"system_bios_extent_exactly_10000",
     [](TestImageSpec& s) { s.system_bios_data = PatternBytes(0x10000 - 39, 2); }, 0x10001, 0x1E000,
     0x1F000, 0x14000, false, true},
    {"no_marker", [](TestImageSpec& s) { s.marker = false; }, 0x10000, 0xB000, 0, 0, false, false},
    {"large_image_without_lh",
     [](TestImageSpec& s) {
       s.size = kSize512K;
       s.system_bios = false;
     },
     0, 0x7E000, 0x7F000, 0x74000, false, false},
};

TEST(LocateLayout, FindsThePlacesOfEachImageShape) {
  for (const auto& c : kLayoutCases) {
    SCOPED_TRACE(c.name);
    TestImageSpec recipe;
    c.shape(recipe);
    OpenedImage opened(BuildTestImage(recipe));
    const ImageLayout& l = opened.layout;
    EXPECT_EQ(l.file_size, recipe.size);
    EXPECT_EQ(l.top_base, recipe.size - 0x20000);
    EXPECT_EQ(l.marker_found, recipe.marker);
    EXPECT_EQ(l.chain_start, c.chain_start);
    EXPECT_EQ(l.area_end, c.area_end);
    // Without a marker the checksum fields of the row are mere fillers and are not compared. The
    // chain start and the area end still are.
    if (recipe.marker) {
      EXPECT_EQ(l.checksum_page, c.checksum_page);
      EXPECT_EQ(l.checksum_block, c.checksum_block);
      EXPECT_EQ(l.marker_window, recipe.marker_window);
    }
    EXPECT_EQ(l.banked_image, c.banked);
    EXPECT_EQ(l.writable, c.writable) << l.problem;
    // A problem text must be present exactly when the image is not writable.
    EXPECT_EQ(l.problem.empty(), c.writable) << l.problem;
  }
}

TEST(LocateLayout, ReadsFlagsAndLogoOptions) {
  TestImageSpec recipe;
  recipe.flags = 0x02;
  recipe.logo_options = 0x5C;
  OpenedImage opened(BuildTestImage(recipe));
  EXPECT_TRUE(opened.layout.block_flag);
  EXPECT_EQ(opened.layout.logo_options, 0x5C);
  // FDh is every bit except bit 1, so no other bit may switch the block flag on.
  recipe.flags = 0xFD;
  OpenedImage other(BuildTestImage(recipe));
  EXPECT_FALSE(other.layout.block_flag);
}

TEST(LocateLayout, MarkerStraddlingTheWindowsIsNotFound) {
  TestImageSpec recipe;
  recipe.marker_window = 0;
  // The six marker bytes would fill FFFDh to 10002h, three on each side of the window boundary.
  recipe.marker_offset = 0xFFFD;
  OpenedImage opened(BuildTestImage(recipe));
  EXPECT_FALSE(opened.layout.marker_found);
  EXPECT_FALSE(opened.layout.writable);
}

TEST(FindBootBlockVgaSlot, FindsTheParagraphAfterTheMarker) {
  struct Case {
    const char* name;
    std::optional<std::uint32_t> paragraph;
    bool with_rom;
    std::uint32_t slot;
    bool present;
    bool signature_at_1e010 = false;  // 55 AA in the paragraph after the last one examined
  };
  // The ROM test reads the paragraph after the last one examined, slot or not.
  const Case cases[] = {
      {"slot_with_rom", 0x1C000, true, 0x1C010, true},
      {"slot_without_rom", 0x1C000, false, 0x1C010, false},
      {"marker_at_1e000_is_no_slot", 0x1E000, true, kNoVgaSlot, true},
      {"no_marker", std::nullopt, false, kNoVgaSlot, false},
      {"no_marker_rom_test_reads_paragraph_1e010", std::nullopt, false, kNoVgaSlot, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestImageSpec recipe;
    recipe.vga_marker_paragraph = c.paragraph;
    if (c.with_rom) recipe.boot_vga_rom = MakeOptionRom(1, 0x1D0F, 0x0003);
    auto bytes = BuildTestImage(recipe);
    // Patched before the image is opened, since the fixture copies the bytes to disk and reads the
    // layout at once.
    if (c.signature_at_1e010) {
      bytes[0x1E010] = 0x55;
      bytes[0x1E011] = 0xAA;
    }
    OpenedImage opened(std::move(bytes));
    const VgaSlot slot = FindBootBlockVgaSlot(opened.image, 0, true);
    // Offset and rom_present are separate answers: two cases report a ROM although there is no
    // slot, so rom_present alone must not be used to choose a place to write.
    EXPECT_EQ(slot.offset, c.slot);
    EXPECT_EQ(slot.rom_present, c.present);
  }
}

TEST(Chain, ExtentsAndErasedHeaders) {
  // Extent is data plus header plus 3: F000h + 25h + 3 = F028h.
  EXPECT_EQ(ModuleExtent(0xF000, 0x25), 0xF028u);
  // The sum does not fit in 32 bits, so there is no extent, rather than a small wrapped one.
  EXPECT_EQ(ModuleExtent(0xFFFFFFFF, 0x25), std::nullopt);
  EXPECT_EQ(SystemBiosExtent(0xF000, 0x25), 0x10000u);
  // Data, header and the 3 bytes make exactly 10000h here, and the result is one byte more, not
  // 10000h as for the shorter module above.
  EXPECT_EQ(SystemBiosExtent(0x10000 - 39, 36), 0x10001u);
  TestImageSpec recipe;
  OpenedImage opened(BuildTestImage(recipe));
  const ChainEntry end = ReadChainEntry(opened.image, 0x10000);
  EXPECT_TRUE(end.erased);
  // 16 bytes are left in the 128 KB file at this offset, too few for a header.
  const ChainEntry past_file = ReadChainEntry(opened.image, 0x1FFF0);
  EXPECT_TRUE(past_file.erased) << "a short read is erased flash";
  EXPECT_EQ(PrintableName(std::string("A\x1b[2J\x7f", 6)), "A?[2J?");
}

// Bytes 80h to 9Fh are replaced for a terminal and kept in a file, while ESC, BEL and DEL become
// question marks in both. A0h and above pass through unchanged.
TEST(Chain, StoredNamesOnATerminalLoseTheirC1Controls) {
  struct Case {
    std::string name;
    bool terminal;
    std::string shown;
  };
  // The literals are split after \x9b because a hex escape takes in every hex digit that follows,
  // and the 2 would become part of it.
  const Case cases[] = {
      {"\x9b"
       "2J",
       true, "?2J"},  // CSI: clear the screen
      {"\x9b"
       "2J",
       false,
       "\x9b"
       "2J"},  // a file keeps the byte
      {"\x7f\x80\x9f\xa0\xff", true, "???\xa0\xff"},
      {"\x7f\x80\x9f\xa0\xff", false, "?\x80\x9f\xa0\xff"},
      {"\x1b\x07", false, "??"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + (c.terminal ? " on a terminal" : " in a file"));
    EXPECT_EQ(PrintableName(c.name, c.terminal), c.shown);
  }
}

}  // namespace
}  // namespace tolvex::test
