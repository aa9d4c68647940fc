// The fields of a Windows BMP file that the logo conversion uses, read and
// bounded against the file before any pixel is touched.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tolvex {

// The converters' own line for a depth other than 4 or 8 bits per pixel.
inline constexpr std::string_view kUnsupportedDepthMessage =
    " !! BMP colors not support (Only support 16 & 256 colors) !!\n";

inline constexpr std::size_t kBmpFileHeaderSize = 14;
inline constexpr std::size_t kBmpInfoSizeField = 14;
inline constexpr std::size_t kBmpPixelOffsetField = 10;
// Info headers of 40 bytes and more (and their longer versions).
inline constexpr std::size_t kBmpWidthField = 18;
inline constexpr std::size_t kBmpHeightField = 22;
inline constexpr std::size_t kBmpBitsField = 28;
inline constexpr std::size_t kBmpCompressionField = 30;
inline constexpr std::size_t kBmpColoursUsedField = 46;
// The 12-byte header of the oldest BMPs: 16-bit sizes, 3-byte colour entries.
inline constexpr std::size_t kCoreInfoSize = 12;
inline constexpr std::size_t kCoreWidthField = 18;
inline constexpr std::size_t kCoreHeightField = 20;
inline constexpr std::size_t kCoreBitsField = 24;

inline constexpr std::size_t kBmpLongestInfo = 124;
// Enough of the file for every header and a full 256-entry colour table.
inline constexpr std::size_t kBmpHeadBytes = kBmpFileHeaderSize + kBmpLongestInfo + 4 * 256;

// Every input row and every output row passes through a buffer of this size.
inline constexpr std::size_t kRowBufferSize = 3216;

using BmpColour = std::array<std::uint8_t, 4>;  // blue, green, red, reserved

struct BmpInfo {
  std::uint32_t info_size = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool top_down = false;  // negative height: the first stored row is the top one
  std::uint16_t bits_per_pixel = 0;
  std::uint32_t pixel_offset = 0;
  std::uint32_t input_row_bytes = 0;  // a stored row, padded to 4 bytes
  std::uint32_t colour_count = 0;     // entries the table really holds (16 or 256 at most)
  // The table as 4-byte entries; entries past colour_count are black.
  std::array<BmpColour, 256> colours{};
};

enum class BmpCheck { kOk, kUnsupportedDepth, kMalformed };

struct BmpReadResult {
  BmpCheck check = BmpCheck::kOk;
  std::string problem;            // for kMalformed: what is wrong, for the user
  std::uint32_t compression = 0;  // the method of refused compressed rows
  BmpInfo info;                   // bits_per_pixel is set for a refused depth too
};

// `head` holds the first bytes of the file (up to kBmpHeadBytes), `file_size`
// its full size.
BmpReadResult ReadBmpInfo(std::span<const std::uint8_t> head, std::uint64_t file_size);

// The same for a whole file's bytes.
BmpReadResult ReadBmpBytes(std::span<const std::uint8_t> file);

// File offset of the stored row that holds picture row `row` (0 = top).
std::uint64_t StoredRowOffset(const BmpInfo& info, std::uint32_t row);

// The stored row that holds picture row `row`; nothing when the file ends
// before it does.
std::optional<std::span<const std::uint8_t>> StoredRow(std::span<const std::uint8_t> file,
                                                       const BmpInfo& info, std::uint32_t row);

// The colour table index of every pixel of a stored row (width entries).
void UnpackRow(const BmpInfo& info, std::span<const std::uint8_t> stored,
               std::span<std::uint8_t> indices);

}  // namespace tolvex
