// Option ROMs for tests, well formed or broken in one named way: the size
// byte, the file length, the 8-bit sum, the PCI data structure and its class.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolvex::test {

struct RomRecipe {
  std::size_t blocks = 4;      // the size byte (blocks of 512 bytes); may be 0
  std::size_t file_bytes = 0;  // 0: blocks x 512; fewer cuts the ROM short
  std::uint16_t vendor = 0x1D0F;
  std::uint16_t device = 0x7A21;
  std::uint32_t class_code = 0x030000;  // base class, sub-class, interface
  bool pci_data = true;                 // "PCIR" at the pointer at 18h
  std::uint16_t pci_pointer = 0x1C;
  std::uint8_t code_type = 0;
  bool last_image = true;
  // Added to a byte inside the ROM after its sum was made 0 by its last
  // byte: a sum of sum_error.
  std::uint8_t sum_error = 0;
  std::uint8_t fill_seed = 1;
};

// The bytes of the ROM: 55 AA, the size byte, a short jump, the pointer at
// 18h, the PCI data structure, filler, and the last byte that makes the sum
// of the declared bytes 0 (before sum_error).
std::vector<std::uint8_t> MakeRom(const RomRecipe& recipe);

}  // namespace tolvex::test
