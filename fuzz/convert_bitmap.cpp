// Feeds arbitrary bytes to the BMP conversions as a BMP file: both bitmap
// modes, the text-cell form and the tagged BMP of a board's own (whose
// layout is read from the same bytes, as from an image's module). The
// first byte picks the option bits so that every reservation path is reached.
// The files live in the scratch directory.
#include "modules/convert/convert_bitmap.h"

#include <array>
#include <cstdint>
#include <string>

#include "fuzz/support/scratch_files.h"
#include "modules/convert/convert_cells.h"
#include "modules/convert/owned_file.h"
#include "modules/convert/tagged_bmp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t options = size > 0 ? data[0] : 0;
  tolvex::fuzz::ScratchScope scope;
  const std::span<const std::uint8_t> picture =
      size > 1 ? std::span<const std::uint8_t>(data + 1, size - 1)
               : std::span<const std::uint8_t>();
  if (!tolvex::fuzz::WriteBytes(tolvex::fuzz::ScratchPath("in.bmp"), picture)) return 0;
  tolvex::ConvertBitmap("in.bmp", "out.orbm", tolvex::BitmapMode::kLogo, options);
  tolvex::ConvertBitmap("in.bmp", "out.orbm", tolvex::BitmapMode::kEpa, options & 0xFE);
  // The text-cell form, with an emblem of the option byte.
  std::array<std::uint8_t, tolvex::kEmblemBytes> emblem;
  emblem.fill(options);
  tolvex::ConvertBitmapToCells("in.bmp", "out.cells", emblem);
  tolvex::BmpBitsPerPixel("in.bmp");
  // The tagged form: a layout taken from the picture itself when it is one,
  // else a plain 256-entry one.
  tolvex::TaggedBmpLayout layout;
  layout.pixel_offset = tolvex::kTaggedBmpHeadersSize + 4 * 256;
  layout.table_entries = 256;
  if (const auto own = tolvex::ReadTaggedBmpLayout(picture)) layout = *own;
  tolvex::OwnedFile in(std::fopen("in.bmp", "rb"));
  if (in) {
    const tolvex::BmpReadResult read = tolvex::ReadBmpStream(in.get());
    if (read.check == tolvex::BmpCheck::kOk)
      (void)tolvex::WriteTaggedBmp(in.get(), read.info, "out.bmp", layout).status;
  }
  return 0;
}
