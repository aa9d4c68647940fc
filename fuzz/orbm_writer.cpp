// orbm2tiff's TIFF writer on logos of 256 or 16 colours made from the
// input, read back through libtiff: the TIFF holds the same picture, depth
// and colour map.
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/fatal.h"
#include "fuzz/support/quiet_tiff.h"
#include "fuzz/support/scratch_files.h"
#include "logo2tiff/logo_file.h"
#include "logo2tiff/tiff_output.h"

namespace {

constexpr std::uint32_t kMaxSide = 2048;
constexpr std::uint64_t kMaxPixels = 1u << 15;  // room for several strips

// Fault does not return, so the first difference ends the run and the TIFF is closed only when
// everything matched.
void CheckReadBack(const orbm2tiff::Logo& logo, const std::string& path) {
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (tif == nullptr) tolvex::fuzz::Fault("the TIFF does not open");
  // TIFFGetField is variadic and stores through whatever pointers it gets, so the types have to
  // fit the tags: 32 bits for the sides, 16 for the depth. The colour map pointers lead to arrays
  // that belong to the open TIFF and are not freed here.
  std::uint32_t width = 0, height = 0;
  std::uint16_t bits = 0;
  std::uint16_t* red = nullptr;
  std::uint16_t* green = nullptr;
  std::uint16_t* blue = nullptr;
  if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) != 1 ||
      TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) != 1 ||
      TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits) != 1 ||
      TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) != 1)
    tolvex::fuzz::Fault("the TIFF lacks a field");
  if (width != logo.width || height != logo.height || bits != logo.bits_per_sample)
    tolvex::fuzz::Fault("the TIFF is %ux%u at %u bits, the logo %ux%u at %u", width, height, bits,
                        logo.width, logo.height, logo.bits_per_sample);
  // The depths are known to be equal by now, so the three arrays have an entry for every index of
  // the logo's map.
  for (std::size_t i = 0; i < logo.colour_map.size(); ++i) {
    if (red[i] != logo.colour_map[i][0] || green[i] != logo.colour_map[i][1] ||
        blue[i] != logo.colour_map[i][2])
      tolvex::fuzz::Fault("colour %zu differs", i);
  }
  std::vector<std::uint8_t> row(TIFFScanlineSize(tif));
  // Rows are packed and rounded up to whole bytes: 5 pixels at 4 bits need (20 + 7) / 8 = 3.
  if (row.size() < (std::size_t{width} * bits + 7) / 8) tolvex::fuzz::Fault("short scanline");
  for (std::uint32_t y = 0; y < height; ++y) {
    if (TIFFReadScanline(tif, row.data(), y) != 1) tolvex::fuzz::Fault("row %u unreadable", y);
    for (std::uint32_t x = 0; x < width; ++x) {
      // At 4 bits two pixels share a byte, the left one in the high half: 0xA3 is 10 at an even x,
      // then 3.
      const std::uint8_t pixel =
          bits == 8 ? row[x]
                    : static_cast<std::uint8_t>(x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F);
      if (pixel != logo.pixels[std::size_t{y} * width + x])
        tolvex::fuzz::Fault("pixel %u,%u differs", x, y);
    }
  }
  TIFFClose(tif);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tolvex::fuzz::QuietTiff();
  if (size < 4) return 0;
  // Width and height words, a byte whose low bit picks 16 colours, the
  // colour map (three 16-bit words an entry), then pixels (repeated).
  orbm2tiff::Logo logo;
  // The added one keeps a side from being zero: bytes 0xFF 0x0F make 4095, and 4095 % 2048 + 1
  // gives 2048.
  logo.width = 1 + (data[0] | (data[1] << 8)) % kMaxSide;
  logo.height = 1 + (data[2] | (data[3] << 8)) % kMaxSide;
  // The width is at most 2048, so the quotient is at least 16 and the height cannot fall to zero:
  // 2048x2048 becomes 2048x16.
  if (std::uint64_t{logo.width} * logo.height > kMaxPixels) logo.height = kMaxPixels / logo.width;
  const bool sixteen = size > 4 && (data[4] & 1) != 0;
  logo.form = sixteen ? orbm2tiff::LogoForm::kBitmap16 : orbm2tiff::LogoForm::kBitmap256;
  logo.bits_per_sample = sixteen ? 4 : 8;
  const std::size_t entries = std::size_t{1} << logo.bits_per_sample;
  const std::uint8_t* rest = data + 5;
  const std::size_t left = size > 5 ? size - 5 : 0;
  // Past the end of the input the colour map reads as zeros, so a short input still makes a full
  // logo.
  auto byte = [&](std::size_t i) { return i < left ? rest[i] : std::uint8_t{0}; };
  logo.colour_map.resize(entries);
  for (std::size_t i = 0; i < entries; ++i)
    for (std::size_t c = 0; c < 3; ++c)
      logo.colour_map[i][c] =
          static_cast<std::uint16_t>(byte(6 * i + 2 * c) | (byte(6 * i + 2 * c + 1) << 8));
  const std::size_t map_bytes = 6 * entries;
  const std::size_t pixel_bytes = left > map_bytes ? left - map_bytes : 0;
  logo.pixels.resize(std::size_t{logo.width} * logo.height);
  // The modulo keeps a pixel inside the colour map: with 16 colours 0xA7 becomes 7. An input that
  // ends within the map gives zero pixels throughout.
  for (std::size_t i = 0; i < logo.pixels.size(); ++i)
    logo.pixels[i] = pixel_bytes != 0
                         ? static_cast<std::uint8_t>(rest[map_bytes + i % pixel_bytes] % entries)
                         : 0;

  tolvex::fuzz::ScratchScope scope;
  const std::string path = tolvex::fuzz::ScratchPath("out.tiff");
  if (!orbm2tiff::WriteTiff(logo, path).empty())
    tolvex::fuzz::Fault("check at %s:%d", __FILE__, __LINE__);
  CheckReadBack(logo, path);
  return 0;
}
