// BMP (16 or 256 colours) to the text-cell logo of older EPA modules.
#include "modules/convert/convert_cells.h"

#include <string>
#include <vector>

#include "base/console.h"
#include "base/status.h"
#include "modules/convert/bmp_header.h"
#include "modules/convert/text_cells.h"

namespace tolvex {
namespace {

// The limits in pixels, 136 x 3570, amount to 17 columns and 255 rows of 8 x 14 cells.
constexpr std::uint32_t kMaxCellPictureWidth = kMaxCellColumns * kCellWidth;
constexpr std::uint32_t kMaxCellPictureHeight = kMaxCellRows * kCellHeight;

// The picture may be used only when status is good: a failure part way through the rows leaves it
// sized but incomplete.
struct PictureRead {
  TextPicture picture;
  Status status;                   // a picture that cannot be read: why
  bool unsupported_depth = false;  // refused with a message of its own
};

// Decodes the BMP into one text-mode colour per pixel, top row first. Each refusal returns at once
// with its status set, and nothing is printed here.
PictureRead ReadTextPicture(std::span<const std::uint8_t> in) {
  PictureRead read;
  const BmpReadResult bmp_read = ReadBmpBytes(in);
  if (bmp_read.check == BmpCheck::kUnsupportedDepth) {
    read.status = Failure();
    read.unsupported_depth = true;
    return read;
  }
  if (bmp_read.check == BmpCheck::kMalformed) {
    read.status = Failure(bmp_read.problem);
    return read;
  }
  const BmpInfo& bmp = bmp_read.info;
  // Checked before the pixel array is allocated, so the file's header cannot ask for more than 136
  // x 3570 entries.
  if (bmp.width > kMaxCellPictureWidth || bmp.height > kMaxCellPictureHeight) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "picture of %u x %u is larger than a text-cell logo (%u x %u pixels, %u x %u "
                  "cells)",
                  bmp.width, bmp.height, kMaxCellPictureWidth, kMaxCellPictureHeight,
                  kMaxCellColumns, kMaxCellRows);
    read.status = Failure(text);
    return read;
  }
  std::array<std::uint8_t, 256> mapped{};
  // Maps the whole table once instead of every pixel. Entries past colour_count are black, so a
  // pixel index beyond a short table is still valid and takes the colour nearest to black.
  for (std::size_t i = 0; i < mapped.size(); ++i) mapped[i] = NearestTextColour(bmp.colours[i]);

  TextPicture& picture = read.picture;
  picture.width = bmp.width;
  picture.height = bmp.height;
  picture.colours.resize(std::size_t{bmp.width} * bmp.height);
  std::vector<std::uint8_t> indices(bmp.width);
  for (std::uint32_t y = 0; y < bmp.height; ++y) {
    // StoredRow takes the picture row, so files stored bottom up and top down both fill the array
    // from the top.
    const auto stored = StoredRow(in, bmp, y);
    if (!stored) {
      read.status = Failure("pixel data could not be read");
      return read;
    }
    UnpackRow(bmp, *stored, indices);
    for (std::uint32_t x = 0; x < bmp.width; ++x)
      picture.colours[std::size_t{y} * bmp.width + x] = mapped[indices[x]];
  }
  return read;
}

}  // namespace

CellConversion ConvertBitmapToCells(std::span<const std::uint8_t> bmp,
                                    std::vector<std::uint8_t>& output,
                                    std::span<const std::uint8_t, kEmblemBytes> emblem) {
  CellConversion result;
  const PictureRead read = ReadTextPicture(bmp);
  // Must come before the status test: this refusal also has a failed status, but one without a
  // reason to print.
  if (read.unsupported_depth) {
    ConsoleWrite(kUnsupportedDepthMessage);
    return result;
  }
  if (!read.status) {
    ConsolePrintf(" !! BMP %s !!\n", read.status.reason.c_str());
    return result;
  }
  CellLogo logo = MakeCellLogo(read.picture, emblem);
  result.converted = true;
  // Columns times rows, read back from the logo's first two bytes; this has to happen before the
  // bytes are moved out below.
  result.cells = std::size_t{logo.bytes[0]} * logo.bytes[1];
  result.approximated = logo.approximated;
  // The only write to output, reached after every refusal has returned.
  output = std::move(logo.bytes);
  return result;
}

}  // namespace tolvex
