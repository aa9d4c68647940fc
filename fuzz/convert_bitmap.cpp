// Feeds arbitrary bytes to the BMP conversions as a BMP file: both bitmap
// modes and the text-cell form. The
// first byte picks the option bits so that every reservation path is reached.
// The files live in the scratch directory.
#include <array>
#include <cstdint>
#include <string>

#include "fuzz/support/scratch_files.h"
#include "modules/convert/convert_bitmap.h"
#include "modules/convert/convert_cells.h"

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
  return 0;
}
