#include "modules/convert/logo_reader.h"

#include <algorithm>
#include <new>

#include "base/bytes.h"
#include "modules/convert/tagged_bmp.h"
#include "modules/convert/text_cells.h"

namespace tolvex {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr int kColourShift = 10;  // six-bit components to 16-bit colour map values
constexpr std::uint8_t kMaxComponent = 63;
constexpr std::size_t kPaletteTagSize = 4;
constexpr std::uint8_t kEmblemInk = 15;  // white, of the text-mode colours

std::uint16_t SixBit(std::uint8_t v) {
  return static_cast<std::uint16_t>(std::min(v, kMaxComponent) << kColourShift);
}

ColourEntry Wide(const Rgb& c) {
  return {static_cast<std::uint16_t>(c[0] * 257), static_cast<std::uint16_t>(c[1] * 257),
          static_cast<std::uint16_t>(c[2] * 257)};
}

void UseTextColours(LogoPixels& logo) {
  for (const Rgb& c : TextModeColours()) logo.colour_map.push_back(Wide(c));
}

void Read256(Bytes b, const PictureShape& shape, LogoPixels& logo) {
  logo.bits_per_sample = 8;
  for (std::size_t y = 0; y < logo.height; ++y)
    std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(kLogoHeaderSize + y * shape.row_bytes),
                logo.width, logo.pixels.begin() + static_cast<std::ptrdiff_t>(y * logo.width));
  const std::size_t palette = kLogoHeaderSize + shape.row_bytes * logo.height + kPaletteTagSize;
  for (std::size_t i = 0; i < 256; ++i)
    logo.colour_map.push_back({SixBit(b[palette + 3 * i]), SixBit(b[palette + 3 * i + 1]),
                               SixBit(b[palette + 3 * i + 2])});
}

void Read16(Bytes b, const PictureShape& shape, LogoPixels& logo) {
  logo.bits_per_sample = 4;
  const std::size_t plane = shape.row_bytes / 4;
  for (std::size_t y = 0; y < logo.height; ++y) {
    const std::size_t row = kLogoHeaderSize + y * shape.row_bytes;
    for (std::size_t x = 0; x < logo.width; ++x) {
      std::uint8_t index = 0;
      for (std::size_t p = 0; p < 4; ++p)
        if (b[row + p * plane + x / 8] & (0x80 >> (x % 8)))
          index |= static_cast<std::uint8_t>(1 << p);
      logo.pixels[y * logo.width + x] = index;
    }
  }
  // Without its palette block the BIOS draws the logo in the standard
  // colours; the block holds blue, green, red.
  if (!shape.palette_block) return UseTextColours(logo);
  const std::size_t palette = kLogoHeaderSize + shape.row_bytes * logo.height + kPaletteTagSize;
  for (std::size_t i = 0; i < 16; ++i)
    logo.colour_map.push_back({SixBit(b[palette + 3 * i + 2]), SixBit(b[palette + 3 * i + 1]),
                               SixBit(b[palette + 3 * i])});
}

void ReadCells(Bytes b, LogoPixels& logo) {
  logo.bits_per_sample = 4;
  const std::size_t columns = b[0];
  const std::size_t cells = columns * b[1];
  for (std::size_t y = 0; y < logo.height; ++y)
    for (std::size_t x = 0; x < logo.width; ++x) {
      const std::size_t cell = (y / kCellHeight) * columns + x / kCellWidth;
      const std::uint8_t attribute = b[kCellHeaderSize + cell];
      const std::uint8_t glyph = b[kCellHeaderSize + cells + kCellHeight * cell + y % kCellHeight];
      const bool set = glyph & (0x80 >> (x % kCellWidth));
      logo.pixels[y * logo.width + x] =
          set ? attribute & 0x0F : static_cast<std::uint8_t>((attribute >> 4) & 0x07);
    }
  UseTextColours(logo);
}

void ReadEmblem(Bytes b, LogoPixels& logo) {
  logo.bits_per_sample = 4;
  for (std::size_t y = 0; y < logo.height; ++y)
    for (std::size_t x = 0; x < logo.width; ++x)
      if (b[(x / kCellWidth) * kCellHeight + y] & (0x80 >> (x % kCellWidth)))
        logo.pixels[y * logo.width + x] = kEmblemInk;
  UseTextColours(logo);
}

