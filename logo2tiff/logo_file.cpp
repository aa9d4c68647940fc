#include "logo2tiff/logo_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "logo2tiff/file_places.h"
#include "logo2tiff/le_bytes.h"

namespace orbm2tiff {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};

std::string Failed(const std::string& path, const std::string& what) { return path + ": " + what; }

constexpr int kColourShift = 10;  // six-bit components to 16-bit colour map values
constexpr std::uint8_t kMaxComponent = 63;

std::uint16_t SixBit(std::uint8_t v) {
  return static_cast<std::uint16_t>(std::min(v, kMaxComponent) << kColourShift);
}

// The 16 standard text-mode colours as 8-bit red, green, blue.
constexpr std::array<std::array<std::uint8_t, 3>, 16> kTextColours = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

bool IsLetter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool HasSignature(const Bytes& b) {
  return b.size() >= 4 && IsLetter(b[0]) && IsLetter(b[1]) && b[2] == 'B' && b[3] == 'M';
}

std::uint64_t PlaneBytes(std::uint64_t width) { return (width + 7) / 8; }

std::uint64_t Size16Rows(std::uint64_t width, std::uint64_t height) {
  return kHeaderSize + 4 * PlaneBytes(width) * height;
}

std::uint64_t Size16(std::uint64_t width, std::uint64_t height) {
  return Size16Rows(width, height) + kPaletteTagSize + kPaletteSize16;
}

std::uint64_t Size256(std::uint64_t row_bytes, std::uint64_t height) {
  return kHeaderSize + row_bytes * height + kPaletteTagSize + kPaletteSize256;
}

std::uint64_t CellsSize(std::uint64_t columns, std::uint64_t rows) {
  return 2 + (1 + kCellHeight) * columns * rows + kEmblemSize;
}

bool FitsCells(const Bytes& b) {
  return b.size() >= 2 && b[0] != 0 && b[1] != 0 && b.size() == CellsSize(b[0], b[1]);
}

// The stored 256-colour row length the size gives: from the width up to the
// width rounded up to 8; 0 when none fits.
std::uint64_t RowBytes256(std::uint64_t size, std::uint64_t width, std::uint64_t height) {
  const std::uint64_t fixed = kHeaderSize + kPaletteTagSize + kPaletteSize256;
  if (size <= fixed || (size - fixed) % height != 0) return 0;
  const std::uint64_t row = (size - fixed) / height;
  return row >= width && row <= (width + 7) / 8 * 8 ? row : 0;
}

void Read256(const Bytes& b, std::uint64_t row_bytes, Logo& logo) {
  logo.form = LogoForm::kBitmap256;
  logo.bits_per_sample = 8;
  for (std::size_t y = 0; y < logo.height; ++y) {
    const auto row = b.begin() + static_cast<std::ptrdiff_t>(kHeaderSize + y * row_bytes);
    std::copy_n(row, logo.width, logo.pixels.begin() + static_cast<std::ptrdiff_t>(y * logo.width));
  }
  const std::size_t palette = kHeaderSize + row_bytes * logo.height + kPaletteTagSize;
  for (std::size_t i = 0; i < 256; ++i)
    logo.colour_map.push_back({SixBit(b[palette + 3 * i]), SixBit(b[palette + 3 * i + 1]),
                               SixBit(b[palette + 3 * i + 2])});
}

void UseTextColours(Logo& logo) {
  for (const auto& c : kTextColours)
    logo.colour_map.push_back({static_cast<std::uint16_t>(c[0] * 257),
                               static_cast<std::uint16_t>(c[1] * 257),
                               static_cast<std::uint16_t>(c[2] * 257)});
}

void Read16(const Bytes& b, bool palette_block, Logo& logo) {
  logo.form = LogoForm::kBitmap16;
  logo.bits_per_sample = 4;
  const std::size_t plane = PlaneBytes(logo.width);
  for (std::size_t y = 0; y < logo.height; ++y) {
    const std::size_t row = kHeaderSize + y * 4 * plane;
    for (std::size_t x = 0; x < logo.width; ++x) {
      std::uint8_t index = 0;
      for (std::size_t p = 0; p < 4; ++p)
        if (b[row + p * plane + x / 8] & (0x80 >> (x % 8)))
          index |= static_cast<std::uint8_t>(1 << p);
      logo.pixels[y * logo.width + x] = index;
    }
  }
  if (!palette_block) {
    UseTextColours(logo);
    return;
  }
  // The 16-colour block holds blue, green, red.
  const std::size_t palette = kHeaderSize + 4 * plane * logo.height + kPaletteTagSize;
  for (std::size_t i = 0; i < 16; ++i)
    logo.colour_map.push_back({SixBit(b[palette + 3 * i + 2]), SixBit(b[palette + 3 * i + 1]),
                               SixBit(b[palette + 3 * i])});
}

