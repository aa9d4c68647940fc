// Writes the bundled sample image: a 256 KB image with a System BIOS module
// (its BIOS ID string at its place), a VGA ROM, a 16-colour logo, a microcode
// module, an OEM module, a network card's PCI ROM and microcode updates in
// the boot block, with its checksums in place. With --updates, writes the
// bundled package of microcode updates for that image instead; with --logo,
// the 16-colour BMP its logo is made of.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "modules/convert/convert_bitmap.h"
#include "tests/modules/convert/bmp_fixture.h"
#include "tests/support/convert_files.h"
#include "tests/support/microcode_builder.h"
#include "tests/support/option_rom_builder.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_image.h"

namespace tolvex::test {
namespace {

// A 128 x 64 picture in 16 colours: a white frame on black around diagonal
// bands of the 14 other colours, so that every palette entry is drawn.
std::vector<std::uint8_t> SampleLogoBmp() {
  BmpSpec bmp;
  bmp.width = 128;
  bmp.height = 64;
  bmp.bits = 4;
  // Blue, green, red: black, a wheel of 14 hues, white.
  bmp.colours = {{0, 0, 0, 0},     {0, 0, 255, 0},   {0, 110, 255, 0}, {0, 200, 255, 0},
                 {0, 255, 200, 0}, {0, 255, 90, 0},  {60, 255, 0, 0},  {160, 255, 0, 0},
                 {255, 230, 0, 0}, {255, 140, 0, 0}, {255, 40, 0, 0},  {255, 0, 120, 0},
                 {200, 0, 220, 0}, {120, 0, 160, 0}, {80, 80, 120, 0}, {255, 255, 255, 0}};
  for (std::uint32_t y = 0; y < bmp.height; ++y)
    for (std::uint32_t x = 0; x < bmp.width; ++x) {
      const bool frame = x < 3 || y < 3 || x >= bmp.width - 3 || y >= bmp.height - 3;
      const bool margin = x < 6 || y < 6 || x >= bmp.width - 6 || y >= bmp.height - 6;
      bmp.pixels.push_back(frame    ? 15
                           : margin ? 0
                                    : static_cast<std::uint8_t>(1 + (x + y) / 8 % 14));
    }
  return MakeBmp(bmp);
}

// The logo as tolvex's own conversion makes it from that picture.
std::vector<std::uint8_t> SampleLogo() {
  ScratchDir dir;
  WriteFileBytes(dir / "logo.bmp", SampleLogoBmp());
  if (!ConvertBitmapFile((dir / "logo.bmp").string(), (dir / "logo.bin").string(),
                         BitmapMode::kLogo, 0)) {
    std::fprintf(stderr, "make-sample: the sample logo was refused\n");
    std::exit(1);
  }
  return ReadFileBytes(dir / "logo.bin");
}

// A System BIOS of 128 KB, as the family's boards have, with the BIOS ID
// string and the BIOS date where they keep them.
std::vector<std::uint8_t> SampleSystemBios() {
  constexpr std::size_t kSize = 0x20000;
  constexpr std::size_t kIdPlace = 0x1EC71;
  constexpr std::size_t kDateFromEnd = 11;
  constexpr char kId[] = "07/04/2027-TOLVEX-SAMPLE-00";  // with its 0 byte
  constexpr char kDate[] = "07/04/27";
  std::vector<std::uint8_t> data = PatternBytes(kSize, 0x21);
  std::copy(std::begin(kId), std::end(kId), data.begin() + kIdPlace);
  std::copy(kDate, kDate + 8, data.end() - kDateFromEnd);
  return data;
}

}  // namespace
}  // namespace tolvex::test

int main(int argc, char** argv) {
  using namespace tolvex::test;
  if (argc == 3 && std::string(argv[1]) == "--updates") {
    // A newer revision for the sample's 0665 processor, and a processor the
    // sample has no update for.
    WriteFileBytes(argv[2],
                   JoinUpdates({MakeUpdate({.cpuid = 0x0665, .flags = 0x04, .revision = 0x125}),
                                MakeUpdate({.cpuid = 0x0A51, .flags = 0x10, .revision = 0x05})}));
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--logo") {
    WriteFileBytes(argv[2], SampleLogoBmp());
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr,
                 "usage: make-sample OUTPUT\n       make-sample --updates OUTPUT\n"
                 "       make-sample --logo OUTPUT\n");
    return 2;
  }
  TestImageSpec recipe;
  recipe.size = kSize256K;
  recipe.system_bios_data = SampleSystemBios();
  recipe.compress_system_bios = true;
  recipe.modules.push_back(
      MakeTestModule(0x4080, "VIDEO.ROM", MakeOptionRom(64, 0x1D0F, 0x7A21), true));
  recipe.modules.push_back(MakeTestModule(0x4000, "SPLASH.BMP", SampleLogo(), true));
  std::vector<std::uint8_t> microcode;
  for (auto block : {MakeMicrocodeUpdate(0x11, 0x0652), MakeMicrocodeUpdate(0x24, 0x0665, 4)})
    microcode.insert(microcode.end(), block.begin(), block.end());
  recipe.modules.push_back(MakeTestModule(0x4001, "CPUCODE.BIN", microcode, true));
  recipe.modules.push_back(MakeTestModule(0x4012, "OEMHOOK.BIN", PatternBytes(0xC00, 0x61), true));
  // Last in the chain, so that the modules before it keep their places.
  recipe.modules.push_back(MakeTestModule(0x4086, "LANBOOT.ROM",
                                          MakeRom({.blocks = 24,
                                                   .vendor = 0x1D0F,
                                                   .device = 0x3C50,
                                                   .class_code = 0x020000,
                                                   .fill_seed = 7}),
                                          true));
  recipe.boot_microcode = {MakeMicrocodeUpdate(0x08, 0x0633, 2), MakeMicrocodeUpdate(0x0A, 0x0634)};
  recipe.area_end_word = 0xC000;  // the checksum block in the boot block
  recipe.block_word = 0xC000;
  recipe.flags = 2;
  recipe.checksums = true;
  WriteFileBytes(argv[1], BuildTestImage(recipe));
  return 0;
}
