// Walking the module chain: extents and the end-of-chain test.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "image/image_bytes.h"

namespace tolvex {

inline constexpr std::size_t kHeaderBlock = 64;  // header bytes read per chain step
inline constexpr std::uint32_t kMinSystemBiosExtent = 0x10000;

struct ChainEntry {
  std::array<std::uint8_t, kHeaderBlock> bytes{};  // 0xFF past the end of the file
  std::uint8_t header_size = 0;
  std::uint32_t packed_size = 0;
  std::uint16_t module_id = 0;
  std::uint16_t id_offset = 0;
  bool is_lh = false;   // bytes 2-4 are "-lh"
  bool erased = false;  // packed_size reads 0xFFFFFFFF
  std::uint32_t unpacked_size = 0;
  std::uint8_t name_length = 0;
};

ChainEntry ReadChainEntry(ImageBytes& image, std::uint32_t offset);

// Bytes 2-4 of a header block are "-lh": it may be a module header.
bool HasModuleMethod(std::span<const std::uint8_t> header);

// packed_size + header_size + 3, or nothing when it wraps in 32 bits.
std::optional<std::uint32_t> ModuleExtent(std::uint32_t packed_size, std::uint8_t header_size);
std::optional<std::uint32_t> ModuleExtent(const ChainEntry& entry);

// The module's extent + 1, at least 0x10000: the distance from the System
// BIOS module to the chain behind it. Saturates at 0xFFFFFFFF.
std::uint32_t SystemBiosExtent(std::uint32_t packed_size, std::uint8_t header_size);

// The byte right after the System BIOS module (the "+ 1" above): the 8-bit
// sum of the module's bytes, from its first header byte to its closing byte.
// The boot blocks of the older boards check it and stop on a wrong one.
std::uint8_t SystemBiosSumByte(std::span<const std::uint8_t> module);

// offset + extent, or nothing when either wraps in 32 bits (a damaged chain).
std::optional<std::uint32_t> ModuleEnd(std::uint32_t offset, const ChainEntry& entry);

// The stored name, read from the image in full when longer than the header
// block, cut at its first 0 byte.
std::string ReadStoredName(ImageBytes& image, std::uint32_t offset, const ChainEntry& entry);

// The name with control bytes shown as '?': those below 20h and 7Fh, and for
// a terminal also 80h-9Fh, which it reads as controls (9Bh starts an escape
// sequence). Files and pipes keep those bytes.
std::string PrintableName(std::string_view name, bool terminal);

// For standard output, as it is.
std::string PrintableName(std::string_view name);

}  // namespace tolvex
