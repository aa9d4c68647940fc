// BMP (16 or 256 colours) to the text-cell logo of older EPA modules.
#include "modules/convert/convert_cells.h"

#include <string>
#include <vector>

#include "base/checked_io.h"
#include "base/console.h"
#include "base/new_file.h"
#include "base/status.h"
#include "modules/convert/bmp_header.h"
#include "modules/convert/owned_file.h"
#include "modules/convert/text_cells.h"

namespace tolvex {
namespace {

// With 8 x 14 pixel cells the limits come to 136 and 3570 pixels, that is 17 columns and 255 rows;
// both counts have to fit the single header bytes that store them.
constexpr std::uint32_t kMaxCellPictureWidth = kMaxCellColumns * kCellWidth;
constexpr std::uint32_t kMaxCellPictureHeight = kMaxCellRows * kCellHeight;

// The picture counts only while the status is good; an unsupported depth sets both the flag and a
// failed status, so the flag has to be looked at first.
struct PictureRead {
  TextPicture picture;
  Status status;                   // a picture that cannot be read: why
  bool unsupported_depth = false;  // refused with a message of its own
};

// Checks the header, then the size, and only then allocates and reads rows. Each stored row is
// unpacked to palette indices, which a table built once turns into text colours.
PictureRead ReadTextPicture(std::FILE* in) {
  PictureRead read;
  const BmpReadResult bmp_read = ReadBmpStream(in);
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
  // Tested before the resize below, so the pixel buffer never exceeds 136 * 3570 = 485520 entries.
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
  // All 256 entries are mapped, not just those the picture defines, so any byte-sized index has a
  // valid lookup.
  for (std::size_t i = 0; i < mapped.size(); ++i) mapped[i] = NearestTextColour(bmp.colours[i]);

  TextPicture& picture = read.picture;
  picture.width = bmp.width;
  picture.height = bmp.height;
  picture.colours.resize(std::size_t{bmp.width} * bmp.height);
  std::vector<std::uint8_t> stored(bmp.input_row_bytes);
  std::vector<std::uint8_t> indices(bmp.width);
  for (std::uint32_t y = 0; y < bmp.height; ++y) {
    SeekOrStop(in, static_cast<long long>(StoredRowOffset(bmp, y)));
    // A short read fails the whole picture; rows already filled in are not used by the caller.
    if (ReadOrStop(stored.data(), stored.size(), in) != stored.size()) {
      read.status = Failure("pixel data could not be read");
      return read;
    }
    UnpackRow(bmp, stored, indices);
    for (std::uint32_t x = 0; x < bmp.width; ++x)
      picture.colours[std::size_t{y} * bmp.width + x] = mapped[indices[x]];
  }
  return read;
}

}  // namespace

// The output is created only after the picture has been read and converted, so a refusal leaves
// the output path untouched. The result keeps its defaults until the write and close are done.
CellConversion ConvertBitmapToCells(const std::string& input_path, const std::string& output_path,
                                    std::span<const std::uint8_t, kEmblemBytes> emblem) {
  CellConversion result;
  OwnedFile in(std::fopen(input_path.c_str(), "rb"));
  if (!in) {
    ConsolePrintf(" !! Can't open %s !!\n", input_path.c_str());
    return result;
  }
  const PictureRead read = ReadTextPicture(in.get());
  if (read.unsupported_depth) {
    ConsoleWrite(kUnsupportedDepthMessage);
    return result;
  }
  if (!read.status) {
    ConsolePrintf(" !! BMP %s !!\n", read.status.reason.c_str());
    return result;
  }
  const CellLogo logo = MakeCellLogo(read.picture, emblem);
  Status created;
  OwnedFile out(CreateStreamAnew(output_path, "wb", created));
  if (!out) {
    ConsolePrintf(" !! %s !!\n", created.reason.c_str());
    return result;
  }
  WriteOrStop(logo.bytes.data(), logo.bytes.size(), out.get());
  // Ownership passes to the closing call, so the OwnedFile does not close the stream a second
  // time.
  CloseOrStop(out.release());
  result.converted = true;
  // The logo's first two bytes are columns and rows: 17 and 5 give 85 cells.
  result.cells = std::size_t{logo.bytes[0]} * logo.bytes[1];
  result.approximated = logo.approximated;
  return result;
}

}  // namespace tolvex
