// Little-endian loads for the logo reader.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orbm2tiff {

// The high byte carries the sign: FFh FFh gives -1. The caller makes sure that offset + 1 is in
// bounds.
inline std::int16_t LoadSignedLe16(const std::uint8_t* bytes, std::size_t offset) {
  return static_cast<std::int16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

inline std::uint32_t LoadLe32(const std::uint8_t* bytes, std::size_t offset) {
  // Widened before the shift, since a top byte of 80h or more would overflow a signed int.
  return static_cast<std::uint32_t>(bytes[offset]) |
         static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

}  // namespace orbm2tiff
