// Walking the module chain: extents and the end-of-chain test.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "image/image_file.h"

namespace tolvex {

inline constexpr std::size_t kHeaderBlock = 64;  // header bytes read per chain step

struct ChainEntry {
  std::array<std::uint8_t, kHeaderBlock> bytes{};  // 0xFF past the end of the file
  std::uint8_t header_size = 0;
  std::uint32_t packed_size = 0;
  std::uint16_t module_id = 0;
  std::uint16_t id_offset = 0;
  bool is_lh = false;   // bytes 2-4 are "-lh"
  bool erased = false;  // packed_size reads 0xFFFFFFFF
};

ChainEntry ReadChainEntry(ImageFile& image, std::uint32_t offset);

// packed_size + header_size + 3, or nothing when it wraps in 32 bits.
std::optional<std::uint32_t> ModuleExtent(std::uint32_t packed_size, std::uint8_t header_size);

}  // namespace tolvex
