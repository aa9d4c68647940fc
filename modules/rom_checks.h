// Tests on option ROM bytes: the signature, the ISA byte sum and the PCI data
// structure that tells two ROMs of one device apart from others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tolvex {

inline constexpr std::size_t kRomSizeByteOffset = 2;  // size in 512-byte blocks
inline constexpr std::size_t kPciDataPointerOffset = 0x18;
inline constexpr std::uint32_t kRomBlockSize = 512;

// Bytes 0 and 1 are 55h AAh.
bool PassesOptionRomTest(std::span<const std::uint8_t> rom);

// The option ROM test plus a non-zero size byte: a ROM of 0 blocks has
// nothing to copy into the boot block.
bool PassesBootVgaRomTest(std::span<const std::uint8_t> rom);

// Byte 2 x 512, or 0 when the ROM is too short to have a size byte.
std::uint32_t DeclaredRomLength(std::span<const std::uint8_t> rom);

// The bytes the ROM declares (as far as they are present) sum to 0 mod 256.
bool IsaSumHolds(std::span<const std::uint8_t> rom);

// The word at 18h, or 0 when the ROM is shorter than that.
std::uint16_t PciDataOffset(std::span<const std::uint8_t> rom);

// Vendor, device, sub-class and base-class of the two PCI data structures are
// equal. A structure that does not lie within its bytes matches nothing.
bool SamePciDevice(std::span<const std::uint8_t> rom_a, std::uint16_t pci_offset_a,
                   std::span<const std::uint8_t> rom_b, std::uint16_t pci_offset_b);

}  // namespace tolvex
