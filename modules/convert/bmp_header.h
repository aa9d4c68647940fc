// The fields of a Windows BMP file that the logo conversion uses, read and
// bounded against the file before any pixel is touched.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace tolvex {

inline constexpr std::size_t kBmpHeaderSize = 54;  // file header + 40-byte info header
inline constexpr std::size_t kBmpPixelOffsetField = 10;
inline constexpr std::size_t kBmpWidthField = 18;
inline constexpr std::size_t kBmpHeightField = 22;
inline constexpr std::size_t kBmpBitsField = 28;
inline constexpr std::size_t kBmpCompressionField = 30;
inline constexpr std::size_t kBmpColourTable = 54;  // read here whatever the info header size

// Every input row and every output row passes through a buffer of this size.
inline constexpr std::size_t kRowBufferSize = 3216;

using BmpColour = std::array<std::uint8_t, 4>;  // blue, green, red, reserved

struct BmpInfo {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t bits_per_pixel = 0;
  std::uint32_t pixel_offset = 0;
  std::uint32_t input_row_bytes = 0;  // a stored row, padded to 4 bytes
  std::uint32_t colour_count = 0;     // entries the table really holds (16 or 256 at most)
  std::array<BmpColour, 256> colours{};
};

enum class BmpCheck { kOk, kUnsupportedDepth, kMalformed };

struct BmpReadResult {
  BmpCheck check = BmpCheck::kOk;
  std::string problem;  // for kMalformed: what is wrong, for the user
  BmpInfo info;
};

// `head` holds the first bytes of the file (up to the end of a 256-entry
// colour table), `file_size` its full size.
BmpReadResult ReadBmpInfo(std::span<const std::uint8_t> head, std::uint64_t file_size);

}  // namespace tolvex
