/*
 * Turns the bytes of a BMP into a Picture in two stages. ReadLayout checks the headers and gathers
 * size, masks and colour table into a Layout; the row readers then work from that Layout alone, so
 * it has to succeed before either runs. Pixels of more than 8 bits go straight into the picture,
 * while palette pixels first become one index each, which DecodeBmp looks up in the colour table.
 * PictureRow is where both readers turn a stored row into a picture row.
 */
#include "pictures/bmp_picture.h"

#include <algorithm>
#include <bit>

#include "base/bytes.h"

namespace tolvex {
namespace {

// Offsets here and in ReadLayout count from the start of the file, not of the info header, so the
// info header's own byte 4 is at 18.
constexpr std::size_t kFileHeader = 14;
constexpr std::size_t kPixelOffsetField = 10;
constexpr std::size_t kInfoSizeField = 14;
constexpr std::uint32_t kCoreInfo = 12;
constexpr std::uint32_t kPlainInfo = 40;
constexpr std::uint32_t kLongestInfo = 124;
constexpr std::size_t kMasksAt = kFileHeader + kPlainInfo;  // 54

enum Compression : std::uint32_t {
  kRgb = 0,
  kRle8 = 1,
  kRle4 = 2,
  kBitFields = 3,
  kAlphaBitFields = 6,
};

// Meaningful only after ReadLayout returned Ok: width and height are then positive and within the
// pixel limit, bits suits compression, and pixel_offset lies inside the file. The masks stay zero
// for run-length rows, and the palette stays empty above 8 bits.
struct Layout {
  std::int64_t width = 0;
  std::int64_t height = 0;  // positive
  bool top_down = false;
  std::uint32_t bits = 0;
  std::uint32_t compression = kRgb;
  std::uint32_t pixel_offset = 0;
  std::array<std::uint32_t, 3> masks{};  // red, green, blue
  std::vector<Rgb> palette;
};

PictureRead Refuse(std::string why) { return {{}, Failure("BMP " + std::move(why))}; }

// One channel of a bit-field pixel scaled to 0-255.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t top = 0;  // the largest value of the field

