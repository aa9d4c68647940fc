// What an option ROM's own header says about it: its size byte, the 8-bit
// sum over the bytes it declares and its PCI data structure. Read from bytes
// in memory (a ROM file, or a module decoded in memory); every offset is
// bounded by the bytes given, so any bytes are safe to read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/slot_kinds.h"

namespace tolvex {

inline constexpr std::uint32_t kRomBlockBytes = 512;
// The most a size byte can declare (255 blocks of 512): every fact of a ROM
// lies within this many bytes from its start.
inline constexpr std::size_t kMaxDeclaredRomBytes = 255 * kRomBlockBytes;
inline constexpr std::uint8_t kDisplayClass = 0x03;  // base class of VGA controllers

struct PciDataFacts {
  std::uint16_t offset = 0;  // where the structure lies in the ROM
  std::uint16_t vendor = 0;
  std::uint16_t device = 0;
  std::uint32_t class_code = 0;  // base class, sub-class, interface (24 bits)
  std::uint8_t code_type = 0;    // 0: x86 code
  bool last_image = false;
  std::uint32_t image_length = 0;  // bytes: the structure's count of 512-byte blocks
};

struct RomFacts {
  bool signature = false;  // bytes 0 and 1 are 55h AAh
  std::size_t length = 0;  // bytes present (the file, the decoded module)
  std::uint8_t size_byte = 0;
  std::uint32_t size = 0;  // size byte x 512
  // The 8-bit sum of the first `size` bytes; nothing when they run past the
  // bytes present.
  std::optional<std::uint8_t> sum;
  std::uint16_t pci_pointer = 0;  // the word at 18h
  // Nothing when no "PCIR" lies at the pointer inside the ROM (within the
  // bytes present and, when the size byte is not 0, within its size).
  std::optional<PciDataFacts> pci;
};

RomFacts ReadRomFacts(std::span<const std::uint8_t> rom);

// One way in which a ROM's header is not what a board expects of its kind.
struct RomProblem {
  std::string check;  // what was checked: "size byte", "size", "checksum", ...
  std::string fact;   // what the ROM shows, one phrase
  std::string fix;    // what to do about it, one phrase
};

// The problems of a ROM used as the given slot kind: the size byte, the sum,
// and for VGA and PCI ROMs the PCI data structure, for VGA ROMs its class.
// A ROM without the 55 AA signature has that one problem.
std::vector<RomProblem> RomProblems(const RomFacts& facts, SlotKind kind);

// The byte that makes the sum of the declared bytes 0 when it replaces the
// ROM's last byte within its size, and where that byte is; nothing when
// the sum is 0 already or cannot be corrected (size byte 0, or a size that
// runs past the bytes present).
struct RomSumFix {
  std::size_t offset = 0;
  std::uint8_t old_value = 0;
  std::uint8_t new_value = 0;
};
std::optional<RomSumFix> RomChecksumFix(std::span<const std::uint8_t> rom);

}  // namespace tolvex
