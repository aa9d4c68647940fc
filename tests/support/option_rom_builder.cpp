/*
 * Makes one option ROM from a recipe: filler first, then the header and PCI structure over it,
 * then the byte that brings the sum to 0. Deliberate damage comes after that, so each fault a test
 * asks for stays the only one.
 */
#include "tests/support/option_rom_builder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "base/bytes.h"
#include "tests/support/test_image.h"

namespace tolvex::test {

std::vector<std::uint8_t> MakeRom(const RomRecipe& recipe) {
  constexpr std::size_t kPciDataLength = 0x18;
  constexpr std::size_t kSumErrorAt = 0x40;
  if (recipe.blocks > 255) throw std::invalid_argument("option ROM size byte");
  const std::size_t declared = recipe.blocks * 512;
  const std::size_t file_bytes = recipe.file_bytes != 0 ? recipe.file_bytes : declared;
  // Built at the larger of the two lengths and cut at the end. With 4 blocks and file_bytes 1000,
  // the sum is made over 2048 bytes and the file then loses its tail.
  const std::size_t made = std::max(declared, file_bytes);
  const std::size_t p = recipe.pci_pointer;
  // With the default pointer 1Ch the structure ends at 34h, so the byte at 40h decides: at least
  // 65 bytes.
  if (made < std::max<std::size_t>(kSumErrorAt + 1, p + kPciDataLength))
    throw std::invalid_argument("option ROM too short for its header");
  auto rom = PatternBytes(made, recipe.fill_seed);
  rom[0] = 0x55;
  rom[1] = 0xAA;
  rom[2] = static_cast<std::uint8_t>(recipe.blocks);
  rom[3] = 0xEB;  // a short jump over the header, as real ROMs begin
  // The jump lands at 3 + 2 + 4Bh = 50h.
  rom[4] = 0x4B;
  StoreLe16(rom, 0x18, recipe.pci_pointer);
  std::memcpy(rom.data() + p, recipe.pci_data ? "PCIR" : "RICP", 4);
  StoreLe16(rom, p + 4, recipe.vendor);
  StoreLe16(rom, p + 6, recipe.device);
  StoreLe16(rom, p + 8, 0);
  StoreLe16(rom, p + 10, kPciDataLength);  // structure length
  rom[p + 12] = 0;                         // structure revision
  rom[p + 13] = static_cast<std::uint8_t>(recipe.class_code);
  rom[p + 14] = static_cast<std::uint8_t>(recipe.class_code >> 8);
  rom[p + 15] = static_cast<std::uint8_t>(recipe.class_code >> 16);
  StoreLe16(rom, p + 16, static_cast<std::uint16_t>(recipe.blocks));
  StoreLe16(rom, p + 18, 1);  // code revision
  rom[p + 20] = recipe.code_type;
  rom[p + 21] = recipe.last_image ? 0x80 : 0;
  StoreLe16(rom, p + 22, 0);
  // A size byte of 0 declares no bytes, so there is no last byte to adjust.
  if (declared != 0) {
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < declared; ++i) sum += rom[i];
    // A sum ending in 34h gives CCh; one ending in 00h gives 100h, which the cast turns into 0.
    rom[declared - 1] = static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
  }
  rom[kSumErrorAt] = static_cast<std::uint8_t>(rom[kSumErrorAt] + recipe.sum_error);
  rom.resize(file_bytes);
  return rom;
}

}  // namespace tolvex::test
