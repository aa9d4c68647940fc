// Writes the 512 KB image the page's figures are measured on, with the
// project's test-image builder: a large System BIOS and a chain of option
// ROMs, a logo (converted from the given BMP), microcode and OEM code.
//   page-bench-image LOGO.bmp OUTPUT
#include <cstdio>
#include <string>
#include <vector>

#include "modules/convert/convert_bitmap.h"
#include "tests/support/option_rom_builder.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_image.h"

int main(int argc, char** argv) {
  using namespace tolvex::test;
  if (argc != 3) {
    std::fprintf(stderr, "usage: page-bench-image LOGO.bmp OUTPUT\n");
    return 2;
  }
  std::vector<std::uint8_t> logo;
  if (!tolvex::ConvertBitmap(ReadFileBytes(argv[1]), argv[1], logo, tolvex::BitmapMode::kLogo, 0)) {
    std::fprintf(stderr, "page-bench-image: %s was refused\n", argv[1]);
    return 1;
  }
  TestImageSpec recipe;
  recipe.size = kSize512K;
  recipe.system_bios_data = PatternBytes(0x20000, 0x21);
  recipe.compress_system_bios = true;
  recipe.modules.push_back(
      MakeTestModule(0x4080, "VIDEO.ROM", MakeOptionRom(128, 0x1D0F, 0x7A21), true));
  recipe.modules.push_back(MakeTestModule(0x4000, "SPLASH.BMP", logo, true));
  std::vector<std::uint8_t> microcode;
  for (auto block : {MakeMicrocodeUpdate(0x11, 0x0652), MakeMicrocodeUpdate(0x24, 0x0665, 4)})
    microcode.insert(microcode.end(), block.begin(), block.end());
  recipe.modules.push_back(MakeTestModule(0x4001, "CPUCODE.BIN", microcode, true));
  for (int i = 0; i < 4; ++i)
    recipe.modules.push_back(
        MakeTestModule(static_cast<std::uint16_t>(0x4012 + i), "OEM" + std::to_string(i) + ".BIN",
                       PatternBytes(0x6000, static_cast<std::uint8_t>(0x61 + i)), true));
  for (int i = 0; i < 4; ++i)
    recipe.modules.push_back(
        MakeTestModule(static_cast<std::uint16_t>(0x4086 + i), "NIC" + std::to_string(i) + ".ROM",
                       MakeRom({.blocks = 48,
                                .vendor = 0x1D0F,
                                .device = static_cast<std::uint16_t>(0x3C50 + i),
                                .class_code = 0x020000,
                                .fill_seed = static_cast<std::uint8_t>(7 + i)}),
                       true));
  recipe.boot_microcode = {MakeMicrocodeUpdate(0x08, 0x0633, 2), MakeMicrocodeUpdate(0x0A, 0x0634)};
  recipe.area_end_word = 0xC000;
  recipe.block_word = 0xC000;
  recipe.flags = 2;
  recipe.checksums = true;
  WriteFileBytes(argv[2], BuildTestImage(recipe));
  return 0;
}
