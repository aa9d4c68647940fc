/*
 * Reads facts from the bytes of a ROM and compares two ROMs. Lengths are tested before bytes are
 * read, so a span too short for a field gives 0 or false from the function that reads it.
 * PciDataOffset supplies the offsets that SamePciDevice takes, and SamePciDevice tests them
 * against its spans itself.
 */
#include "modules/rom_checks.h"

#include <algorithm>
#include <array>

#include "base/bytes.h"

namespace tolvex {
namespace {

// Offsets in the PCI data structure: vendor ID, device ID, sub-class and
// base-class of the class code.
constexpr std::array<std::size_t, 6> kDeviceBytes = {4, 5, 6, 7, 14, 15};
// One past the highest entry of kDeviceBytes, 15, so one bounds test covers all the reads; raise
// it if a later offset is added.
constexpr std::size_t kDeviceBytesEnd = 16;

}  // namespace

bool PassesOptionRomTest(std::span<const std::uint8_t> rom) {
  return rom.size() >= 2 && rom[0] == 0x55 && rom[1] == 0xAA;
}

bool PassesBootVgaRomTest(std::span<const std::uint8_t> rom) {
  return PassesOptionRomTest(rom) && DeclaredRomLength(rom) != 0;
}

std::uint32_t DeclaredRomLength(std::span<const std::uint8_t> rom) {
  if (rom.size() <= kRomSizeByteOffset) return 0;
  return std::uint32_t{rom[kRomSizeByteOffset]} * kRomBlockSize;
}

bool IsaSumHolds(std::span<const std::uint8_t> rom) {
  // The smaller length keeps the loop inside the span: a size byte of 40h declares 32768 bytes,
  // but a 1000-byte span sums only 1000.
  const std::size_t count = std::min<std::size_t>(rom.size(), DeclaredRomLength(rom));
  unsigned sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum += rom[i];
  return (sum & 0xFF) == 0;
}

std::uint16_t PciDataOffset(std::span<const std::uint8_t> rom) {
  if (rom.size() < kPciDataPointerOffset + 2) return 0;
  return LoadLe16(rom, kPciDataPointerOffset);
}

bool SamePciDevice(std::span<const std::uint8_t> rom_a, std::uint16_t pci_offset_a,
                   std::span<const std::uint8_t> rom_b, std::uint16_t pci_offset_b) {
  if (std::size_t{pci_offset_a} + kDeviceBytesEnd > rom_a.size()) return false;
  if (std::size_t{pci_offset_b} + kDeviceBytesEnd > rom_b.size()) return false;
  for (std::size_t at : kDeviceBytes)
    if (rom_a[pci_offset_a + at] != rom_b[pci_offset_b + at]) return false;
  return true;
}

}  // namespace tolvex