  // The mask 0x7C00 gives shift 10 and top 31. A zero mask leaves top at 0, which Of tests before
  // it divides.
  explicit Channel(std::uint32_t m) : mask(m) {
    if (m == 0) return;
    shift = std::countr_zero(m);
    top = m >> shift;
  }
  std::uint8_t Of(std::uint32_t pixel) const {
    if (top == 0) return 0;
    // Adding top / 2 rounds to the nearest value: with top 31, a field of 16 gives (4080 + 15) /
    // 31 = 132 and 31 gives 255. The product needs 64 bits because a mask may be up to 32 bits
    // wide.
    return static_cast<std::uint8_t>((std::uint64_t{(pixel & mask) >> shift} * 255 + top / 2) /
                                     top);
  }
};

Status ReadLayout(std::span<const std::uint8_t> b, Layout& l) {
  // The 4 bytes beyond the file header are the info header's own size, needed before the full
  // header length can be checked.
  if (b.size() < kFileHeader + 4) return Failure("file is shorter than its headers");
  const std::uint32_t info = LoadLe32(b, kInfoSizeField);
  if (info != kCoreInfo && (info < kPlainInfo || info > kLongestInfo))
    return Failure("info header of " + std::to_string(info) + " bytes is of no kind known");
  if (b.size() < kFileHeader + info) return Failure("file is shorter than its headers");
  l.pixel_offset = LoadLe32(b, kPixelOffsetField);
  std::size_t entry_size = 4;
  std::uint32_t colours_used = 0;
  // The 12-byte header has unsigned 16-bit sizes and no compression field, so its rows are
  // bottom-up and compression keeps its default kRgb. Its colour table entries have no fourth
  // byte.
  if (info == kCoreInfo) {
    l.width = LoadLe16(b, 18);
    l.height = LoadLe16(b, 20);
    l.bits = LoadLe16(b, 24);
    entry_size = 3;
  } else {
    l.width = static_cast<std::int32_t>(LoadLe32(b, 18));
    const auto h = static_cast<std::int32_t>(LoadLe32(b, 22));
    l.top_down = h < 0;
    // Widened before the sign is turned, because -2147483648 has no positive counterpart in 32
    // bits.
    l.height = h < 0 ? -std::int64_t{h} : h;
    l.bits = LoadLe16(b, 28);
    l.compression = LoadLe32(b, 30);
    colours_used = LoadLe32(b, 46);
  }
  if (l.width <= 0 || l.height <= 0)
    return Failure("width " + std::to_string(l.width) + " and height " + std::to_string(l.height) +
                   " make no picture");
  // Has to come before the row arithmetic below: with both sides bounded, stride times height
  // cannot overflow 64 bits.
  if (Status size = CheckPictureSize(static_cast<std::uint64_t>(l.width),
                                     static_cast<std::uint64_t>(l.height));
      !size)
    return size;

  std::size_t table_at = kFileHeader + info;
  switch (l.compression) {
    case kRgb:
      if (l.bits != 1 && l.bits != 4 && l.bits != 8 && l.bits != 16 && l.bits != 24 && l.bits != 32)
        return Failure("of " + std::to_string(l.bits) + " bits per pixel is of no kind known");
      // Plain 16-bit pixels hold five bits per channel. The masks of the other case matter for 32
      // bits only, as 24-bit pixels are read byte by byte.
      l.masks = l.bits == 16 ? std::array<std::uint32_t, 3>{0x7C00, 0x03E0, 0x001F}
                             : std::array<std::uint32_t, 3>{0xFF0000, 0x00FF00, 0x0000FF};
      break;
    case kRle8:
    case kRle4:
      if (l.bits != (l.compression == kRle8 ? 8u : 4u))
        return Failure("run-length rows of " + std::to_string(l.bits) + " bits per pixel");
      break;
    case kBitFields:
    case kAlphaBitFields: {
      if (l.bits != 16 && l.bits != 32)
        return Failure("bit fields of " + std::to_string(l.bits) + " bits per pixel");
      // A 40-byte header has only assured 54 bytes so far, and the three masks reach to byte 66.
      // Longer headers hold them at the same offset, so one read serves both.
      if (b.size() < kMasksAt + 12) return Failure("file ends before its colour masks");
      for (std::size_t i = 0; i < 3; ++i) l.masks[i] = LoadLe32(b, kMasksAt + 4 * i);
      // A 40-byte header keeps its masks after it; longer ones inside.
      if (info == kPlainInfo) table_at += l.compression == kBitFields ? 12 : 16;
      break;
    }
    default:
      return Failure("rows are compressed with method " + std::to_string(l.compression) +
                     ", which is of no kind known");
  }

  if (l.bits <= 8) {
    // A count of 0 stands for the full table, 2 to the power of bits. Larger counts are cut to
    // that, since no pixel could name a later entry.
    std::size_t count = colours_used != 0 ? colours_used : std::size_t{1} << l.bits;
    count = std::min<std::size_t>(count, std::size_t{1} << l.bits);
    // The table ends where the pixel data begins, or at the end of the file if the pixel offset
    // does not lie behind the table's start. A table at 54 with pixels at 118 has room for (118 -
    // 54) / 4 = 16 entries, whatever the header claims.
    const std::size_t table_end =
        std::min<std::size_t>(b.size(), l.pixel_offset > table_at ? l.pixel_offset : b.size());
    if (table_at < table_end)
      count = std::min(count, (table_end - table_at) / entry_size);
    else
      count = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t at = table_at + entry_size * i;
      // Entries are stored blue, green, red.
      l.palette.push_back({b[at + 2], b[at + 1], b[at]});
    }
    if (l.palette.empty()) return Failure("has no colour table for its palette pixels");
  }
  // Also keeps the subtraction from b.size() below from wrapping round.
  if (l.pixel_offset >= b.size()) return Failure("pixel data lies past the end of the file");
  // Plain rows must all be there: a short file claiming a large picture
  // is refused before its pixels are allocated.
  if (l.compression != kRle4 && l.compression != kRle8) {
    // Stored rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32 * 4
    // = 16 bytes. ReadUncompressed computes the same stride, and the two must agree.
    const std::uint64_t stride = (static_cast<std::uint64_t>(l.width) * l.bits + 31) / 32 * 4;
    const std::uint64_t rows = stride * static_cast<std::uint64_t>(l.height);
    if (b.size() - l.pixel_offset < rows)
      return Failure("file ends before its " + std::to_string(l.height) + " rows of " +
                     std::to_string(stride) + " bytes");
  }
  return Ok();
}

// The row of the picture (0 = top) a stored row holds.
std::size_t PictureRow(const Layout& l, std::size_t stored) {
  // With 4 bottom-up rows, stored row 0 is picture row 3.
  return l.top_down ? stored : static_cast<std::size_t>(l.height) - 1 - stored;
}

