// The image shapes the seeds cover, made by the test-image builder: every
// size, the marker in either window, the checksum block erased, tagged or
// boot code, banked images, no marker, no System BIOS, microcode in the boot
// block and as a module, a boot-block VGA ROM, stored and packed modules,
// modules that decode to nothing.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_image.h"

namespace tolvex::fuzz_seeds {

using namespace tolvex::test;

inline std::vector<std::uint8_t> Microcode() {
  std::vector<std::uint8_t> bytes;
  for (auto block : {MakeMicrocodeUpdate(0x11, 0x0652), MakeMicrocodeUpdate(0x24, 0x0665, 4),
                     MakeBridgeBlock(0x71908086, 0x71108086, 0x0A, 0x0681)})
    bytes.insert(bytes.end(), block.begin(), block.end());
  return bytes;
}

inline std::vector<std::pair<std::string, TestImageSpec>> ImageShapes() {
  std::vector<std::pair<std::string, TestImageSpec>> shapes;
  auto add = [&](std::string name, TestImageSpec recipe) { shapes.emplace_back(name, recipe); };

  TestImageSpec plain;
  plain.system_bios_data = PatternBytes(0x2000, 3);
  plain.modules = {MakeTestModule(0x4080, "VIDEO.ROM", MakeOptionRom(8, 0x1D0F, 0x7A21), true),
                   MakeTestModule(0x4012, "OEM.BIN", PatternBytes(0x300, 7))};
  plain.checksums = true;
  add("128k-plain", plain);

  TestImageSpec full = plain;
  full.size = kSize256K;
  full.compress_system_bios = true;
  full.modules.push_back(MakeTestModule(0x4001, "CPUCODE.BIN", Microcode(), true));
  full.modules.push_back(MakeTestModule(0x4000, "LOGO.BMP", PatternBytes(0x800, 9), true));
  full.modules.push_back(
      MakeTestModule(0x4086, "SCSI.ROM", MakeOptionRom(4, 0x1000, 0x0001), true));
  full.modules.push_back(MakeTestModule(0x40A0, "ISA.ROM", MakeOptionRom(2, 0, 0), false));
  full.boot_microcode = {MakeMicrocodeUpdate(0x08, 0x0633, 2), MakeMicrocodeUpdate(0x0A, 0x0634)};
  full.area_end_word = 0xC000;
  full.block_word = 0xC000;
  full.flags = 2;
  add("256k-block-microcode", full);

  TestImageSpec imd = full;
  imd.block_page = BlockPage::kImd;
  add("256k-imd-block", imd);

  TestImageSpec code = full;
  code.block_page = BlockPage::kCode;
  add("256k-code-block", code);

  TestImageSpec window0 = plain;
  window0.marker_window = 0;
  window0.marker_offset = 0xF800;
  add("128k-marker-window0", window0);

  TestImageSpec vga = plain;
  vga.size = kSize512K;
  vga.vga_marker_paragraph = 0x10000;
  vga.boot_vga_rom = MakeOptionRom(16, 0x5333, 0x8811);
  vga.page_word = 0xF00C;  // a banked image
  add("512k-banked-boot-vga", vga);

  TestImageSpec large = full;
  large.size = kSize1M;
  large.page_word = 0xE00E;
  add("1m-banked", large);

  TestImageSpec none = plain;
  none.marker = false;
  add("128k-no-marker", none);

  TestImageSpec bare = plain;
  bare.system_bios = false;
  add("128k-no-system-bios", bare);

  TestImageSpec pointer = plain;
  pointer.microcode_pointer = 0xFFF0;  // a table that runs off the window
  add("128k-bad-microcode-pointer", pointer);

  TestImageSpec empty = plain;  // modules that decode to nothing, stored and packed
  empty.modules = {MakeTestModule(0x4012, "EMPTY.BIN", {}),
                   MakeTestModule(0x4013, "PACKED.BIN", {}, true)};
  add("128k-empty-modules", empty);
  return shapes;
}

}  // namespace tolvex::fuzz_seeds
