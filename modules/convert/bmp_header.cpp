#include "modules/convert/bmp_header.h"

#include <algorithm>
#include <cstdio>

#include "base/bytes.h"

namespace tolvex {
namespace {

std::string Describe(const char* format, std::uint64_t a, std::uint64_t b = 0) {
  char text[160];
  std::snprintf(text, sizeof text, format, static_cast<unsigned long long>(a),
                static_cast<unsigned long long>(b));
  return text;
}

BmpReadResult Malformed(std::string problem) {
  BmpReadResult result;
  result.check = BmpCheck::kMalformed;
  result.problem = std::move(problem);
  return result;
}

}  // namespace

BmpReadResult ReadBmpInfo(std::span<const std::uint8_t> head, std::uint64_t file_size) {
  if (head.size() < kBmpHeaderSize) return Malformed("file is shorter than its headers");

  BmpReadResult result;
  BmpInfo& info = result.info;
  info.bits_per_pixel = LoadLe16(head, kBmpBitsField);
  if (info.bits_per_pixel != 4 && info.bits_per_pixel != 8) {
    result.check = BmpCheck::kUnsupportedDepth;
    return result;
  }

  // Run-length coded rows would be taken for raw indices.
  if (LoadLe32(head, kBmpCompressionField) != 0)
    return Malformed(Describe("rows are compressed (method %llu); only uncompressed BMPs are taken",
                              LoadLe32(head, kBmpCompressionField)));

  // Both fields are signed; a negative height is a top-down picture, which
  // this reader does not take. Sizes beyond 16 bits cannot be stored in a logo.
  const auto width = static_cast<std::int32_t>(LoadLe32(head, kBmpWidthField));
  const auto height = static_cast<std::int32_t>(LoadLe32(head, kBmpHeightField));
  if (width <= 0 || height <= 0)
    return Malformed(
        Describe("width or height is 0 or negative"
                 " (%llu x %llu as stored)",
                 LoadLe32(head, kBmpWidthField), LoadLe32(head, kBmpHeightField)));
  if (width > 0xFFFF || height > 0xFFFF)
    return Malformed(Describe("picture of %llu x %llu is too large", static_cast<unsigned>(width),
                              static_cast<unsigned>(height)));
  info.width = static_cast<std::uint32_t>(width);
  info.height = static_cast<std::uint32_t>(height);

  const std::uint64_t row_bits = std::uint64_t{info.width} * info.bits_per_pixel;
  info.input_row_bytes = static_cast<std::uint32_t>((row_bits + 31) / 32 * 4);
  // The widest output row (16 colours: four planes; 256 colours: width
  // rounded up to 8) must fit the row buffer as well as the stored row.
  const std::uint32_t output_row =
      info.bits_per_pixel == 4 ? 4 * ((info.width + 7) / 8) : (info.width + 7) / 8 * 8;
  if (std::max(output_row, info.input_row_bytes) > kRowBufferSize)
    return Malformed(Describe("rows of %llu pixels do not fit the %llu-byte row buffer", info.width,
                              kRowBufferSize));

  info.pixel_offset = LoadLe32(head, kBmpPixelOffsetField);
  if (info.pixel_offset > file_size)
    return Malformed(Describe("pixel data offset %llu lies beyond the end of the file (%llu bytes)",
                              info.pixel_offset, file_size));
  const std::uint64_t pixel_bytes = std::uint64_t{info.input_row_bytes} * info.height;
  if (file_size - info.pixel_offset < pixel_bytes)
    return Malformed(Describe("pixel data needs %llu bytes, the file holds %llu", pixel_bytes,
                              file_size - info.pixel_offset));

  // The colour table ends where the pixel data begins (or at the file's end);
  // a short table is common for pictures with few colours.
  const std::uint32_t table_max = info.bits_per_pixel == 4 ? 16 : 256;
  const std::uint64_t table_end =
      std::min<std::uint64_t>({info.pixel_offset, file_size, head.size()});
  const std::uint64_t table_room = table_end > kBmpColourTable ? table_end - kBmpColourTable : 0;
  info.colour_count =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(table_max, table_room / 4));
  for (std::uint32_t i = 0; i < info.colour_count; ++i) {
    const auto entry = head.subspan(kBmpColourTable + 4 * i, 4);
    std::copy(entry.begin(), entry.end(), info.colours[i].begin());
  }
  return result;
}

}  // namespace tolvex