// Writes p.pixels above 8 bits and index otherwise. The caller has to size index to the whole
// picture for palette pixels; above that it is not touched and may be empty.
void ReadUncompressed(std::span<const std::uint8_t> b, const Layout& l, Picture& p,
                      std::vector<std::uint8_t>& index) {
  const std::uint64_t width = static_cast<std::uint64_t>(l.width);
  const std::uint64_t stride = (width * l.bits + 31) / 32 * 4;
  const Channel red(l.masks[0]), green(l.masks[1]), blue(l.masks[2]);
  for (std::size_t s = 0; s < static_cast<std::size_t>(l.height); ++s) {
    const std::uint64_t at = l.pixel_offset + s * stride;
    if (at + stride > b.size()) break;  // the rest stays black
    const std::uint8_t* row = b.data() + at;
    const std::size_t y = PictureRow(l, s);
    for (std::size_t x = 0; x < width; ++x) {
      const std::size_t i = y * width + x;
      switch (l.bits) {
        case 1:
        case 4:
        case 8: {
          const std::size_t bit = x * l.bits;
          // Pixels are packed from the high bits down. At 4 bits, x = 2 starts at bit 8 and is
          // shifted by 4, the high half of byte 1; x = 3 starts at bit 12 and is shifted by 0.
          const unsigned shift = 8 - l.bits - bit % 8;
          index[i] = static_cast<std::uint8_t>((row[bit / 8] >> shift) & ((1u << l.bits) - 1));
          break;
        }
        case 16: {
          const std::uint32_t v = row[2 * x] | row[2 * x + 1] << 8;
          p.pixels[i] = {red.Of(v), green.Of(v), blue.Of(v)};
          break;
        }
        case 24:
          p.pixels[i] = {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
          break;
        default: {
          const std::uint32_t v = LoadLe32(std::span(row + 4 * x, 4), 0);
          p.pixels[i] = {red.Of(v), green.Of(v), blue.Of(v)};
          break;
        }
      }
    }
  }
}

// Run-length rows; pixels the stream skips or leaves out keep index 0.
void ReadRunLength(std::span<const std::uint8_t> b, const Layout& l,
                   std::vector<std::uint8_t>& index) {
  const std::size_t width = static_cast<std::size_t>(l.width);
  const std::size_t height = static_cast<std::size_t>(l.height);
  const bool four = l.compression == kRle4;
  // The position in the stream, the column, and the stored row, which PictureRow turns into a
  // picture row.
  std::size_t at = l.pixel_offset, x = 0, s = 0;
  auto put = [&](std::uint8_t value) {
    // The column advances even when nothing is written, so pixels past the row's end are dropped
    // and do not wrap into the next row.
    if (x < width && s < height) index[PictureRow(l, s) * width + x] = value;
    ++x;
  };
  while (at + 1 < b.size() && s < height) {
    const std::uint8_t count = b[at], value = b[at + 1];
    at += 2;
    if (count != 0) {
      // In RLE4 the value byte holds two colours that alternate: count 5 with 0x12 gives 1, 2, 1,
      // 2, 1.
      for (std::size_t i = 0; i < count && x < width; ++i)
        put(four ? static_cast<std::uint8_t>(i % 2 == 0 ? value >> 4 : value & 0x0F) : value);
      continue;
    }
    if (value == 0) {  // end of row
      x = 0;
      ++s;
    } else if (value == 1) {  // end of picture
      return;
    } else if (value == 2) {  // move right and up
      if (at + 1 >= b.size()) return;
      // The move may leave the picture: put then drops pixels past the width, and the loop ends
      // once s reaches the height.
      x += b[at];
      s += b[at + 1];
      at += 2;
    } else {  // `value` pixels as they are, padded to a 16-bit boundary
      // Two RLE4 pixels share a byte, so 5 pixels take 3 bytes, and the step below moves on by 4.
      const std::size_t bytes = four ? (value + 1) / 2 : value;
      if (at + bytes > b.size()) return;
      for (std::size_t i = 0; i < value; ++i)
        put(four ? static_cast<std::uint8_t>(i % 2 == 0 ? b[at + i / 2] >> 4 : b[at + i / 2] & 0x0F)
                 : b[at + i]);
      at += (bytes + 1) / 2 * 2;
    }
  }
}

}  // namespace

bool LooksLikeBmp(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
}

PictureRead DecodeBmp(std::span<const std::uint8_t> bytes) {
  Layout l;
  if (Status read = ReadLayout(bytes, l); !read) return Refuse(read.reason);
  PictureRead result;
  Picture& p = result.picture;
  p = BlankPicture(static_cast<std::uint32_t>(l.width), static_cast<std::uint32_t>(l.height));
  if (l.bits > 8 && l.compression != kRle4 && l.compression != kRle8) {
    std::vector<std::uint8_t> none;
    ReadUncompressed(bytes, l, p, none);
    return result;
  }
  std::vector<std::uint8_t> index(p.pixels.size(), 0);
  if (l.compression == kRgb)
    ReadUncompressed(bytes, l, p, index);
  else
    ReadRunLength(bytes, l, index);
  // An index past a short table shows black; the indices then no longer
  // name entries of the table.
  bool exact = true;
  for (std::size_t i = 0; i < index.size(); ++i) {
    if (index[i] < l.palette.size())
      p.pixels[i] = l.palette[index[i]];
    else
      exact = false;
  }
  // Palette and indices are handed over only together and only if each index names an entry;
  // otherwise both stay empty and the pixels alone carry the picture.
  if (exact) {
    p.palette = std::move(l.palette);
    p.indices = std::move(index);
  }
  return result;
}

}  // namespace tolvex
