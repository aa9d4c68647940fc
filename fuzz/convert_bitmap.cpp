// Feeds arbitrary bytes to the BMP conversions as a BMP file: both bitmap
// modes, the text-cell form and the tagged BMP of a board's own (whose
// layout is read from the same bytes, as from an image's module). The
// first byte picks the option bits so that every reservation path is reached.
// All in memory.
#include "modules/convert/convert_bitmap.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "modules/convert/convert_cells.h"
#include "modules/convert/tagged_bmp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t options = size > 0 ? data[0] : 0;
  const std::span<const std::uint8_t> picture =
      size > 1 ? std::span<const std::uint8_t>(data + 1, size - 1)
               : std::span<const std::uint8_t>();
  std::vector<std::uint8_t> out;
  tolvex::ConvertBitmap(picture, "in.bmp", out, tolvex::BitmapMode::kLogo, options);
  tolvex::ConvertBitmap(picture, "in.bmp", out, tolvex::BitmapMode::kEpa, options & 0xFE);
  // The text-cell form, with an emblem of the option byte.
  std::array<std::uint8_t, tolvex::kEmblemBytes> emblem;
  emblem.fill(options);
  tolvex::ConvertBitmapToCells(picture, out, emblem);
  tolvex::BmpBitsPerPixel(picture);
  // The tagged form: a layout taken from the picture itself when it is one,
  // else a plain 256-entry one.
  tolvex::TaggedBmpLayout layout;
  layout.pixel_offset = tolvex::kTaggedBmpHeadersSize + 4 * 256;
  layout.table_entries = 256;
  if (const auto own = tolvex::ReadTaggedBmpLayout(picture)) layout = *own;
  const tolvex::BmpReadResult read = tolvex::ReadBmpBytes(picture);
  if (read.check == tolvex::BmpCheck::kOk)
    (void)tolvex::WriteTaggedBmp(picture, read.info, out, layout).status;
  return 0;
}
