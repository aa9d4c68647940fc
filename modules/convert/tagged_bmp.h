// The full-screen logo some boards keep as a Windows BMP of 256 colours: a
// 40-byte info header, rows bottom-up and uncompressed, and in place of "BM"
// a two-byte tag of the board's own. Such a BIOS draws only that form, so a
// new logo for it is written in the same layout.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/status.h"
#include "modules/convert/bmp_header.h"

namespace tolvex {

inline constexpr std::uint32_t kTaggedBmpInfoSize = 40;
inline constexpr std::uint16_t kTaggedBmpBits = 8;
inline constexpr std::size_t kTaggedBmpSizeField = 2;
inline constexpr std::size_t kTaggedBmpHeadersSize = kBmpFileHeaderSize + kTaggedBmpInfoSize;

// What a new logo copies from the image's own: everything but the picture.
struct TaggedBmpLayout {
  std::array<std::uint8_t, 2> tag{};
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t pixel_offset = 0;               // the colour table runs from the headers to here
  std::uint32_t table_entries = 0;              // whole 4-byte entries in that room, 256 at most
  std::array<std::uint8_t, 4> file_reserved{};  // bytes 6-9
  std::int32_t x_pixels_per_metre = 0;
  std::int32_t y_pixels_per_metre = 0;
  std::uint32_t colours_used = 0;
  std::uint32_t colours_important = 0;
};

// The layout of a decoded module in this form: the file size at byte 2 is
// the module's size, a 40-byte header, 8 bits per pixel, no compression,
// a positive height, and the rows inside the module. Any other bytes: none.
std::optional<TaggedBmpLayout> ReadTaggedBmpLayout(std::span<const std::uint8_t> bytes);

struct TaggedBmpConversion {
  Status status;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// A BMP already checked by ReadBmpInfo (4 or 8 bits, uncompressed), the
// file's bytes `in`, written to `output` as an 8-bit BMP in `own`'s layout: its tag,
// header fields and colour table length (longer when the picture needs
// more entries); the picture keeps its own size, colours and indices.
TaggedBmpConversion WriteTaggedBmp(std::span<const std::uint8_t> in, const BmpInfo& bmp,
                                   std::vector<std::uint8_t>& output, const TaggedBmpLayout& own);

}  // namespace tolvex
