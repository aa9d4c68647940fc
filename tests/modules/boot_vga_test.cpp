// The boot-block VGA ROM of banked images.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/modules/tool_fixture.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// These tests put a VGA option ROM into the boot block of a 1 MB image and check which bytes the
// tool changes. The room starts 16 bytes after a marker paragraph and ends at kAreaEnd, both
// counted from kTopBase. BankedSpec sets the marker, and RoomRules then compares the room, the
// rest of the image and the printed message for ROMs around the size limit.
constexpr std::uint32_t kTopBase = kSize1M - 0x20000;
constexpr std::uint32_t kAreaEnd = 0x1E000;  // from top_base

TestImageSpec BankedSpec(std::optional<std::uint32_t> vga_marker) {
  TestImageSpec recipe;
  recipe.size = kSize1M;
  recipe.first_module = 0x80000;
  recipe.page_word = 0xF00E;
  recipe.vga_marker_paragraph = vga_marker;
  return recipe;
}

struct BootCase {
  const char* name;
  std::optional<std::uint32_t> marker;  // "BtBkVgaRom" paragraph, from top_base
  std::size_t blocks;                   // ROM byte 2
  std::size_t file_bytes;               // bytes of the ROM file
  bool added;
  const char* message;
};

TEST(BootBlockVga, RoomRules) {
  // With the marker at 18000h the room runs from 18010h to 1E000h, 24560 bytes. 2Fh blocks are
  // 24064 bytes and fit; 30h blocks are 24576, 16 too many. A marker one paragraph lower gives
  // exactly those 16 bytes.
  const BootCase cases[] = {
      {"fits_and_erases_the_rest", 0x18000, 0x2F, 0x2F * 512, true, "Success\n"},
      {"fills_the_room_exactly", 0x17FF0, 0x30, 0x30 * 512, true, "Success\n"},
      {"too_large_by_one_block", 0x18000, 0x30, 0x30 * 512, false,
       "bios.bin have not enough space for adding ROM.\n\n"},
      {"short_file_padded_with_erased_bytes", 0x18000, 0x10, 4096, true, "Success\n"},
      {"no_marker_paragraph", std::nullopt, 0x10, 0x10 * 512, false, ""},
  };
  for (const BootCase& c : cases) {
    SCOPED_TRACE(c.name);
    ToolFixture f;
    f.recipe = BankedSpec(c.marker);
    f.Build();
    Bytes rom = MakeOptionRom(c.blocks, 0x1D0F, 0x0505);
    // Cuts the short case to 4096 bytes while its byte 2 still claims 10h blocks, or 8192 bytes.
    rom.resize(c.file_bytes);
    f.Put("vga.rom", rom);
    const ToolRun run = f.Run({"/btvga", "vga.rom"});
    // Without /err a refusal still exits with 0, so only the message and the image tell the cases
    // apart. The zero-block test passes /err and expects 1.
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
    const Bytes after = f.Image();
    if (!c.added) {
      EXPECT_EQ(after, f.before);
      EXPECT_EQ(run.out.find("Adding"), std::string::npos) << run.out;
      continue;
    }
    EXPECT_NE(run.out.find("Adding vga.rom into BootBlock ..... Success\n"), std::string::npos);
    // The marker may be dereferenced here because the case without one is not added and has left
    // the loop above. 18000h gives a start of F8010h in the image.
    const std::uint32_t start = kTopBase + *c.marker + 16;
    const std::uint32_t end = kTopBase + kAreaEnd;
    EXPECT_TRUE(std::equal(rom.begin(), rom.end(), after.begin() + start));
    // Starts at the end of the file's bytes, not at the size the ROM claims, so a short file must
    // be followed by erased bytes.
    EXPECT_TRUE(std::all_of(after.begin() + start + rom.size(), after.begin() + end,
                            [](std::uint8_t b) { return b == 0xFF; }));
    // Outside the room only the checksum places may change.
    std::size_t changed = 0;
    for (std::uint32_t i = 0; i < after.size(); ++i)
      if ((i < start || i >= end) && after[i] != f.before[i]) ++changed;
    EXPECT_LE(changed, 4u);
  }
}

TEST(BootBlockVga, RomOfZeroBlocksIsNoVgaBios) {
  ToolFixture f;
  f.recipe = BankedSpec(0x18000);
  f.Build();
  Bytes rom = MakeOptionRom(4, 0x1D0F, 0x0505);
  rom[2] = 0;
  f.Put("vga.rom", rom);
  const ToolRun run = f.Run({"/btvga", "vga.rom", "/err"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.out.find("The ROM Not VGA BIOS\n\n"), std::string::npos) << run.out;
  EXPECT_EQ(f.Image(), f.before);
}

}  // namespace
}  // namespace tolvex::test
