// Little-endian loads for the logo reader.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orbm2tiff {

inline std::int16_t LoadSignedLe16(const std::uint8_t* bytes, std::size_t offset) {
  return static_cast<std::int16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

}  // namespace orbm2tiff