void ReadCells(const Bytes& b, Logo& logo) {
  logo.form = LogoForm::kCells;
  logo.bits_per_sample = 4;
  const std::size_t columns = b[0];
  const std::size_t cells = columns * b[1];
  for (std::size_t y = 0; y < logo.height; ++y) {
    for (std::size_t x = 0; x < logo.width; ++x) {
      const std::size_t cell = (y / kCellHeight) * columns + x / kCellWidth;
      const std::uint8_t attribute = b[2 + cell];
      const std::uint8_t glyph = b[2 + cells + kCellHeight * cell + y % kCellHeight];
      const bool set = glyph & (0x80 >> (x % kCellWidth));
      logo.pixels[y * logo.width + x] =
          set ? attribute & 0x0F : static_cast<std::uint8_t>((attribute >> 4) & 0x07);
    }
  }
  UseTextColours(logo);
}

constexpr std::size_t kEmblemGlyphs = kEmblemSize / kCellHeight;
constexpr std::uint8_t kEmblemInk = 15;  // white, of the text-mode colours

void ReadEmblem(const Bytes& b, Logo& logo) {
  logo.form = LogoForm::kEmblem;
  logo.bits_per_sample = 4;
  for (std::size_t y = 0; y < logo.height; ++y)
    for (std::size_t x = 0; x < logo.width; ++x) {
      const std::uint8_t glyph = b[(x / kCellWidth) * kCellHeight + y];
      if (glyph & (0x80 >> (x % kCellWidth))) logo.pixels[y * logo.width + x] = kEmblemInk;
    }
  UseTextColours(logo);
}

// The tagged BMP's fields.
constexpr std::size_t kBmpHeaders = 14 + 40;
constexpr std::size_t kBmpFileSizeField = 2;
constexpr std::size_t kBmpPixelOffsetField = 10;
constexpr std::size_t kBmpInfoSizeField = 14;
constexpr std::size_t kBmpWidthField = 18;
constexpr std::size_t kBmpHeightField = 22;
constexpr std::size_t kBmpBitsField = 28;
constexpr std::size_t kBmpCompressionField = 30;
constexpr std::uint32_t kMaxBmpSide = 0xFFFF;

struct TaggedBmp {
  std::uint32_t width = 0, height = 0, pixel_offset = 0;
  std::uint64_t row_bytes = 0;
};

// The form only when every field agrees with the file; else nothing.
std::optional<TaggedBmp> TaggedBmpOf(const Bytes& b) {
  if (b.size() < kBmpHeaders || LoadLe32(b.data(), kBmpFileSizeField) != b.size() ||
      LoadLe32(b.data(), kBmpInfoSizeField) != 40 || b[kBmpBitsField] != 8 ||
      b[kBmpBitsField + 1] != 0 || LoadLe32(b.data(), kBmpCompressionField) != 0)
    return std::nullopt;
  const auto width = static_cast<std::int32_t>(LoadLe32(b.data(), kBmpWidthField));
  const auto height = static_cast<std::int32_t>(LoadLe32(b.data(), kBmpHeightField));
  const std::uint32_t offset = LoadLe32(b.data(), kBmpPixelOffsetField);
  if (width <= 0 || height <= 0 || static_cast<std::uint32_t>(width) > kMaxBmpSide ||
      static_cast<std::uint32_t>(height) > kMaxBmpSide || offset < kBmpHeaders)
    return std::nullopt;
  TaggedBmp bmp{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), offset,
                (static_cast<std::uint64_t>(width) + 3) / 4 * 4};
  if (offset > b.size() || b.size() - offset < bmp.row_bytes * bmp.height) return std::nullopt;
  return bmp;
}

void ReadTaggedBmp(const Bytes& b, const TaggedBmp& bmp, Logo& logo) {
  logo.form = LogoForm::kTaggedBmp;
  logo.bits_per_sample = 8;
  for (std::size_t y = 0; y < logo.height; ++y) {
    // Bottom-up: the last stored row is the top one.
    const std::size_t row = bmp.pixel_offset + (logo.height - 1 - y) * bmp.row_bytes;
    std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(row), logo.width,
                logo.pixels.begin() + static_cast<std::ptrdiff_t>(y * logo.width));
  }
  // Entries of blue, green, red, reserved between the headers and the rows;
  // those the table does not hold are black.
  const std::size_t entries = std::min<std::size_t>(256, (bmp.pixel_offset - kBmpHeaders) / 4);
  logo.colour_map.assign(256, {0, 0, 0});
  for (std::size_t i = 0; i < entries; ++i) {
    const std::size_t at = kBmpHeaders + 4 * i;
    logo.colour_map[i] = {static_cast<std::uint16_t>(b[at + 2] * 257),
                          static_cast<std::uint16_t>(b[at + 1] * 257),
                          static_cast<std::uint16_t>(b[at] * 257)};
  }
}

