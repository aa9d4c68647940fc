/*
 * Recognises what kind of logo a block of bytes holds, mainly by checking that its length is
 * exactly what its own header fields imply. The size functions give the expected lengths,
 * BitmapShape tests the LogoBitmap variants, and Shape tries all forms in a fixed order in which
 * the first match wins. The two public functions differ only in whether an unfamiliar signature
 * may still count as a bitmap.
 */
#include "modules/convert/logo_form.h"

#include <algorithm>

#include "base/bytes.h"
#include "modules/convert/logo_signature.h"
#include "modules/convert/tagged_bmp.h"

namespace tolvex {

std::string_view PictureFormName(PictureForm form) {
  switch (form) {
    case PictureForm::kBitmap16:
      return "16-colour bitmap";
    case PictureForm::kBitmap256:
      return "256-colour bitmap";
    case PictureForm::kCells:
      return "text cells";
    case PictureForm::kEmblemOnly:
      return "emblem";
    case PictureForm::kTaggedBmp:
      return "tagged BMP";
    case PictureForm::kUnknown:
      break;
  }
  return "unknown";
}

// Four planes of whole bytes per row: a width of 130 takes 4 * 17 = 68 bytes.
std::uint64_t Bitmap16RowsSize(std::uint32_t width, std::uint32_t height) {
  return kLogoHeaderSize + 4 * ((std::uint64_t{width} + 7) / 8) * height;
}

std::uint64_t Bitmap16Size(std::uint32_t width, std::uint32_t height) {
  return Bitmap16RowsSize(width, height) + kPaletteBlock16;
}

// Takes the row length rather than the width, because rows may or may not be padded.
std::uint64_t Bitmap256Size(std::uint64_t row_bytes, std::uint32_t height) {
  return kLogoHeaderSize + row_bytes * height + kPaletteBlock256;
}

// Each cell takes 15 bytes, one attribute and 14 glyph rows, so 17 x 2 cells take 510 bytes
// besides header and emblem.
std::uint64_t CellLogoSize(std::uint32_t columns, std::uint32_t rows) {
  return kCellHeaderSize + (1 + kCellHeight) * std::uint64_t{columns} * rows + kEmblemBytes;
}

namespace {

// The LogoBitmap forms whose sizes fit the header's width and height.
PictureShape BitmapShape(std::span<const std::uint8_t> bytes) {
  // The caller must have checked that the header is present, since the fields are read without a
  // length test.
  PictureShape shape;
  const std::uint64_t size = bytes.size();
  const std::uint32_t width = LoadLe16(bytes, 4);
  const std::uint32_t height = LoadLe16(bytes, 6);
  std::copy_n(bytes.begin(), 4, shape.signature.begin());
  shape.width = width;
  shape.height = height;
  // Also keeps a zero height away from the division below.
  if (width == 0 || height == 0) return shape;
  if (size == Bitmap16Size(width, height)) {
    shape.form = PictureForm::kBitmap16;
    shape.row_bytes = 4 * ((std::uint64_t{width} + 7) / 8);
    return shape;
  }
  // Without this test the unsigned subtraction would wrap for short files.
  if (size > kLogoHeaderSize + kPaletteBlock256) {
    const std::uint64_t rows_bytes = size - kLogoHeaderSize - kPaletteBlock256;
    const std::uint64_t row = rows_bytes / height;
    // The rows must divide evenly, with a length from the bare width up to the next multiple of 8:
    // for width 130, anything from 130 to 136.
    if (rows_bytes % height == 0 && row >= width && row <= (std::uint64_t{width} + 7) / 8 * 8) {
      shape.form = PictureForm::kBitmap256;
      shape.row_bytes = row;
      return shape;
    }
  }
  // Tried last: the same rows with no palette behind them.
  if (size == Bitmap16RowsSize(width, height)) {
    shape.form = PictureForm::kBitmap16;
    shape.row_bytes = 4 * ((std::uint64_t{width} + 7) / 8);
    shape.palette_block = false;
  }
  return shape;
}

PictureShape Shape(std::span<const std::uint8_t> bytes, bool any_signature) {
  const std::uint64_t size = bytes.size();
  if (const auto bmp = ReadTaggedBmpLayout(bytes)) {
    PictureShape shape;
    shape.form = PictureForm::kTaggedBmp;
    shape.signature = {bmp->tag[0], bmp->tag[1], 0, 0};
    shape.width = bmp->width;
    shape.height = bmp->height;
    return shape;
  }
  const bool signed_logo = size >= kLogoHeaderSize && IsLogoSignature(bytes);
  if (signed_logo) {
    const PictureShape shape = BitmapShape(bytes);
    if (shape.form != PictureForm::kUnknown) return shape;
  }
  // The counts are single bytes, and a zero in either rules this form out.
  if (size >= kCellHeaderSize && bytes[0] != 0 && bytes[1] != 0 &&
      size == CellLogoSize(bytes[0], bytes[1])) {
    // Width and height are in cells here, whereas the emblem below reports pixels, 40 x 14.
    return {PictureForm::kCells, {}, bytes[0], bytes[1], 0};
  }
  if (size == kEmblemBytes) return {PictureForm::kEmblemOnly, {}, 5 * kCellWidth, kCellHeight, 0};
  // Left until the end so that an unfamiliar signature cannot claim a file whose size fits cells
  // or an emblem. Files with a known signature have already had this test.
  if (any_signature && !signed_logo && size >= kLogoHeaderSize) {
    const PictureShape shape = BitmapShape(bytes);
    if (shape.form != PictureForm::kUnknown) return shape;
  }
  return {};
}

}  // namespace

PictureShape ShapeOfPicture(std::span<const std::uint8_t> bytes) { return Shape(bytes, false); }

PictureShape ShapeOfLogoFile(std::span<const std::uint8_t> bytes) { return Shape(bytes, true); }

}  // namespace tolvex
