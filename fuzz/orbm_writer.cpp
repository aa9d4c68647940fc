// orbm2tiff's TIFF writer on logos made from the input (size from the first
// four bytes, then palette and pixels), read back through libtiff: the TIFF
// holds the same picture and the palette scaled to 16 bits.
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/fatal.h"
#include "fuzz/support/scratch_files.h"
#include "logo2tiff/logo_file.h"
#include "logo2tiff/tiff_output.h"

namespace {

constexpr std::uint32_t kMaxSide = 2048;
constexpr std::uint64_t kMaxPixels = 1u << 15;  // room for several strips

void Silent(const char*, const char*, va_list) {}

void CheckReadBack(const orbm2tiff::Logo& logo, const std::string& path) {
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (tif == nullptr) tolvex::fuzz::Fault("check at %s:%d", __FILE__, __LINE__);
  std::uint32_t width = 0, height = 0;
  std::uint16_t* red = nullptr;
  std::uint16_t* green = nullptr;
  std::uint16_t* blue = nullptr;
  if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) != 1 ||
      TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) != 1 ||
      TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) != 1)
    tolvex::fuzz::Fault("check at %s:%d", __FILE__, __LINE__);
  if (width != logo.width || height != logo.height)
    tolvex::fuzz::Fault("check at %s:%d", __FILE__, __LINE__);
  for (std::size_t i = 0; i < 256; ++i) {
    const auto scale = [](std::uint8_t v) { return std::uint16_t(std::min<int>(v, 63) << 10); };
    if (red[i] != scale(logo.palette[3 * i]) || green[i] != scale(logo.palette[3 * i + 1]) ||
        blue[i] != scale(logo.palette[3 * i + 2]))
      tolvex::fuzz::Fault("check at %s:%d", __FILE__, __LINE__);
  }
  std::vector<std::uint8_t> row(TIFFScanlineSize(tif));
  if (row.size() < width) tolvex::fuzz::Fault("check at %s:%d", __FILE__, __LINE__);
  for (std::uint32_t y = 0; y < height; ++y) {
    if (TIFFReadScanline(tif, row.data(), y) != 1)
      tolvex::fuzz::Fault("check at %s:%d", __FILE__, __LINE__);
    if (!std::equal(row.begin(), row.begin() + width, logo.pixels.begin() + std::size_t{y} * width))
      tolvex::fuzz::Fault("check at %s:%d", __FILE__, __LINE__);
  }
  TIFFClose(tif);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    TIFFSetWarningHandler(Silent);
    TIFFSetErrorHandler(Silent);
    return true;
  }();
  (void)quiet;
  if (size < 4) return 0;
  orbm2tiff::Logo logo;
  logo.width = 1 + (data[0] | (data[1] << 8)) % kMaxSide;
  logo.height = 1 + (data[2] | (data[3] << 8)) % kMaxSide;
  if (std::uint64_t{logo.width} * logo.height > kMaxPixels) logo.height = kMaxPixels / logo.width;
  const std::uint8_t* rest = data + 4;
  const std::size_t left = size - 4;
  for (std::size_t i = 0; i < logo.palette.size(); ++i) logo.palette[i] = i < left ? rest[i] : 0;
  logo.pixels.resize(std::size_t{logo.width} * logo.height);
  const std::size_t pixel_bytes = left > logo.palette.size() ? left - logo.palette.size() : 0;
  for (std::size_t i = 0; i < logo.pixels.size(); ++i)
    logo.pixels[i] = pixel_bytes != 0 ? rest[logo.palette.size() + i % pixel_bytes] : 0;

  tolvex::fuzz::ScratchScope scope;
  const std::string path = tolvex::fuzz::ScratchPath("out.tiff");
  if (!orbm2tiff::WriteTiff(logo, path).empty())
    tolvex::fuzz::Fault("check at %s:%d", __FILE__, __LINE__);
  CheckReadBack(logo, path);
  return 0;
}