bool ReadWholeFile(const std::string& path, Bytes& bytes, std::string& problem) {
  InputOpening opening = OpenRegularInput(path);
  std::unique_ptr<std::FILE, FileCloser> in(opening.file);
  if (!in) {
    problem = std::move(opening.problem);
    return false;
  }
  if (fseeko(in.get(), 0, SEEK_END) != 0) {
    problem = Failed(path, "cannot tell its size");
    return false;
  }
  const off_t size = ftello(in.get());
  std::rewind(in.get());
  if (size < 0) {
    problem = Failed(path, "cannot tell its size");
    return false;
  }
  try {
    bytes.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    problem = Failed(path, "not enough memory for its " + std::to_string(size) + " bytes");
    return false;
  }
  if (std::fread(bytes.data(), 1, bytes.size(), in.get()) != bytes.size()) {
    problem = Failed(path, std::string("read failed: ") + std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace

LogoRead ReadLogoFile(const std::string& path) {
  LogoRead read;
  Bytes b;
  if (!ReadWholeFile(path, b, read.problem)) return read;
  Logo& logo = read.logo;

  if (const std::optional<TaggedBmp> bmp = TaggedBmpOf(b)) {
    logo.width = bmp->width;
    logo.height = bmp->height;
    try {
      logo.pixels.resize(std::size_t{logo.width} * logo.height);
    } catch (const std::bad_alloc&) {
      read.problem = Failed(path, "not enough memory for its pixels");
      return read;
    }
    ReadTaggedBmp(b, *bmp, logo);
    return read;
  }
  if (b.size() == kEmblemSize && !HasSignature(b)) {
    logo.width = static_cast<std::uint32_t>(kEmblemGlyphs * kCellWidth);
    logo.height = static_cast<std::uint32_t>(kCellHeight);
    logo.pixels.resize(std::size_t{logo.width} * logo.height);
    ReadEmblem(b, logo);
    return read;
  }
  // A cell picture starts with small numbers, never with a signature.
  if (!HasSignature(b) && FitsCells(b)) {
    logo.width = static_cast<std::uint32_t>(b[0] * kCellWidth);
    logo.height = static_cast<std::uint32_t>(b[1] * kCellHeight);
    logo.pixels.resize(std::size_t{logo.width} * logo.height);
    ReadCells(b, logo);
    return read;
  }
  if (b.size() < kHeaderSize) {
    read.problem = Failed(path, "too short for a logo header");
    return read;
  }
  const int width = LoadSignedLe16(b.data(), kWidthField);
  const int height = LoadSignedLe16(b.data(), kHeightField);
  if (width <= 0 || height <= 0) {
    read.problem = Failed(path, "width " + std::to_string(width) + " and height " +
                                    std::to_string(height) + " do not make a picture");
    return read;
  }
  const auto w = static_cast<std::uint64_t>(width), h = static_cast<std::uint64_t>(height);
  const std::uint64_t row_bytes = RowBytes256(b.size(), w, h);
  // The 16-colour form with its palette block, then 256 colours, then the
  // 16-colour rows alone.
  const bool sixteen = b.size() == Size16(w, h) || (row_bytes == 0 && b.size() == Size16Rows(w, h));
  if (!sixteen && row_bytes == 0) {
    read.problem = Failed(
        path, std::to_string(width) + " x " + std::to_string(height) + " logo needs " +
                  std::to_string(Size256((w + 7) / 8 * 8, h)) + " bytes with 256 colours or " +
                  std::to_string(Size16(w, h)) + " bytes with 16 colours, the file has " +
                  std::to_string(b.size()) + " (a 16-colour logo may also end after its rows, at " +
                  std::to_string(Size16Rows(w, h)) + " bytes)");
    return read;
  }
  logo.width = static_cast<std::uint32_t>(width);
  logo.height = static_cast<std::uint32_t>(height);
  try {
    logo.pixels.resize(w * h);
  } catch (const std::bad_alloc&) {
    read.problem = Failed(path, "not enough memory for " + std::to_string(w * h) + " pixels");
    return read;
  }
  if (sixteen) {
    Read16(b, b.size() == Size16(w, h), logo);
  } else {
    Read256(b, row_bytes, logo);
  }
  return read;
}

}  // namespace orbm2tiff
