#include "modules/convert/tagged_bmp.h"

#include <algorithm>
#include <vector>

#include "base/bytes.h"
#include "base/checked_io.h"
#include "base/new_file.h"

namespace tolvex {
namespace {

constexpr std::size_t kFileReservedField = 6;
constexpr std::size_t kPlanesField = 26;
constexpr std::size_t kImageSizeField = 34;
constexpr std::size_t kXResolutionField = 38;
constexpr std::size_t kYResolutionField = 42;
constexpr std::size_t kColoursImportantField = 50;
constexpr std::uint32_t kMaxTableEntries = 256;

// Rows are padded to a multiple of four: a width of 5 takes 8 bytes, a width of 8 stays at 8.
std::uint32_t RowBytes(std::uint32_t width) { return (width + 3) / 4 * 4; }

bool ReadRow(std::span<const std::uint8_t> in, const BmpInfo& bmp, std::uint32_t row,
             std::vector<std::uint8_t>& indices) {
  const auto stored = StoredRow(in, bmp, row);
  if (!stored) return false;
  UnpackRow(bmp, *stored, indices);
  return true;
}

}  // namespace

std::optional<TaggedBmpLayout> ReadTaggedBmpLayout(std::span<const std::uint8_t> bytes) {
  // The length test guards the load after it. The size recorded in the header must equal the
  // actual length, so trailing bytes rule a file out.
  if (bytes.size() < kTaggedBmpHeadersSize || LoadLe32(bytes, kTaggedBmpSizeField) != bytes.size())
    return std::nullopt;
  const BmpReadResult read = ReadBmpInfo(bytes, bytes.size());
  const BmpInfo& info = read.info;
  if (read.check != BmpCheck::kOk || info.info_size != kTaggedBmpInfoSize ||
      info.bits_per_pixel != kTaggedBmpBits || info.top_down ||
      info.pixel_offset < kTaggedBmpHeadersSize)
    return std::nullopt;
  TaggedBmpLayout layout;
  layout.tag = {bytes[0], bytes[1]};
  layout.width = info.width;
  layout.height = info.height;
  layout.pixel_offset = info.pixel_offset;
  // Counts the whole 4-byte entries between headers and pixels: a gap of 66 bytes gives 16. The
  // offset test above keeps the subtraction from wrapping.
  layout.table_entries =
      std::min<std::uint32_t>((info.pixel_offset - kTaggedBmpHeadersSize) / 4, kMaxTableEntries);
  std::copy_n(bytes.begin() + kFileReservedField, 4, layout.file_reserved.begin());
  layout.x_pixels_per_metre = static_cast<std::int32_t>(LoadLe32(bytes, kXResolutionField));
  layout.y_pixels_per_metre = static_cast<std::int32_t>(LoadLe32(bytes, kYResolutionField));
  layout.colours_used = LoadLe32(bytes, kBmpColoursUsedField);
  layout.colours_important = LoadLe32(bytes, kColoursImportantField);
  return layout;
}

TaggedBmpConversion WriteTaggedBmp(std::span<const std::uint8_t> in, const BmpInfo& bmp,
                                   std::vector<std::uint8_t>& output, const TaggedBmpLayout& own) {
  TaggedBmpConversion result{Ok(), bmp.width, bmp.height};
  std::vector<std::uint8_t> indices(bmp.width);

  // Every index in use needs a table entry: one pass to find the highest.
  std::uint32_t entries = std::max(own.table_entries, bmp.colour_count);
  for (std::uint32_t y = 0; y < bmp.height && entries < kMaxTableEntries; ++y) {
    if (!ReadRow(in, bmp, y, indices)) return {Failure("pixel data could not be read")};
    for (std::uint8_t index : indices) entries = std::max<std::uint32_t>(entries, index + 1u);
  }
  const bool own_table = entries == own.table_entries;
  const std::uint32_t pixel_offset =
      own_table ? own.pixel_offset
                : static_cast<std::uint32_t>(kTaggedBmpHeadersSize + 4 * entries);
  const std::uint32_t row_bytes = RowBytes(bmp.width);
  const std::uint32_t pixel_bytes = row_bytes * bmp.height;

  std::vector<std::uint8_t> head(pixel_offset, 0);
  head[0] = own.tag[0];
  head[1] = own.tag[1];
  StoreLe32(head, kTaggedBmpSizeField, pixel_offset + pixel_bytes);
  std::copy(own.file_reserved.begin(), own.file_reserved.end(), head.begin() + kFileReservedField);
  StoreLe32(head, kBmpPixelOffsetField, pixel_offset);
  StoreLe32(head, kBmpInfoSizeField, kTaggedBmpInfoSize);
  StoreLe32(head, kBmpWidthField, bmp.width);
  StoreLe32(head, kBmpHeightField, bmp.height);
  StoreLe16(head, kPlanesField, 1);
  StoreLe16(head, kBmpBitsField, kTaggedBmpBits);
  StoreLe32(head, kImageSizeField, pixel_bytes);
  StoreLe32(head, kXResolutionField, static_cast<std::uint32_t>(own.x_pixels_per_metre));
  StoreLe32(head, kYResolutionField, static_cast<std::uint32_t>(own.y_pixels_per_metre));
  StoreLe32(head, kBmpColoursUsedField, own_table ? own.colours_used : entries);
  StoreLe32(head, kColoursImportantField, own_table ? own.colours_important : 0);
  // The picture's own colours; entries it does not have stay black.
  for (std::uint32_t i = 0; i < bmp.colour_count; ++i) {
    const std::size_t at = kTaggedBmpHeadersSize + 4 * std::size_t{i};
    std::copy_n(bmp.colours[i].begin(), 3, head.begin() + static_cast<std::ptrdiff_t>(at));
  }

  std::vector<std::uint8_t> out = std::move(head);
  out.reserve(out.size() + pixel_bytes);
  std::vector<std::uint8_t> row(row_bytes, 0);
  // Bottom-up, as the board's own logo is stored.
  for (std::uint32_t y = bmp.height; y-- > 0;) {
    if (!ReadRow(in, bmp, y, indices)) return {Failure("pixel data could not be read")};
    std::copy(indices.begin(), indices.end(), row.begin());
    out.insert(out.end(), row.begin(), row.end());
  }
  output = std::move(out);
  return result;
}

}  // namespace tolvex
