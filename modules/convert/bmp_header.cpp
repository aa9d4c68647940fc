#include "modules/convert/bmp_header.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/bytes.h"
#include "base/checked_io.h"

namespace tolvex {
namespace {

BmpReadResult Malformed(std::string problem) {
  BmpReadResult result;
  result.check = BmpCheck::kMalformed;
  result.problem = std::move(problem);
  return result;
}

template <typename... Args>
std::string Describe(const char* format, Args... args) {
  char text[200];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

// The names carry their own leading comma, so an unlisted method adds nothing and the message
// still reads well, as in "(method 7; only".
const char* CompressionName(std::uint32_t method) {
  switch (method) {
    case 1:
      return ", run-length RLE8";
    case 2:
      return ", run-length RLE4";
    case 3:
      return ", bit fields";
    case 4:
      return ", JPEG";
    case 5:
      return ", PNG";
    default:
      return "";
  }
}

bool KnownInfoSize(std::uint32_t size) {
  constexpr std::uint32_t kSizes[] = {kCoreInfoSize, 40, 52, 56, 64, 108, 124};
  return std::find(std::begin(kSizes), std::end(kSizes), size) != std::end(kSizes);
}

struct RawFields {
  std::int64_t width = 0;
  std::int64_t height = 0;  // signed as stored
  std::uint16_t bits = 0;
  std::uint32_t compression = 0;
  std::uint32_t colours_used = 0;  // 0: as many as the depth allows
  std::size_t entry_size = 4;
};

// The caller must have checked that head covers the whole info header. The 12-byte form has no
// compression or colour count field, so both keep their default 0: uncompressed, with a full
// table.
RawFields ReadFields(std::span<const std::uint8_t> head, std::uint32_t info_size) {
  RawFields f;
  if (info_size == kCoreInfoSize) {
    f.width = LoadLe16(head, kCoreWidthField);
    f.height = LoadLe16(head, kCoreHeightField);
    f.bits = LoadLe16(head, kCoreBitsField);
    f.entry_size = 3;
    return f;
  }
  f.width = static_cast<std::int32_t>(LoadLe32(head, kBmpWidthField));
  // The 32-bit cast keeps the sign and the 64-bit field leaves room to negate it: even a stored
  // 0x80000000 can be turned into a row count without overflow.
  f.height = static_cast<std::int32_t>(LoadLe32(head, kBmpHeightField));
  f.bits = LoadLe16(head, kBmpBitsField);
  f.compression = LoadLe32(head, kBmpCompressionField);
  f.colours_used = LoadLe32(head, kBmpColoursUsedField);
  return f;
}

// The colour table follows the info header and ends where the pixel data
// begins; a short table (few colours used) leaves the other entries black.
void ReadColourTable(std::span<const std::uint8_t> head, std::uint64_t file_size,
                     const RawFields& f, BmpInfo& info) {
  const std::uint32_t depth_max = info.bits_per_pixel == 4 ? 16 : 256;
  const std::uint32_t declared =
      f.colours_used == 0 ? depth_max : std::min(f.colours_used, depth_max);
  const std::uint64_t start = kBmpFileHeaderSize + info.info_size;
  // The table stops at whichever comes first: the pixel data, the end of the file or the end of
  // the bytes in head. This bound keeps the entry reads below inside head.
  const std::uint64_t end = std::min<std::uint64_t>({info.pixel_offset, file_size, head.size()});
  const std::uint64_t room = end > start ? end - start : 0;
  // Only whole entries count. With a 40-byte info header the table starts at 54; a pixel offset of
  // 118 leaves 64 bytes, so 16 entries of 4 bytes are read even if 256 are declared.
  info.colour_count =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(declared, room / f.entry_size));
  for (std::uint32_t i = 0; i < info.colour_count; ++i) {
    const std::size_t at = static_cast<std::size_t>(start) + f.entry_size * i;
    info.colours[i] = {head[at], head[at + 1], head[at + 2],
                       f.entry_size == 4 ? head[at + 3] : std::uint8_t{0}};
  }
}

}  // namespace

BmpReadResult ReadBmpInfo(std::span<const std::uint8_t> head, std::uint64_t file_size) {
  // The four extra bytes are the info header's size field, which has to be readable before the
  // full header length is known.
  if (head.size() < kBmpFileHeaderSize + 4) return Malformed("file is shorter than its headers");
  const std::uint32_t info_size = LoadLe32(head, kBmpInfoSizeField);
  if (!KnownInfoSize(info_size))
    return Malformed(
        Describe("info header of %u bytes is not one of the known sizes"
                 " (12, 40, 52, 56, 64, 108, 124)",
                 static_cast<unsigned>(info_size)));
  if (head.size() < kBmpFileHeaderSize + info_size)
    return Malformed("file is shorter than its headers");

  const RawFields f = ReadFields(head, info_size);
  BmpReadResult result;
  BmpInfo& info = result.info;
  info.info_size = info_size;
  info.bits_per_pixel = f.bits;
  if (info.bits_per_pixel != 4 && info.bits_per_pixel != 8) {
    result.check = BmpCheck::kUnsupportedDepth;
    return result;
  }

  // Run-length coded rows would be taken for raw indices; bit fields do not
  // go with palette pictures.
  if (f.compression != 0) {
    // Malformed starts from an empty result, so the method and depth are copied in again for the
    // caller.
    BmpReadResult compressed =
        Malformed(Describe("rows are compressed (method %u%s); only uncompressed BMPs are taken",
                           static_cast<unsigned>(f.compression), CompressionName(f.compression)));
    compressed.compression = f.compression;
    compressed.info.bits_per_pixel = f.bits;
    return compressed;
  }

  // A negative height is a top-down picture. Sizes beyond 16 bits cannot be
  // stored in a logo.
  if (f.width <= 0 || f.height == 0)
    return Malformed(Describe("width or height is 0 or negative (%lld x %lld as stored)",
                              static_cast<long long>(f.width), static_cast<long long>(f.height)));
  const std::int64_t rows = f.height < 0 ? -f.height : f.height;
  if (f.width > 0xFFFF || rows > 0xFFFF)
    return Malformed(Describe("picture of %lld x %lld is too large",
                              static_cast<long long>(f.width), static_cast<long long>(f.height)));
  info.width = static_cast<std::uint32_t>(f.width);
  info.height = static_cast<std::uint32_t>(rows);
  info.top_down = f.height < 0;

  const std::uint64_t row_bits = std::uint64_t{info.width} * info.bits_per_pixel;
  // Rounds the row up to whole 32-bit words: 5 pixels of 4 bits are 20 bits and take 4 bytes, 9
  // pixels of 8 bits are 72 bits and take 12.
  info.input_row_bytes = static_cast<std::uint32_t>((row_bits + 31) / 32 * 4);
  // The widest output row (16 colours: four planes; 256 colours: width
  // rounded up to 8) must fit the row buffer as well as the stored row.
  const std::uint32_t output_row =
      info.bits_per_pixel == 4 ? 4 * ((info.width + 7) / 8) : (info.width + 7) / 8 * 8;
  // The limit works out at 3216 pixels for 256 colours and 6432 for 16 colours, the latter being
  // why index buffers need twice the row buffer's size.
  if (std::max(output_row, info.input_row_bytes) > kRowBufferSize)
    return Malformed(Describe("rows of %u pixels do not fit the %zu-byte row buffer",
                              static_cast<unsigned>(info.width), kRowBufferSize));

  info.pixel_offset = LoadLe32(head, kBmpPixelOffsetField);
  // Must come before the subtraction below, which is unsigned and would wrap for an offset past
  // the end of the file.
  if (info.pixel_offset > file_size)
    return Malformed(Describe("pixel data offset %u lies beyond the end of the file (%llu bytes)",
                              static_cast<unsigned>(info.pixel_offset),
                              static_cast<unsigned long long>(file_size)));
  const std::uint64_t pixel_bytes = std::uint64_t{info.input_row_bytes} * info.height;
  if (file_size - info.pixel_offset < pixel_bytes)
    return Malformed(Describe("pixel data needs %llu bytes, the file holds %llu",
                              static_cast<unsigned long long>(pixel_bytes),
                              static_cast<unsigned long long>(file_size - info.pixel_offset)));

  // Left until last because it depends on the depth, header size and pixel offset set above.
  ReadColourTable(head, file_size, f, info);
  return result;
}

BmpReadResult ReadBmpBytes(std::span<const std::uint8_t> file) {
  return ReadBmpInfo(file.first(std::min<std::size_t>(file.size(), kBmpHeadBytes)), file.size());
}

std::uint64_t StoredRowOffset(const BmpInfo& info, std::uint32_t row) {
  // Bottom-up files store the last picture row first: with height 480, row 0 is stored row 479.
  // The row must be below the height, or the subtraction wraps.
  const std::uint32_t stored = info.top_down ? row : info.height - 1 - row;
  return info.pixel_offset + std::uint64_t{stored} * info.input_row_bytes;
}

std::optional<std::span<const std::uint8_t>> StoredRow(std::span<const std::uint8_t> file,
                                                       const BmpInfo& info, std::uint32_t row) {
  const std::uint64_t at = StoredRowOffset(info, row);
  if (at > file.size() || file.size() - at < info.input_row_bytes) return std::nullopt;
  return file.subspan(static_cast<std::size_t>(at), info.input_row_bytes);
}

void UnpackRow(const BmpInfo& info, std::span<const std::uint8_t> stored,
               std::span<std::uint8_t> indices) {
  for (std::uint32_t x = 0; x < info.width; ++x) {
    if (info.bits_per_pixel == 8) {
      indices[x] = stored[x];
    } else {
      // Two pixels share a byte: 0x3A gives index 3, then 10. With an odd width the low half of
      // the last byte is not used.
      const std::uint8_t byte = stored[x / 2];
      indices[x] = x % 2 == 0 ? byte >> 4 : byte & 0x0F;  // the high half is the left pixel
    }
  }
}

}  // namespace tolvex