void ReadTagged(Bytes b, LogoPixels& logo) {
  const TaggedBmpLayout layout = *ReadTaggedBmpLayout(b);
  logo.bits_per_sample = 8;
  const std::size_t row_bytes = (std::size_t{layout.width} + 3) / 4 * 4;
  for (std::size_t y = 0; y < logo.height; ++y) {
    // Bottom-up: the last stored row is the top one.
    const std::size_t row = layout.pixel_offset + (logo.height - 1 - y) * row_bytes;
    std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(row), logo.width,
                logo.pixels.begin() + static_cast<std::ptrdiff_t>(y * logo.width));
  }
  // Entries of blue, green, red, reserved between the headers and the
  // rows; those the table does not hold are black.
  logo.colour_map.assign(256, {0, 0, 0});
  for (std::size_t i = 0; i < layout.table_entries; ++i) {
    const std::size_t at = kTaggedBmpHeadersSize + 4 * i;
    logo.colour_map[i] = Wide({b[at + 2], b[at + 1], b[at]});
  }
}

// Why bytes of no form are no logo, in the terms of the LogoBitmap header.
std::string NoForm(Bytes b) {
  if (b.size() < kLogoHeaderSize) return "too short for a logo header";
  const int width = static_cast<std::int16_t>(LoadLe16(b, 4));
  const int height = static_cast<std::int16_t>(LoadLe16(b, 6));
  if (width <= 0 || height <= 0)
    return "width " + std::to_string(width) + " and height " + std::to_string(height) +
           " do not make a picture";
  const auto w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
  return std::to_string(width) + " x " + std::to_string(height) + " logo needs " +
         std::to_string(Bitmap256Size((std::uint64_t{w} + 7) / 8 * 8, h)) +
         " bytes with 256 colours or " + std::to_string(Bitmap16Size(w, h)) +
         " bytes with 16 colours, the file has " + std::to_string(b.size()) +
         " (a 16-colour logo may also end after its rows, at " +
         std::to_string(Bitmap16RowsSize(w, h)) + " bytes)";
}

}  // namespace

LogoReading ReadLogo(std::span<const std::uint8_t> bytes) {
  LogoReading read;
  const PictureShape shape = ShapeOfLogoFile(bytes);
  if (shape.form == PictureForm::kUnknown) {
    read.problem = NoForm(bytes);
    return read;
  }
  LogoPixels& logo = read.logo;
  logo.form = shape.form;
  logo.width = shape.width;
  logo.height = shape.height;
  if (shape.form == PictureForm::kCells) {
    logo.width = shape.width * kCellWidth;
    logo.height = shape.height * kCellHeight;
  }
  try {
    logo.pixels.assign(std::size_t{logo.width} * logo.height, 0);
  } catch (const std::bad_alloc&) {
    read.problem = "not enough memory for " + std::to_string(logo.pixels.size()) + " pixels";
    return read;
  }
  switch (shape.form) {
    case PictureForm::kBitmap16:
      Read16(bytes, shape, logo);
      break;
    case PictureForm::kBitmap256:
      Read256(bytes, shape, logo);
      break;
    case PictureForm::kCells:
      ReadCells(bytes, logo);
      break;
    case PictureForm::kEmblemOnly:
      ReadEmblem(bytes, logo);
      break;
    case PictureForm::kTaggedBmp:
      ReadTagged(bytes, logo);
      break;
    case PictureForm::kUnknown:
      break;
  }
  return read;
}

Picture LogoToPicture(const LogoPixels& logo) {
  Picture picture = BlankPicture(logo.width, logo.height);
  for (std::size_t i = 0; i < picture.pixels.size() && i < logo.pixels.size(); ++i) {
    const std::uint8_t index = logo.pixels[i];
    if (index >= logo.colour_map.size()) continue;
    const ColourEntry& c = logo.colour_map[index];
    picture.pixels[i] = {static_cast<std::uint8_t>(c[0] >> 8), static_cast<std::uint8_t>(c[1] >> 8),
                         static_cast<std::uint8_t>(c[2] >> 8)};
  }
  return picture;
}

}  // namespace tolvex
